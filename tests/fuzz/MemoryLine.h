#pragma once

// A line in memory for the session (Settings::openPort): the driver lets the
// bytes of a stream arrive piece by piece, pulls the device out and puts it back,
// and keeps what the session wrote. No thread, no clock, no file: the session and
// its dispatcher run exactly as on a COM port, as fast as they can.

#include "link/LinkPort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace zet::fuzz
{
class MemoryLine
{
public:
    MemoryLine (const uint8_t* bytes, std::size_t size) : stream (bytes), streamSize (size) {}

    // The line as new, carrying another stream; the memory of what it keeps stays
    // (a fuzz harness runs every input on one line). No port opened before may be left.
    void restart (const uint8_t* bytes, std::size_t size)
    {
        *this = MemoryLine (bytes, size, std::move (delivered), std::move (written));
    }

    // The next `count` bytes of the stream reach the port (fewer at the stream's end).
    void arrive (std::size_t count) { arrived = std::min (streamSize, arrived + count); }
    std::size_t waiting() const { return arrived - taken; }

    // The device goes away: the bytes it had not handed over are lost and the
    // ports opened on it fail; ports opened while it is out do not open.
    void unplug()
    {
        plugged = false;
        taken = arrived;
        ++generation;
    }
    void plug() { plugged = true; }

    LinkPortOpener opener()
    {
        return [this] (uint16_t number) { return std::make_unique<Port> (*this, number); };
    }

    std::vector<uint8_t> delivered; // the bytes the session has read, in order
    std::vector<uint8_t> written;
    int opens = 0;

private:
    class Port final : public LinkPort
    {
    public:
        Port (MemoryLine& l, uint16_t n) : line (l), number (n), generation (l.generation), open (l.plugged)
        {
            line.opens += open ? 1 : 0;
        }

        bool getStateComPort() const override { return open; }
        uint16_t getNumComPort() const override { return number; }
        xserial::OpenFailure openFailure() const override { return open ? xserial::OpenFailure::none : xserial::OpenFailure::noSuchPort; }
        uint32_t bytesToRead() override { return working() ? static_cast<uint32_t> (line.waiting()) : 0; }

        int32_t read (void* buffer, uint32_t count) override
        {
            if (! working())
                return -1;
            const std::size_t n = std::min<std::size_t> (count, line.waiting());
            std::memcpy (buffer, line.stream + line.taken, n);
            line.delivered.insert (line.delivered.end(), line.stream + line.taken, line.stream + line.taken + n);
            line.taken += n;
            return static_cast<int32_t> (n);
        }

        bool write (const void* bytes, uint32_t count) override
        {
            if (! working())
                return false;
            const auto* b = static_cast<const uint8_t*> (bytes);
            line.written.insert (line.written.end(), b, b + count);
            return true;
        }

    private:
        bool working() const { return open && line.plugged && generation == line.generation; }

        MemoryLine& line;
        const uint16_t number;
        const int generation;
        const bool open;
    };

    MemoryLine (const uint8_t* bytes, std::size_t size, std::vector<uint8_t>&& deliveredMemory, std::vector<uint8_t>&& writtenMemory)
        : MemoryLine (bytes, size)
    {
        delivered = std::move (deliveredMemory);
        written = std::move (writtenMemory);
        delivered.clear();
        written.clear();
    }

    const uint8_t* stream;
    std::size_t streamSize;
    std::size_t arrived = 0;
    std::size_t taken = 0;
    bool plugged = true;
    int generation = 0;
};
} // namespace zet::fuzz
