#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// The benchmarks start the simulator with the tests' launcher, whose waits run
// JUCE's message loop: the message manager lives for the whole run, as in the tests.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ::benchmark::Initialize (&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
