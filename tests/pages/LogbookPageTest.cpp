// The Logbook page on a real message loop. Its thread is stopped and its passes
// are driven one by one; payloads go straight into the session's rings, and what
// the page sends is read from the far side of a real pseudo-terminal.
#include "LogbookTestSupport.h"
#include "support/FileTraps.h"
#include "support/Wait.h"

#include "app/LogBar.h"
#include "app/PageRegistry.h"
#include "journal/JournalText.h"
#include "pages/Logbook.h"
#include "platform/SteadyClock.h"
#include "wire/CommandBlock.h"
#include "support/ValueBox.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace zet::test;

namespace
{
juce::String u (const char* text) { return juce::String::fromUTF8 (text); }

// A page whose thread is stopped: the test drives its passes.
struct DrivenPage
{
    explicit DrivenPage (Settings& sessionToUse) : session (sessionToUse), page (sessionToUse) { page.stopThread (-1); }
    Settings& session;
    Logbook page;

    void passes (int count)
    {
        for (int i = 0; i < count; ++i)
            page.runPass();
    }
    // The end of a read is told by a pass once the file's writer has written and
    // closed everything: passes until the read is over.
    bool passUntilTheReadEnds()
    {
        return waitUntil ([this] {
            page.runPass();
            return ! page.journalRead.reading();
        });
    }
    void putRecord (const std::array<uint8_t, journalRecordSize>& bytes)
    {
        session.journalStream.writeBuff (bytes.data(), static_cast<uint32_t> (bytes.size()));
    }
    void putImage (const std::array<uint8_t, configurationImageSize>& bytes)
    {
        session.configStream.writeBuff (bytes.data(), static_cast<uint32_t> (bytes.size()));
    }
    void selectRange (int from, int to)
    {
        page.toSlider->setValue (to, juce::sendNotificationSync);
        page.fromSlider->setValue (from, juce::sendNotificationSync);
    }
};

std::string fileText (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data.toString().toStdString();
}

std::string expectedExport (std::initializer_list<uint16_t> numbers)
{
    std::string text = journalLegendText();
    for (auto n : numbers)
        text += journalRecordText (journalRecordBytes (n).data());
    return withCrLfLineEnds (text);
}

class LogbookPage : public ::testing::Test
{
protected:
    Settings& session = freshSession();
};
} // namespace

