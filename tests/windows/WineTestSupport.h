#pragma once

// Support of the Windows tests that run under Wine (without <windows.h>, whose macros
// would clash with the port class's enumerations).
//
// SerialPeer: the far end of the test's COM port, as seen from a Windows test program under Wine:
// a client of tests/windows/serial_peer.py on the Linux side, which holds the master of
// the pseudo-terminal that the Wine prefix maps to the COM port. Each SerialPeer is a new
// line; destroying it (or hangUp) hangs the line up.
//
// The harness gives the tests the peer's TCP port on 127.0.0.1 in ZET_SERIAL_PEER_TCP; the
// peer's greeting names the COM number mapped to its line.

#include "support/LineFlags.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zet::test
{
class SerialPeer
{
public:
    SerialPeer();
    ~SerialPeer();
    SerialPeer (const SerialPeer&) = delete;
    SerialPeer& operator= (const SerialPeer&) = delete;

    // The COM number whose line this peer holds; 0 without a peer.
    uint16_t comPort() const { return comNumber; }

    bool isConnected() const { return connected; }
    bool writeAll (const std::string& bytes);
    // Up to `count` bytes, whatever arrived within `timeoutMs`.
    std::vector<uint8_t> read (size_t count, int timeoutMs);
    // Everything until the line was quiet for `quietMs` (at most `timeoutMs` in all).
    std::vector<uint8_t> readUntilQuiet (int quietMs, int timeoutMs);
    // The settings the port applied to the line.
    LineFlags lineFlags();
    bool hangUp();

private:
    std::string request (const std::string& line);
    std::string receiveLine();

    uintptr_t socketHandle;
    bool connected = false;
    uint16_t comNumber = 0;
    std::string pending;
};
} // namespace zet::test
