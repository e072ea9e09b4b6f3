// The journal as a spreadsheet table, byte for byte against a file written by hand.
#include "JournalValuesSupport.h"
#include "journal/JournalCsv.h"
#include "journal/JournalExportReader.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <vector>

using namespace zet::test;

namespace
{
// Two records of two platforms: ВП 01 with link, ВП 02 without link and with a
// negative control mass; the third slot holds a platform that is not chosen.
std::vector<RecordBytes> smallJournal()
{
    const EntrySpec notChosen { 0x0C, 0x08, 100, 1'000, 20, 1'000 };
    return {
        recordBytes (1'765'000'000, 1, { { 0x0A, 0x08 | 0x10, 500, 12'345, 21, 12'000 }, { 0x0B, 0x10 | 0x01, 250, 777, 33, -1'000 }, notChosen }),
        recordBytes (1'765'000'060, 2, { { 0x0A, 0x08 | 0x01, 500, -500, 5, 12'000 }, { 0x0B, 0x00, 250, 0, 0, -1'000 }, notChosen }),
    };
}

// The records as they were received or as the export reader keeps them.
template <typename Records>
std::string csvOf (const Records& records)
{
    std::array<bool, 32> chosen {};
    chosen[0] = chosen[1] = true;
    std::string csv = journalCsvHeader();
    for (const auto& record : records)
        csv += journalCsvRows (record, chosen);
    return csv;
}
} // namespace

TEST (JournalCsv, IsTheFileWrittenByHand)
{
    juce::MemoryBlock fixture;
    ASSERT_TRUE (juce::File (ZET_SOURCE_DIR "/tests/journal/journal-small.csv").loadFileAsData (fixture));
    const std::string expected (static_cast<const char*> (fixture.getData()), fixture.getSize());
    ASSERT_EQ (expected.substr (0, 3), "\xEF\xBB\xBF"); // the fixture kept its byte-order mark and CRLF
    ASSERT_NE (expected.find ("\r\n"), std::string::npos);

    std::vector<JournalRecordValues> received;
    for (const auto& record : smallJournal())
        received.push_back (journalRecordValues (record.data()));
    EXPECT_EQ (csvOf (received), expected);

    // The same journal read back from its export file gives the same table.
    EXPECT_EQ (csvOf (readJournalExportText (exportText (smallJournal())).records), expected);
}
