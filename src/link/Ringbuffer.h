#pragma once

#include <algorithm>
#include <cstdint>

// Fixed-capacity ring with free-running 32-bit indices: the number held is
// writeIndex - readIndex (mod 2^32) and the element with index i lives at
// i & (Capacity - 1). One writer advances writeIndex, one reader readIndex.
template <typename T, uint32_t Capacity>
class Ringbuffer
{
    static_assert (Capacity != 0 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    // Block copies, in at most two runs (to the end of the storage, then from its start).
    uint32_t writeBuff (const T* source, uint32_t count)
    {
        const uint32_t n = count < freeSpace() ? count : freeSpace();
        const uint32_t at = writeIndex & mask;
        const uint32_t first = n < Capacity - at ? n : Capacity - at;
        std::copy (source, source + first, storage + at);
        std::copy (source + first, source + n, storage);
        writeIndex += n;
        return n;
    }

    bool pushByte (const T& element)
    {
        if (freeSpace() == 0)
            return false;
        storage[writeIndex & mask] = element;
        ++writeIndex;
        return true;
    }

    bool popByte (T& element)
    {
        if (bytesHeld() == 0)
            return false;
        element = storage[readIndex & mask];
        ++readIndex;
        return true;
    }

    uint32_t readBlock (T* destination, uint32_t count)
    {
        const uint32_t n = count < bytesHeld() ? count : bytesHeld();
        const uint32_t at = readIndex & mask;
        const uint32_t first = n < Capacity - at ? n : Capacity - at;
        std::copy (storage + at, storage + at + first, destination);
        std::copy (storage, storage + (n - first), destination + first);
        readIndex += n;
        return n;
    }

    uint32_t bytesHeld() const { return writeIndex - readIndex; }
    uint32_t freeSpace() const { return readIndex + Capacity - writeIndex; }
    void discardAll() { readIndex = writeIndex; }

    uint32_t writeIndex = 0;
    uint32_t readIndex = 0;
    T storage[Capacity] {};

private:
    static constexpr uint32_t mask = Capacity - 1;
};

using ByteRing = Ringbuffer<uint8_t, 65536>;
