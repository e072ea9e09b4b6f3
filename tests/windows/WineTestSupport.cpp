/*
 * Speaks a line-based text protocol over a loopback TCP connection to a peer that holds the other
 * end of a serial line. The constructor connects and reads the greeting; after that each operation
 * builds one command, sends it through request and decodes the single line that comes back. Bytes
 * received beyond a line wait in pending for the next call, so requests and answers must stay
 * strictly in turn on one object. A failed exchange gives an empty answer, which the callers turn
 * into false, no bytes or default flags. The thread's CPU time is measured separately, without the
 * peer.
 */
#include "WineTestSupport.h"

#include "support/ComPortBehaviour.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <winsock2.h>
#include <windows.h>

namespace zet::test
{
namespace
{
uint16_t environmentNumber (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? static_cast<uint16_t> (std::atoi (value)) : 0;
}

std::string toHex (const std::string& bytes)
{
    std::string hex;
    char digits[3];
    // The bytes are taken as unsigned: as a signed char, 0x80 would widen to ffffff80 and the
    // three-character buffer would keep only "ff".
    for (const unsigned char byte : bytes)
    {
        std::snprintf (digits, sizeof (digits), "%02x", byte);
        hex += digits;
    }
    return hex;
}

// Decodes "data 41ff" to the bytes 0x41 and 0xff. An answer without the prefix, such as the empty
// one of a failed request, gives no bytes, so callers cannot tell it from a quiet line.
std::vector<uint8_t> fromHexAnswer (const std::string& answer)
{
    std::vector<uint8_t> bytes;
    const std::string prefix = "data ";
    if (answer.compare (0, prefix.size(), prefix) != 0)
        return bytes;
    for (size_t i = prefix.size(); i + 1 < answer.size(); i += 2)
        bytes.push_back (static_cast<uint8_t> (std::stoi (answer.substr (i, 2), nullptr, 16)));
    return bytes;
}

struct Winsock
{
    Winsock()
    {
        WSADATA data {};
        WSAStartup (MAKEWORD (2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};
} // namespace

SerialPeer::SerialPeer()
{
    // A function-local static starts Winsock once, before the first socket is made, and keeps it
    // up until the program ends, however many peers come and go.
    static Winsock winsock;
    const SOCKET s = socket (AF_INET, SOCK_STREAM, IPPROTO_TCP);
    socketHandle = static_cast<uintptr_t> (s);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (environmentNumber ("ZET_SERIAL_PEER_TCP"));
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    connected = s != INVALID_SOCKET && connect (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    std::istringstream greeting (connected ? receiveLine() : std::string());
    std::string word;
    // The peer counts as connected only after a greeting such as "ready 5", which also sets the
    // COM number; an open TCP connection alone is not enough.
    connected = greeting >> word >> comNumber && word == "ready";
}

SerialPeer::~SerialPeer()
{
    closesocket (static_cast<SOCKET> (socketHandle));
}

std::string SerialPeer::receiveLine()
{
    // TCP keeps no line boundaries: one recv may bring half a line or several, so bytes are
    // gathered until a newline turns up.
    for (;;)
    {
        const auto end = pending.find ('\n');
        if (end != std::string::npos)
        {
            const std::string line = pending.substr (0, end);
            pending.erase (0, end + 1);
            return line;
        }
        char buffer[4096];
        const int got = recv (static_cast<SOCKET> (socketHandle), buffer, sizeof (buffer), 0);
        if (got <= 0)
            return {};
        pending.append (buffer, static_cast<size_t> (got));
    }
}

std::string SerialPeer::request (const std::string& line)
{
    if (! connected)
        return {};
    const std::string text = line + "\n";
    // send may take only part of the text, so the rest is sent from where it stopped.
    for (size_t sent = 0; sent < text.size();)
    {
        const int put = send (static_cast<SOCKET> (socketHandle), text.data() + sent, static_cast<int> (text.size() - sent), 0);
        if (put <= 0)
            return {};
        sent += static_cast<size_t> (put);
    }
    return receiveLine();
}

bool SerialPeer::writeAll (const std::string& bytes)
{
    return request ("write " + toHex (bytes)) == "ok";
}

std::vector<uint8_t> SerialPeer::read (size_t count, int timeoutMs)
{
    return fromHexAnswer (request ("read " + std::to_string (count) + " " + std::to_string (timeoutMs)));
}

std::vector<uint8_t> SerialPeer::readUntilQuiet (int quietMs, int timeoutMs)
{
    return fromHexAnswer (request ("quiet " + std::to_string (quietMs) + " " + std::to_string (timeoutMs)));
}

LineFlags SerialPeer::lineFlags()
{
    std::istringstream answer (request ("flags"));
    std::string word;
    LineFlags flags;
    // The switches arrive as numbers: "flags 9600 0 1 0" means 9600 baud with odd parity, one stop
    // bit and no CTS flow control.
    int twoStop = 0, odd = 0, cts = 0;
    if (answer >> word >> flags.rate >> twoStop >> odd >> cts && word == "flags")
    {
        flags.twoStopBits = twoStop != 0;
        flags.oddParity = odd != 0;
        flags.ctsFlow = cts != 0;
    }
    return flags;
}

bool SerialPeer::hangUp()
{
    return request ("hangup") == "ok";
}

double currentThreadCpuSeconds()
{
    FILETIME created, ended, kernel, user;
    if (GetThreadTimes (GetCurrentThread(), &created, &ended, &kernel, &user) == FALSE)
        return -1;
    const auto seconds = [] (const FILETIME& time) {
        // FILETIME counts units of 100 ns in two 32-bit halves, so 5,000,000 units divided by 1e7
        // are 0.5 s.
        return static_cast<double> ((static_cast<uint64_t> (time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
    };
    return seconds (kernel) + seconds (user);
}
} // namespace zet::test
