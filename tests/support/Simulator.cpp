/*
 * Points the serial layer at a scratch folder tree and runs the terminal simulator as a child
 * process that publishes its port there. A start spawns the child and waits for its link; from
 * then on the child's trace file is the record the tests read, parsed afresh at each look. The
 * waits for link and trace pump the message loop, so work handed to that thread goes on meanwhile.
 */
#include "support/Simulator.h"

#include "serial/PortMap.h"
#include "support/MessageLoop.h"

#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace zet::test
{
namespace fs = std::filesystem;

struct PortSandbox::Saved
{
    xserial::PortMapConfig previous;
};

PortSandbox::PortSandbox() : saved (new Saved { xserial::getPortMapConfig() })
{
    const fs::path& root = scratch.path;
    for (const char* sub : { "ports", "sys", "dev", "by-id" })
        fs::create_directories (root / sub);
    rootDir = root.string();
    portFolder = (root / "ports").string();
    xserial::setPortMapConfig ({ portFolder, (root / "sys").string(), (root / "dev").string(), (root / "by-id").string() });
}

// The old map returns before the scratch member is destroyed, so the serial layer is not left
// pointing at a removed folder.
PortSandbox::~PortSandbox()
{
    xserial::setPortMapConfig (saved->previous);
    delete saved;
}

TerminalSimulator::TerminalSimulator (std::string programPath, std::string folder, int portNumber,
                                      std::vector<std::string> extraArguments)
    : program (std::move (programPath)), portsDir (std::move (folder)), port (portNumber), extra (std::move (extraArguments))
{
    link = (fs::path (portsDir) / ("COM" + std::to_string (port))).string();
}

TerminalSimulator::~TerminalSimulator()
{
    stop();
}

bool TerminalSimulator::start (int timeoutMs)
{
    stop();
    // The trace lies beside the port folder, not in it, and each start takes a new number:
    // sim-COM1-1.jsonl, then sim-COM1-2.jsonl, so runs do not mix.
    traceFile = (fs::path (portsDir).parent_path()
                 / ("sim-COM" + std::to_string (port) + "-" + std::to_string (++starts) + ".jsonl"))
                    .string();
    std::vector<std::string> arguments { program, "--port", std::to_string (port), "--ports-dir", portsDir, "--trace", traceFile };
    arguments.insert (arguments.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `arguments`; adding to that vector after this loop
    // could move them and leave argv stale.
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    if (posix_spawn (&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    {
        child = -1;
        return false;
    }
    return waitForLink (timeoutMs);
}

// Finding the child gone also reaps it and discards its exit status, so a later stop() returns 0
// whatever the status was.
bool TerminalSimulator::isRunning()
{
    if (child <= 0)
        return false;
    int status = 0;
    if (waitpid (child, &status, WNOHANG) == child)
    {
        child = -1;
        return false;
    }
    return true;
}

int TerminalSimulator::stop()
{
    if (child <= 0)
        return 0;
    kill (child, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    int status = 0;
    while (waitpid (child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
            child = -1;
            return -1;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    child = -1;
    // An end by signal gives -1 too, even when SIGTERM itself ended the child within the three
    // seconds.
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

bool TerminalSimulator::linkExists() const
{
    std::error_code ec;
    // The first check looks at the link itself, the second follows it, so a link whose device has
    // gone counts as absent.
    return fs::is_symlink (link, ec) && fs::exists (link, ec);
}

bool TerminalSimulator::waitForLink (int timeoutMs) const
{
    return pumpUntil ([this] { return linkExists(); }, timeoutMs);
}

TraceLines TerminalSimulator::trace() const
{
    TraceLines lines;
    std::ifstream in (traceFile);
    std::string text;
    while (std::getline (in, text))
    {
        // The last line may still be being written.
        auto parsed = nlohmann::json::parse (text, nullptr, false);
        if (! parsed.is_discarded())
            lines.push_back (std::move (parsed));
    }
    return lines;
}

bool TerminalSimulator::waitForTrace (const std::function<bool (const TraceLines&)>& predicate, int timeoutMs) const
{
    // The predicate gets the whole trace at each poll, not just the new lines, so it must not add
    // up across calls.
    return pumpUntil ([&] { return predicate (trace()); }, timeoutMs);
}

std::vector<uint8_t> TerminalSimulator::bytesOf (const nlohmann::json& line)
{
    const std::string hex = line.value ("hex", "");
    // Two digits make a byte: "0aff" gives 0x0A and 0xFF. A line without the field gives no bytes,
    // and an odd last digit is dropped.
    std::vector<uint8_t> bytes (hex.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t> (std::stoul (hex.substr (2 * i, 2), nullptr, 16));
    return bytes;
}

TraceLines TerminalSimulator::select (const TraceLines& lines, const std::string& direction, int type)
{
    TraceLines chosen;
    for (const auto& line : lines)
        if (line.value ("dir", "") == direction && line.value ("type", -1) == type)
            chosen.push_back (line);
    return chosen;
}
} // namespace zet::test
