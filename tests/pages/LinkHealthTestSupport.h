#pragma once

// Helpers of the link page tests: a clean process-wide session, the simulator's
// trace read as the line carried it, and command frames as the pages build them.
#include "core/Utf8.h"
#include "link/Setting.h"
#include "models/ControlLogic.h"
#include "journal/JournalText.h"
#include "wire/CommandBlock.h"
#include "serial/xserial.h"
#include "support/DispatcherThread.h"
#include "support/MessageLoop.h"
#include "support/Session.h"
#include "support/Simulator.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace linkhealth_test
{
using zet::utf8;

// A fresh session (administrator) on COM `comPort`: every counter and the frame log empty.
inline Settings& freshSession (uint16_t comPort = 0)
{
    return zet::test::freshSession (true, comPort);
}

// A frame the simulator put on the line, in line order, with the junk before it.
struct LineFrame
{
    int type = 0;
    std::vector<uint8_t> payload;
    bool badCrc = false;
    uint64_t garbageBefore = 0;
    uint64_t lineBytes() const { return garbageBefore + 4 + payload.size(); }
};

inline std::vector<LineFrame> lineFrames (const zet::test::TraceLines& trace)
{
    std::vector<LineFrame> frames;
    for (const auto& line : trace)
        if (line.value ("dir", "") == "tx")
            frames.push_back ({ line.value ("type", -1), zet::test::TerminalSimulator::bytesOf (line),
                                line.value ("fault", "") == "bad-crc", line.value ("garbageBefore", uint64_t { 0 }) });
    return frames;
}

inline int eventCount (const zet::test::TraceLines& trace, const std::string& prefix)
{
    int count = 0;
    for (const auto& line : trace)
        if (line.value ("dir", "") == "event" && line.value ("event", "").rfind (prefix, 0) == 0)
            ++count;
    return count;
}

// A Control page command for platform cell `cell` (1..32) with a known record and clock.
inline CommandBlock controlCommand (uint8_t cell, const LocalClock& clock)
{
    auto record = defaultPlatformRecord (static_cast<std::size_t> (cell - 1));
    record.canId = 0x100u + cell;
    record.controlMass = 12345;
    record.allowedDeviation = 678;
    return buildCommandBlock (record, 4321, clock);
}

// Clicks like the operator: the click is posted and delivered by the message loop.
inline void click (juce::Button& button)
{
    button.triggerClick();
    zet::test::pumpFor (30);
}

inline void choose (juce::ComboBox& box, int id)
{
    box.setSelectedId (id, juce::sendNotificationSync);
}

inline bool send (Settings& session, packetType type, const uint8_t* block)
{
    return session.sendControl (type, block, static_cast<uint16_t> (commandBlockSize));
}
} // namespace linkhealth_test
