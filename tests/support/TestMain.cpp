// The test programs' main: the test thread becomes JUCE's message thread, so
// components and worker threads that hand their work to the message thread
// behave as in the application.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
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
