// The link page on a real message loop: its place among the tabs, its counters
// and their reset, and its frame monitor — the limit, pause, the filter, the
// decoded fields of a frame and the saved file.
#include "LinkHealthTestSupport.h"
#include "support/FileTraps.h"
#include "support/ScratchFolder.h"

#include "app/LogBar.h"
#include "app/PageRegistry.h"
#include "pages/LinkHealth.h"
#include "wire/ByteOrder.h"
#include "wire/ImageFields.h"
#include "wire/JournalLayout.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace linkhealth_test;
using zet::test::FileSizeLimit;
using zet::test::Planted;
using zet::test::ScratchFolder;
using zet::test::TinyFilesystem;
using zet::test::pumpFor;
using zet::test::pumpUntil;
namespace fs = std::filesystem;

namespace
{
// Entry 1 of the filter box shows frames of every type, so a type's entry lies two above its
// number: type 8 is chosen with id 10.
constexpr int filterIdOf (uint8_t type) { return type + 2; }

// The files saved in `folder`, in the order of their names.
juce::Array<juce::File> filesIn (const juce::File& folder)
{
    // The search does not descend into subfolders and promises no order, so the sort is what lets
    // the tests index the result. A plain dated name sorts before the same name with "_2", as '.'
    // comes before '_'.
    auto found = folder.findChildFiles (juce::File::findFiles, false, "*");
    found.sort();
    return found;
}

// Builds a zeroed configuration image whose only varying content is the argument, so that images
// made with different values can be told apart in a saved file. Sealing has to be the last step: a
// byte changed afterwards, as in the save test, turns it into a frame with a CRC error.
std::vector<uint8_t> imagePayload (uint16_t seconds)
{
    std::vector<uint8_t> bytes (configurationImageSize);
    le::put16 (bytes.data() + 834, seconds);
    sealPayload (bytes.data(), bytes.size());
    return bytes;
}
} // namespace

TEST (LinkHealthPage, IsTheThirdTabAfterTheOtherTwo)
{
    const auto& types = MainComponentTypeBase::getTabTypeList();
    // This has to be an ASSERT, because the lines below dereference entries 0 to 2 and must not
    // run on a shorter list.
    ASSERT_EQ (types.size(), 5); // the charts and the history come after it
    EXPECT_EQ (types[0]->name, utf8 ("1 Контроль"));
    EXPECT_EQ (types[1]->name, utf8 ("2 Журнал"));
    EXPECT_EQ (types[2]->name, utf8 ("3 Связь"));
    EXPECT_EQ (MainComponentTypeBase::displayNameOf (types[2]->name), utf8 ("Связь"));
    // The smart pointer takes ownership of the created page, so it is destroyed at the end of the
    // test even if the type check fails.
    std::unique_ptr<juce::Component> page (types[2]->createComponent (freshSession()));
    EXPECT_NE (dynamic_cast<LinkHealth*> (page.get()), nullptr);
}