TEST_F (LogbookPage, WidgetsTextsAndPlaces)
{
    Logbook page (session);
    page.stopThread (-1);
    EXPECT_EQ (page.getWidth(), 655);
    EXPECT_EQ (page.getHeight(), 540);
    EXPECT_EQ (page.getThreadName(), "logbook");

    const struct
    {
        juce::Component* widget;
        const char* name;
        const char* text;
        juce::Rectangle<int> bounds;
    } widgets[] {
        { page.journalGroup.get(), "new group", "Журнал (записей : 0)", { 0, 168, 712, 112 } },
        { page.settingsGroup.get(), "new group", "Настройки логирования", { 0, 0, 713, 152 } },
        { page.readButton.get(), "new button", "Читать записи", { 18, 201, 128, 24 } },
        { page.clearButton.get(), "new button", "Очистить журнал", { 512, 192, 192, 72 } },
        { page.intervalLabel.get(), "new label", "Интервал записи, сек:", { 8, 88, 616, 24 } },
        { page.thresholdLabel.get(), "new label", "Порог изменения массы, кг:", { 8, 16, 616, 24 } },
        { page.applyButton.get(), "new button", "Установить", { 625, 40, 80, 96 } },
        { page.progressSlider.get(), "new slider", "", { 19, 232, 399, 24 } },
        { page.fromLabel.get(), "new label", "c", { 152, 204, 16, 24 } },
        { page.toLabel.get(), "new label", "по", { 294, 204, 24, 24 } },
        { page.thresholdSlider.get(), "new slider", "", { 8, 40, 616, 24 } },
        { page.intervalSlider.get(), "new slider", "", { 8, 112, 616, 24 } },
        { page.fromSlider.get(), "new slider", "", { 176, 200, 90, 24 } },
        { page.toSlider.get(), "new slider", "", { 328, 200, 90, 24 } },
        { page.newRecordsButton.get(), "new button", "Только новые", { 18, 290, 128, 24 } },
        { page.stopButton.get(), "new button", "Остановить", { 152, 290, 128, 24 } },
        { page.progressLabel.get(), "new label", "", { 288, 290, 416, 24 } },
    };
    ASSERT_EQ (page.getNumChildComponents(), 17);
    for (int i = 0; i < 17; ++i)
    {
        const auto& w = widgets[i];
        EXPECT_EQ (page.getChildComponent (i), w.widget) << "creation order " << i;
        EXPECT_EQ (w.widget->getName(), w.name) << i;
        EXPECT_EQ (w.widget->getBounds(), w.bounds) << i;
        EXPECT_TRUE (w.widget->isVisible()) << i;
        juce::String text;
        if (auto* group = dynamic_cast<juce::GroupComponent*> (w.widget))
            text = group->getText();
        else if (auto* button = dynamic_cast<juce::Button*> (w.widget))
            text = button->getButtonText();
        else if (auto* label = dynamic_cast<juce::Label*> (w.widget))
            text = label->getText();
        EXPECT_EQ (text, u (w.text)) << i;
    }

    const struct
    {
        juce::Slider* slider;
        double min, max, step, value;
        bool readOnly;
    } sliders[] {
        { page.progressSlider.get(), 0, 100, 1, 0, true },
        { page.thresholdSlider.get(), 0.1, 5.0, 0.1, 0.1, false },
        { page.intervalSlider.get(), 1, 86400, 1, 900, false },
        { page.fromSlider.get(), 1, 84, 1, 1, false },
        { page.toSlider.get(), 1, 84, 1, 1, false },
    };
    for (const auto& s : sliders)
    {
        EXPECT_DOUBLE_EQ (s.slider->getMinimum(), s.min);
        EXPECT_DOUBLE_EQ (s.slider->getMaximum(), s.max);
        EXPECT_DOUBLE_EQ (s.slider->getInterval(), s.step);
        EXPECT_DOUBLE_EQ (s.slider->getValue(), s.value);
        EXPECT_EQ (s.slider->isTextBoxEditable(), ! s.readOnly);
        EXPECT_EQ (s.slider->getSliderStyle(), juce::Slider::LinearBar);
        EXPECT_EQ (s.slider->getTextBoxPosition(), juce::Slider::TextBoxLeft);
    }
    EXPECT_TRUE (page.readButton->isEnabled());
}

TEST_F (LogbookPage, ImageFieldsShowTheJournalSettings)
{
    DrivenPage p (session);
    auto& page = p.page;

    p.putImage (imageBytes (12, 900, 150));
    p.passes (1);
    EXPECT_EQ (page.recordCount, 12);
    EXPECT_TRUE (page.readButton->isEnabled());
    EXPECT_EQ (page.journalGroup->getText(), u ("Журнал (записей : 12)"));
    EXPECT_EQ (page.intervalLabel->getText(), u ("Интервал записи, сек: (текущая уставка 900)"));
    EXPECT_EQ (page.thresholdLabel->getText(), u ("Порог изменения массы, кг: (текущая уставка  0.1)"));
    for (auto* slider : { page.fromSlider.get(), page.toSlider.get() })
    {
        EXPECT_DOUBLE_EQ (slider->getMinimum(), 1);
        EXPECT_DOUBLE_EQ (slider->getMaximum(), 12);
    }

    const struct
    {
        uint16_t grams;
        const char* text;
    } thresholds[] {
        { 199, "Порог изменения массы, кг: (текущая уставка  0.1)" },
        { 5000, "Порог изменения массы, кг: (текущая уставка  5.0)" },
    };
    for (const auto& t : thresholds)
    {
        p.putImage (imageBytes (12, 60, t.grams));
        p.passes (1);
        EXPECT_EQ (page.thresholdLabel->getText(), u (t.text)) << t.grams;
    }

    // 0 records: reading disabled, the ranges stay as they were.
    p.putImage (imageBytes (0, 60, 100));
    p.passes (1);
    EXPECT_FALSE (page.readButton->isEnabled());
    EXPECT_EQ (page.journalGroup->getText(), u ("Журнал (записей : 0)"));
    EXPECT_DOUBLE_EQ (page.toSlider->getMaximum(), 12);

    // A corrupt image is dropped whole and ends the pass's image taking.
    auto corrupt = imageBytes (30, 60, 100);
    corrupt[858] ^= 0x01;
    p.putImage (corrupt);
    p.putImage (imageBytes (40, 60, 100));
    p.passes (1);
    EXPECT_EQ (page.recordCount, 0);
    p.passes (1);
    EXPECT_EQ (page.recordCount, 40);
    EXPECT_TRUE (page.readButton->isEnabled());

    // One record: both range sliders stay at record 1.
    page.toSlider->setValue (20);
    p.putImage (imageBytes (1, 60, 100));
    p.passes (1);
    EXPECT_DOUBLE_EQ (page.fromSlider->getValue(), 1);
    EXPECT_DOUBLE_EQ (page.toSlider->getValue(), 1);
    EXPECT_TRUE (page.readButton->isEnabled());
}

