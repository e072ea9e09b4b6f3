// The file dialogs of the session's save and load, driven on a real message
// loop: titles, starting folder, pattern, the overwrite question, cancelling and
// the alerts that tell a failure.
#include "support/PlainRecord.h"
#include "app/Dialogs.h"
#include "app/LogBar.h"
#include "app/RememberedSettings.h"
#include "config/ConfigFile.h"
#include "link/Setting.h"
#include "support/FileDialogs.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <deque>
#include <fstream>
#include <regex>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

template <typename Wanted>
Wanted* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Wanted*> (child))
            return found;
        if (auto* deeper = findChild<Wanted> (*child))
            return deeper;
    }
    return nullptr;
}

juce::TextButton* buttonWithText (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* deeper = buttonWithText (*child, text))
            return deeper;
    }
    return nullptr;
}

// Answers the modal windows that the code under test opens, one step per window,
// from a timer that runs inside their modal loops. A step returns false while
// the window it expects is not yet the modal one. Whatever is still open at the
// deadline is closed, so a missing window fails the test instead of hanging it.
class ModalDriver : private juce::Timer
{
public:
    using Step = std::function<bool (juce::Component&)>;

    explicit ModalDriver (std::deque<Step> stepsToTake) : steps (std::move (stepsToTake))
    {
        deadline = juce::Time::getMillisecondCounter() + 10000;
        startTimer (30);
    }

    ~ModalDriver() override { stopTimer(); }

    bool allStepsTaken() const { return steps.empty(); }

private:
    void timerCallback() override
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        if (modal == nullptr)
            return;
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            modal->exitModalState (0);
            return;
        }
        if (! steps.empty() && steps.front() (*modal))
            steps.pop_front();
    }

    std::deque<Step> steps;
    juce::uint32 deadline;
};

struct ChooserSeen
{
    juce::String title;
    juce::File root;
    juce::File proposed; // what the dialog offers before a name is typed
    bool takesWp = false;
    bool takesTxt = true;
};

// Notes what the file dialog shows, types the name and presses the button with `buttonText`
// (empty: the dialog's own action, "Save" or "Open").
ModalDriver::Step answerChooser (ChooserSeen& seen, const juce::String& fileName, const juce::String& buttonText = {})
{
    return [&seen, fileName, buttonText] (juce::Component& modal) {
        auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (&modal);
        auto* browser = dialog != nullptr ? findChild<juce::FileBrowserComponent> (*dialog) : nullptr;
        if (browser == nullptr)
            return false;

        seen.title = dialog->getName();
        seen.root = browser->getRoot();
        seen.proposed = browser->getSelectedFile (0);
        seen.takesWp = browser->isFileSuitable (seen.root.getChildFile ("any.wp"));
        seen.takesTxt = browser->isFileSuitable (seen.root.getChildFile ("any.txt"));
        browser->setFileName (fileName);

        auto* button = buttonWithText (*dialog, buttonText.isEmpty() ? browser->getActionVerb() : buttonText);
        EXPECT_NE (button, nullptr);
        if (button != nullptr)
            button->triggerClick();
        return true;
    };
}

// Notes the alert's title and text and presses its button.
ModalDriver::Step answerAlert (juce::String& title, juce::String& text, const juce::String& buttonText)
{
    return [&title, &text, buttonText] (juce::Component& modal) {
        auto* alert = dynamic_cast<juce::AlertWindow*> (&modal);
        if (alert == nullptr)
            return false;
        title = alert->getName();
        text = alert->getDescription();
        auto* button = buttonWithText (*alert, buttonText);
        EXPECT_NE (button, nullptr) << buttonText;
        if (button != nullptr)
            button->triggerClick();
        return true;
    };
}

class SettingsDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "the file dialogs need a display (run under xvfb-run)";
        ASSERT_TRUE (zet::test::useFrameworkFileDialog()) << "the desktop's file dialog was chosen before the test";

        previousFolder = juce::File::getCurrentWorkingDirectory();
        ASSERT_TRUE (folder.setAsCurrentWorkingDirectory());
        session = std::make_unique<Settings>();
        session->prompts = &desktopPrompts();
        session->config.platforms[6].canId = 4242;
        session->config.platforms[6].state = onDuty;
    }

    void TearDown() override
    {
        if (previousFolder != juce::File())
            previousFolder.setAsCurrentWorkingDirectory();
    }

    juce::File write (const char* name, const std::string& text) const
    {
        const auto file = folder.getChildFile (name);
        std::ofstream (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc) << text;
        return file;
    }

    std::vector<uint8_t> configBytes() const
    {
        std::vector<uint8_t> bytes (configurationImageSize);
        configurationToBytes (session->config, bytes.data());
        return bytes;
    }

    void expectChooser (const ChooserSeen& seen, const char* title) const
    {
        EXPECT_EQ (seen.title, utf8 (title));
        EXPECT_EQ (seen.root, folder);
        EXPECT_TRUE (seen.takesWp);
        EXPECT_FALSE (seen.takesTxt);
    }

    const zet::test::ScratchFolder scratch { "zet-dialog-test" };
    const juce::File folder { scratch.path.string() };
    juce::File previousFolder;
    std::unique_ptr<Settings> session;
};
} // namespace

TEST_F (SettingsDialogsTest, SaveWritesTheChosenFile)
{
    ChooserSeen seen;
    ModalDriver driver ({ answerChooser (seen, "chosen.wp") });
    session->saveSettings();

    EXPECT_TRUE (driver.allStepsTaken());
    expectChooser (seen, "Выберите файл для сохранения...");
    const auto saved = folder.getChildFile ("chosen.wp");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (saved.loadFileAsString().toStdString(), configfile::documentText (configfile::platformsToJson (session->config.platforms)));
}

