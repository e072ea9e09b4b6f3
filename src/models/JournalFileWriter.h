#pragma once

#include "platform/NewFile.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// The journal read's export file, written on a thread of its own: the disk may
// keep a write waiting for the kernel's write-back for tens of milliseconds,
// and the message thread, which takes the records and asks for the next ones,
// must not wait with it.
//   - it owns the file (made and given its legend by the read) for the read's life;
//   - each block handed over (a record's text) is written whole by itself, in
//     the order handed over, as the read wrote them before: once the first is
//     written the file on the disk always ends with a whole block;
//   - the blocks waiting are bounded: hasRoom() says whether the read may hand
//     over another one, and when it may not the read leaves its records where
//     they are (the request window, the session's ring) until the next step;
//   - a write that fails (a full disk, the file-size limit) removes the file
//     (NewFile's own rule), drops what is still waiting and is told by state();
//   - end() has the thread, after the blocks waiting, finish the file (put it
//     on the disk and close it) or discard it; state() says when that is done;
//   - the destructor writes what is waiting, closes the file as it then stands
//     (unless end() was asked for, which it completes) and joins the thread, so
//     a read given up (a new start, the page closed) loses nothing handed over.
//     It waits for at most the bounded queue's writes.
// Every member is called on one thread (the read's, the message thread); the
// writing thread touches the file alone until state() is no longer `writing`.
class JournalFileWriter
{
public:
    // Some 550 records' texts, 0.6 s of a read at the line's speed: long past the
    // pauses of the disk's write-back, and a bound on what the destructor waits for.
    static constexpr std::size_t defaultQueueLimit = std::size_t { 2 } << 20;

    // `file` is open; the queue holds up to about `queueLimitBytes` (one block more at most).
    explicit JournalFileWriter (zet::NewFile file, std::size_t queueLimitBytes = defaultQueueLimit);
    ~JournalFileWriter();
    JournalFileWriter (const JournalFileWriter&) = delete;
    JournalFileWriter& operator= (const JournalFileWriter&) = delete;

    // Whether another block may be handed over now: the bytes waiting are below the limit.
    bool hasRoom() const;
    // Hands a block over, to be written after those before it. Ignored after end()
    // and once a write has failed.
    void write (std::string block);

    enum class Ending
    {
        finish, // put what was written on the disk and close the file (NewFile::finish)
        discard // close and remove the file (NewFile::discard): it holds nothing worth keeping
    };
    // After the blocks waiting, end the file so. Asked once; later calls change nothing.
    void end (Ending how);

    enum class State
    {
        writing, // blocks may still come or wait, or end() is not done yet
        ended,   // end() is done: the file finished, or discarded
        failed   // a write or the finish failed: the file is removed (file() says why)
    };
    State state() const;

    // The file's full path, from any moment on.
    const std::string& path() const { return filePath; }
    // The file, for its fault and whether it was removed; only once state() is not `writing`.
    const zet::NewFile& file() const { return exportFile; }

    // The bytes handed over and not yet written.
    std::size_t bytesWaiting() const;

private:
    void run();

    zet::NewFile exportFile;
    const std::string filePath;
    const std::size_t queueLimit;

    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<std::string> blocks; // handed over, not yet written
    std::size_t waiting = 0;        // their bytes, with the block being written
    std::optional<Ending> ending;
    bool closing = false; // the destructor: write what waits, then stop
    State current = State::writing;
    std::thread thread;
};
