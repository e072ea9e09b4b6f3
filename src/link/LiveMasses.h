#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

// The current masses of the 32 platforms as the status images report them,
// sampled at most every sampleIntervalMs and kept for the last hour, for the
// live chart. The session offers it every routed image, whether or not a page
// shows the chart, so that the history is there when the user looks; an offer
// between samples costs one comparison, and only a sampled image is decoded.
// No lock: fed and read on the message thread, like the rest of the session.
class LiveMasses
{
public:
    static constexpr int64_t sampleIntervalMs = 100;
    static constexpr std::size_t capacity = 36000; // 60 minutes at 10 samples a second

    // When a sample is taken, on two clocks: the steady one orders the samples and
    // measures the time between them; the wall clock, which the time service or
    // the user may set back or forward at any moment, is kept for the labels only.
    struct SampleTime
    {
        int64_t steadyMs = 0; // the steady clock (steadyNowMs), milliseconds from an arbitrary start
        int64_t wallMs = 0;   // the wall clock, milliseconds since 1970 (juce::Time::currentTimeMillis)
    };

    // The masses as the image reports them, in grams, so that a readout is exact
    // (a float of kilograms reads 20 000,001 kg as 20 000,0).
    struct Sample
    {
        SampleTime time;
        std::array<int32_t, 32> grams {};
        uint32_t withMass = 0; // bit i: slot i holds a platform with link; its grams are a mass

        // NaN: no platform in the slot, or no link to it.
        double kilograms (std::size_t slot) const
        {
            return (withMass >> slot & 1u) != 0 ? grams[slot] / 1000.0 : std::numeric_limits<double>::quiet_NaN();
        }
    };

    // Takes the image as a sample when the last sample is at least
    // sampleIntervalMs older than `now` on the steady clock; an image whose CRC is
    // wrong is not taken.
    void offer (const uint8_t* image868, SampleTime now);

    std::size_t size() const;
    // Oldest first, by the steady clock: at (0) is the oldest sample kept, at (size() - 1) the newest.
    const Sample& at (std::size_t index) const;
    // Changes with every sample taken, so that a chart redraws only when there is something new.
    uint64_t sampleCount() const { return taken; }
    // The CAN ids of the newest sample's image (0: empty slot); all zero before the first.
    const std::array<uint32_t, 32>& canIds() const { return lastCanIds; }

    // Called on the message thread after each sample taken (at most ten times a
    // second): the page that shows the chart repaints then, with no timer of its own.
    std::function<void()> onSampleTaken;

private:
    std::vector<Sample> ring; // grows to capacity, then wraps
    std::size_t oldest = 0;
    uint64_t taken = 0;
    int64_t lastSteadyMs = 0; // meaningful once taken > 0
    std::array<uint32_t, 32> lastCanIds {};
};