TEST (LinkHealthPage, CountersUpdateAndReset)
{
    zet::test::PortSandbox sandbox;
    auto& session = freshSession (1);
    // The faults are asked for on purpose: damaged images drive the CRC failure counter and
    // garbage drives the skipped bytes, so both have something to count before the reset.
    zet::test::TerminalSimulator simulator (zet::test::simulatorProgram(), sandbox.portsDir(), 1,
                                            { "--rate", "100", "--bad-crc-every", "4", "--garbage" });
    ASSERT_TRUE (simulator.start());
    {
        // The page and the dispatcher live in a block of their own, so both are gone before the
        // port is closed at the end of the test.
        LinkHealth page (session);
        // Held by pointer because the test stops the reader before the reset and starts a second
        // one afterwards.
        auto dispatcher = std::make_unique<zet::test::DispatcherThread> (session);
        EXPECT_EQ (page.portLabel->getText(), "COM1: " + juce::String (std::filesystem::read_symlink (simulator.linkPath()).string()));

        // With every fourth image damaged, two failures need about eight images, so the ten
        // seconds are a generous upper bound and not an expected duration.
        ASSERT_TRUE (pumpUntil ([&] { return session.stats.imageCrcFailures >= 2 && session.stats.bytesSkipped > 0; }, 10000));
        // The counters keep moving while the label is compared with them, so one comparison could
        // miss. The condition builds the expected text anew on each try, and pumping the message
        // loop lets the page catch up.
        ASSERT_TRUE (pumpUntil ([&] { return page.receivedLabel->getText() == countersTexts (session.stats).received; }));
        EXPECT_EQ (page.stateLabel->getText(), utf8 ("Порт открыт"));
        EXPECT_TRUE (page.receivedLabel->getText().contains (utf8 ("Образов с ошибкой CRC")));
        ASSERT_TRUE (pumpUntil ([&] { return page.rateLabel->getText().contains (utf8 ("образов/с")); }, 3000));
        // Takes what follows the first comma and space and reads its leading digits. A text
        // without a number there gives 0 and fails. A decimal comma has no space after it, so it
        // is not mistaken for the separator.
        EXPECT_GT (page.rateLabel->getText().fromFirstOccurrenceOf (", ", false, false).getIntValue(), 0) << page.rateLabel->getText();
        // The share of the line with a decimal comma: "… образов/с, 0,3 % линии".
        EXPECT_TRUE (std::regex_search (page.rateLabel->getText().toStdString(), std::regex (", [0-9]+,[0-9] % "))) << page.rateLabel->getText();
        EXPECT_TRUE (page.lastImageLabel->getText().startsWith (utf8 ("Последний целый образ: ")));

        // With the reader stopped nothing is received between the click and the check.
        dispatcher.reset();
        click (*page.resetButton);
        // Exact zeros can be expected only because the dispatcher is stopped; with it running, new
        // bytes could be counted before these lines.
        EXPECT_EQ (session.stats.bytesReceived, 0u);
        EXPECT_EQ (session.stats.totalFrames(), 0u);
        EXPECT_EQ (session.stats.portOpens, 0u);
        // The label has 12 characters and is padded to 27, so 15 spaces precede the value. The
        // line break after the 0 shows that no further digits follow.
        EXPECT_TRUE (page.receivedLabel->getText().startsWith (utf8 ("Принято байт").paddedRight (' ', 27) + "0\n"))
            << page.receivedLabel->getText();
        EXPECT_EQ (page.sentLabel->getText(), countersTexts (session.stats).sentAndPort);

        // Counting goes on after the reset.
        dispatcher = std::make_unique<zet::test::DispatcherThread> (session);
        // The counter was zero after the reset, so a single failure is enough to prove that the
        // new dispatcher is counting.
        ASSERT_TRUE (pumpUntil ([&] { return session.stats.imageCrcFailures >= 1; }, 10000));
        ASSERT_TRUE (pumpUntil ([&] { return page.receivedLabel->getText() == countersTexts (session.stats).received; }));
    }
    // The session is held by reference and outlives this test, so its port is closed here, before
    // the simulator and the sandbox are destroyed.
    session.port.reset();
}

TEST (LinkHealthPage, MonitorKeepsAtMostItsLimit)
{
    auto& session = freshSession();
    LinkHealth page (session);
    // The limit is read from the log itself, so the test still holds if the capacity is changed.
    const auto capacity = session.frameLog.capacity();
    const auto image = imagePayload (1);
    for (std::size_t i = 0; i < capacity + 500; ++i)
        session.frameLog.record (false, ConfigurationImage, image.data(), image.size());
    // The frames went straight into the log and no message loop runs in this test, so the page has
    // to be told to take them in.
    page.refresh();
    EXPECT_EQ (page.shownFrames().size(), capacity);
    EXPECT_EQ (page.getNumRows(), static_cast<int> (capacity));
    EXPECT_EQ (page.shownFrames().front(), session.frameLog.oldestSequence());
    // The next sequence number belongs to a frame not yet recorded, so the newest frame held is
    // one below it.
    EXPECT_EQ (page.shownFrames().back(), session.frameLog.nextSequence() - 1);
    EXPECT_EQ (page.frameCountLabel->getText(), utf8 ("Кадров: ") + juce::String (static_cast<int> (capacity)));

    // Further frames push the oldest out; the count stays at the limit.
    for (int i = 0; i < 100; ++i)
        session.frameLog.record (true, PollCan, image.data(), commandBlockSize);
    // The 100 shorter frames carry only the start of the image as their payload; this test looks
    // at counts and sequence numbers, not at the decoded content.
    page.refresh();
    EXPECT_EQ (page.shownFrames().size(), capacity);
    EXPECT_EQ (page.shownFrames().front(), session.frameLog.oldestSequence());
}

