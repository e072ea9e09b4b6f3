// The journal as a spreadsheet table, byte for byte against a file written by hand.
#include "JournalValuesSupport.h"
#include "journal/JournalCsv.h"
#include "journal/JournalExportReader.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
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

    // The same journal read back from its export file gives the same table, but
    // for the terminal's record numbers, which the file does not print.
    std::string withoutNumbers = expected;
    for (const char* number : { "\n1;", "\n2;" })
        for (auto at = withoutNumbers.find (number); at != std::string::npos; at = withoutNumbers.find (number))
            withoutNumbers.erase (at + 1, 1);
    EXPECT_EQ (csvOf (readJournalExportText (exportText (smallJournal())).records), withoutNumbers);
}

// A record cut off in its file has rows for the platforms the file holds of it
// only: nothing made up for the others.
TEST (JournalCsv, ARecordCutOffHasNoRowsForWhatTheFileDoesNotHold)
{
    const auto text = exportText (smallJournal());
    const auto cut = text.find ("\tВП:02", text.rfind ("\tВП:01")); // the second record after its first platform line
    const auto read = readJournalExportText (text.substr (0, cut));
    ASSERT_EQ (read.records.size(), 2u);
    EXPECT_EQ (read.records[1].platformsHeld, 1u);
    const auto csv = csvOf (read.records);
    EXPECT_EQ (std::count (csv.begin(), csv.end(), '\n'), 1 + 2 + 1) << csv;
    EXPECT_EQ (csv.find (";2;0x00000000"), std::string::npos) << csv;
    EXPECT_NE (csv.rfind (";1;0x0000000A;-0,500;"), std::string::npos) << csv;
}
