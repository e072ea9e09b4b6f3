// The calibrations of the Control page against the terminal simulator: each asks
// first, with the platform, its mass and what the terminal will do; a zero
// calibration of a loaded platform warns in red; Escape sends nothing, Return
// sends the command. After a command the page shows the outcome the history
// decides for it.
#include "ControlTestSupport.h"

#include "app/MainWindow.h"
#include "history/HistoryStore.h"
#include "support/ScratchFolder.h"
#include "support/Screenshot.h"
#include "support/Simulator.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace control_test;
using zet::test::pumpFor;
using zet::test::pumpUntil;
using zet::test::TerminalSimulator;
using zet::test::TraceLines;

namespace
{
// What a confirmation showed: its title, text, buttons and the red warning.
struct SeenQuestion
{
    juce::String title, text, warning;
    juce::StringArray buttons;
    bool warningIsRed = false;
};

// Reads the alert, then ends it with the key a user presses.
ModalAnswers::Step readThenPress (SeenQuestion& seen, int keyCode)
{
    return [&seen, keyCode] (juce::Component& modal) {
        auto* alert = dynamic_cast<juce::AlertWindow*> (&modal);
        ASSERT_NE (alert, nullptr) << modal.getName();
        seen.title = alert->getName();
        for (auto* child : alert->getChildren())
        {
            if (auto* block = dynamic_cast<juce::TextEditor*> (child))
                seen.text = block->getText();
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                seen.buttons.add (button->getButtonText());
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getComponentID() == warningId)
            {
                seen.warning = label->getText();
                seen.warningIsRed = label->findColour (juce::Label::textColourId) == juce::Colours::red;
            }
        }
        modal.keyPressed (juce::KeyPress (keyCode));
    };
}

TraceLines receivedFrames (const TerminalSimulator& simulator)
{
    TraceLines frames;
    for (const auto& line : simulator.trace())
        if (line.value ("dir", "") == "rx")
            frames.push_back (line);
    return frames;
}
} // namespace

class ControlCalibration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cell 1 holds a platform with 30,75 kg on it (the simulator loads a platform
        // of a file with its control mass and a fifth of its allowed deviation).
        configuration_t table {};
        for (std::size_t i = 0; i < platformCount; ++i)
            table.platforms[i] = defaultPlatformRecord (i);
        table.platforms[0].canId = 0x101;
        table.platforms[0].controlMass = 30650;
        table.platforms[0].allowedDeviation = 500;
        table.platforms[0].state = onDuty;
        session.config = table;
        juce::String error;
        ASSERT_TRUE (session.saveSettingsTo (tableFile, error)) << error;

        session.historyStore = std::make_unique<history::Store> (scratch.path.string() + "/history");
        terminal = std::make_unique<zet::test::SimulatedTerminal> (
            std::vector<std::string> { "--steady", "--config", tableFile.getFullPathName().toStdString() }, 1);
        ASSERT_TRUE (terminal->simulator.start());
        dispatcher = std::make_unique<DispatcherThread> (session);
        page = std::make_unique<Control> (session);
        ModalAnswers answers ({ answerAlert (utf8 ("Включить обмен с ТМ."), 1) });
        click (*page->exchangeToggle);
        ASSERT_TRUE (pumpUntil ([&] { return answers.allAnswered(); }));
        ASSERT_TRUE (pumpUntil ([&] {
            const auto& r = page->model.table()[0];
            return page->calibrateZeroButton->isEnabled() && (r.state & linkPresent) != 0 && r.currentMass > 30000;
        }));
    }

    void TearDown() override
    {
        page.reset();
        dispatcher.reset();
        terminal.reset();
    }

    // Clicks a calibration, reads its question and answers it with a key.
    SeenQuestion askAndPress (juce::Button& button, int keyCode)
    {
        SeenQuestion seen;
        ModalAnswers answers ({ readThenPress (seen, keyCode) });
        click (button);
        EXPECT_TRUE (pumpUntil ([&] { return answers.allAnswered(); }));
        return seen;
    }

    Settings& session = freshSession (true, 1);
    const zet::test::ScratchFolder scratch { "zet-control-calibration" };
    const juce::File tableFile { scratch.path.string() + "/loaded.wp" };
    std::unique_ptr<zet::test::SimulatedTerminal> terminal;
    std::unique_ptr<DispatcherThread> dispatcher;
    std::unique_ptr<Control> page;
};