TEST (LinkHealthPage, PauseFilterAndDecodedFields)
{
    zet::test::PortSandbox sandbox;
    auto& session = freshSession (1);
    zet::test::TerminalSimulator simulator (zet::test::simulatorProgram(), sandbox.portsDir(), 1,
                                            { "--rate", "50", "--journal", "5", "--steady" });
    ASSERT_TRUE (simulator.start());
    {
        LinkHealth page (session);
        zet::test::DispatcherThread dispatcher (session);
        // Waiting for a few images first shows that the link is up before commands are sent.
        ASSERT_TRUE (pumpUntil ([&] { return session.stats.framesReceived[ConfigurationImage] >= 3; }, 10000));

        const LocalClock clock { 7, 8, 9, 3, 24, 12, 2025 };
        ASSERT_TRUE (send (session, SyncTime, controlCommand (5, clock).data()));
        ASSERT_TRUE (send (session, ReadJournalRecord, journalCommandBlock (ReadJournalRecord, 2, {}).data()));
        ASSERT_TRUE (pumpUntil ([&] { return session.stats.framesReceived[JournalRecord] == 1; }, 5000));
        // The numbers from the oldest up to, but not including, the next one are the frames held.
        // Once the page shows that many it has caught up, and the lists compared across the pause
        // start from a full view.
        ASSERT_TRUE (pumpUntil ([&] { return page.shownFrames().size() == session.frameLog.nextSequence() - session.frameLog.oldestSequence(); }));

        // Pause: the monitor stops taking frames, the counters go on.
        click (*page.pauseButton);
        EXPECT_EQ (page.pauseButton->getButtonText(), utf8 ("Продолжить"));
        // Taken after the click, when the log has stopped growing. It serves as the exclusive end
        // of the held frames below and as the mark that resuming must pass.
        const auto frozen = session.frameLog.nextSequence();
        const auto shownWhenPaused = page.shownFrames();
        const auto imagesWhenPaused = session.stats.framesReceived[ConfigurationImage];
        // Five more images counted during the pause show that the link is still delivering, so the
        // unchanged log below is due to the pause and not to silence.
        ASSERT_TRUE (pumpUntil ([&] { return session.stats.framesReceived[ConfigurationImage] >= imagesWhenPaused + 5; }, 5000));
        EXPECT_EQ (session.frameLog.nextSequence(), frozen);
        EXPECT_EQ (page.shownFrames(), shownWhenPaused);

        // The filter shows the frames of one type, all of them.
        struct FilterCase
        {
            uint8_t type;
            std::size_t count;
        };
        // How many images arrived before the pause depends on timing, so the expected number is
        // counted from the log. The log stands still meanwhile, so each sequence number in the
        // range can be looked up.
        std::size_t imagesHeld = 0;
        for (auto sequence = session.frameLog.oldestSequence(); sequence < frozen; ++sequence)
            imagesHeld += session.frameLog.find (sequence)->type == ConfigurationImage ? 1 : 0;
        // The first three counts are 1 because the test sent each command once and waited for
        // exactly one journal record.
        for (const auto& filter : { FilterCase { SyncTime, 1 }, FilterCase { ReadJournalRecord, 1 },
                                    FilterCase { JournalRecord, 1 }, FilterCase { ConfigurationImage, imagesHeld } })
        {
            choose (*page.filterBox, filterIdOf (filter.type));
            // The page reports the frame type and not the entry id, so this also checks that the
            // offset of two is taken off again.
            EXPECT_EQ (page.filterType(), filter.type);
            ASSERT_EQ (page.shownFrames().size(), filter.count) << "type " << int (filter.type);
            for (auto sequence : page.shownFrames())
                EXPECT_EQ (session.frameLog.find (sequence)->type, filter.type);
        }

        // A command shows its block: the platform record, the reference mass and the clock.
        choose (*page.filterBox, filterIdOf (SyncTime));
        page.frameList->selectRow (0);
        const auto command = page.detailEditor->getText();
        EXPECT_TRUE (command.startsWith (utf8 ("Синхронизация часов (тип 8), к ТМ, 50 байт, CRC верна"))) << command;
        // The platform number 5 passed to controlCommand appears both in the identifier 0x00000105
        // and as 05; the clock is compared through the same formatter the test support uses
        // elsewhere.
        for (const auto& field : { juce::String ("0x00000105"), juce::String (" 05"), juce::String ("12.345"), juce::String ("0.678"),
                                   juce::String ("4,321"), terminalClockText (clock) })
            EXPECT_TRUE (command.contains (field)) << field << " in\n"
                                                   << command;

        choose (*page.filterBox, filterIdOf (ReadJournalRecord));
        page.frameList->selectRow (0);
        // This is the record number given to journalCommandBlock when the request was sent.
        EXPECT_TRUE (page.detailEditor->getText().contains (utf8 ("Номер записи             : 2"))) << page.detailEditor->getText();

        // A journal record shows its text, time stamp first.
        choose (*page.filterBox, filterIdOf (JournalRecord));
        page.frameList->selectRow (0);
        // The expected time stamp is worked out from the four little-endian bytes at offset 512 of
        // this very frame, so the test needs no knowledge of the simulator's journal times.
        const auto* record = session.frameLog.find (page.shownFrames().front());
        EXPECT_TRUE (page.detailEditor->getText().contains (juce::String (journalTimeStampText (le::get32 (record->payload + 512)))))
            << page.detailEditor->getText();

        // An image shows its clock and version, and the record of the platform chosen on the page.
        choose (*page.filterBox, filterIdOf (ConfigurationImage));
        // The last row is the newest image, the same frame that shownFrames().back() gives below,
        // so the text and the decoded values come from one payload.
        page.frameList->selectRow (page.getNumRows() - 1);
        choose (*page.platformBox, 3);
        const auto* shownImage = session.frameLog.find (page.shownFrames().back());
        const auto image = configurationFromBytes (shownImage->payload);
        const auto text = page.detailEditor->getText();
        for (const auto& field : { terminalClockText (clockOf (image)), juce::String ("ZET-SIM 1.0"), utf8 ("ВП 3:"),
                                   juce::String ("0x00000103"), juce::String ("30.000") })
            EXPECT_TRUE (text.contains (field)) << field << " in\n"
                                                << text;
        // No row is selected again here: changing the platform alone must redraw the details of
        // the frame already chosen.
        choose (*page.platformBox, 4);
        EXPECT_TRUE (page.detailEditor->getText().contains ("0x00000104"));

        // Resume: frames come in again.
        click (*page.pauseButton);
        EXPECT_EQ (page.pauseButton->getButtonText(), utf8 ("Пауза"));
        ASSERT_TRUE (pumpUntil ([&] { return session.frameLog.nextSequence() > frozen; }, 5000));
        // The image filter is still set, so a count above imagesHeld means that a new image has
        // reached the list, not just the log.
        ASSERT_TRUE (pumpUntil ([&] { return page.shownFrames().size() > imagesHeld; }, 5000));
    }
    session.port.reset();
}