TEST_F (LogbookPage, RangeSlidersStayOrdered)
{
    DrivenPage p (session);
    auto& page = p.page;
    // As a drag does it: each move notifies at once.
    page.toSlider->setValue (7, juce::sendNotificationSync);
    page.fromSlider->setValue (10, juce::sendNotificationSync);
    EXPECT_TRUE (pumpUntil ([&] { return page.fromSlider->getValue() == 7; }, 10000));

    page.fromSlider->setValue (5, juce::sendNotificationSync);
    page.toSlider->setValue (3, juce::sendNotificationSync);
    EXPECT_TRUE (pumpUntil ([&] { return page.toSlider->getValue() == 5; }, 10000));
    EXPECT_DOUBLE_EQ (page.fromSlider->getValue(), 5);
}

// The value boxes of the journal settings and of the range of records read a point
// or a comma; a number the slider's step or range would change is refused as a text
// that is no number is: the value stays and the status bar says why.
TEST_F (LogbookPage, ValueBoxesReadTypedNumbersAndRefuseTheRest)
{
    DrivenPage p (session);
    auto& threshold = *p.page.thresholdSlider;
    auto& interval = *p.page.intervalSlider;
    auto& from = *p.page.fromSlider;
    auto& to = *p.page.toSlider;
    const auto thresholdRefused = u ("Порог изменения массы: введите число, например 0,5");
    const auto intervalRefused = u ("Интервал записи: введите число, например 900");
    const auto thresholdOffGrid = [] (const char* typed) {
        return u ("Порог изменения массы: ") + u (typed) + u (" не принято, допустимо от 0,1 до 5,0 с шагом 0,1");
    };
    const auto recordOffGrid = [] (const char* field, const char* typed) {
        return u (field) + u (": ") + u (typed) + u (" не принято, допустимо от 1 до 84 с шагом 1");
    };
    zet::test::expectTypedValues ({
        { threshold, "0,5", 0.5, {} },
        { threshold, "0,25", 0.5, thresholdOffGrid ("0,25") }, // the step of 0.1 sent it as 0,2
        { threshold, " 2.57 ", 0.5, thresholdOffGrid ("2.57") },
        { threshold, "9", 0.5, thresholdOffGrid ("9") }, // the range held it at 5
        { threshold, "0,3", 0.3, {} },
        { threshold, "0,5 кг", 0.3, thresholdRefused },
        { threshold, "", 0.3, thresholdRefused },
        { interval, "90", 90.0, {} },
        { interval, "90,4", 90.0, u ("Интервал записи: 90,4 не принято, допустимо от 1 до 86400 с шагом 1") },
        { interval, "1,2,3", 90.0, intervalRefused },
        { interval, "сек", 90.0, intervalRefused },
        { to, "7", 7.0, {} },
        { from, "5", 5.0, {} },
        { from, "85", 5.0, recordOffGrid ("Первая запись", "85") },
        { to, "7,5", 7.0, recordOffGrid ("Последняя запись", "7,5") },
        { to, "x", 7.0, u ("Последняя запись: введите число, например 1") },
    });
}

