// The terminal simulator given random command bytes: frames are cut the same way
// however the bytes arrive, a frame with a wrong CRC changes nothing, and any
// well-sealed command leaves a sound image.
#include "FuzzSupport.h"
#include "simulator/SimulatorEngine.h"
#include "wire/ByteOrder.h"
#include "wire/Commands.h"
#include "wire/Protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{
using namespace zet::fuzz;
using zet::sim::CommandFrameReader;

// A random command frame: a known or random type, a random body, sealed or not.
Bytes commandFrame (std::mt19937& random, bool sealed)
{
    // The frame is laid out as the marker's 3 bytes, the type, then the block, so the type is at
    // index 3, where the tests below read it for their messages.
    Bytes frame (frameMarker, frameMarker + 3);
    // One frame in four gets a type drawn from random bytes, the others one from 0 to 14, so that
    // unknown types turn up without crowding out the known ones.
    frame.push_back (random() % 4 == 0 ? randomByte (random) : static_cast<uint8_t> (random() % 15));
    Bytes block = randomBytes (random, commandBlockSize);
    // Often a real cell number, so that the cell commands act.
    if (random() % 2 != 0)
        block[4] = static_cast<uint8_t> (1 + random() % platformCount);
    // Sealing comes last because the CRC has to cover the cell number written above. A block left
    // unsealed may still match by chance; flipping one bit then makes sure that its CRC is wrong.
    if (sealed)
        sealCommandBlock (block.data());
    else if (payloadCrcMatches (block.data(), commandBlockSize))
        block[49] ^= 0x01;
    frame.insert (frame.end(), block.begin(), block.end());
    return frame;
}

// Takes out every frame the reader can complete so far and stops at the first refusal. Bytes of an
// unfinished frame have to stay in the reader, as the test below calls this after each piece.
std::vector<std::pair<uint8_t, Bytes>> framesOf (CommandFrameReader& reader)
{
    std::vector<std::pair<uint8_t, Bytes>> frames;
    CommandFrameReader::Frame frame {};
    while (reader.next (frame))
        frames.emplace_back (frame.type, Bytes (frame.block, frame.block + commandBlockSize));
    return frames;
}

// Compares two readers over one stream: one gets it whole, the other in random pieces, and both
// must give the same types and blocks in the same order.
TEST (SimulatorFuzz, FramesAreCutAlikeWhateverThePieces)
{
    // The seed is fixed, so a failing round comes up again on the next run.
    std::mt19937 random (0x5111);
    for (int round = 0; round < 60; ++round)
    {
        Bytes stream;
        for (int k = 0; k < 30; ++k)
        {
            // About half the pieces are frames, and half of those are sealed; the rest is junk of
            // 0 to 79 bytes, which can separate frames or run into them.
            const Bytes piece = random() % 2 != 0 ? commandFrame (random, random() % 2 != 0) : randomBytes (random, random() % 80);
            stream.insert (stream.end(), piece.begin(), piece.end());
        }

        CommandFrameReader whole;
        whole.append (stream.data(), stream.size());
        const auto expected = framesOf (whole);

        CommandFrameReader pieces;
        std::vector<std::pair<uint8_t, Bytes>> got;
        for (std::size_t at = 0; at < stream.size();)
        {
            // At least one byte is taken each time, so the loop ends, and the minimum keeps the
            // last piece inside the stream.
            const std::size_t count = std::min (stream.size() - at, 1 + randomIndex (random, 120));
            pieces.append (stream.data() + at, count);
            const auto some = framesOf (pieces);
            got.insert (got.end(), some.begin(), some.end());
            at += count;
        }
        ASSERT_EQ (got, expected) << "round " << round;
        // Two empty lists would also be equal, so the comparison above proves something only if
        // frames were found.
        ASSERT_FALSE (expected.empty());
        for (const auto& [type, block] : expected)
        {
            ASSERT_TRUE (isCommandType (type));
            // The frame is put together again and looked for in the stream: a reader may skip
            // bytes, but must not make up or alter a frame.
            Bytes framed (frameMarker, frameMarker + 3);
            framed.push_back (type);
            framed.insert (framed.end(), block.begin(), block.end());
            ASSERT_NE (std::search (stream.begin(), stream.end(), framed.begin(), framed.end()), stream.end());
        }
    }
}

class SimulatorFuzzEngine : public ::testing::Test
{
protected:
    SimulatorFuzzEngine()
    {
        // The settings are filled in before the model is built from them, and the options before
        // the engine.
        settings.journalPrefill = 5;
        settings.journalInterval = 1;
        model = std::make_unique<zet::sim::TerminalModel> (settings);
        options.rate = 10;
        engine = std::make_unique<zet::sim::SimulatorEngine> (options, *model, trace);
    }

    Bytes image() const
    {
        Bytes bytes (configurationImageSize);
        model->buildImage (bytes.data());
        return bytes;
    }

    // Members are destroyed in reverse order, so the engine goes before the model and the trace it
    // was given. Keep it declared last.
    zet::sim::ModelSettings settings;
    zet::sim::SimulatorOptions options;
    zet::sim::TraceWriter trace { "" };
    std::unique_ptr<zet::sim::TerminalModel> model;
    std::unique_ptr<zet::sim::SimulatorEngine> engine;
};