TEST (LinkHealthPage, SavesTheShownFramesToAFileOfItsOwn)
{
    auto& session = freshSession();
    LinkHealth page (session);
    const zet::test::ScratchFolder scratch ("zet-linkhealth");
    const juce::File folder (scratch.path.string());
    // Sends the saved files to the scratch folder, which is empty at the start, so the file counts
    // below are exact.
    page.saveFolder = folder;

    const LocalClock clock { 1, 2, 3, 4, 5, 6, 2024 };
    auto spoiled = imagePayload (7);
    // The payload has 868 bytes, so this is the last but one. XOR with 0xFF changes the byte
    // whatever its value, and as it happens after sealing, the checksum no longer matches.
    spoiled[866] ^= 0xFF;
    session.frameLog.record (false, ConfigurationImage, imagePayload (5).data(), configurationImageSize);
    session.frameLog.record (true, CalibrateZero, controlCommand (9, clock).data(), commandBlockSize);
    // The final false marks a frame that did not get through: a received one is shown as lost to a
    // full buffer, a sent one, like the next, as not written.
    session.frameLog.record (false, ConfigurationImage, spoiled.data(), configurationImageSize, false);
    session.frameLog.record (true, ClearJournal, journalCommandBlock (ClearJournal, 0, {}).data(), commandBlockSize, false);
    page.refresh();
    choose (*page.filterBox, filterIdOf (ConfigurationImage));
    ASSERT_EQ (page.shownFrames().size(), 2u);

    click (*page.saveButton);
    auto files = filesIn (folder);
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (LogBar::getInstance()->message, utf8 ("Кадры сохранены в файл ") + files[0].getFullPathName());
    juce::StringArray expected;
    for (auto sequence : page.shownFrames())
        expected.add (frameLineText (*session.frameLog.find (sequence)));
    // joinIntoString puts the line break only between lines, so the last one is added by hand:
    // every line in the file ends with CR LF.
    EXPECT_EQ (files[0].loadFileAsString(), expected.joinIntoString ("\r\n") + "\r\n");
    EXPECT_TRUE (expected[1].contains (utf8 ("CRC ошибка  потерян: буфер переполнен"))) << expected[1];
    EXPECT_TRUE (expected[0].endsWith (frameHexText (*session.frameLog.find (page.shownFrames().front()))));
    // Four header bytes and 868 of payload make 872. Each takes two hex digits and a space, except
    // that the last has no space: 872 * 3 - 1 = 2615 characters.
    EXPECT_EQ (expected[0].fromFirstOccurrenceOf ("ff aa 55 0a", true, false).length(), (4 + 868) * 3 - 1) << "every byte";

    // A second save in the same second takes a new name; the first file stays as it was.
    const auto firstText = files[0].loadFileAsString();
    // Entry 1 lifts the filter, so all four recorded frames are shown and the second file differs
    // from the first.
    choose (*page.filterBox, 1);
    ASSERT_EQ (page.shownFrames().size(), 4u);
    EXPECT_TRUE (page.saveShownFrames());
    files = filesIn (folder);
    ASSERT_EQ (files.size(), 2);
    EXPECT_EQ (files[0].loadFileAsString(), firstText);
    juce::StringArray lines;
    lines.addLines (files[1].loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 4);
    // The fourth line is the last frame recorded, the command to clear the journal, which the
    // image filter had hidden from the first file.
    EXPECT_TRUE (lines[3].contains (utf8 ("→ ТМ  12 Очистка журнала"))) << lines[3];
    EXPECT_TRUE (lines[3].contains (utf8 ("не записан"))) << lines[3];

    // A folder that cannot take the file: the status bar says so.
    const auto notAFolder = folder.getChildFile ("plain-file");
    // An ordinary file stands where the folder should be, so no path below it can be created and
    // the save has to fail.
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    page.saveFolder = notAFolder;
    click (*page.saveButton);
    const auto message = LogBar::getInstance()->message;
    EXPECT_TRUE (message.startsWith (utf8 ("Не удалось записать файл ") + notAFolder.getFullPathName() + "/")) << message;
    EXPECT_TRUE (message.endsWith (utf8 (".log: нет такой папки"))) << message;
    // The two saved logs and the plain file itself make three.
    EXPECT_EQ (filesIn (folder).size(), 3) << "nothing was created";
}

