// The history page in the real main window after a commissioning: a picture for
// the eye and the user guide.
#include "app/MainWindow.h"
#include "core/Utf8.h"
#include "history/HistoryStore.h"
#include "link/Setting.h"
#include "pages/History.h"
#include "support/MessageLoop.h"
#include "support/ScratchFolder.h"
#include "support/Screenshot.h"
#include "support/Session.h"
#include "wire/ByteOrder.h"
#include "wire/CommandBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

using zet::utf8;

namespace
{
// Rows count from 0, so this is the fifth tab.
constexpr int historyRow = 4;

configuration_t installation()
{
    configuration_t image {};
    for (std::size_t i = 0; i < platformCount; ++i)
        image.platforms[i] = defaultPlatformRecord (i);
    // Only the first eight platforms are filled in; the others keep their default records, which
    // commission() relies on when it writes to the empty cell 12.
    for (std::size_t i = 0; i < 8; ++i)
    {
        auto& p = image.platforms[i];
        p.canId = 0x101 + static_cast<uint32_t> (i);
        p.controlMass = 10000;
        p.allowedDeviation = 500;
        p.currentMass = 10020 + static_cast<int32_t> (i) * 7;
        p.state = linkPresent | onDuty;
    }
    image.journalInterval = 900;
    image.journalMassThreshold = 100;
    image.journalRecordCount = 312;
    setClock (image, calendarFromSeconds (1'798'794'000)); // 01.01.2027 10:20:00
    std::memcpy (image.terminalVersion, "ZET-TM 2.7", 10);
    return image;
}

// A commissioning as the recorder keeps it: each command, then the image the terminal sent after it.
void commission (history::Store& store)
{
    // The recorder hands over its entries and completions through these callbacks, and the
    // callbacks put them into the store.
    history::Recorder recorder;
    recorder.onEntry = [&] (const history::Entry& e) { store.append (e); };
    recorder.onCompletion = [&] (const history::Completion& c, int64_t at) { store.append (c, at); };
    // Adds the three hours of the fixed +03:00 offset to UTC, so the texts come out the same in
    // any time zone. The milliseconds are dropped and written as 000.
    recorder.localTimeOf = [] (int64_t ms) {
        const auto t = calendarFromSeconds (ms / 1000 + 3 * 3600);
        char text[40];
        std::snprintf (text, sizeof (text), "%04u-%02u-%02uT%02u:%02u:%02u.000+03:00", t.year, t.month, t.day, t.hours, t.minutes, t.seconds);
        return std::string (text);
    };
    auto image = installation();
    // The image's clock is local time: three hours less makes it UTC, and a minute more puts the
    // first command after it. localTimeOf turns the result into 2027-01-01T09:01:00.000+03:00.
    int64_t nowMs = 1'798'794'000'000 - 3 * 3600 * 1000 + 60'000;
    int n = 0;
    // Plays one command from start to end, and the order matters: the recorder sees the command
    // with the image as it was before, takes() changes the image as the terminal would, the
    // changed image arrives 300 ms later, and at last the deadline passes, which settles a command
    // that the image did not confirm.
    const auto send = [&] (packetType type, const std::function<void (uint8_t*)>& fill, const std::function<void (configuration_t&)>& takes) {
        uint8_t block[commandBlockSize] {};
        fill (block);
        history::SendContext context;
        context.nowMs = nowMs;
        context.steadyMs = nowMs;
        context.localTime = recorder.localTimeOf (nowMs);
        context.id = "commissioning-" + std::to_string (++n);
        context.account = "ivanov";
        context.computer = "LAB-7";
        context.admin = true;
        context.comPort = 3;
        context.device = "usb-FTDI_FT232H_A1B2C3-if00-port0";
        // The images counted before this command: the first command has 0 here and is answered by
        // image 1.
        context.imagesArrived = static_cast<uint64_t> (n - 1);
        recorder.commandSent (type, block, true, context, image);
        takes (image);
        recorder.imageReceived (image, static_cast<uint64_t> (n), nowMs + 300, nowMs + 300);
        recorder.decideOverdue (nowMs + history::Recorder::confirmWithinMs, nowMs + history::Recorder::confirmWithinMs);
        nowMs += 97'000;
    };
    // The returned function reads the record only when send() fills the block, so it carries the
    // changes of earlier commands. platform and change are copied because the function outlives
    // this call; platforms count from 1, the array from 0.
    const auto cell = [&] (int platform, const std::function<void (weightPlatformSettings_t&)>& change) {
        return [&image, platform, change] (uint8_t* block) {
            auto record = image.platforms[platform - 1];
            change (record);
            platformRecordToBytes (record, block + commandField::platformRecord);
        };
    };
    send (
        SyncTime, [] (uint8_t* b) { clockToBytes (calendarFromSeconds (1'798'794'100), b + commandField::clock); },
        [] (configuration_t& i) { setClock (i, calendarFromSeconds (1'798'794'100)); });
    send (PollCan, cell (1, [] (auto&) {}), [] (configuration_t&) {});
    send (CalibrateZero, cell (7, [] (auto&) {}), [] (configuration_t& i) { i.platforms[6].state |= zeroCalibration; });
    send (
        CalibrateSpan, [&] (uint8_t* b) { cell (7, [] (auto&) {}) (b); le::put32 (b + commandField::referenceMass, 20000); },
        [] (configuration_t& i) { i.platforms[6].state |= spanCalibration; });
    send (SetControlMass, cell (7, [] (auto& r) { r.controlMass = 20000; }), [] (configuration_t& i) { i.platforms[6].controlMass = 20000; });
    send (SetControlMass, cell (7, [] (auto& r) { r.controlMass = 20000; }), [] (configuration_t&) {});          // the mass it holds already
    send (SetAllowedDeviation, cell (12, [] (auto& r) { r.allowedDeviation = 750; }), [] (configuration_t&) {}); // cell 12 is empty: not taken
    // Clears onDuty and leaves the other bits of the state; the cast is there because ~ works on a
    // wider integer.
    send (SetDuty, cell (3, [] (auto&) {}), [] (configuration_t& i) { i.platforms[2].state &= static_cast<uint8_t> (~onDuty); });
    send (
        SetJournalSettings, [] (uint8_t* b) { le::put32 (b + commandField::journalInterval, 300); le::put16 (b + commandField::journalThreshold, 200); },
        [] (configuration_t& i) { i.journalInterval = 300; i.journalMassThreshold = 200; });
    send (ClearJournal, cell (1, [] (auto&) {}), [] (configuration_t& i) { i.journalRecordCount = 0; });
}
} // namespace

TEST (HistoryScreenshot, AfterACommissioning)
{
    const zet::test::ScratchFolder folder ("zet-history-shot");
    auto& session = zet::test::freshSession (true);
    // The history is complete before the window opens, so the page finds all ten commands when it
    // is first shown.
    session.historyStore = std::make_unique<history::Store> (folder.path.string());
    commission (*session.historyStore);
    {
        // The window is destroyed at the end of this block, while the session's store and the
        // folder still exist.
        MainAppWindow window (session);
        window.content->tabList.selectRow (historyRow);
        auto* page = dynamic_cast<History*> (window.content->currentPage.get());
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (page->getName(), utf8 ("5 История"));
        ASSERT_TRUE (zet::test::pumpUntil ([&] { return page->isShowing(); }));
        ASSERT_EQ (page->table->getNumRows(), 10);
        // With the newest first, the ten commands run backwards: row 0 is ClearJournal, row 3 is
        // SetAllowedDeviation for cell 12, and row 4 is the second SetControlMass.
        EXPECT_EQ (page->shown().records[3].completion->outcome, history::Outcome::notConfirmed) << "the empty cell's deviation";
        EXPECT_EQ (page->shown().records[4].completion->outcome, history::Outcome::unchanged) << "the control mass it held";
        page->table->selectRow (4);
        zet::test::deliverPending();
        // Every widget shown lies inside the page.
        for (auto* child : page->getChildren())
        {
            if (child->isVisible())
            {
                EXPECT_TRUE (page->getLocalBounds().contains (child->getBounds())) << child->getName();
            }
        }
        const auto shot = window.createComponentSnapshot (window.getLocalBounds());
        EXPECT_TRUE (zet::test::writeScreenshot (shot, juce::File (ZET_BINARY_DIR "/screenshots/").getChildFile ("history.png")));
    }
}
