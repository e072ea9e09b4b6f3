// The journal export's writer on its own: a real file in a folder of its own,
// blocks handed over as the journal read hands over its records' texts.
#include "journal/JournalValuesSupport.h"
#include "support/FileTraps.h"
#include "support/Wait.h"

#include "journal/JournalText.h"
#include "models/JournalFileWriter.h"
#include "platform/NewFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace zet::test;

namespace
{
// Long enough that its write to the disk takes milliseconds, while the test looks at the queue.
const std::string slowBlock (std::size_t { 64 } << 20, 'x');

class JournalFileWriting : public ::testing::Test
{
protected:
    // A new file holding the legend, as the read makes it.
    zet::NewFile newFile()
    {
        auto file = zet::NewFile::create (folder.path.string(), "export", ".log");
        EXPECT_TRUE (file.isOpen());
        EXPECT_TRUE (file.write (legend));
        return file;
    }
    bool endsAs (const JournalFileWriter& writer, JournalFileWriter::State state)
    {
        return waitUntil ([&] { return writer.state() == state; });
    }
    std::vector<fs::path> files() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator (folder.path))
            found.push_back (entry.path());
        return found;
    }

    ScratchFolder folder { "zet-journal-writer" };
    const std::string legend = withCrLfLineEnds (journalLegendText());
};
} // namespace

// Each record's text in the order handed over, after the legend: the file is
// byte for byte the export the journal text makes of the records, put on the
// disk and closed when it is finished.
TEST_F (JournalFileWriting, WritesTheRecordsInOrderIntoTheExport)
{
    const auto records = simulatorJournal (40);
    JournalFileWriter writer (newFile());
    const auto path = writer.path();
    for (const auto& record : records)
        writer.write (withCrLfLineEnds (journalRecordText (record.data())));
    writer.end (JournalFileWriter::Ending::finish);
    ASSERT_TRUE (endsAs (writer, JournalFileWriter::State::ended));
    EXPECT_EQ (writer.bytesWaiting(), 0u);
    EXPECT_EQ (fileBytes (path), exportText (records));
    writer.write ("after the end");
    EXPECT_EQ (fileBytes (path), exportText (records)) << "nothing goes in after the end";
}

// The queue's bound: past it there is no room until the thread has written;
// what was handed over is all written, also when the finish is asked for with
// the queue full, and when the writer goes (the page closed, a new start) with
// the queue full and no end asked for: then the file is closed as it stands.
TEST_F (JournalFileWriting, TheQueueIsBoundedAndAFullQueueIsWrittenWhole)
{
    constexpr std::size_t limit = 4096;
    const std::string block (1000, 'r');
    for (const bool finished : { true, false })
    {
        SCOPED_TRACE (finished ? "finished with a full queue" : "destroyed with a full queue");
        auto writer = std::make_unique<JournalFileWriter> (newFile(), limit);
        const auto path = writer->path();
        EXPECT_TRUE (writer->hasRoom());
        writer->write (slowBlock); // the queue is full while it is written
        EXPECT_FALSE (writer->hasRoom());
        int handed = 0;
        for (; handed < 4; ++handed) // more than the bound: the read would not hand these over
            writer->write (block);
        EXPECT_GT (writer->bytesWaiting(), limit);
        if (finished)
        {
            writer->end (JournalFileWriter::Ending::finish);
            ASSERT_TRUE (endsAs (*writer, JournalFileWriter::State::ended));
            EXPECT_TRUE (writer->hasRoom());
        }
        writer.reset(); // writes what waits and closes the file; does not hang
        std::string expected = legend + slowBlock;
        for (int i = 0; i < handed; ++i)
            expected += block;
        EXPECT_EQ (fileBytes (path), expected);
        fs::remove (path);
    }
}

// A write that fails (here the file-size limit) removes the file, drops what
// waits, and is told by state() with the file's fault; a finish asked for after
// it changes nothing.
TEST_F (JournalFileWriting, AFailedWriteIsToldAndTheFileRemoved)
{
    const auto records = simulatorJournal (3);
    {
        FileSizeLimit limit (exportText ({ records[0] }).size());
        JournalFileWriter writer (newFile());
        for (const auto& record : records)
            writer.write (withCrLfLineEnds (journalRecordText (record.data())));
        ASSERT_TRUE (endsAs (writer, JournalFileWriter::State::failed));
        EXPECT_EQ (writer.file().fault(), zet::FileFault::tooLarge);
        EXPECT_TRUE (writer.file().fileRemoved());
        EXPECT_EQ (writer.bytesWaiting(), 0u);
        writer.end (JournalFileWriter::Ending::finish);
        writer.write ("more");
        EXPECT_EQ (writer.state(), JournalFileWriter::State::failed);
    }
    EXPECT_TRUE (files().empty());
}

// A file that holds nothing worth keeping (a journal begun again) is removed once
// what was handed over is written.
TEST_F (JournalFileWriting, ADiscardedFileIsRemoved)
{
    JournalFileWriter writer (newFile());
    writer.end (JournalFileWriter::Ending::discard);
    ASSERT_TRUE (endsAs (writer, JournalFileWriter::State::ended));
    EXPECT_TRUE (writer.file().fileRemoved());
    EXPECT_TRUE (files().empty());
}
