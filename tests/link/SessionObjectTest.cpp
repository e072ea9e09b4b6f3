/*
 * Checks the byte ring and the session object in memory, with no device attached. The ring tests
 * write numbered bytes and compare counts, indices and contents, since a lost, repeated or
 * reordered byte then shows as a wrong value. The session tests build their own Settings, except
 * the concurrency test, which goes through the shared getInstance. The last test passes a
 * configuration image from bytes to the session and back to see which bytes a reset touches.
 */
#include "link/Ringbuffer.h"
#include "link/Setting.h"
#include "wire/ConfigurationLayout.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
using SmallRing = Ringbuffer<uint8_t, 16>;

std::vector<uint8_t> sequence (std::size_t count, uint8_t first = 0)
{
    std::vector<uint8_t> bytes (count);
    // The counter is a uint8_t, so it wraps after 255: a sequence of 1000 repeats every 256 bytes.
    std::iota (bytes.begin(), bytes.end(), first);
    return bytes;
}
} // namespace

TEST (Ringbuffer, WriteStoresOnlyWhatFitsAndReadTakesOnlyWhatIsHeld)
{
    SmallRing ring;
    const auto bytes = sequence (20);
    EXPECT_EQ (ring.writeBuff (bytes.data(), 20), 16u);
    EXPECT_EQ (ring.bytesHeld(), 16u);
    EXPECT_EQ (ring.freeSpace(), 0u);
    EXPECT_EQ (ring.writeBuff (bytes.data(), 1), 0u);
    EXPECT_FALSE (ring.pushByte (99));

    // The 0xEE filler makes a write past the 16 bytes held visible at out[16].
    std::vector<uint8_t> out (30, 0xEE);
    EXPECT_EQ (ring.readBlock (out.data(), 30), 16u);
    EXPECT_EQ (std::vector<uint8_t> (out.begin(), out.begin() + 16), sequence (16));
    EXPECT_EQ (out[16], 0xEE);
    EXPECT_EQ (ring.bytesHeld(), 0u);

    uint8_t b = 0x77;
    EXPECT_FALSE (ring.popByte (b));
    EXPECT_EQ (b, 0x77);
    // The index keeps counting instead of returning to 0 at the capacity, and the failed pop has
    // not moved it.
    EXPECT_EQ (ring.readIndex, 16u);
}

TEST (Ringbuffer, IndicesWrapPast32BitsWithoutChangingContentOrCounts)
{
    ByteRing ring;
    // Equal indices mean an empty ring, so it can start 16 bytes short of the 32-bit wrap. Adding
    // 40 gives 0x18, and the unsigned difference of the indices is still 40.
    ring.writeIndex = ring.readIndex = 0xFFFFFFF0u;
    const auto bytes = sequence (40, 1);
    ASSERT_EQ (ring.writeBuff (bytes.data(), 40), 40u);
    EXPECT_EQ (ring.writeIndex, 0x00000018u);
    EXPECT_EQ (ring.bytesHeld(), 40u);
    EXPECT_EQ (ring.freeSpace(), 65536u - 40u);
    // The element with index i lives at i & 0xFFFF.
    EXPECT_EQ (ring.storage[0xFFF0], 1);
    // Values 1 to 16 fill slots 0xFFF0 to 0xFFFF, so the 17th byte lands in slot 0.
    EXPECT_EQ (ring.storage[0x0000], 17);

    uint8_t first = 0;
    ASSERT_TRUE (ring.popByte (first));
    EXPECT_EQ (first, 1);
    std::vector<uint8_t> rest (39);
    EXPECT_EQ (ring.readBlock (rest.data(), 39), 39u);
    EXPECT_EQ (rest, sequence (39, 2));
    EXPECT_EQ (ring.bytesHeld(), 0u);
}

TEST (Ringbuffer, DiscardAllEmptiesTheRing)
{
    ByteRing ring;
    const auto bytes = sequence (1000);
    ring.writeBuff (bytes.data(), 1000);
    ring.discardAll();
    EXPECT_EQ (ring.bytesHeld(), 0u);
    EXPECT_EQ (ring.freeSpace(), 65536u);
}

TEST (Session, NewSessionHasNumberedEmptyRecordsAndNoPort)
{
    const auto session = std::make_unique<Settings>();
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        uint8_t bytes[platformRecordSize];
        // Comparing the serialised record covers all of its bytes; only byte 4, the cell number
        // counted from 1, may be non-zero.
        platformRecordToBytes (session->config.platforms[i], bytes);
        for (std::size_t offset = 0; offset < platformRecordSize; ++offset)
            EXPECT_EQ (bytes[offset], offset == 4 ? i + 1 : 0u) << "record " << i << " byte " << offset;
    }
    EXPECT_FALSE (session->isAdmin);
    EXPECT_FALSE (session->needReconnect);
    EXPECT_EQ (session->comPortNumber, 0);
    EXPECT_EQ (session->port, nullptr);
    EXPECT_TRUE (session->json.is_null());
    EXPECT_EQ (session->rxStream.bytesHeld(), 0u);
    EXPECT_EQ (session->configStream.bytesHeld(), 0u);
    EXPECT_EQ (session->journalStream.bytesHeld(), 0u);
}

TEST (Session, ConcurrentFirstCallsCreateOneSession)
{
    constexpr int threadCount = 8;
    std::atomic<int> ready { 0 };
    // Each thread writes only its own element, so no lock is needed; the joins come before the
    // reads.
    std::vector<Settings*> seen (threadCount, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([&, t] {
            ++ready;
            while (ready.load() < threadCount) // all start together; each thread is started, so this ends
                std::this_thread::yield();
            seen[static_cast<std::size_t> (t)] = Settings::getInstance();
        });
    for (auto& thread : threads)
        thread.join();

    // Without this check, eight null pointers would pass the comparison below.
    ASSERT_NE (seen[0], nullptr);
    for (auto* session : seen)
        EXPECT_EQ (session, seen[0]);
    EXPECT_EQ (Settings::getInstance(), seen[0]);
}

// The held image's reset empties the 32 records and leaves the rest of the image.
TEST (HeldImage, DefaultSettingsResetsRecordsAndLeavesTheTail)
{
    auto session = std::make_unique<Settings>();
    for (std::size_t i = 0; i < platformCount; ++i)
        EXPECT_EQ (session->config.platforms[i].cellNumber, i + 1);

    // Fill the whole image with non-zero bytes, then reset.
    std::array<uint8_t, configurationImageSize> filled {};
    // Neighbouring bytes differ (3, 10, 17 and so on, modulo 256), so a tail shifted by one byte
    // would be noticed.
    for (std::size_t i = 0; i < filled.size(); ++i)
        filled[i] = static_cast<uint8_t> (i * 7 + 3);
    session->config = configurationFromBytes (filled.data());
    session->defaultSettings();

    std::array<uint8_t, configurationImageSize> after {};
    configurationToBytes (session->config, after.data());
    for (std::size_t i = 0; i < platformCount; ++i)
        for (std::size_t b = 0; b < platformRecordSize; ++b)
            ASSERT_EQ (after[i * platformRecordSize + b], b == 4 ? i + 1 : 0) << "record " << i << " byte " << b;
    // The tail starts right after the platform table and must come back exactly as filled.
    for (std::size_t b = platformTableSize; b < configurationImageSize; ++b)
        ASSERT_EQ (after[b], filled[b]) << "byte " << b;
}