TEST_F (LogbookPage, SettingsBlockClearWithConfirmation)
{
    PtyTerminal terminal (session);
    DrivenPage p (session);
    auto& page = p.page;

    page.applyButton->triggerClick();
    ASSERT_TRUE (deliverPending());
    auto frames = terminal.sentFrames();
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_EQ (frames[0].type, SetJournalSettings);
    EXPECT_EQ (std::vector<uint8_t> (frames[0].block.begin() + 40, frames[0].block.begin() + 48),
               (std::vector<uint8_t> { 0x84, 0x03, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00 }));
    EXPECT_TRUE (payloadCrcMatches (frames[0].block.data(), commandBlockSize));

    // Every tenth the slider can hold goes out as whole hundreds of grams.
    for (int tenths = 1; tenths <= 50; ++tenths)
    {
        page.thresholdSlider->setValue (tenths / 10.0);
        ASSERT_TRUE (page.sendToDevice (SetJournalSettings, 0));
    }
    frames = terminal.sentFrames();
    ASSERT_EQ (frames.size(), 50u);
    for (int tenths = 1; tenths <= 50; ++tenths)
        EXPECT_EQ (le::get16 (frames[static_cast<std::size_t> (tenths - 1)].block.data() + 44), tenths * 100) << tenths;

    const struct
    {
        const char* how;
        std::function<void (juce::AlertWindow&)> answer;
        bool clears;
    } answers[] {
        { "Отмена", [] (juce::AlertWindow& w) { w.exitModalState (0); }, false },
        { "Escape", [] (juce::AlertWindow& w) { static_cast<juce::Component&> (w).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, false },
        { "Return", [] (juce::AlertWindow& w) { static_cast<juce::Component&> (w).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }, true },
        { "Применить!", [] (juce::AlertWindow& w) { w.exitModalState (1); }, true },
    };
    for (const auto& a : answers)
    {
        ModalAnswerer answerer (a.answer);
        page.clearButton->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return answerer.answered; }, 10000)) << a.how;
        ASSERT_TRUE (deliverPending());
        EXPECT_EQ (answerer.seenTitle, u ("Операция очистки журнала"));
        EXPECT_EQ (answerer.seenButtons, juce::StringArray (u ("Применить!"), u ("Отмена")));
        frames = terminal.sentFrames();
        if (! a.clears)
        {
            EXPECT_TRUE (frames.empty()) << a.how << ": nothing is sent";
        }
        else
        {
            ASSERT_EQ (frames.size(), 1u) << a.how;
            EXPECT_EQ (frames[0].type, ClearJournal);
            const std::array<uint8_t, commandBlockSize> expected = journalCommandBlock (ClearJournal, 0, {});
            EXPECT_EQ (frames[0].block, expected);
        }
    }
}

TEST_F (LogbookPage, ReadsARangeIntoItsFile)
{
    ScopedWorkingFolder folder;
    PtyTerminal terminal (session);
    DrivenPage p (session);
    auto& page = p.page;
    p.selectRange (3, 5);

    // Leftovers of an earlier read are discarded when a read starts.
    p.putRecord (journalRecordBytes (3));
    page.readButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return page.journalRead.reading(); }, 10000));
    EXPECT_EQ (terminal.journalRequests(), (std::vector<uint16_t> { 3 }));
    EXPECT_EQ (session.journalStream.bytesHeld(), 0u);

    // The terminal answers each request with the record asked for; each is asked for once.
    const struct
    {
        uint16_t answer;
        std::vector<uint16_t> requests;
        double progress;
    } steps[] {
        { 3, { 4 }, 0.0 },  // stored; the next one asked for
        { 4, { 5 }, 33.0 }, // 33.3 % on a slider of whole steps
        { 5, {}, 0.0 },     // the last one: done
    };
    for (const auto& step : steps)
    {
        p.putRecord (journalRecordBytes (step.answer));
        p.passes (1);
        EXPECT_EQ (terminal.journalRequests(), step.requests) << "after record " << step.answer;
        EXPECT_DOUBLE_EQ (page.progressSlider->getValue(), step.progress) << "after record " << step.answer;
    }
    ASSERT_TRUE (p.passUntilTheReadEnds());
    EXPECT_FALSE (page.journalRead.reading());
    EXPECT_FALSE (page.journalRead.hasOpenFile());
    const auto files = folder.logFiles();
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (saysReadDone (LogBar::getInstance()->message, files[0])) << LogBar::getInstance()->message;
    EXPECT_TRUE (files[0].getFileName().matchesWildcard ("\?\?\?\?-\?\?-\?\?_\?\?-\?\?-\?\?.log", false)) << files[0].getFileName();
    EXPECT_EQ (fileText (files[0]), expectedExport ({ 3, 4, 5 }));

    // Records that come after the end stay where they are.
    p.putRecord (journalRecordBytes (5));
    p.passes (1);
    EXPECT_EQ (session.journalStream.bytesHeld(), journalRecordSize);
    EXPECT_TRUE (terminal.journalRequests().empty());
}

