#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

// Fixed-capacity ring with free-running 32-bit indices: the number held is
// writeIndex - readIndex (mod 2^32) and the element with index i lives at
// i & (Capacity - 1). One writer advances writeIndex, one reader readIndex. The
// indices are atomic so that any thread may ask how much is held (a thread
// deciding whether there is work for the message thread); the elements belong to
// the writer and the reader.
template <typename T, uint32_t Capacity>
class Ringbuffer
{
    static_assert (Capacity != 0 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    // Block copies, in at most two runs (to the end of the storage, then from its start).
    uint32_t writeBuff (const T* source, uint32_t count)
    {
        const uint32_t n = count < freeSpace() ? count : freeSpace();
        const uint32_t start = writeIndex.load (std::memory_order_relaxed);
        const uint32_t at = start & mask;
        const uint32_t first = n < Capacity - at ? n : Capacity - at;
        std::copy (source, source + first, storage + at);
        std::copy (source + first, source + n, storage);
        writeIndex.store (start + n, std::memory_order_release);
        return n;
    }

    bool pushByte (const T& element)
    {
        if (freeSpace() == 0)
            return false;
        const uint32_t at = writeIndex.load (std::memory_order_relaxed);
        storage[at & mask] = element;
        writeIndex.store (at + 1, std::memory_order_release);
        return true;
    }

    bool popByte (T& element)
    {
        if (bytesHeld() == 0)
            return false;
        const uint32_t at = readIndex.load (std::memory_order_relaxed);
        element = storage[at & mask];
        readIndex.store (at + 1, std::memory_order_release);
        return true;
    }

    uint32_t readBlock (T* destination, uint32_t count)
    {
        const uint32_t n = count < bytesHeld() ? count : bytesHeld();
        const uint32_t start = readIndex.load (std::memory_order_relaxed);
        const uint32_t at = start & mask;
        const uint32_t first = n < Capacity - at ? n : Capacity - at;
        std::copy (storage + at, storage + at + first, destination);
        std::copy (storage, storage + (n - first), destination + first);
        readIndex.store (start + n, std::memory_order_release);
        return n;
    }

    uint32_t bytesHeld() const { return writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire); }
    uint32_t freeSpace() const { return readIndex.load (std::memory_order_acquire) + Capacity - writeIndex.load (std::memory_order_acquire); }
    void discardAll() { readIndex.store (writeIndex.load (std::memory_order_acquire), std::memory_order_release); }

    std::atomic<uint32_t> writeIndex { 0 };
    std::atomic<uint32_t> readIndex { 0 };
    T storage[Capacity] {};

private:
    static constexpr uint32_t mask = Capacity - 1;
};

using ByteRing = Ringbuffer<uint8_t, 65536>;
