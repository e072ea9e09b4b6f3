// The journal export reader against random records and damaged export files:
// every record reads back to its values, and no damage fails the reader or
// makes it read a value a record cannot carry.
#include "FuzzSupport.h"
#include "JournalFuzzSupport.h"
#include "journal/JournalExportReader.h"
#include "journal/JournalText.h"
#include "wire/Protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace zet::fuzz;

// Random records, with the bytes that decide the kind of a line biased towards
// what matters: empty slots, link or not, negative masses, every flag.
Bytes randomRecord (std::mt19937& random)
{
    Bytes record = randomBytes (random, journalRecordSize);
    for (std::size_t i = 0; i < 32; ++i)
    {
        uint8_t* entry = record.data() + 16 * i;
        if (random() % 4 == 0)
            std::fill (entry, entry + 4, 0); // an empty slot with leftovers in its other bytes
        if (random() % 3 == 0)
            std::fill (entry + 8, entry + 12, 0xFF); // a small negative mass
    }
    return record;
}

} // namespace

TEST (JournalExportFuzz, EveryRecordReadsBackToItsValues)
{
    std::mt19937 random (0x10C5);
    for (int iteration = 0; iteration < 300; ++iteration)
    {
        std::vector<Bytes> records;
        std::string text = journalLegendText();
        for (std::size_t k = 0; k < 1 + random() % 4; ++k)
        {
            records.push_back (randomRecord (random));
            text += journalRecordText (records.back().data());
        }
        const auto read = readJournalExportText (iteration % 2 == 0 ? withCrLfLineEnds (text) : text);
        ASSERT_EQ (read.records.size(), records.size()) << "iteration " << iteration;
        EXPECT_EQ (read.skippedLines, 0u);
        for (std::size_t k = 0; k < records.size(); ++k)
        {
            auto expected = journalRecordValues (records[k].data());
            expected.recordNumber = 0; // a file does not print it
            ASSERT_TRUE (sameValues (read.records[k], expected)) << "iteration " << iteration << " record " << k;
        }
    }
}

TEST (JournalExportFuzz, DamagedFilesReadAsFarAsTheyCan)
{
    std::mt19937 random (0xDA3A);
    std::string healthy = journalLegendText();
    for (int k = 0; k < 3; ++k)
        healthy += journalRecordText (randomRecord (random).data());
    healthy = withCrLfLineEnds (healthy + healthy); // two reads appended

    for (int iteration = 0; iteration < 400; ++iteration)
    {
        const std::string text = damaged (healthy, random, 200, "\n\r\t -.0:[]");
        const auto read = readJournalExportText (text);
        const auto lines = splitLines (text);
        ASSERT_LE (read.records.size() + read.skippedLines + read.reads, lines.size()) << "iteration " << iteration;
        for (const auto& record : read.records)
        {
            ASSERT_EQ (record.recordNumber, 0u);
            for (const auto& p : record.platforms)
            {
                ASSERT_EQ (p.massKnown, (p.state & 0x08) != 0) << "iteration " << iteration;
                ASSERT_EQ (p.state & 0xE0, 0);
                if (! p.massKnown)
                {
                    ASSERT_EQ (p.massGrams, 0);
                }
            }
            if (! fitsTheWire (record))
                continue;
            // Written into a record and exported, the values read back as that record decodes.
            const auto bytes = recordBytesOf (record);
            auto decoded = journalRecordValues (bytes.data());
            decoded.recordNumber = 0;
            const auto again = readJournalExportText (journalLegendText() + journalRecordText (bytes.data()));
            ASSERT_EQ (again.records.size(), 1u);
            ASSERT_TRUE (sameValues (again.records[0], decoded)) << "iteration " << iteration;
        }
    }
}