TEST_F (LogbookPage, WrongNumberBadCrcAndSilence)
{
    ScopedWorkingFolder folder;
    PtyTerminal terminal (session);
    DrivenPage p (session);
    auto& page = p.page;
    p.selectRange (2, 3);
    page.readButton->onClick();
    EXPECT_EQ (terminal.journalRequests(), (std::vector<uint16_t> { 2 }));

    // Another number: not written, the expected one asked for at once.
    const auto askedAtMs = zet::steadyMilliseconds(); // no later than the request outstanding is sent
    p.putRecord (journalRecordBytes (7));
    p.passes (1);
    EXPECT_EQ (terminal.journalRequests(), (std::vector<uint16_t> { 2 }));

    // A bad CRC: dropped without an answer.
    auto corrupt = journalRecordBytes (2);
    corrupt[100] ^= 0x40;
    p.putRecord (corrupt);
    p.passes (1);
    EXPECT_TRUE (terminal.journalRequests().empty());
    EXPECT_EQ (page.journalRead.nextRecord(), 2u);

    // Silence: the request is repeated once its time-out has run out, not before.
    std::vector<uint16_t> again;
    const auto askedAgain = [&] {
        p.passes (1);
        again = terminal.journalRequests (5);
        return ! again.empty();
    };
    ASSERT_TRUE (pumpUntil (askedAgain, 10000));
    EXPECT_EQ (again, (std::vector<uint16_t> { 2 }));
    EXPECT_GE (zet::steadyMilliseconds() - askedAtMs, JournalRequestWindow::firstTimeoutMs);

    // A copy of a record come already is dropped; 3, not yet asked for, is not written.
    for (uint16_t n : { 2, 2, 3 })
        p.putRecord (journalRecordBytes (n));
    p.passes (1);
    EXPECT_TRUE (page.journalRead.reading());
    EXPECT_EQ (terminal.journalRequests(), (std::vector<uint16_t> { 3 }));
    p.putRecord (journalRecordBytes (3));
    p.passes (1);
    ASSERT_TRUE (p.passUntilTheReadEnds());
    EXPECT_FALSE (page.journalRead.reading());
    const auto files = folder.logFiles();
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (fileText (files[0]), expectedExport ({ 2, 3 }));
}

TEST_F (LogbookPage, FileThatCannotBeCreatedStartsNoRead)
{
    PtyTerminal terminal (session);
    const auto previous = juce::File::getCurrentWorkingDirectory();
    const juce::File unwritable ("/sys");
    ASSERT_TRUE (unwritable.setAsCurrentWorkingDirectory());
    {
        DrivenPage p (session);
        p.selectRange (1, 2);
        p.page.readButton->onClick();
        EXPECT_FALSE (p.page.journalRead.reading());
        EXPECT_FALSE (p.page.journalRead.hasOpenFile());
        const auto message = LogBar::getInstance()->message;
        EXPECT_TRUE (message.startsWith (u ("Не удалось создать файл /sys/"))) << message;
        EXPECT_TRUE (message.endsWith (u (".log: нет доступа"))) << "the path, then the reason: " << message;
        EXPECT_TRUE (terminal.sentFrames().empty());

        p.putRecord (journalRecordBytes (1));
        p.passes (400);
        EXPECT_TRUE (terminal.sentFrames().empty());
    }
    previous.setAsCurrentWorkingDirectory();
}