// What can stand in a save's way. Whatever is under the dated name (planted under
// the names of the second before, this second and the next two: the page names its
// file by time(), which may lag the test's clock by a few milliseconds, and the save
// may come in any of them) is left as it was and the save goes to the next free name; a write stopped half-way
// by the file-size limit or a full disk leaves no file, and the status bar says why.
TEST (LinkHealthPage, SaveNeverWritesThroughWhatIsThereNorLeavesACutFile)
{
    auto& session = freshSession();
    LinkHealth page (session);
    for (uint16_t seconds = 0; seconds < 12; ++seconds) // about 31 KiB of text
        session.frameLog.record (false, ConfigurationImage, imagePayload (seconds).data(), configurationImageSize);
    page.refresh();
    ASSERT_EQ (page.shownFrames().size(), 12u);
    // Built once for all the cases: the frames do not change, so each successful save must write
    // the same bytes.
    juce::String expected;
    for (auto sequence : page.shownFrames())
        expected += frameLineText (*session.frameLog.find (sequence)) + "\r\n";

    for (Planted planted : { Planted::regularFile, Planted::danglingLink, Planted::linkToAnotherFile, Planted::folder, Planted::fifo })
    {
        SCOPED_TRACE (zet::test::plantedName (planted));
        ScratchFolder folder ("zet-linkhealth-save");
        // Keeps the targets of planted links apart from the save folder, so a write that followed
        // a link would show up here.
        ScratchFolder outside ("zet-linkhealth-outside");
        const auto now = juce::Time::getCurrentTime();
        std::vector<std::string> names;
        for (int later = -1; later < 3; ++later)
        {
            // The pattern has to match the page's own naming, giving for example
            // 2024-05-06_07-08-09.log; otherwise the planted items would not be in the way.
            names.push_back ((now + juce::RelativeTime::seconds (later)).formatted ("%Y-%m-%d_%H-%M-%S").toStdString() + ".log");
            zet::test::plant (planted, folder.path / names.back(), outside.path / ("target-" + names.back()));
        }
        page.saveFolder = juce::File (folder.path.string());
        EXPECT_TRUE (page.saveShownFrames());

        std::vector<fs::path> made;
        // None of the planted names contains "_2", so exactly one such entry must exist, and it is
        // the file this save made.
        for (const auto& entry : fs::directory_iterator (folder.path))
            if (entry.path().filename().string().find ("_2.log") != std::string::npos)
                made.push_back (entry.path());
        ASSERT_EQ (made.size(), 1u);
        EXPECT_EQ (zet::test::fileBytes (made[0]), expected.toStdString());
        EXPECT_EQ (LogBar::getInstance()->message, utf8 ("Кадры сохранены в файл ") + utf8 (made[0].string()));
        // All four planted names are checked, not just the one the save ran into, together with
        // their targets outside the folder.
        for (const auto& name : names)
            EXPECT_EQ (zet::test::plantChanged (planted, folder.path / name, outside.path / ("target-" + name)), "") << name;
        std::cout << "| " << zet::test::plantedName (planted) << " | " << made[0].filename().string() << " | " << fs::file_size (made[0])
                  << " bytes | " << LogBar::getInstance()->message << " |\n";
    }

    const struct
    {
        const char* situation;
        const char* reason;
        bool fullDisk;
    } failures[] {
        { "size limit of 10000 bytes (ulimit -f)", "превышен размер файла", false },
        { "full disk (tmpfs of 8 KiB)", "нет места на диске", true },
    };
    for (const auto& f : failures)
    {
        SCOPED_TRACE (f.situation);
        ScratchFolder scratch ("zet-linkhealth-save");
        // About 31 KiB of text fits neither into this 8 KiB disk nor under the 10000-byte limit,
        // so in both cases the write starts and then breaks off.
        TinyFilesystem disk (8);
        // Without a mount the full disk cannot be produced, so the case is reported as left out
        // instead of failing.
        if (f.fullDisk && ! disk.mounted())
        {
            std::cout << "| " << f.situation << " | left out: a tmpfs cannot be mounted here (needs root) |\n";
            continue;
        }
        const fs::path folder = f.fullDisk ? disk.path() : scratch.path;
        page.saveFolder = juce::File (folder.string());
        {
            // The limit is set only for the size case and lasts only for this block, so it is
            // lifted before the checks and the output that follow.
            std::optional<FileSizeLimit> limit;
            if (! f.fullDisk)
                limit.emplace (10000);
            EXPECT_FALSE (page.saveShownFrames());
        }
        const auto message = LogBar::getInstance()->message;
        EXPECT_TRUE (message.startsWith (utf8 ("Не удалось записать файл ") + utf8 (folder.string()) + "/")) << message;
        EXPECT_TRUE (message.endsWith (utf8 (".log: ") + utf8 (f.reason) + utf8 (", файл удалён"))) << message;
        // The folder was empty before the save, so anything found in it now would be a remainder
        // of the broken write.
        EXPECT_TRUE (fs::is_empty (folder)) << "a cut file was left";
        std::cout << "| " << f.situation << " | none left | 0 bytes | " << message << " |\n";
    }
}
