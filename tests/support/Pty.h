#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zet::test
{
// A pseudo-terminal pair for tests: the test holds the master side and plays the
// peer of whatever opens slavePath(). Both sides are raw (no echo, no line
// editing). A second descriptor of the slave stays open until hangUp(), so the
// master does not see a hang-up while the device under test closes and reopens.
class Pty
{
public:
    Pty();
    ~Pty();
    Pty (const Pty&) = delete;
    Pty& operator= (const Pty&) = delete;

    bool isOpen() const { return master >= 0; }
    const std::string& slavePath() const { return slave; }
    int masterFd() const { return master; }
    // A descriptor of the slave side, for reading the settings the device under test gave it.
    int slaveFd() const { return slaveKeeper; }

    // Writes every byte to the master side; false when that takes longer than the time-out.
    bool writeAll (const void* bytes, size_t count, int timeoutMs = 10000);
    bool writeAll (const std::string& text, int timeoutMs = 10000);

    // Reads from the master side until `count` bytes have come or the time-out has passed.
    std::vector<uint8_t> read (size_t count, int timeoutMs);
    // Everything that arrives until nothing has come for `quietMs`.
    std::vector<uint8_t> readUntilQuiet (int quietMs, int timeoutMs);

    // Bytes written to the master side that wait, unread, on the slave side.
    size_t waitingOnSlave() const;
    // Writes every byte and waits (bounded) until they wait on the slave side, so that
    // whatever reads the slave next finds them.
    bool deliver (const void* bytes, size_t count, int timeoutMs = 10000);

    // Closes the master side: the slave's users see a hang-up (EIO, end of file, POLLHUP).
    void hangUp();

private:
    int master = -1;
    int slaveKeeper = -1;
    std::string slave;
};
} // namespace zet::test
