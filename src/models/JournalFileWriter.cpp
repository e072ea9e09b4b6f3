#include "models/JournalFileWriter.h"

#include <utility>

JournalFileWriter::JournalFileWriter (zet::NewFile file, std::size_t queueLimitBytes)
    : exportFile (std::move (file)), filePath (exportFile.path()), queueLimit (queueLimitBytes)
{
    thread = std::thread ([this] { run(); });
}

JournalFileWriter::~JournalFileWriter()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        closing = true;
    }
    wake.notify_one();
    thread.join();
    // exportFile closes as it stands unless it was finished or discarded.
}

bool JournalFileWriter::hasRoom() const
{
    std::lock_guard<std::mutex> guard (lock);
    return waiting < queueLimit;
}

void JournalFileWriter::write (std::string block)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        if (ending || current != State::writing)
            return;
        waiting += block.size();
        blocks.push_back (std::move (block));
    }
    wake.notify_one();
}

void JournalFileWriter::end (Ending how)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        if (ending)
            return;
        ending = how;
    }
    wake.notify_one();
}

JournalFileWriter::State JournalFileWriter::state() const
{
    std::lock_guard<std::mutex> guard (lock);
    return current;
}

std::size_t JournalFileWriter::bytesWaiting() const
{
    std::lock_guard<std::mutex> guard (lock);
    return waiting;
}

// Writes the blocks in order, each outside the lock (the read hands more over
// meanwhile), then ends the file as asked; on the destructor's word stops once
// nothing waits.
void JournalFileWriter::run()
{
    std::unique_lock<std::mutex> guard (lock);
    for (;;)
    {
        wake.wait (guard, [this] { return ! blocks.empty() || ending || closing; });
        if (! blocks.empty())
        {
            const std::string block = std::move (blocks.front());
            blocks.pop_front();
            guard.unlock();
            const bool written = exportFile.write (block);
            guard.lock();
            waiting -= block.size();
            if (! written)
            {
                current = State::failed; // NewFile has removed the file
                blocks.clear();
                waiting = 0;
            }
            continue;
        }
        if (ending && current == State::writing)
        {
            const auto how = *ending;
            guard.unlock();
            bool done = true;
            if (how == Ending::finish)
                done = exportFile.finish();
            else
                exportFile.discard();
            guard.lock();
            current = done ? State::ended : State::failed;
        }
        if (closing)
            return;
        if (ending || current == State::failed)
        {
            // Nothing more to do but wait for the destructor.
            wake.wait (guard, [this] { return closing; });
            return;
        }
    }
}
