#include "link/LiveMasses.h"
#include "link/Setting.h"
#include "platform/SteadyClock.h"
#include "wire/ConfigurationLayout.h"
#include "wire/Protocol.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
// A status image whose platform 1 (index 0) reports `grams` with link, platform 2
// has a CAN id but no link, and the other slots are empty; CRC sealed.
std::array<uint8_t, configurationImageSize> imageWithMass (int32_t grams)
{
    configuration_t image {};
    for (std::size_t i = 0; i < platformCount; ++i)
        image.platforms[i] = defaultPlatformRecord (i);
    image.platforms[0].canId = 0x0A;
    image.platforms[0].currentMass = grams;
    image.platforms[0].state = linkPresent | onDuty;
    image.platforms[1].canId = 0x0B;
    image.platforms[1].currentMass = 77'000; // reported, but without link it means nothing
    image.platforms[1].state = onDuty;
    image.platforms[2].canId = 0;
    image.platforms[2].currentMass = 5'000;
    image.platforms[2].state = linkPresent; // an empty slot stays empty whatever its state says
    std::array<uint8_t, configurationImageSize> bytes {};
    configurationToBytes (image, bytes.data());
    sealPayload (bytes.data(), bytes.size());
    return bytes;
}

// A sample time `steadyMs` on the steady clock, its wall clock running alongside from a day in December 2026.
LiveMasses::SampleTime steadyAt (int64_t steadyMs)
{
    return { steadyMs, 1'797'502'500'000 + steadyMs };
}
} // namespace

