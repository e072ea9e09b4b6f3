// The configuration-file dialogs on a desktop where the file dialog is another
// program (zenity on GNOME, kdialog on KDE). A stand-in for that program, first
// and alone on PATH, holds the dialog open until the test lets it go; meanwhile
// the test clicks the main window through its window peer, as the desktop would.
#include "ControlTestSupport.h"

#include "app/MainWindow.h"
#include "config/ConfigFile.h"
#include "support/FileDialogs.h"
#include "support/ScratchFolder.h"
#include "support/Wait.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

using namespace control_test;
using zet::test::pumpUntil;

namespace
{
// A folder holding the stand-in dialog program and the few tools it and the
// framework's lookup ("which") need; PATH names only this folder, so a real
// zenity or kdialog on the machine is never found.
class StandInDialog
{
public:
    StandInDialog (const std::string& program, const juce::File& answer)
    {
        for (const char* tool : { "sh", "sleep", "which", "cat" })
            zet::test::linkSystemTool (scratch.path, tool);
        // Each start appends its process id to a log; the answer is printed once the test lets go.
        const auto script = folder.getChildFile (program);
        script.replaceWithText ("#!/bin/sh\n"
                                "echo $$ >> '"
                                    + path ("starts") + "'\n"
                                                        "while [ ! -e '"
                                    + path ("release") + "' ]; do sleep 0.02; done\n"
                                                         "echo '"
                                    + answer.getFullPathName() + "'\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        // The framework decides once per process whether a desktop dialog exists;
        // every test case runs in a process of its own.
        ::setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~StandInDialog() { ::setenv ("PATH", previousPath.c_str(), 1); }

    // Process ids of the dialogs started so far.
    juce::StringArray starts() const
    {
        juce::StringArray lines;
        lines.addLines (folder.getChildFile ("starts").loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    // The first dialog's process runs (a killed one that nobody has reaped yet counts as gone).
    bool isOpen() const
    {
        const auto ids = starts();
        if (ids.isEmpty())
            return false;
        std::ifstream stat ("/proc/" + ids[0].toStdString() + "/stat");
        std::string text;
        std::getline (stat, text);
        const auto state = text.find (") ");
        return state != std::string::npos && text[state + 2] != 'Z';
    }

    void letGo() const { folder.getChildFile ("release").create(); }

private:
    const zet::test::ScratchFolder scratch { "zet-desktop-dialog" };
    const juce::File folder { scratch.path.string() };
    std::string previousPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }
};

// A left click at a point of a component, delivered by its window's peer like a real
// one: the pointer arrives, then the button goes down and up.
void clickThroughWindow (juce::Component& target, juce::Point<int> point)
{
    auto* window = target.getTopLevelComponent();
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto position = window->getLocalPoint (&target, point).toFloat();
    const auto time = juce::Time::currentTimeMillis();
    for (const auto modifiers : { juce::ModifierKeys::noModifiers, juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::noModifiers })
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys (modifiers),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

void clickThroughWindow (juce::Component& target)
{
    clickThroughWindow (target, target.getLocalBounds().getCentre());
}

// Runs `step` from a timer, which also fires inside the dialog's wait, once `ready` holds.
class WhenReady : private juce::Timer
{
public:
    WhenReady (std::function<bool()> readyCondition, std::function<void()> work)
        : ready (std::move (readyCondition)), step (std::move (work))
    {
        startTimer (20);
    }
    ~WhenReady() override { stopTimer(); }
    bool done() const { return ran; }

private:
    std::function<bool()> ready;
    std::function<void()> step;
    bool ran = false;

    void timerCallback() override
    {
        if (ran || ! ready())
            return;
        ran = true;
        stopTimer();
        step();
    }
};

struct DialogCase
{
    const char* program;
    bool save;
};

std::string caseName (const ::testing::TestParamInfo<DialogCase>& info)
{
    return std::string (info.param.program) + (info.param.save ? "Save" : "Load");
}

class ControlDesktopDialog : public ::testing::TestWithParam<DialogCase>
{
protected:
    const zet::test::ScratchFolder scratch { "zet-desktop-dialog-answer" };
    const juce::File answer = juce::File (scratch.path.string()).getChildFile ("table.wp");
    Settings& session = freshSession (true);

    void SetUp() override
    {
        session.config.platforms[4].canId = 0x105; // a table that differs from the page's default
        juce::String error;
        ASSERT_TRUE (session.saveSettingsTo (answer, error)) << error;
        session.defaultSettings();
    }

    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    juce::TextButton& fileButton (Control& page) const
    {
        return GetParam().save ? *page.writeToFileButton : *page.readFromFileButton;
    }
    juce::TextButton& otherFileButton (Control& page) const
    {
        return GetParam().save ? *page.readFromFileButton : *page.writeToFileButton;
    }
};
} // namespace

// While the dialog is open, neither the other tab nor the other file button does
// anything: the page that asked stays, one dialog runs, and its answer is taken.
TEST_P (ControlDesktopDialog, TheWindowIsHeldWhileTheDialogIsOpen)
{
    StandInDialog dialog (GetParam().program, answer);
    MainAppWindow window (session);
    auto* page = dynamic_cast<Control*> (window.content->currentPage.get());
    ASSERT_NE (page, nullptr);
    auto& tabList = window.content->tabList;
    const auto journalRow = tabList.getRowPosition (1, true).getCentre();

    bool heldWhileOpen = false;
    WhenReady clickAround ([&] { return dialog.isOpen(); }, [&] {
        clickThroughWindow (tabList, journalRow);
        clickThroughWindow (otherFileButton (*page));
        heldWhileOpen = window.content->currentPage.get() == page && window.content->tabList.getSelectedRow() == 0;
        dialog.letGo(); });
    clickThroughWindow (fileButton (*page));
    ASSERT_TRUE (pumpUntil ([&] { return clickAround.done() && ! dialog.isOpen(); }, 20000)) << "the dialog never opened";
    ASSERT_TRUE (zet::test::deliverPending());

    EXPECT_TRUE (heldWhileOpen) << "the other tab was taken while the dialog was open";
    EXPECT_EQ (window.content->currentPage.get(), page);
    EXPECT_EQ (dialog.starts().size(), 1) << "a second dialog was opened";
    if (GetParam().save)
    {
        configfile::LoadedConfiguration saved;
        std::string text = answer.loadFileAsString().toStdString();
        juce::String reason;
        ASSERT_TRUE (configfile::parseConfigurationText (text, saved, reason)) << reason;
        const uint32_t savedId = saved.records[4].canId;
        EXPECT_EQ (savedId, 0u) << "the page's table was saved";
    }
    else
    {
        const uint32_t shownId = page->model.table()[4].canId;
        EXPECT_EQ (shownId, 0x105u) << "the file's table reached the page";
    }

    // Once the dialog has gone, the window takes clicks again.
    clickThroughWindow (tabList, journalRow);
    EXPECT_TRUE (pumpUntil ([&] { return window.content->tabList.getSelectedRow() == 1; }));
}

// Asked to quit while the dialog is open, the program stops waiting at once: the
// dialog program is closed and counts as cancelled, and the page is still there
// for the handler that asked.
TEST_P (ControlDesktopDialog, QuittingClosesTheDialog)
{
    StandInDialog dialog (GetParam().program, answer);
    const auto before = answer.loadFileAsString();
    MainAppWindow window (session);
    auto* page = dynamic_cast<Control*> (window.content->currentPage.get());
    ASSERT_NE (page, nullptr);

    WhenReady quit ([&] { return dialog.isOpen(); }, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    clickThroughWindow (fileButton (*page));
    // The dialog is never let go: only quitting can end the wait.
    EXPECT_TRUE (zet::test::waitUntil ([&] {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return quit.done() && ! dialog.isOpen();
    },
                                       20000))
        << "the dialog program was left running: " << dialog.starts().joinIntoString (" ") << " quit " << quit.done();

    EXPECT_EQ (window.content->currentPage.get(), page);
    EXPECT_EQ (answer.loadFileAsString(), before) << "a cancelled save wrote the file";
    const uint32_t shownId = page->model.table()[4].canId;
    EXPECT_EQ (shownId, 0u) << "a cancelled load changed the table";
}

INSTANTIATE_TEST_SUITE_P (ZenityAndKdialog, ControlDesktopDialog,
                          ::testing::Values (DialogCase { "zenity", true }, DialogCase { "zenity", false },
                                             DialogCase { "kdialog", true }, DialogCase { "kdialog", false }),
                          caseName);
