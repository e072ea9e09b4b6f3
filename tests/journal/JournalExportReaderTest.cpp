// The journal export file read back into values: the program's own exports and
// the files a user may give it instead.
#include "JournalValuesSupport.h"
#include "journal/JournalExportReader.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using namespace zet::test;

namespace
{
// The values of one read as the reader gives them: without the terminal's record
// numbers, which the file does not print.
std::vector<JournalRecordValues> valuesOfRead (const std::vector<RecordBytes>& records)
{
    std::vector<JournalRecordValues> values;
    // Number 0 is passed whatever the bytes hold; the records of everyKindOfEntry, for one, carry
    // 1 and 2.
    for (std::size_t i = 0; i < records.size(); ++i)
        values.push_back (expectedValues (records[i], 0));
    return values;
}

// Records as values or as the reader keeps them.
template <typename Got, typename Expected>
void expectRecords (const Got& got, const Expected& expected)
{
    // The sizes are asserted first because the loop indexes expected by got's count. A failed
    // ASSERT leaves only this helper, so the calling test still goes on to its own checks.
    ASSERT_EQ (got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ (differences (got[i], expected[i]), "") << "record " << i;
}

// Every kind of entry: link with all flags, no link with a negative control
// mass, an empty slot whose other bytes hold leftovers, the extremes of each field.
std::vector<RecordBytes> everyKindOfEntry()
{
    // Time stamps 0 and 0xFFFFFFFF are the ends of the 32-bit range; control masses -8'388'608 and
    // 8'388'607 are those of a signed 24-bit field. The second record's -1 and -999 grams have a
    // whole part of 0 in kilograms, so only the sign tells -0.001 from 0.001.
    return {
        recordBytes (0, 1,
                     { { 0x0A, 0x08 | 0x10 | 0x01 | 0x02 | 0x04, 500, 12'345, 21, 12'000 },
                       { 0x0B, 0x10, 250, 999, 30, -1'000 },
                       { 0, 0xFF, 100, 777, 40, 5'000 },
                       { 0xFFFFFFFF, 0x08 | 0xE0, 0xFFFFFF, -2'147'483'648, 255, -8'388'608 },
                       { 0x0ABCDEF0, 0x08, 1, 2'147'483'647, 0, 8'388'607 } }),
        recordBytes (0xFFFFFFFF, 2, { { 0x0C, 0x00, 0, 0, 0, -1 }, { 0x0D, 0x08, 0, -1, 5, -999 } }),
    };
}

// One input and what the reader must make of it. The text is a function, not a string, so that the
// loop at the end of the test can build it once for each kind of line end.
struct FileCase
{
    const char* name;
    std::function<std::string (bool crlf)> text;
    std::function<std::vector<JournalRecordValues>()> records;
    // In these cases this equals the number of legends in the text: a legend without records gives
    // 1, an empty text 0.
    std::size_t reads;
    // Lines the reader could not use. The legend and the empty lines between records are not among
    // them, so an undamaged export gives 0.
    std::size_t skippedLines;
};

// Counts bytes, not characters, so a cut may fall inside a two-byte Cyrillic letter.
std::string firstBytesOf (const std::string& text, std::size_t count) { return text.substr (0, count); }

// The offset of the middle of platform line 17 of the third record.
std::size_t middleOfThirdRecord (const std::string& text)
{
    // Each search starts one byte past the last hit, so three passes end at the third record's
    // line. The text needs at least three records: after a miss, npos + 1 wraps to 0 and the
    // search starts over.
    std::size_t at = 0;
    for (int record = 0; record < 3; ++record)
        at = text.find ("ВП:17 ID", at + 1);
    // Forty bytes take in the platform number, the ID and the current mass, but not the control
    // mass. With a mass of 8 characters the cut falls between the two bytes of the М in "[КМ", so
    // the rest of the line cannot be read as a platform.
    return at + 40;
}
} // namespace

TEST (JournalExportReader, ReadsEveryKindOfFileItMeets)
{
    const auto simulator = simulatorJournal (40);
    const auto second = simulatorJournal (7, 99);
    const auto entries = everyKindOfEntry();
    ASSERT_EQ (simulator.size(), 40u);

    // The lambdas hold the journals above by reference, so they may be called only within this
    // test. The two numbers that close a case are reads and skippedLines, the same for both kinds
    // of line end.
    const std::vector<FileCase> cases {
        { "a simulator journal", [&] (bool crlf) { return exportText (simulator, crlf); }, [&] { return valuesOfRead (simulator); }, 1, 0 },
        { "two reads appended, numbered from 1 each",
          [&] (bool crlf) { return exportText (simulator, crlf) + exportText (second, crlf); },
          [&] {
              auto values = valuesOfRead (simulator);
              for (const auto& v : valuesOfRead (second))
                  values.push_back (v);
              return values;
          },
          2, 0 },
        { "a read cut off in a platform line, then another read",
          [&] (bool crlf) {
              const auto first = exportText (simulator, crlf);
              // The added line end makes the cut piece a line of its own, the one that is skipped.
              // Without it the first line of the second legend would be joined to that piece.
              return firstBytesOf (first, middleOfThirdRecord (first)) + (crlf ? "\r\n" : "\n") + exportText (second, crlf);
          },
          [&] {
              auto values = valuesOfRead ({ simulator[0], simulator[1], simulator[2] });
              for (std::size_t i = 16; i < 32; ++i)
                  values[2].platforms[i] = {}; // line 17 is cut, the later ones never came
              // Bit i stands for slot i, so lines ВП 01 to ВП 16 set bits 0 to 15. The mask is
              // needed because default values alone do not show that a line is missing: an empty
              // slot that was printed keeps its bit.
              values[2].platformsHeld = 0x0000FFFFu;
              for (const auto& v : valuesOfRead (second))
                  values.push_back (v);
              return values;
          },
          2, 1 },
        { "a read cut off at the end of the file",
          [&] (bool crlf) {
              const auto first = exportText (simulator, crlf);
              // Nothing follows the cut, so the last line has to be taken without a line end, and
              // it still counts as skipped.
              return firstBytesOf (first, middleOfThirdRecord (first));
          },
          [&] {
              auto values = valuesOfRead ({ simulator[0], simulator[1], simulator[2] });
              for (std::size_t i = 16; i < 32; ++i)
                  values[2].platforms[i] = {};
              values[2].platformsHeld = 0x0000FFFFu;
              return values;
          },
          1, 1 },
        { "empty slots, no-link lines, negative and extreme values", [&] (bool crlf) { return exportText (entries, crlf); },
          [&] { return valuesOfRead (entries); }, 1, 0 },
        { "a byte-order mark before the legend", [&] (bool crlf) { return "\xEF\xBB\xBF" + exportText (entries, crlf); },
          [&] { return valuesOfRead (entries); }, 1, 0 },
        { "a legend only", [&] (bool crlf) { return exportText ({}, crlf); }, [] { return std::vector<JournalRecordValues> {}; }, 1, 0 },
        { "an empty file", [] (bool) { return std::string(); }, [] { return std::vector<JournalRecordValues> {}; }, 0, 0 },
        { "a file that is not a journal",
          [] (bool crlf) {
              const std::string end = crlf ? "\r\n" : "\n";
              // Neither a legend nor a time stamp opens anything here, so all four lines are
              // skipped. The line of 10'000 bytes counts as one, and the last line has a field of
              // a platform line but no platform number.
              return "Запись;Время;ВП" + end + "1;2;3" + end + std::string (10'000, 'x') + end + "\t[КМ:   1.000]" + end;
          },
          [] { return std::vector<JournalRecordValues> {}; }, 0, 4 },
        { "damaged lines: a bad date, a platform line garbled, repeated, out of range, and one outside a record",
          [&] (bool crlf) {
              // Built with bare line feeds to match the lines put in below; CRLF is applied to the
              // whole text at the end. Each place is searched for anew, since an insertion shifts
              // all that follows it.
              std::string text = exportText ({ entries[0] }, false);
              const auto line2 = text.find ("\tВП:02");
              text.insert (line2, "\tВП:01 ID:0x0000000A\t[М:  99.999]\t[КМ:   0.000]\t[ДО:   0.000]\ttC:21\tСостояние: Связь\n"); // ВП 01 again
              // 33 is one past the last platform. The line is otherwise well formed, so only its
              // number can get it skipped.
              text.insert (text.find ("\tВП:03"), "\tВП:33 ID:0x0000000A\t[М: ------ ]\t[КМ:   0.000]\t[ДО:   0.000]\ttC:--\tСостояние:\n");
              const auto line4 = text.find ("\tВП:04");
              // The five bytes replaced are the bracket and the two-byte letters Д and О. The old
              // colon stays, which leaves "[ДО:x:" before the number. Searching from line4 keeps
              // the fields of earlier platforms whole.
              text.replace (text.find ("[ДО:", line4), 5, "[ДО:x");                                             // ВП 04 unreadable
              text += "2026-13-01 00:00:00\n";                                                                  // no thirteenth month
              text += "\tВП:01 ID:0x0000000A\t[М: ------ ]\t[КМ:   0.000]\t[ДО:   0.000]\ttC:--\tСостояние:\n"; // no record open
              return crlf ? withCrLfLineEnds (text) : text;
          },
          [&] {
              // ВП 01 keeps the 12'345 grams of its first line; the repeated line with 99.999 does
              // not replace them.
              auto values = valuesOfRead ({ entries[0] });
              values[0].platforms[3] = {};
              // ВП 04 is bit 3, so the mask is 0xFFFFFFF7. The empty slots have lines in the text
              // and stay held.
              values[0].platformsHeld = ~(1u << 3);
              return values;
          },
          1, 5 },
    };

    for (const auto& c : cases)
        for (const bool crlf : { true, false })
        {
            SCOPED_TRACE (std::string (c.name) + (crlf ? ", CRLF" : ", LF"));
            const auto read = readJournalExportText (c.text (crlf));
            expectRecords (read.records, c.records());
            EXPECT_EQ (read.reads, c.reads);
            EXPECT_EQ (read.skippedLines, c.skippedLines);
        }
}

// Fed line by line, as the file reader feeds it, the parser gives what the whole text gives.
TEST (JournalExportReader, LineByLineGivesTheSameAsTheWholeText)
{
    const auto text = exportText (simulatorJournal (5));
    JournalExportParser parser;
    // The text must end with a line feed: otherwise end would be npos, end + 1 would wrap to 0 and
    // the loop would begin again.
    for (std::size_t start = 0, end; start < text.size(); start = end + 1)
    {
        end = text.find ('\n', start);
        // end is at the line feed, so the extra - 1 drops the carriage return. For an empty line
        // end is start + 1, which gives length 0.
        parser.feedLine (std::string_view (text).substr (start, end - start - 1)); // without its "\r\n"
    }
    const auto lineByLine = parser.finish();
    const auto whole = readJournalExportText (text);
    // The count is checked by itself, since two results that lost the same records would still
    // equal each other.
    ASSERT_EQ (lineByLine.records.size(), 5u);
    expectRecords (lineByLine.records, whole.records);
    EXPECT_EQ (lineByLine.skippedLines, 0u);
}

// Through the file system: a file larger than one piece of the reader, and the files it cannot read.
TEST (JournalExportReader, ReadsARealFileAndSaysWhyItCannotReadOthers)
{
    const ScratchFolder scratch ("zet-journal-export");
    const juce::File folder (scratch.path.string());
    const auto records = simulatorJournal (400);
    const auto file = folder.getChildFile (juce::String::fromUTF8 ("журнал 2026-12-17.log"));
    const auto text = exportText (records);
    // 400 records have 12'800 platform lines, so about 82 bytes a line are enough to pass
    // 1'048'576.
    ASSERT_GT (text.size(), std::size_t { 1 } << 20); // crosses a piece boundary of the reader
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    JournalExport read;
    juce::String error;
    ASSERT_TRUE (readJournalExportFile (file, read, error)) << error;
    expectRecords (read.records, valuesOfRead (records));
    EXPECT_EQ (read.reads, 1u);
    EXPECT_EQ (read.skippedLines, 0u);

    const auto missing = folder.getChildFile ("нет такого.log");
    EXPECT_FALSE (readJournalExportFile (missing, read, error));
    // Only the start is compared, which leaves open what the message says after the path.
    EXPECT_TRUE (error.startsWith (juce::String::fromUTF8 ("не удалось открыть файл: ") + missing.getFullPathName())) << error;
    // The folder exists, unlike the file above, but cannot be read as one; it must fail with the
    // same message.
    EXPECT_FALSE (readJournalExportFile (folder, read, error));
    EXPECT_TRUE (error.startsWith (juce::String::fromUTF8 ("не удалось открыть файл: ") + folder.getFullPathName())) << error;
}

// The one decoder of a record, against the test's own reading of the bytes.
TEST (JournalValues, DecodesEveryKindOfEntry)
{
    auto records = everyKindOfEntry();
    for (const auto& record : simulatorJournal (3))
        records.push_back (record);
    for (const auto& record : records)
    {
        // The number is taken from the bytes here, 16 bits low byte first, because a record
        // decoded from its bytes does keep it, unlike one read from an export.
        const uint32_t number = le::get16 (record.data() + offsetof (journalRecord_t, recordNumber));
        EXPECT_EQ (differences (journalRecordValues (record.data()), expectedValues (record, number)), "");
    }
}
