#include "link/LiveMasses.h"

#include "wire/ConfigurationLayout.h"
#include "wire/ImageFields.h"

void LiveMasses::offer (const uint8_t* image868, SampleTime now)
{
    // The cost of an image between samples: this comparison. The steady clock
    // decides, so that a wall clock set back or forward neither holds the sampling
    // up nor puts a sample out of order; a steady time before the last sample's
    // (no steady clock gives one) is no sample either, for the same order.
    if (taken > 0 && now.steadyMs - lastSteadyMs < sampleIntervalMs)
        return;

    configuration_t image;
    if (! readValidImage (image868, image))
        return; // a corrupt image is not a sample; the next good one is taken

    Sample sample;
    sample.time = now;
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        // Without a platform or a link nothing is drawn: a gap, not a zero.
        const auto& platform = image.platforms[i];
        if (platform.canId != 0 && (platform.state & linkPresent) != 0)
            sample.withMass |= 1u << i;
        sample.grams[i] = platform.currentMass;
        lastCanIds[i] = image.platforms[i].canId;
    }

    if (ring.size() < capacity)
    {
        ring.push_back (sample);
    }
    else
    {
        ring[oldest] = sample;
        oldest = (oldest + 1) % capacity;
    }
    lastSteadyMs = now.steadyMs;
    ++taken;
    if (onSampleTaken)
        onSampleTaken();
}

std::size_t LiveMasses::size() const
{
    return ring.size();
}

const LiveMasses::Sample& LiveMasses::at (std::size_t index) const
{
    return ring[(oldest + index) % ring.size()];
}
