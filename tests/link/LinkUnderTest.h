#pragma once

#include "link/FrameDispatcher.h"
#include "link/Setting.h"
#include "support/MessageLoop.h"
#include "wire/Protocol.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// A session with its dispatcher, run the way the main window's thread runs it:
// one drain every 10 ms, after which the history decides what is overdue. Every payload routed is taken out of its ring and kept.
struct LinkUnderTest
{
    using Bytes = std::vector<uint8_t>;

    explicit LinkUnderTest (uint16_t comPort) { session.comPortNumber = comPort; }

    FrameDispatcher::DrainEnd cycle()
    {
        const auto end = dispatcher.dispatchInputStream (session, payloadBuffer.data());
        session.decideOverdueCommands();
        collect (session.configStream, configurationImageSize, images);
        collect (session.journalStream, journalPayloadSize, records);
        ++cycles;
        return end;
    }

    // Cycles until the condition holds or the time-out passes.
    bool runUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        for (;;)
        {
            cycle();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            zet::test::pumpFor (10);
        }
    }

    std::vector<Bytes> validImages() const
    {
        std::vector<Bytes> valid;
        for (const auto& image : images)
            if (payloadCrcMatches (image.data(), image.size()))
                valid.push_back (image);
        return valid;
    }

    Settings session;
    FrameDispatcher dispatcher;
    Bytes payloadBuffer = Bytes (65536);
    std::vector<Bytes> images, records;
    int cycles = 0;

private:
    static void collect (ByteRing& ring, std::size_t size, std::vector<Bytes>& into)
    {
        while (ring.bytesHeld() >= size)
        {
            Bytes payload (size);
            ring.readBlock (payload.data(), static_cast<uint32_t> (size));
            into.push_back (std::move (payload));
        }
    }
};
