// Any text as a journal export file, and any record bytes through the export
// text and back: the reader never fails, what it reads is what a record could
// hold, and the program's own export of a record reads back to its values.
#include "JournalFuzzSupport.h"
#include "journal/JournalExportReader.h"
#include "journal/JournalText.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

// The values the reader gives are values a record can carry: written into a
// record and printed, they read back to what that record decodes to.
void readsBackAsARecord (const JournalRecordValues& values)
{
    require (values.recordNumber == 0); // a file does not print it
    for (const auto& p : values.platforms)
        require (p.massKnown == ((p.state & 0x08) != 0) && (p.state & 0xE0) == 0 && (p.massKnown || p.temperature == 0));
    if (! zet::fuzz::fitsTheWire (values))
        return;
    const auto bytes = zet::fuzz::recordBytesOf (values);
    auto decoded = journalRecordValues (bytes.data());
    const auto again = readJournalExportText (journalLegendText() + journalRecordText (bytes.data()));
    require (again.records.size() == 1 && again.skippedLines == 0 && again.reads == 1);
    decoded.recordNumber = 0;
    require (zet::fuzz::sameValues (again.records[0], decoded));
    // A platform in a slot reads back exactly; an empty slot keeps only its allowed deviation.
    for (std::size_t i = 0; i < values.platforms.size(); ++i)
        if (values.platforms[i].canId != 0)
            require (zet::fuzz::samePlatform (values.platforms[i], decoded.platforms[i]));
}

void anyText (std::string_view text, bool byLines, bool readBack)
{
    const auto whole = readJournalExportText (text);
    if (readBack && ! whole.records.empty())
        readsBackAsARecord (whole.records.back()); // the one most likely to be cut or damaged
    if (! byLines)
        return;
    // Line by line, as the file reader feeds it, the same. A line longer than
    // any export line is passed over by the reader's splitting, not by the
    // parser: such inputs are left out of this comparison.
    JournalExportParser parser;
    std::size_t lines = 0;
    for (std::size_t start = 0; start <= text.size(); ++lines)
    {
        const auto end = std::min (text.find ('\n', start), text.size());
        if (end - start > 4096)
            return;
        if (end < text.size() || end > start)
            parser.feedLine (text.substr (start, end - start));
        start = end + 1;
    }
    require (whole.records.size() + whole.skippedLines + whole.reads <= lines);
    const auto byLine = parser.finish();
    require (byLine.records.size() == whole.records.size() && byLine.skippedLines == whole.skippedLines && byLine.reads == whole.reads);
    for (std::size_t i = 0; i < whole.records.size(); ++i)
        require (zet::fuzz::sameValues (byLine.records[i], whole.records[i]));
}

void recordThroughItsText (const uint8_t* record536)
{
    const auto read = readJournalExportText (withCrLfLineEnds (journalLegendText() + journalRecordText (record536)));
    auto expected = journalRecordValues (record536);
    expected.recordNumber = 0;
    require (read.records.size() == 1 && read.skippedLines == 0 && read.reads == 1);
    require (zet::fuzz::sameValues (read.records[0], expected));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    // The reader's work is the cost of an input, and every further reading or
    // printing multiplies it (each printed byte is traced for comparisons). So
    // the checks are shared out by a hash of the input's bytes (the seeds, journal
    // records, end alike): one input in four is read line by line too, one in
    // sixteen prints its last record and reads it back, and one in sixty-four,
    // when long enough, goes as record bytes through the export text. The
    // printing is explored by the record text harness; here it only has to read back.
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    const auto share = std::hash<std::string_view> {}(text) % 64;
    anyText (text, share % 4 == 2, share % 16 == 1);
    if (share == 0 && size >= journalRecordSize)
        recordThroughItsText (data);
    return 0;
}
