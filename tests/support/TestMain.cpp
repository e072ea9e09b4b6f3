// The test programs' main: the test thread becomes JUCE's message thread, so
// components and worker threads that hand their work to the message thread
// behave as in the application.
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <optional>

int main (int argc, char** argv)
{
    // The settings folder of the tests is one of the test program's own, shared
    // with the children it starts: what a test's session or window writes there
    // (the COM map of the adapters it sees, the history) never reaches the
    // settings of the account that runs the tests.
    std::optional<zet::test::ScratchFolder> settingsFolder;
    if (std::getenv ("ZET_TEST_SETTINGS_FOLDER") == nullptr)
    {
        settingsFolder.emplace ("zet-test-settings");
        ::setenv ("ZET_TEST_SETTINGS_FOLDER", settingsFolder->path.c_str(), 1);
    }
    ::setenv ("XDG_CONFIG_HOME", std::getenv ("ZET_TEST_SETTINGS_FOLDER"), 1);

    ::testing::InitGoogleTest (&argc, argv);
    // Listing the cases (ctest does it before each run) needs neither JUCE nor a display.
    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    // Without an application factory JUCE installs no X error handlers, and a
    // bare Xvfb's BadAtom would end the process through Xlib's default handler.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
