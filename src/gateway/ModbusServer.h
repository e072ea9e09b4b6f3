#pragma once

#include "gateway/LiveBoard.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace gateway
{
struct ModbusOptions
{
    std::string address = "127.0.0.1"; // IPv4; 0.0.0.0 listens on every interface
    int port = 502;                    // 0: a free port the system picks (boundPort() tells it)
    int maxClients = 16;               // connections served at once; more are accepted and closed
};

struct ModbusCounters
{
    int clientsNow = 0;
    uint64_t refused = 0;        // connections over maxClients, closed at once
    uint64_t droppedGarbage = 0; // clients dropped: a bad header, a frame left unfinished, answers not read
    uint64_t requestsServed = 0; // requests answered, with registers or with an exception
};

// The read-only Modbus TCP server over the live board (README, "Modbus TCP"):
// functions 4 and 3 read the register map (RegisterMap.h), built from a copy of
// the board's view taken for each request; every other function, each write
// among them, is answered with exception 1 (ILLEGAL FUNCTION): Modbus has no
// authentication, so the gateway changes nothing. Any unit id is answered.
//
// One thread of its own polls the listening socket and every client with a
// short time-out, so no client holds it: frames are gathered without blocking,
// a client whose header is wrong or whose frame stays unfinished for
// frameTimeoutMs is dropped, and the others go on.
class ModbusServer
{
public:
    static constexpr int frameTimeoutMs = 1000;

    ModbusServer (LiveBoard& board, ModbusOptions options);
    ~ModbusServer();

    ModbusServer (const ModbusServer&) = delete;
    ModbusServer& operator= (const ModbusServer&) = delete;

    // Binds and starts the thread. False with a one-line Russian text in `error`
    // ("адрес 127.0.0.1:1502 занят") when the address cannot be listened on.
    bool start (std::string& error);

    // Closes the listening socket and every client and joins the thread, within
    // about a tenth of a second. Safe to call twice or without start().
    void stop();

    int boundPort() const;
    ModbusCounters counters() const;

private:
    struct Loop;
    void run();

    LiveBoard& board;
    const ModbusOptions options;
    std::unique_ptr<Loop> loop;
    std::thread thread;
    std::atomic<bool> stopping { false };
    int port = 0;

    std::atomic<int> clientsNow { 0 };
    std::atomic<uint64_t> refused { 0 }, droppedGarbage { 0 }, requestsServed { 0 };
};
} // namespace gateway