TEST_F (SimulatorFuzzEngine, BadCrcCommandsChangeNothing)
{
    std::mt19937 random (0xBAD);
    // The snapshot is taken after this tick, and each frame then arrives at time 0 with no further
    // tick, so a difference at the end can come only from the frames.
    engine->tick (0);
    const Bytes before = image();
    const auto journal = model->journalCount();
    // Output may already be queued here, so the test compares the amount with this one and not
    // with zero.
    const auto queued = engine->queuedBytes();
    for (int k = 0; k < 3000; ++k)
    {
        const Bytes frame = commandFrame (random, false);
        engine->received (frame.data(), frame.size(), 0);
    }
    EXPECT_EQ (image(), before);
    EXPECT_EQ (model->journalCount(), journal);
    EXPECT_EQ (engine->queuedBytes(), queued) << "a bad frame was answered";
}

TEST_F (SimulatorFuzzEngine, SealedRandomCommandsLeaveSoundImages)
{
    std::mt19937 random (0x600D);
    int64_t now = 0;
    for (int k = 0; k < 4000; ++k)
    {
        const Bytes frame = commandFrame (random, true);
        // Now and then in pieces, mixed with junk.
        Bytes bytes = random() % 4 == 0 ? randomBytes (random, random() % 10) : Bytes();
        bytes.insert (bytes.end(), frame.begin(), frame.end());
        // The cut can fall in the junk, the marker or the block, so the engine has to join a
        // command from two deliveries.
        const std::size_t cut = randomIndex (random, bytes.size());
        engine->received (bytes.data(), cut, now);
        engine->received (bytes.data() + cut, bytes.size() - cut, now);
        // Time moves by 0 to 299 a step, so several commands can share one moment, and after 4000
        // steps it is at most 1196000.
        now += random() % 300;
        engine->tick (now);
        // Answers are not looked at here; they are dropped so that they don't pile up over 4000
        // commands.
        engine->output().clear();

        const Bytes sent = image();
        ASSERT_TRUE (payloadCrcMatches (sent.data(), sent.size())) << "after command " << static_cast<int> (frame[3]);
        // Byte 4 of each record holds the cell number counted from 1: the record at index 2 must
        // say 3, whatever the commands wrote.
        for (std::size_t i = 0; i < platformCount; ++i)
            ASSERT_EQ (sent[i * platformRecordSize + 4], i + 1) << "after command " << static_cast<int> (frame[3]);
    }
}

// A control mass at either end of the 32-bit range: the current deviation, mass
// minus control mass, must not overflow while the model refreshes its cells. Run
// in a child process, because the overflow ends a sanitized process.
TEST_F (SimulatorFuzzEngine, ExtremeControlMassKeepsDeviationInRange)
{
    // In this style the child runs the test binary afresh, so the fixture is built again there and
    // the parent's model stays as it was.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            for (const int32_t mass : { std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max() })
            {
                for (uint8_t cell = 1; cell <= platformCount; ++cell)
                {
                    uint8_t block[commandBlockSize] {};
                    block[4] = cell;
                    // The cast keeps the bit pattern: the lowest mass, -2147483648, is written as
                    // 0x80000000.
                    le::put32 (block + 9, static_cast<uint32_t> (mass));
                    sealCommandBlock (block);
                    model->apply (SetControlMass, block);
                }
                model->advance (1000);
                for (std::size_t i = 0; i < platformCount; ++i)
                {
                    const auto& c = model->cell (i);
                    // Worked out in 64 bits, where it can't overflow: a mass of 1000 less the
                    // lowest control mass is 2147484648, too big for 32 bits. Such a cell is
                    // passed over; the deviation is compared only where the exact value fits.
                    const int64_t exact = int64_t { c.currentMass } - int64_t { c.controlMass };
                    if ((c.state & linkPresent) != 0 && exact >= std::numeric_limits<int32_t>::min()
                        && exact <= std::numeric_limits<int32_t>::max() && c.currentDeviation != exact)
                        std::exit (2);
                }
            }
            std::exit (0);
        },
        ::testing::ExitedWithCode (0), "");
}

// Journal requests of any number: only records that exist are answered, each a whole sealed frame.
TEST_F (SimulatorFuzzEngine, JournalRequestsOfAnyNumber)
{
    std::mt19937 random (0x7E0);
    for (int k = 0; k < 2000; ++k)
    {
        uint8_t block[commandBlockSize] {};
        // Numbers from the whole 16-bit range seldom hit a short journal, so every other request
        // asks for 0 to 7, around the 5 prefilled records.
        const uint16_t number = k % 2 == 0 ? static_cast<uint16_t> (random()) : static_cast<uint16_t> (random() % 8);
        le::put16 (block + 46, number);
        sealCommandBlock (block);
        Bytes frame (frameMarker, frameMarker + 3);
        frame.push_back (ReadJournalRecord);
        frame.insert (frame.end(), block, block + commandBlockSize);
        engine->received (frame.data(), frame.size(), 0);

        // The chunks are joined before the checks, so the test doesn't depend on how the engine
        // splits an answer.
        Bytes out;
        for (const auto& chunk : engine->output())
            out.insert (out.end(), chunk.bytes.begin(), chunk.bytes.end());
        engine->output().clear();
        // Records count from 1, so a request for 0 must get no bytes at all, like one past the
        // last record.
        const bool exists = number >= 1 && number <= model->journalCount();
        ASSERT_EQ (out.size(), exists ? frameHeaderSize + journalPayloadSize : 0u) << "record " << number;
        if (exists)
        {
            ASSERT_EQ (out[3], JournalRecord);
            ASSERT_TRUE (payloadCrcMatches (out.data() + frameHeaderSize, journalPayloadSize));
            // The payload carries its own record number, which shows that the record asked for was
            // sent and not merely a valid one.
            ASSERT_EQ (le::get16 (out.data() + frameHeaderSize + 532), number);
        }
    }
}
} // namespace