TEST_F (ControlCalibration, ZeroOfALoadedPlatformWarnsInRedEscapeSendsNothingReturnCalibrates)
{
    auto& simulator = terminal->simulator;
    const auto escaped = askAndPress (*page->calibrateZeroButton, juce::KeyPress::escapeKey);
    EXPECT_EQ (escaped.title, utf8 ("Калибровка нуля"));
    EXPECT_EQ (escaped.buttons, juce::StringArray (utf8 ("Калибровать нуль"), utf8 ("Отмена")));
    EXPECT_TRUE (escaped.text.startsWith (utf8 ("Площадка ВП 01, CAN ID 0x00000101.\nТекущая масса: 30,"))) << escaped.text;
    EXPECT_TRUE (escaped.warning.startsWith (utf8 ("Площадка, похоже, нагружена: текущая масса 30,"))) << escaped.warning;
    EXPECT_TRUE (escaped.warning.contains (utf8 ("больше допустимого отклонения 0,500 кг"))) << escaped.warning;
    EXPECT_TRUE (escaped.warningIsRed);
    pumpFor (300);
    EXPECT_TRUE (receivedFrames (simulator).empty()) << "Escape sent the calibration";

    // Return calibrates; the page then shows what the history decided.
    askAndPress (*page->calibrateZeroButton, juce::KeyPress::returnKey);
    ASSERT_TRUE (simulator.waitForTrace ([] (const TraceLines& trace) { return ! TerminalSimulator::select (trace, "rx", CalibrateZero).empty(); }));
    EXPECT_TRUE (pumpUntil ([&] { return page->commandOutcomeLabel->getText() == utf8 ("Калибровка нуля, ВП 01: подтверждено"); }))
        << page->commandOutcomeLabel->getText();

    // The platform now reads about 0: a zero calibration asks without a warning.
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (page->model.table()[0].currentMass) < 100; }));
    const auto empty = askAndPress (*page->calibrateZeroButton, juce::KeyPress::escapeKey);
    EXPECT_EQ (empty.title, utf8 ("Калибровка нуля"));
    EXPECT_TRUE (empty.warning.isEmpty()) << empty.warning;
    pumpFor (300);
    EXPECT_EQ (receivedFrames (simulator).size(), 1u);
}

// A span the terminal refuses (the simulator needs a reference mass above 0) is
// shown as not confirmed on the page, once the history's time to confirm has run out.
TEST_F (ControlCalibration, SpanNamesTheReferenceMassAndARefusedOneShowsNotConfirmed)
{
    auto& simulator = terminal->simulator;
    page->calibrationMassEditor->setText ("30,75");
    const auto span = askAndPress (*page->calibrateSpanButton, juce::KeyPress::returnKey);
    EXPECT_EQ (span.title, utf8 ("Калибровка диапазона"));
    EXPECT_EQ (span.buttons, juce::StringArray (utf8 ("Калибровать диапазон"), utf8 ("Отмена")));
    EXPECT_TRUE (span.text.contains (utf8 ("Масса груза: 30,750 кг."))) << span.text;
    EXPECT_TRUE (span.warning.isEmpty());
    ASSERT_TRUE (simulator.waitForTrace ([] (const TraceLines& trace) { return ! TerminalSimulator::select (trace, "rx", CalibrateSpan).empty(); }));
    EXPECT_TRUE (pumpUntil ([&] { return page->commandOutcomeLabel->getText() == utf8 ("Калибровка диапазона, ВП 01: подтверждено"); }))
        << page->commandOutcomeLabel->getText();

    // Once the terminal's span flag has gone (it shows for 2 s), it cannot confirm the next one.
    ASSERT_TRUE (pumpUntil ([&] { return (page->model.table()[0].state & spanCalibration) == 0; }));
    page->calibrationMassEditor->setText ("0");
    askAndPress (*page->calibrateSpanButton, juce::KeyPress::returnKey);
    EXPECT_TRUE (pumpUntil ([&] { return page->commandOutcomeLabel->getText().startsWith (utf8 ("Калибровка диапазона, ВП 01: ")); }));
    EXPECT_TRUE (pumpUntil ([&] { return page->commandOutcomeLabel->getText() == utf8 ("Калибровка диапазона, ВП 01: не подтверждено"); },
                            history::Recorder::confirmWithinMs + 10000))
        << page->commandOutcomeLabel->getText();
    const auto refused = TerminalSimulator::select (simulator.trace(), "rx", CalibrateSpan);
    ASSERT_EQ (refused.size(), 2u);
    EXPECT_FALSE (refused.back().value ("applied", true));
}

// The guide's picture of a calibration's confirmation: the zero of the loaded
// platform, with its red warning, as the alert draws itself in the program's look.
class ControlCalibrationScreenshot : public ControlCalibration
{
protected:
    void SetUp() override
    {
        useCyrillicCapableFonts (applicationLookAndFeel());
        juce::LookAndFeel::setDefaultLookAndFeel (&applicationLookAndFeel());
        ControlCalibration::SetUp();
    }

    void TearDown() override
    {
        ControlCalibration::TearDown();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
};

TEST_F (ControlCalibrationScreenshot, ZeroOfALoadedPlatform)
{
    bool taken = false;
    ModalAnswers answers ({ [&] (juce::Component& modal) {
        juce::Component* warning = nullptr;
        for (auto* child : modal.getChildren())
            if (child->getComponentID() == warningId)
                warning = child;
        ASSERT_NE (warning, nullptr);
        const auto shot = modal.createComponentSnapshot (modal.getLocalBounds());
        // The warning's own area holds the red of its text.
        int red = 0;
        const auto area = warning->getBounds();
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                red += shot.getPixelAt (x, y) == juce::Colours::red ? 1 : 0;
        EXPECT_GT (red, 100);
        EXPECT_TRUE (modal.getLocalBounds().contains (area));
        taken = zet::test::writeScreenshot (shot, juce::File (ZET_BINARY_DIR "/screenshots/control-calibration.png"));
        modal.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    } });
    click (*page->calibrateZeroButton);
    ASSERT_TRUE (pumpUntil ([&] { return answers.allAnswered(); }));
    EXPECT_TRUE (taken);
}
