// The table of packet types against the frames on the wire: which bytes name a
// command, which the terminal's frames, and how long the terminal's payloads are.
#include "wire/Commands.h"
#include "wire/ConfigurationLayout.h"
#include "wire/JournalLayout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
TEST (Commands, EveryTypeByteOnceWithItsPayload)
{
    const std::set<int> commands { 0, 1, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13 };
    for (int byte = 0; byte < 256; ++byte)
    {
        const auto type = static_cast<uint8_t> (byte);
        const auto* info = packetInfo (type);
        EXPECT_EQ (isCommandType (type), commands.count (byte) == 1) << byte;
        EXPECT_EQ (info != nullptr, byte <= JournalRecord && byte != 2) << byte;
        const std::size_t inbound = byte == ConfigurationImage ? configurationImageSize : byte == JournalRecord ? journalRecordSize
                                                                                                                : 0;
        EXPECT_EQ (inboundPayloadLength (type), inbound) << byte;
        if (info != nullptr)
        {
            EXPECT_EQ (info->type, byte);
            EXPECT_EQ (info->payloadLength, info->command ? commandBlockSize : inbound) << byte;
            EXPECT_EQ (packetInfoNamed (info->name), info) << info->name;
        }
    }
    EXPECT_EQ (packetInfoNamed ("Type2"), nullptr);
}

// The history keeps what changes the terminal: every command but the journal read,
// each with a title of its own; the platform commands address a cell.
TEST (Commands, WhatChangesTheTerminalAndWhatAddressesAPlatform)
{
    const std::set<int> platformCommands { SetControlMass, SetAllowedDeviation, SetDuty, CalibrateZero, CalibrateSpan, WritePlatform };
    std::set<std::string> titles;
    for (const auto& info : packetTypes())
    {
        EXPECT_EQ (info.changesTerminal, info.command && info.type != ReadJournalRecord) << info.name;
        EXPECT_EQ (info.historyTitle != nullptr, info.changesTerminal) << info.name;
        EXPECT_EQ (info.evidence != Evidence::none, info.changesTerminal) << info.name;
        EXPECT_EQ (info.platformCommand, platformCommands.count (info.type) == 1) << info.name;
        EXPECT_EQ (isPlatformCommand (info.type), info.platformCommand);
        EXPECT_EQ (changesTheTerminal (info.type), info.changesTerminal);
        EXPECT_TRUE (titles.insert (info.frameTitle).second) << info.frameTitle;
    }
}
} // namespace
