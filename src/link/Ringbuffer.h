#pragma once

#include <cstdint>

// Fixed-capacity ring with free-running 32-bit indices: the number held is
// writeIndex - readIndex (mod 2^32) and the element with index i lives at
// i & (Capacity - 1). One writer advances writeIndex, one reader readIndex.
template <typename T, uint32_t Capacity>
class Ringbuffer
{
    static_assert (Capacity != 0 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    uint32_t writeBuff (const T* source, uint32_t count)
    {
        const uint32_t n = count < freeSpace() ? count : freeSpace();
        for (uint32_t i = 0; i < n; ++i)
            storage[(writeIndex + i) & mask] = source[i];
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
        for (uint32_t i = 0; i < n; ++i)
            destination[i] = storage[(readIndex + i) & mask];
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