TEST (LiveMasses, TakesOneSampleAnIntervalAndCallsBackOncePerSample)
{
    LiveMasses masses;
    int callbacks = 0;
    masses.onSampleTaken = [&] { ++callbacks; };

    // Images every 30 ms for a second: a sample at 0, 120, 240 … (the first image at least 100 ms after the last sample).
    for (int64_t t = 1'000; t <= 2'000; t += 30)
        masses.offer (imageWithMass (static_cast<int32_t> (t)).data(), steadyAt (t));

    std::vector<int64_t> times;
    for (std::size_t i = 0; i < masses.size(); ++i)
        times.push_back (masses.at (i).time.steadyMs);
    EXPECT_EQ (times, (std::vector<int64_t> { 1'000, 1'120, 1'240, 1'360, 1'480, 1'600, 1'720, 1'840, 1'960 }));
    EXPECT_EQ (masses.sampleCount(), times.size());
    EXPECT_EQ (callbacks, static_cast<int> (times.size()));
    EXPECT_FLOAT_EQ (masses.at (1).kilograms (0), 1.120f); // the sampled image's own mass, in kilograms
}

// A sample keeps the grams the image reports: 20 000,001 kg reads back to the gram.
TEST (LiveMasses, KeepsEveryGram)
{
    LiveMasses masses;
    masses.offer (imageWithMass (20'000'001).data(), steadyAt (0));
    masses.offer (imageWithMass (-2'147'483'647 - 1).data(), steadyAt (100));
    ASSERT_EQ (masses.size(), 2u);
    EXPECT_EQ (masses.at (0).kilograms (0), 20'000'001 / 1000.0);
    EXPECT_NE (static_cast<double> (static_cast<float> (20'000'001 / 1000.0)), 20'000'001 / 1000.0) << "what a float would have lost";
    EXPECT_EQ (masses.at (1).kilograms (0), -2'147'483.648);
}

TEST (LiveMasses, EmptySlotsAndPlatformsWithoutLinkAreGaps)
{
    LiveMasses masses;
    masses.offer (imageWithMass (-2'500).data(), steadyAt (0));
    ASSERT_EQ (masses.size(), 1u);
    const auto& sample = masses.at (0);
    EXPECT_FLOAT_EQ (sample.kilograms (0), -2.5f);
    EXPECT_TRUE (std::isnan (sample.kilograms (1))); // CAN id, no link
    EXPECT_TRUE (std::isnan (sample.kilograms (2))); // empty slot
    EXPECT_TRUE (std::isnan (sample.kilograms (31)));
    EXPECT_EQ (masses.canIds()[0], 0x0Au);
    EXPECT_EQ (masses.canIds()[1], 0x0Bu);
    EXPECT_EQ (masses.canIds()[2], 0u);
}

TEST (LiveMasses, AnImageWithAWrongCrcIsNotTakenAndTheNextGoodOneIs)
{
    LiveMasses masses;
    int callbacks = 0;
    masses.onSampleTaken = [&] { ++callbacks; };
    auto corrupt = imageWithMass (9'999);
    corrupt[5] ^= 0x01;
    masses.offer (corrupt.data(), steadyAt (0));
    EXPECT_EQ (masses.size(), 0u);
    EXPECT_EQ (masses.sampleCount(), 0u);
    EXPECT_EQ (masses.canIds()[0], 0u);

    masses.offer (imageWithMass (1'000).data(), steadyAt (10)); // not held back by the rejected image's time
    ASSERT_EQ (masses.size(), 1u);
    EXPECT_EQ (masses.at (0).time.steadyMs, 10);
    EXPECT_EQ (callbacks, 1);
}

TEST (LiveMasses, TheRingKeepsTheNewestCapacitySamplesOldestFirst)
{
    LiveMasses masses;
    const std::size_t extra = 5;
    const int64_t step = LiveMasses::sampleIntervalMs;
    for (std::size_t i = 0; i < LiveMasses::capacity + extra; ++i)
        masses.offer (imageWithMass (static_cast<int32_t> (i)).data(), steadyAt (static_cast<int64_t> (i) * step));

    ASSERT_EQ (masses.size(), LiveMasses::capacity);
    EXPECT_EQ (masses.sampleCount(), LiveMasses::capacity + extra);
    for (std::size_t i : { std::size_t { 0 }, std::size_t { 1 }, LiveMasses::capacity - extra, LiveMasses::capacity - 1 })
    {
        const auto expected = static_cast<int64_t> (i + extra);
        EXPECT_EQ (masses.at (i).time.steadyMs, expected * step) << "sample " << i;
        EXPECT_FLOAT_EQ (masses.at (i).kilograms (0), static_cast<float> (expected) / 1000.0f) << "sample " << i;
    }
}

// The wall clock set back and forward (the time service, the user): the steady
// clock alone decides when a sample is taken and where it goes, so that the
// samples stay in order; each keeps the wall time it was taken at, for its label.
TEST (LiveMasses, AClockSetBackDoesNotStopTheSampling)
{
    LiveMasses masses;
    const struct
    {
        const char* what;
        LiveMasses::SampleTime time;
        bool taken;
    } offers[] = {
        { "the first", { 1'000, 100'000 }, true },
        { "the wall clock set back 50 s", { 1'100, 50'000 }, true },
        { "100 ms on the wall clock, 50 on the steady one", { 1'150, 50'100 }, false },
        { "the wall clock set forward an hour", { 1'200, 3'650'000 }, true },
        { "not a moment early for it", { 1'250, 3'700'000 }, false },
        { "a steady time before the last sample's", { 1'100, 3'800'000 }, false },
        { "the next in time", { 1'300, 3'650'100 }, true },
    };
    std::size_t expected = 0;
    for (const auto& o : offers)
    {
        masses.offer (imageWithMass (1).data(), o.time);
        expected += o.taken ? 1 : 0;
        EXPECT_EQ (masses.size(), expected) << o.what;
    }
    std::vector<int64_t> steady, wall;
    for (std::size_t i = 0; i < masses.size(); ++i)
    {
        steady.push_back (masses.at (i).time.steadyMs);
        wall.push_back (masses.at (i).time.wallMs);
    }
    EXPECT_EQ (steady, (std::vector<int64_t> { 1'000, 1'100, 1'200, 1'300 }));
    EXPECT_EQ (wall, (std::vector<int64_t> { 100'000, 50'000, 3'650'000, 3'650'100 }));
}

// The session offers every status image it routes: the live history fills with no page open.
TEST (LiveMasses, TheSessionSamplesTheStatusImagesItRoutes)
{
    Settings session;
    const auto image = imageWithMass (4'321);
    session.putDataToStream (ConfigurationImage, image.data(), static_cast<uint16_t> (image.size()));
    session.putDataToStream (JournalRecord, image.data(), static_cast<uint16_t> (image.size()));
    ASSERT_EQ (session.liveMasses.size(), 1u);
    EXPECT_FLOAT_EQ (session.liveMasses.at (0).kilograms (0), 4.321f);
    const auto now = juce::Time::currentTimeMillis();
    const auto& time = session.liveMasses.at (0).time;
    EXPECT_LE (time.wallMs, now);
    EXPECT_GT (time.wallMs, now - 60'000); // the wall clock, not a counter since start
    EXPECT_LE (time.steadyMs, zet::steadyMilliseconds());
    EXPECT_GT (time.steadyMs, zet::steadyMilliseconds() - 60'000);
}