// The save proposes a dated name ending in ".wp" in the files folder; a name typed
// without an extension gets ".wp"; the status bar (and its log) says where it went.
TEST_F (SettingsDialogsTest, SaveProposesADatedWpNameAddsWpAndSaysWhereItSaved)
{
    ChooserSeen seen;
    ModalDriver driver ({ answerChooser (seen, utf8 ("участок 3")) });
    session->saveSettings();

    EXPECT_TRUE (driver.allStepsTaken());
    EXPECT_EQ (seen.proposed.getParentDirectory(), folder);
    EXPECT_TRUE (std::regex_match (seen.proposed.getFileName().toStdString(), std::regex (R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.wp)")))
        << seen.proposed.getFileName();
    const auto saved = folder.getChildFile (utf8 ("участок 3.wp"));
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_FALSE (folder.getChildFile (utf8 ("участок 3")).exists());
    const auto said = utf8 ("Настройки площадок записаны в файл ") + saved.getFullPathName();
    EXPECT_EQ (LogBar::getInstance()->message, said);
    EXPECT_EQ (LogBar::getInstance()->messages.entries().back().text, said);
}

// A name typed without ".wp" whose ".wp" file is there: the dialog did not ask about
// that one, so the save asks before it replaces it, and keeps it on "Отмена".
TEST_F (SettingsDialogsTest, SaveAsksBeforeReplacingTheFileItAddedWpFor)
{
    const auto existing = write ("kept.wp", "old");
    ChooserSeen seen;
    juce::String title, text;
    ModalDriver driver ({ answerChooser (seen, "kept"), answerAlert (title, text, utf8 ("Отмена")) });
    session->saveSettings();

    EXPECT_TRUE (driver.allStepsTaken());
    EXPECT_TRUE (text.contains (existing.getFullPathName())) << text;
    EXPECT_EQ (existing.loadFileAsString(), "old");
}

// The next dialog for .wp files, also in the next run, starts in the folder the last one was left in.
TEST_F (SettingsDialogsTest, TheDialogsStartWhereTheLastOneWasLeft)
{
    const auto site = folder.getChildFile ("site");
    ASSERT_TRUE (site.createDirectory());
    ChooserSeen saving, loading;
    {
        ModalDriver driver ({ answerChooser (saving, site.getChildFile ("a.wp").getFullPathName()) });
        session->saveSettings();
        EXPECT_TRUE (driver.allStepsTaken());
    }
    ASSERT_TRUE (site.getChildFile ("a.wp").existsAsFile());
    {
        ModalDriver driver ({ answerChooser (loading, "a.wp") });
        EXPECT_TRUE (session->loadSettings());
        EXPECT_TRUE (driver.allStepsTaken());
    }
    EXPECT_EQ (loading.root, site);
    EXPECT_EQ (LogBar::getInstance()->message, utf8 ("Настройки площадок загружены из файла ") + site.getChildFile ("a.wp").getFullPathName());
    // Kept in the settings folder for the next run.
    EXPECT_EQ (RememberedSettings (RememberedSettings::program().path()).folderFor ("*.wp", {}), site);
}

TEST_F (SettingsDialogsTest, SaveAsksBeforeReplacingAFile)
{
    const auto existing = write ("existing.wp", "old");
    ChooserSeen seen;
    juce::String title, text;
    ModalDriver driver ({ answerChooser (seen, "existing.wp"), answerAlert (title, text, "Overwrite") });
    session->saveSettings();

    EXPECT_TRUE (driver.allStepsTaken());
    EXPECT_TRUE (text.contains (existing.getFullPathName())) << text;
    EXPECT_TRUE (existing.loadFileAsString().contains ("\"id\": 4242"));
}

TEST_F (SettingsDialogsTest, FailedSaveIsToldInAnAlert)
{
    ChooserSeen seen;
    juce::String title, text;
    ModalDriver driver ({ answerChooser (seen, "no-such-folder/chosen.wp"), answerAlert (title, text, "OK") });
    session->saveSettings();

    EXPECT_TRUE (driver.allStepsTaken());
    EXPECT_EQ (title, utf8 ("Ошибка записи файла"));
    EXPECT_TRUE (text.contains (folder.getChildFile ("no-such-folder/chosen.wp").getFullPathName())) << text;
    EXPECT_TRUE (text.contains (utf8 ("не сохранён"))) << text;
}

TEST_F (SettingsDialogsTest, LoadReadsTheChosenFile)
{
    auto other = std::make_unique<Settings>();
    other->config.platforms[12].controlMass = -777;
    other->binToJson();
    write ("good.wp", configfile::documentText (other->json));

    ChooserSeen seen;
    ModalDriver driver ({ answerChooser (seen, "good.wp") });
    EXPECT_TRUE (session->loadSettings());

    EXPECT_TRUE (driver.allStepsTaken());
    expectChooser (seen, "Выберите файл для загрузки...");
    EXPECT_EQ (plain (session->config.platforms[12]).controlMass, -777);
    EXPECT_EQ (plain (session->config.platforms[6]).canId, 0u);
}

TEST_F (SettingsDialogsTest, FailedLoadIsToldInAnAlertAndChangesNothing)
{
    write ("bad.wp", R"({"Platforms": {"1": {"deviation": 0, "id": "7", "isWorked": false, "weight": 0}}})");
    const auto before = configBytes();

    ChooserSeen seen;
    juce::String title, text;
    ModalDriver driver ({ answerChooser (seen, "bad.wp"), answerAlert (title, text, "OK") });
    EXPECT_FALSE (session->loadSettings());

    EXPECT_TRUE (driver.allStepsTaken());
    EXPECT_EQ (title, utf8 ("Ошибка чтения файла"));
    EXPECT_TRUE (text.contains (utf8 ("в ячейке \"1\" значение ключа \"id\""))) << text;
    EXPECT_EQ (configBytes(), before);
}

TEST_F (SettingsDialogsTest, CancellingEitherDialogChangesNothing)
{
    write ("good.wp", configfile::documentText (configfile::platformsToJson (session->config.platforms)));
    const auto before = configBytes();
    ChooserSeen seenSave, seenLoad;
    {
        ModalDriver driver ({ answerChooser (seenSave, "cancelled.wp", "Cancel") });
        session->saveSettings();
        EXPECT_TRUE (driver.allStepsTaken());
    }
    {
        session->defaultSettings();
        ModalDriver driver ({ answerChooser (seenLoad, "good.wp", "Cancel") });
        EXPECT_FALSE (session->loadSettings());
        EXPECT_TRUE (driver.allStepsTaken());
    }
    EXPECT_FALSE (folder.getChildFile ("cancelled.wp").exists());
    EXPECT_EQ (plain (session->config.platforms[6]).canId, 0u); // the reset above stands: nothing was loaded
    EXPECT_NE (configBytes(), before);
    EXPECT_TRUE (session->json.is_null());
}
