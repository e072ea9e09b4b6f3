/*
 * Serves the board's values as read-only Modbus TCP registers from a single thread. start checks
 * the options, opens the listening socket and hands a complete Loop to run, which polls that
 * socket and the clients in turn. For a client with data, serve collects bytes into frames and
 * answers each whole one from the board's current view. stop raises a flag, joins the thread and
 * only then frees the Loop, so its sockets and libmodbus objects need no lock.
 */
#include "gateway/ModbusServer.h"

#include "gateway/RegisterMap.h"
#include "platform/SteadyClock.h"

#include <modbus.h>

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <pthread.h>
#endif

namespace gateway
{
namespace
{
// The few socket calls the server makes itself, on POSIX and on Winsock.
// libmodbus keeps its sockets as int on both, and so does the server.
#ifdef _WIN32
using PollEntry = WSAPOLLFD;
constexpr int errorAddressInUse = WSAEADDRINUSE;
constexpr int errorAccess = WSAEACCES;
constexpr int errorAddressNotHere = WSAEADDRNOTAVAIL;
int lastSocketError() { return WSAGetLastError(); }
bool wouldBlock (int error) { return error == WSAEWOULDBLOCK; }
void closeSocket (int s) { closesocket (static_cast<SOCKET> (s)); }
int pollSockets (PollEntry* entries, std::size_t count, int timeoutMs) { return WSAPoll (entries, static_cast<ULONG> (count), timeoutMs); }
bool makeNonBlocking (int s)
{
    u_long on = 1;
    return ioctlsocket (static_cast<SOCKET> (s), FIONBIO, &on) == 0;
}
int receive (int s, uint8_t* into, std::size_t size) { return recv (static_cast<SOCKET> (s), reinterpret_cast<char*> (into), static_cast<int> (size), 0); }
std::string errorText (int error) { return "ошибка Winsock " + std::to_string (error); }
#else
using PollEntry = pollfd;
constexpr int errorAddressInUse = EADDRINUSE;
constexpr int errorAccess = EACCES;
constexpr int errorAddressNotHere = EADDRNOTAVAIL;
int lastSocketError() { return errno; }
// EINTR counts too: a signal that interrupts a call is no fault of the socket, and the next pass
// tries again.
bool wouldBlock (int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }
void closeSocket (int s) { ::close (s); }
int pollSockets (PollEntry* entries, std::size_t count, int timeoutMs) { return ::poll (entries, count, timeoutMs); }
bool makeNonBlocking (int s)
{
    const int flags = fcntl (s, F_GETFL, 0);
    return flags >= 0 && fcntl (s, F_SETFL, flags | O_NONBLOCK) == 0;
}
int receive (int s, uint8_t* into, std::size_t size) { return static_cast<int> (::recv (s, into, size, 0)); }
std::string errorText (int error) { return std::strerror (error); }
#endif

// Switches a boolean option on. The cast suits both systems: Winsock's setsockopt takes a char
// pointer, the POSIX one any pointer.
void setOption (int s, int level, int name)
{
    const int on = 1;
    setsockopt (s, level, name, reinterpret_cast<const char*> (&on), sizeof (on));
}

// The MBAP header: transaction (2), protocol (2, always 0), length (2: the unit
// id and the PDU), unit id (1). The longest frame is 260 bytes.
constexpr std::size_t headerSize = 7;
constexpr std::size_t longestFrame = MODBUS_TCP_MAX_ADU_LENGTH;
constexpr int pollTimeoutMs = 100; // how late stop() and the frame time-out may be noticed

// One connection and the bytes not yet answered. It does not close its socket when destroyed,
// which lets run copy clients between lists; whoever drops one must close the socket.
struct Client
{
    int socket = -1;
    uint8_t buffer[longestFrame] {};
    std::size_t used = 0;
    int64_t unfinishedSinceMs = 0; // when the frame in the buffer began; read only while used > 0
};

// What run does with a client after a pass: keep leaves it in the list, the other two close it,
// and garbage is also counted.
enum class Outcome
{
    keep,
    closedByPeer,
    garbage
};

// Takes what the client sent and answers every whole frame in it.
Outcome serve (Client& client, modbus_t* context, modbus_mapping_t* mapping, const LiveBoard& board,
               std::atomic<uint64_t>& requestsServed, int64_t nowMs)
{
    // There is room for at least one byte here, because the loop below leaves less than one whole
    // frame behind. A full buffer would ask for zero bytes, and the resulting 0 would look like a
    // closed connection.
    const int got = receive (client.socket, client.buffer + client.used, sizeof (client.buffer) - client.used);
    if (got == 0)
        return Outcome::closedByPeer;
    if (got < 0)
        return wouldBlock (lastSocketError()) ? Outcome::keep : Outcome::closedByPeer;
    // The clock starts with a frame's first bytes and is not moved by later ones, so a client
    // sending a byte at a time still runs into the time-out.
    if (client.used == 0)
        client.unfinishedSinceMs = nowMs;
    client.used += static_cast<std::size_t> (got);

    while (client.used >= headerSize)
    {
        const uint8_t* frame = client.buffer;
        const unsigned protocol = (frame[2] << 8) | frame[3];
        const std::size_t length = static_cast<std::size_t> ((frame[4] << 8) | frame[5]);
        // The length counts the unit id and at least a function code, hence 2 or more; the upper
        // bound is 260 - 6 = 254, so a frame always fits the buffer. After a bad header the start
        // of the next frame cannot be found, so the connection is given up.
        if (protocol != 0 || length < 2 || length > longestFrame - 6)
            return Outcome::garbage;
        // The length field does not count the 6 bytes up to and including itself: a read request
        // with length 6 is 12 bytes in all.
        const std::size_t size = 6 + length;
        if (client.used < size)
            break;

        // One context serves all clients, so it borrows this client's socket for the answer and
        // gives it back at once.
        modbus_set_socket (context, client.socket);
        const uint8_t function = frame[headerSize];
        int sent;
        // A function that is not served gets an exception answer, and the connection stays open.
        if (function != MODBUS_FC_READ_INPUT_REGISTERS && function != MODBUS_FC_READ_HOLDING_REGISTERS)
            sent = modbus_reply_exception (context, frame, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
        else if (size != headerSize + 5) // function, first register, count
            sent = modbus_reply_exception (context, frame, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
        else
        {
            // The holding registers mirror the input registers, for the SCADA
            // that reads function 3 only; both are read-only.
            const RegisterImage registers = buildRegisters (board.view(), zet::steadyMilliseconds());
            std::copy (registers.begin(), registers.end(), mapping->tab_input_registers);
            std::copy (registers.begin(), registers.end(), mapping->tab_registers);
            // libmodbus compares the first register and the count with the mapping's size and
            // sends the exception itself when they fall outside.
            sent = modbus_reply (context, frame, static_cast<int> (size), mapping);
        }
        modbus_set_socket (context, -1);
        if (sent < 0)
            return Outcome::garbage; // its answers are not read: the socket's buffer is full
        ++requestsServed;

        // What follows the answered frame moves to the front and is timed from now: with 17 bytes
        // held and a 12-byte request answered, 5 remain as the start of the next frame.
        client.used -= size;
        std::memmove (client.buffer, client.buffer + size, client.used);
        client.unfinishedSinceMs = nowMs;
    }
    return Outcome::keep;
}
} // namespace

// Owns everything the thread works with. The destructor checks each part, so it also cleans up a
// Loop that start left half built; Winsock is released last, after the sockets that depend on it.
struct ModbusServer::Loop
{
    int listenSocket = -1;
    modbus_t* context = nullptr;
    modbus_mapping_t* mapping = nullptr;
    std::vector<Client> clients;
#ifdef _WIN32
    bool winsockStarted = false;
#endif

    ~Loop()
    {
        for (const Client& client : clients)
            closeSocket (client.socket);
        if (listenSocket >= 0)
            closeSocket (listenSocket);
        if (mapping != nullptr)
            modbus_mapping_free (mapping);
        if (context != nullptr)
        {
            modbus_set_socket (context, -1); // the sockets are the loop's, closed above
            modbus_free (context);
        }
#ifdef _WIN32
        if (winsockStarted)
            WSACleanup();
#endif
    }
};

ModbusServer::ModbusServer (LiveBoard& boardToServe, ModbusOptions optionsToUse)
    : board (boardToServe), options (std::move (optionsToUse))
{
}

ModbusServer::~ModbusServer()
{
    stop();
}

bool ModbusServer::start (std::string& error)
{
    stop(); // a second start listens anew
    const std::string where = options.address + ":" + std::to_string (options.port);
    in_addr address {};
    // Only a numeric IPv4 address passes; a host name or an IPv6 address that parseListenAddress
    // accepts ends here.
    if (inet_pton (AF_INET, options.address.c_str(), &address) != 1)
    {
        error = "неверный адрес Modbus «" + options.address + "»: нужен IPv4-адрес";
        return false;
    }
    if (options.port < 0 || options.port > 65535)
    {
        error = "неверный порт Modbus " + std::to_string (options.port) + ": нужен от 1 до 65535";
        return false;
    }
    if (options.maxClients < 1)
    {
        error = "неверное число клиентов Modbus " + std::to_string (options.maxClients) + ": нужно 1 или больше";
        return false;
    }

    // Held locally until everything has succeeded: each early return below destroys it and closes
    // what was opened so far.
    auto fresh = std::make_unique<Loop>();
#ifdef _WIN32
    WSADATA data;
    fresh->winsockStarted = WSAStartup (MAKEWORD (2, 2), &data) == 0;
#endif
    fresh->listenSocket = static_cast<int> (socket (AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (fresh->listenSocket < 0)
    {
        error = "не удалось слушать " + where + ": " + errorText (lastSocketError());
        return false;
    }
#ifdef _WIN32
    setOption (fresh->listenSocket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE); // a busy port stays busy
#else
    setOption (fresh->listenSocket, SOL_SOCKET, SO_REUSEADDR); // a restart binds again at once
#endif
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons (static_cast<uint16_t> (options.port));
    local.sin_addr = address;
    if (bind (fresh->listenSocket, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) != 0
        || listen (fresh->listenSocket, options.maxClients + 4) != 0 || ! makeNonBlocking (fresh->listenSocket))
    {
        // Read at once, before another call can overwrite the system's last error.
        const int code = lastSocketError();
        if (code == errorAddressInUse)
            error = "адрес " + where + " занят";
        else if (code == errorAccess)
            error = "нет прав слушать " + where + " (порты ниже 1024 требуют прав администратора)";
        else if (code == errorAddressNotHere)
            error = "адрес " + options.address + " не принадлежит этому компьютеру";
        else
            error = "не удалось слушать " + where + ": " + errorText (code);
        return false;
    }
    socklen_t length = sizeof (local);
    // Reads back the port really bound: with 0 in the options the system picks a free one.
    getsockname (fresh->listenSocket, reinterpret_cast<sockaddr*> (&local), &length);
    port = ntohs (local.sin_port);

    // The context only frames the answers (modbus_reply); the loop owns the sockets.
    fresh->context = modbus_new_tcp (options.address.c_str(), port);
    fresh->mapping = modbus_mapping_new (0, 0, static_cast<int> (registerMapSize), static_cast<int> (registerMapSize));
    if (fresh->context == nullptr || fresh->mapping == nullptr)
    {
        error = "не удалось начать сервер Modbus: " + std::string (modbus_strerror (errno));
        return false;
    }

    // The thread reads both loop and stopping, so they must be set before it starts; the stop()
    // above left stopping true.
    loop = std::move (fresh);
    stopping = false;
    thread = std::thread ([this] { run(); });
    return true;
}

// The join must come before the reset, as run works on the Loop until it returns. An idle thread
// notices the flag when its poll times out, after at most 100 ms. Without a running thread the
// join is skipped, so repeated calls do no harm.
void ModbusServer::stop()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
    loop.reset();
    clientsNow = 0;
}

int ModbusServer::boundPort() const
{
    return port;
}

// Each count is loaded separately, so together they may straddle a moment of work. The totals
// carry on over a stop and a new start; only clientsNow returns to 0.
ModbusCounters ModbusServer::counters() const
{
    ModbusCounters now;
    now.clientsNow = clientsNow.load();
    now.refused = refused.load();
    now.droppedGarbage = droppedGarbage.load();
    now.requestsServed = requestsServed.load();
    return now;
}

void ModbusServer::run()
{
#ifdef __linux__
    pthread_setname_np (pthread_self(), "zet-modbus"); // so a profiler or top -H names it
#endif
    Loop& state = *loop;
    std::vector<PollEntry> entries;
    while (! stopping)
    {
        // Rebuilt on each pass, since clients come and go. Entry 0 is the listening socket, so
        // client i is at entry i + 1.
        entries.clear();
        entries.push_back ({});
        entries.back().fd = state.listenSocket;
        entries.back().events = POLLIN;
        for (const Client& client : state.clients)
        {
            entries.push_back ({});
            entries.back().fd = client.socket;
            entries.back().events = POLLIN;
        }
        // A time-out gives 0 and the pass still runs, which is how a silent client's unfinished
        // frame gets noticed.
        if (pollSockets (entries.data(), entries.size(), pollTimeoutMs) < 0 && ! wouldBlock (lastSocketError()))
            break;

        // The clients first, by the entries polled: the list grows only after.
        std::vector<Client> kept;
        kept.reserve (state.clients.size() + 1);
        const int64_t now = zet::steadyMilliseconds();
        for (std::size_t i = 0; i < state.clients.size(); ++i)
        {
            Client& client = state.clients[i];
            Outcome outcome = Outcome::keep;
            // Hang-ups and errors go to serve as well: its receive takes any data still waiting,
            // or reports the end.
            if ((entries[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                outcome = serve (client, state.context, state.mapping, board, requestsServed, now);
            // Checked whether or not anything arrived in this pass. A client with an empty buffer
            // may stay idle as long as it likes.
            if (outcome == Outcome::keep && client.used > 0 && now - client.unfinishedSinceMs > frameTimeoutMs)
                outcome = Outcome::garbage;
            if (outcome == Outcome::keep)
            {
                kept.push_back (client);
                continue;
            }
            if (outcome == Outcome::garbage)
                ++droppedGarbage; // counted before the client can see the close
            closeSocket (client.socket);
        }
        state.clients.swap (kept);

        if ((entries[0].revents & POLLIN) != 0)
        {
            // Takes every connection that waits; the listening socket is non-blocking, so accept
            // fails instead of sleeping once none is left.
            for (;;)
            {
                const int accepted = static_cast<int> (accept (state.listenSocket, nullptr, nullptr));
                if (accepted < 0)
                    break;
                // The size includes clients added earlier in this same loop. With maxClients 2 and
                // two connected, a third is accepted and closed at once rather than left waiting.
                if (static_cast<int> (state.clients.size()) >= options.maxClients || ! makeNonBlocking (accepted))
                {
                    ++refused;
                    closeSocket (accepted);
                    continue;
                }
                // Sends short answers immediately instead of holding them back to join with later
                // data.
                setOption (accepted, IPPROTO_TCP, TCP_NODELAY);
                setOption (accepted, SOL_SOCKET, SO_KEEPALIVE); // a peer gone without a word is found
                state.clients.push_back ({});
                state.clients.back().socket = accepted;
            }
        }
        clientsNow = static_cast<int> (state.clients.size());
    }
    for (const Client& client : state.clients)
        closeSocket (client.socket);
    // Emptied after closing, so that the Loop's destructor does not close the same socket numbers
    // again.
    state.clients.clear();
    clientsNow = 0;
}

} // namespace gateway
