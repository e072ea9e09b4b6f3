#pragma once

// The real Modbus clients of the tests, run as child processes on 127.0.0.1:
// Debian's mbpoll, and pymodbus by tests/gateway/modbus_client.py (one line an
// answer: "ok" and the registers, "exception" and its code, or "failed").
// Linux only; the clients' own time-outs bound every call.

#include <cstdio>
#include <string>
#include <vector>

namespace zet::test
{
// The lines a command prints (its standard error too), line ends taken off.
inline std::vector<std::string> linesOf (const std::string& command)
{
    std::vector<std::string> lines;
    if (FILE* pipe = ::popen ((command + " 2>&1").c_str(), "r"))
    {
        char line[4096];
        while (std::fgets (line, sizeof (line), pipe) != nullptr)
        {
            std::string text (line);
            while (! text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            lines.push_back (text);
        }
        ::pclose (pipe);
    }
    return lines;
}

// Debian's pymodbus.
inline std::vector<std::string> pymodbus (int port, int unit, const std::string& requests)
{
    return linesOf ("/usr/bin/python3 " ZET_SOURCE_DIR "/tests/gateway/modbus_client.py 127.0.0.1 " + std::to_string (port) + " "
                    + std::to_string (unit) + " " + requests);
}

} // namespace zet::test