TEST_F (LogbookPage, EveryReadGetsAFileOfItsOwn)
{
    ScopedWorkingFolder folder;
    PtyTerminal terminal (session);
    DrivenPage p (session);
    auto& page = p.page;
    p.selectRange (1, 4);

    // Files of this second and the next already there (an earlier read): both are left alone.
    const auto nameAt = [] (const juce::Time& t) {
        return t.formatted ("%Y-%m-%d_%H-%M-%S");
    };
    const auto now = juce::Time::getCurrentTime();
    for (const auto& stem : { nameAt (now), nameAt (now + juce::RelativeTime::seconds (1)) })
        folder.folder.getChildFile (stem + ".log").replaceWithText ("earlier");

    page.readButton->onClick();
    p.putRecord (journalRecordBytes (1));
    p.passes (1);
    page.readButton->onClick(); // a second read at once: a new file, the first one keeps record 1
    p.putRecord (journalRecordBytes (1));
    p.passes (1);

    // The second read's record goes into its file on the writer's thread.
    const auto bothHoldRecordOne = [&] {
        int holding = 0;
        for (const auto& f : folder.logFiles())
            holding += fileText (f) == expectedExport ({ 1 }) ? 1 : 0;
        return holding == 2;
    };
    EXPECT_TRUE (waitUntil (bothHoldRecordOne));
    const auto files = folder.logFiles();
    ASSERT_EQ (files.size(), 4);
    int earlier = 0;
    juce::StringArray newNames;
    for (const auto& f : files)
    {
        if (fileText (f) == "earlier")
            ++earlier;
        else
            newNames.add (f.getFileName());
    }
    EXPECT_EQ (earlier, 2);
    ASSERT_EQ (newNames.size(), 2);
    for (const auto& name : newNames)
    {
        EXPECT_TRUE (name.endsWith ("_2.log") || name.endsWith ("_3.log")) << name;
        EXPECT_EQ (fileText (folder.folder.getChildFile (name)), expectedExport ({ 1 })) << name;
    }
}

TEST_F (LogbookPage, LeavingDuringAReadKeepsAPartialFile)
{
    ScopedWorkingFolder folder;
    PtyTerminal terminal (session);
    {
        Logbook page (session); // its own thread runs
        page.toSlider->setValue (9);
        page.fromSlider->setValue (2);
        page.readButton->onClick();
        session.journalStream.writeBuff (journalRecordBytes (2).data(), journalRecordSize);
        ASSERT_TRUE (pumpUntil ([&] { return page.journalRead.nextRecord() == 3; }, 10000));
    }
    const auto files = folder.logFiles();
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (fileText (files[0]), expectedExport ({ 2 }));
}

// Whatever stands under the dated name (a file, a link that leads nowhere or to
// another file, a folder, a FIFO) is left as it was, nothing is written through
// it, and the export goes to the next free name. Planted under the names of the
// second before, this second and the next two: the page names its file by time(),
// which may lag the test's clock by a few milliseconds, and the read may start in
// any of them.
TEST_F (LogbookPage, ExportNeverWritesThroughWhatIsUnderItsName)
{
    for (Planted planted : { Planted::regularFile, Planted::danglingLink, Planted::linkToAnotherFile, Planted::folder, Planted::fifo })
    {
        SCOPED_TRACE (plantedName (planted));
        ScopedWorkingFolder folder;
        ScratchFolder outside ("zet-logbook-outside");
        PtyTerminal terminal (session);
        DrivenPage p (session);
        p.selectRange (1, 2);

        const auto now = juce::Time::getCurrentTime();
        std::vector<std::string> plantedNames;
        for (int later = -1; later < 3; ++later)
        {
            plantedNames.push_back ((now + juce::RelativeTime::seconds (later)).formatted ("%Y-%m-%d_%H-%M-%S").toStdString() + ".log");
            plant (planted, plantedNames.back(), outside.path / ("target-" + plantedNames.back()));
        }
        p.page.readButton->onClick();
        for (uint16_t n : { 1, 2 })
        {
            terminal.journalRequests(); // each record once it has been asked for
            p.putRecord (journalRecordBytes (n));
            p.passes (1);
        }
        ASSERT_TRUE (p.passUntilTheReadEnds());
        EXPECT_FALSE (p.page.journalRead.reading());

        const auto files = folder.logFiles();
        juce::Array<juce::File> made;
        for (const auto& f : files)
            if (f.getFileName().endsWith ("_2.log"))
                made.add (f);
        ASSERT_EQ (made.size(), 1);
        EXPECT_EQ (fileText (made[0]), expectedExport ({ 1, 2 }));
        EXPECT_TRUE (saysReadDone (LogBar::getInstance()->message, made[0])) << LogBar::getInstance()->message;
        for (const auto& name : plantedNames)
            EXPECT_EQ (plantChanged (planted, name, outside.path / ("target-" + name)), "") << name;
        std::cout << "| " << plantedName (planted) << " | " << made[0].getFileName() << " | " << made[0].getSize()
                  << " bytes | " << LogBar::getInstance()->message << " |\n";
    }
}

