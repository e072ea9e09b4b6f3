// The frames the session writes to the port.
#include "link/Setting.h"
#include "support/Pty.h"
#include "support/Simulator.h"
#include "wire/Protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace
{
// sendControl writes header and payload in one frame; a payload that would not fit
// the 1024-byte frame buffer is refused without writing anything.
TEST (Frames, SendControlWritesOneFrameAndRefusesOversizedPayloads)
{
    zet::test::PortSandbox sandbox;
    zet::test::Pty pty;
    ASSERT_TRUE (pty.isOpen());
    std::filesystem::create_symlink (pty.slavePath(), sandbox.portsDir() + "/COM4");

    Settings session;
    session.comPortNumber = 4;
    std::vector<uint8_t> payload (frameBufferSize, 0x5A);

    // The header takes 4 bytes, so 1021 bytes of payload would make a frame of 1025, one too many,
    // while the 1020 sent below fill the buffer exactly. Testing both sides of the limit catches
    // an error of one.
    EXPECT_FALSE (session.sendControl (PollCan, payload.data(), static_cast<uint16_t> (frameBufferSize - 3)));
    // The return value alone would not show that part of a frame had gone out, so the line itself
    // is checked for silence.
    EXPECT_TRUE (pty.readUntilQuiet (50, 200).empty());

    ASSERT_TRUE (session.sendControl (PollCan, payload.data(), static_cast<uint16_t> (frameBufferSize - 4)));
    const auto received = pty.read (frameBufferSize, 10000);
    ASSERT_EQ (received.size(), frameBufferSize);
    EXPECT_EQ (std::vector<uint8_t> (received.begin(), received.begin() + 4), (std::vector<uint8_t> { 0xFF, 0xAA, 0x55, PollCan }));
    EXPECT_EQ (std::vector<uint8_t> (received.begin() + 4, received.end()), std::vector<uint8_t> (frameBufferSize - 4, 0x5A));
    // Neither the refusal nor the full-sized write may mark the connection as broken.
    EXPECT_FALSE (session.needReconnect);
}

TEST (Frames, SendControlWithoutPortReturnsFalse)
{
    zet::test::PortSandbox sandbox;
    Settings session;
    uint8_t block[commandBlockSize] {};
    sealCommandBlock (block);
    for (uint16_t number : { 0, 9 }) // none chosen; chosen but absent
    {
        session.comPortNumber = number;
        EXPECT_FALSE (session.sendControl (PollCan, block, commandBlockSize)) << number;
        // A failed send must leave no port object behind, whether no number was chosen or the
        // sandbox has no such port.
        EXPECT_EQ (session.port, nullptr);
        EXPECT_FALSE (session.checkDevice());
    }
}
} // namespace
