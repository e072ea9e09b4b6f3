#include "app/Main.h"
#include "config/AccessCode.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

namespace
{
struct TempFolder
{
    juce::File dir = juce::File::createTempFile ("access");
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
    std::string path (const char* name) const { return dir.getChildFile (name).getFullPathName().toStdString(); }
};

void storeCode (const std::string& path, const std::string& code)
{
    std::string error;
    ASSERT_TRUE (adminaccess::writeAccessCodeHash (path, adminaccess::hashAccessCode (code), false, error)) << error;
}

// Runs the setter program with the given standard input; returns its exit code.
int runSetter (const std::string& input, const std::vector<std::string>& args)
{
    juce::File script = juce::File::createTempFile ("input");
    script.replaceWithText (juce::String (input));
    std::string command = std::string (ZET_BINARY_DIR) + "/zet-access-code";
    for (const auto& arg : args)
        command += " '" + arg + "'";
    command += " < '" + script.getFullPathName().toStdString() + "' > /dev/null 2>&1";
    const int status = std::system (command.c_str());
    script.deleteFile();
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

TEST (AccessCode, OnlyTheWholeExactCodeMatches)
{
    TempFolder folder;
    const adminaccess::AccessCodeLocations where { folder.path ("none"), folder.path ("user-code") };
    storeCode (where.userFile, "1234");
    const auto hash = adminaccess::readAccessCodeHash (where);
    ASSERT_TRUE (hash.has_value());
    EXPECT_EQ (hash->find ("1234"), std::string::npos) << "the code is never stored in the clear";

    struct Case { const char* entered; bool matches; };
    for (const Case c : { Case { "1234", true }, Case { "1234 ", false }, Case { " 1234", false },
                          Case { "12345", false }, Case { "", false }, Case { "4321", false } })
        EXPECT_EQ (adminaccess::accessCodeMatches (c.entered, hash), c.matches) << '"' << c.entered << '"';
}

TEST (AccessCode, SystemSettingWinsAndNoSettingMatchesNothing)
{
    TempFolder folder;
    const adminaccess::AccessCodeLocations where { folder.path ("system-code"), folder.path ("user-code") };
    EXPECT_FALSE (adminaccess::readAccessCodeHash (where).has_value());
    EXPECT_FALSE (adminaccess::accessCodeMatches ("1234", adminaccess::readAccessCodeHash (where)));

    storeCode (where.userFile, "1234");
    storeCode (where.systemFile, "5678");
    EXPECT_FALSE (adminaccess::accessCodeMatches ("1234", adminaccess::readAccessCodeHash (where)));
    EXPECT_TRUE (adminaccess::accessCodeMatches ("5678", adminaccess::readAccessCodeHash (where)));
}

TEST (AccessCode, SetterStoresAHashWithPrivateModeAndRefusesAnythingButFourDigits)
{
    TempFolder folder;
    const std::string file = folder.path ("sub/access-code");
    for (const char* bad : { "123\n", "12345\n", "12a4\n", "\n", "1234 \n", " 1234\n", "" })
    {
        EXPECT_EQ (runSetter (bad, { "--file", file }), 2) << '"' << bad << '"';
        EXPECT_FALSE (juce::File (file).exists());
    }
    EXPECT_NE (runSetter ("1234\n", { "1234" }), 0) << "the code is never taken from the command line";

    ASSERT_EQ (runSetter ("1234\n", { "--file", file }), 0);
    struct stat st {};
    ASSERT_EQ (::stat (file.c_str(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0600u);
    const adminaccess::AccessCodeLocations where { folder.path ("none"), file };
    EXPECT_TRUE (adminaccess::accessCodeMatches ("1234", adminaccess::readAccessCodeHash (where)));

    ASSERT_EQ (runSetter ("9876\r\n", { "--file", file }), 0);
    EXPECT_TRUE (adminaccess::accessCodeMatches ("9876", adminaccess::readAccessCodeHash (where)));
    EXPECT_EQ (folder.dir.getChildFile ("sub").getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file left";
}

// Without --file the setter writes access-code into the per-user settings folder, the
// one the configurator reads (XDG_CONFIG_HOME first, else HOME).
TEST (AccessCode, SetterWritesIntoTheSettingsFolder)
{
    TempFolder folder;
    struct Case { std::string environment, file; };
    const Case cases[] {
        { "env -u XDG_CONFIG_HOME HOME=" + folder.path ("home"), folder.path ("home") + "/.config/zet-configurator/access-code" },
        { "env XDG_CONFIG_HOME=" + folder.path ("xdg") + " HOME=" + folder.path ("other"), folder.path ("xdg") + "/zet-configurator/access-code" },
    };
    for (const auto& c : cases)
    {
        const auto command = "printf '1234\\n' | " + c.environment + " " ZET_BINARY_DIR "/zet-access-code > /dev/null 2>&1";
        EXPECT_EQ (std::system (command.c_str()), 0) << command;
        const adminaccess::AccessCodeLocations where { folder.path ("none"), c.file };
        EXPECT_TRUE (adminaccess::accessCodeMatches ("1234", adminaccess::readAccessCodeHash (where))) << c.file;
    }
    EXPECT_FALSE (folder.dir.getChildFile ("other").exists());
}

namespace
{
struct DialogOutcome
{
    juce::String title, message;
    bool fieldHadFocus = false;
    bool fieldMasked = false;
    juce::StringArray buttons;
    juce::String fieldTextAtTheEnd;
};

// How the prompt is ended once the text is typed.
enum class Ending { returnKey, escapeKey, cancelButton };

// Runs the real prompt; while its modal loop runs, types the text into the
// focused field and ends the dialog as told.
bool runPrompt (const adminaccess::AccessCodeLocations& where, const juce::String& typed, Ending ending, DialogOutcome& seen)
{
    onAccessDialogShown = [&] (juce::AlertWindow& window)
    {
        seen.title = window.getName();
        seen.message = window.getDescription(); // the title, ". ", then the message
        juce::Button* cancelButton = nullptr;
        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                seen.buttons.add (button->getButtonText());
                if (button->getButtonText() == juce::String::fromUTF8 ("Отмена"))
                    cancelButton = button;
            }
        auto* field = window.getTextEditor ("code");
        seen.fieldHadFocus = field != nullptr && field->hasKeyboardFocus (true);
        seen.fieldMasked = field != nullptr && field->getPasswordCharacter() != 0;
        juce::Component& dialog = window;
        juce::MessageManager::callAsync ([&seen, &dialog, field, cancelButton, typed, ending]
        {
            if (field != nullptr)
            {
                field->insertTextAtCaret (typed);
                seen.fieldTextAtTheEnd = field->getText();
            }
            if (ending == Ending::cancelButton && cancelButton != nullptr)
                cancelButton->triggerClick();
            else
                dialog.keyPressed (juce::KeyPress (ending == Ending::escapeKey ? juce::KeyPress::escapeKey : juce::KeyPress::returnKey));
        });
    };
    const bool result = reqPrivilegies (where);
    onAccessDialogShown = nullptr;
    return result;
}
} // namespace

TEST (AccessPrompt, DialogAsSpecifiedAndOnlyTheExactCodeGivesAdministratorMode)
{
    TempFolder folder;
    const adminaccess::AccessCodeLocations where { folder.path ("none"), folder.path ("user-code") };
    storeCode (where.userFile, "1234");

    DialogOutcome seen;
    EXPECT_TRUE (runPrompt (where, "1234", Ending::returnKey, seen));
    EXPECT_EQ (seen.title, juce::String::fromUTF8 ("Вход в конфигуратор ЗЕТ."));
    EXPECT_EQ (seen.message, juce::String::fromUTF8 ("Вход в конфигуратор ЗЕТ.. Если вы Администратор, вы можете ввести свой код доступа."));
    EXPECT_EQ (seen.buttons, juce::StringArray (juce::String::fromUTF8 ("Подтвердить"), juce::String::fromUTF8 ("Отмена")));
    EXPECT_TRUE (seen.fieldMasked);
    EXPECT_TRUE (seen.fieldHadFocus) << "typed digits must reach the code field";

    // Cancelling counts even when the field holds the right code.
    struct Case { const char* typed; Ending ending; bool admin; };
    for (const Case c : { Case { "1234 ", Ending::returnKey, false }, Case { " 1234", Ending::returnKey, false },
                          Case { "12345", Ending::returnKey, false }, Case { "", Ending::returnKey, false },
                          Case { "1234", Ending::escapeKey, false }, Case { "1234", Ending::cancelButton, false },
                          Case { "1234", Ending::returnKey, true } })
    {
        DialogOutcome outcome;
        EXPECT_EQ (runPrompt (where, c.typed, c.ending, outcome), c.admin) << '"' << c.typed << "\" ending " << static_cast<int> (c.ending);
        EXPECT_EQ (outcome.fieldTextAtTheEnd, juce::String (c.typed)) << "the text must be in the field when the dialog ends";
        EXPECT_EQ (outcome.buttons.size(), 2);
    }

    DialogOutcome noSetting;
    EXPECT_FALSE (runPrompt ({ folder.path ("none"), folder.path ("none2") }, "1234", Ending::returnKey, noSetting));
}