// A write stopped half-way, by the file-size limit or a full disk: the read ends,
// asks for nothing more, leaves no cut file behind, and the status bar says why.
TEST_F (LogbookPage, AWriteStoppedHalfWayEndsTheReadAndLeavesNoCutFile)
{
    const struct
    {
        const char* situation;
        const char* reason;
        bool fullDisk;
    } cases[] {
        { "size limit: the legend and one record (ulimit -f)", "превышен размер файла", false },
        { "full disk (tmpfs of 8 KiB)", "нет места на диске", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.situation);
        const bool fullDisk = c.fullDisk;
        TinyFilesystem disk (8);
        if (fullDisk && ! disk.mounted())
        {
            std::cout << "| " << c.situation << " | left out: a tmpfs cannot be mounted here (needs root) |\n";
            continue;
        }
        ScopedWorkingFolder scratch;
        const juce::File folder = fullDisk ? juce::File (disk.path().string()) : scratch.folder;
        folder.setAsCurrentWorkingDirectory();

        PtyTerminal terminal (session);
        DrivenPage p (session);
        auto& page = p.page;
        p.selectRange (1, 9);
        std::optional<FileSizeLimit> limit;
        if (! fullDisk)
            limit.emplace (expectedExport ({ 1 }).size());
        page.readButton->onClick();
        ASSERT_TRUE (page.journalRead.reading());
        // Each record as it is asked for, until a write fails.
        for (uint16_t n = 1; n <= 9 && page.journalRead.reading(); ++n)
        {
            terminal.journalRequests();
            p.putRecord (journalRecordBytes (n));
            p.passes (1);
        }
        // Told once the writer has found the write failed; what was asked for until then is let be.
        ASSERT_TRUE (p.passUntilTheReadEnds());
        terminal.journalRequests();
        limit.reset();

        EXPECT_FALSE (page.journalRead.reading());
        EXPECT_FALSE (page.journalRead.hasOpenFile());
        const auto message = LogBar::getInstance()->message;
        EXPECT_TRUE (message.startsWith (u ("Ошибка записи в файл ") + folder.getFullPathName() + "/")) << message;
        EXPECT_TRUE (message.endsWith (u (".log: ") + u (c.reason) + u (", файл удалён"))) << message;
        p.passes (3);
        EXPECT_TRUE (terminal.journalRequests().empty()) << "nothing asked for after the failure";
        EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty());
        std::cout << "| " << c.situation << " | none left | 0 bytes | " << message << " |\n";
    }
}

TEST_F (LogbookPage, RegisteredAsTheJournalTab)
{
    MainComponentTypeBase* journalType = nullptr;
    for (auto* type : MainComponentTypeBase::getTabTypeList())
        if (type->name == u ("2 Журнал"))
            journalType = type;
    ASSERT_NE (journalType, nullptr);
    EXPECT_EQ (MainComponentTypeBase::displayNameOf (journalType->name), u ("Журнал"));

    std::unique_ptr<juce::Component> page (journalType->createComponent (session));
    auto* logbook = dynamic_cast<Logbook*> (page.get());
    ASSERT_NE (logbook, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return logbook->isThreadRunning(); }));
}
