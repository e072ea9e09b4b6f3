#include "link/ImageIntake.h"
#include "link/LinkStats.h"
#include "link/Ringbuffer.h"
#include "wire/ConfigurationLayout.h"
#include "wire/Protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A status image marked by its seconds field, CRC sealed or spoiled.
std::vector<uint8_t> image (uint8_t seconds, bool goodCrc = true)
{
    configuration_t fields {};
    fields.seconds = seconds;
    std::vector<uint8_t> bytes (configurationImageSize);
    configurationToBytes (fields, bytes.data());
    sealPayload (bytes.data(), bytes.size());
    if (! goodCrc)
        bytes[866] ^= 0x5A;
    return bytes;
}

struct Line
{
    std::unique_ptr<ByteRing> ring = std::make_unique<ByteRing>();
    LinkStats stats;
    ImageIntake intake { *ring, stats };

    // What the terminal sent, as the dispatcher stores it: 'g' a valid image
    // (seconds 1, 2, … in the order sent), 'b' a damaged one, 'p' an image's bytes but its last.
    void route (const std::string& images)
    {
        for (const char c : images)
        {
            auto bytes = image (++sent, c != 'b');
            if (c == 'p')
                bytes.pop_back();
            ring->writeBuff (bytes.data(), static_cast<uint32_t> (bytes.size()));
        }
    }
    int lastValidSeconds() const { return intake.lastValid() ? intake.lastValid()->seconds : 0; }

    uint8_t sent = 0;
};
} // namespace

// A take stops after a damaged image, so that the images behind it wait for the
// next; takeAll empties the ring. Every image is taken once and every damaged one counted once.
TEST (ImageIntake, TakesEachImageOnceAndCountsTheDamagedOnes)
{
    struct Case
    {
        const char* routed;
        bool all;
        std::size_t tookFirst;                 // what the first take took
        uint64_t taken, failures, validNumber; // after the takes
        int validSeconds;                      // the newest valid image's mark, 0: none
        uint32_t leftOnRing;
    };
    const Case cases[] = {
        { "", false, 0, 0, 0, 0, 0, 0 },
        { "gg", false, 2, 2, 0, 2, 2, 0 },
        { "gbg", false, 2, 2, 1, 1, 1, configurationImageSize },
        { "gbg", true, 2, 3, 1, 3, 3, 0 },
        { "bbg", true, 1, 3, 2, 3, 3, 0 },
        { "gbb", true, 2, 3, 2, 1, 1, 0 },
        { "b", false, 1, 1, 1, 0, 0, 0 },
        { "gp", true, 1, 1, 0, 1, 1, configurationImageSize - 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.routed) + (c.all ? " takeAll" : " take"));
        Line line;
        line.route (c.routed);
        EXPECT_EQ (line.intake.hasNewerThan (0), line.ring->bytesHeld() >= configurationImageSize);
        const std::size_t first = line.intake.take();
        if (c.all)
            line.intake.takeAll();
        EXPECT_EQ (first, c.tookFirst);
        EXPECT_EQ (line.intake.taken(), c.taken);
        EXPECT_EQ (line.stats.imageCrcFailures, c.failures);
        EXPECT_EQ (line.intake.lastValidNumber(), c.validNumber);
        EXPECT_EQ (line.lastValidSeconds(), c.validSeconds);
        EXPECT_EQ (line.ring->bytesHeld(), c.leftOnRing);
        EXPECT_EQ (line.stats.errors(), c.failures) << "counted as an error of the line once";

        // Nothing is taken or counted twice.
        line.intake.takeAll();
        line.intake.takeAll();
        const std::string routed = c.routed;
        EXPECT_EQ (line.stats.imageCrcFailures, static_cast<uint64_t> (std::count (routed.begin(), routed.end(), 'b')));
        EXPECT_FALSE (line.intake.hasNewerThan (line.intake.taken()));
    }
}

// Each page's reader sees the images taken since it looked, whoever took them
// (the window's dispatcher, another page), and from its making on only.
TEST (ImageReader, EachReaderSeesWhatCameSinceItLooked)
{
    Line line;
    line.route ("g");
    line.intake.takeAll();
    ImageReader early (line.intake); // made after the first image: it is not new to it
    EXPECT_FALSE (early.hasNew());

    line.route ("g");
    EXPECT_TRUE (early.hasNew()) << "a whole image still on the ring";
    line.intake.takeAll(); // the dispatcher's take
    EXPECT_TRUE (early.hasNew()) << "an image taken by another";
    ImageReader late (line.intake);

    line.route ("bg");
    auto news = early.takeNew(); // takes up to the damaged image
    EXPECT_EQ (news.images, 2u);
    ASSERT_NE (news.newValid, nullptr);
    EXPECT_EQ (news.newValid->seconds, 2);
    EXPECT_TRUE (early.hasNew()) << "the image behind the damaged one waits on the ring";

    news = late.takeNew();
    EXPECT_EQ (news.images, 2u) << "the damaged image and the one behind it";
    ASSERT_NE (news.newValid, nullptr);
    EXPECT_EQ (news.newValid->seconds, 4);

    news = early.takeNew();
    EXPECT_EQ (news.images, 1u);
    ASSERT_NE (news.newValid, nullptr);
    EXPECT_EQ (news.newValid->seconds, 4);

    line.route ("b");
    news = late.takeNew();
    EXPECT_EQ (news.images, 1u);
    EXPECT_EQ (news.newValid, nullptr) << "only a damaged image came";
    news = late.takeNew();
    EXPECT_EQ (news.images, 0u);
    EXPECT_EQ (news.newValid, nullptr);
    EXPECT_FALSE (late.hasNew());
    EXPECT_EQ (line.stats.imageCrcFailures, 2u);
    EXPECT_EQ (line.lastValidSeconds(), 4);
}
