// The Modbus server on 127.0.0.1 with real clients: Debian's pymodbus and
// mbpoll as child processes, libmodbus clients in threads, and raw sockets for
// the clients that speak garbage.
#include "gateway/ModbusServer.h"
#include "gateway/RegisterMap.h"
#include "platform/SteadyClock.h"
#include "support/ModbusClients.h"
#include "support/Wait.h"

#include <gtest/gtest.h>
#include <modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using zet::test::linesOf;
using zet::test::patientMs;
using zet::test::pymodbus;
using zet::test::waitUntil;

// Gives each cell values that can be told apart: the cell at index 3 has CAN id 0x103 and a mass
// of grams - 3. A reader can thus tell which cell and which image an answer came from.
configuration_t imageWithMass (int32_t grams)
{
    configuration_t image {};
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        image.platforms[i].canId = static_cast<uint32_t> (0x100 + i);
        image.platforms[i].currentMass = grams - static_cast<int32_t> (i);
        image.platforms[i].controlMass = grams; // the same image's value: a torn answer shows
        image.platforms[i].state = linkPresent | onDuty;
        image.platforms[i].temperature = -55;
    }
    image.year = 2027;
    image.journalRecordCount = 12;
    std::memcpy (image.terminalVersion, "ZET 1.2", 7);
    return image;
}

// Joins two registers, high word first. -1500 travels as 65535 and 64036, that is 0xFFFF and
// 0xFA24; the shift is done unsigned, and only the finished pattern becomes signed.
int32_t signed32 (uint16_t high, uint16_t low)
{
    return static_cast<int32_t> ((static_cast<uint32_t> (high) << 16) | low);
}

// Writes registers the way the pymodbus helper prints a good answer, so that whole lines can be
// compared.
std::string okLine (const uint16_t* registers, std::size_t count)
{
    std::string line = "ok";
    for (std::size_t i = 0; i < count; ++i)
        line += " " + std::to_string (registers[i]);
    return line;
}

// A libmodbus client over TCP.
struct Client
{
    modbus_t* context;
    explicit Client (int port) : context (modbus_new_tcp ("127.0.0.1", port))
    {
        // Five seconds for an answer, so that a slow machine doesn't fail a read the server would
        // still have served.
        modbus_set_response_timeout (context, 5, 0);
    }
    ~Client()
    {
        modbus_close (context);
        modbus_free (context);
    }
    bool connect() { return modbus_connect (context) == 0; }
    // Returns the number of registers read, or -1 on an exception or a lost connection, so callers
    // compare it with the count they asked for.
    int read (int address, int count, uint16_t* into) { return modbus_read_input_registers (context, address, count, into); }
};

// A socket that says what it is told, and sees when the server closes it.
struct RawSocket
{
    int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    explicit RawSocket (int port, int receiveBuffer = 0)
    {
        // Has to come before connect(), because the receive window is settled as the connection is
        // made.
        if (receiveBuffer > 0)
            ::setsockopt (fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof (receiveBuffer));
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons (static_cast<uint16_t> (port));
        to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        connected = ::connect (fd, reinterpret_cast<sockaddr*> (&to), sizeof (to)) == 0;
    }
    ~RawSocket() { ::close (fd); }
    // MSG_NOSIGNAL keeps a connection the server has closed from ending the test process with
    // SIGPIPE.
    void send (const std::vector<uint8_t>& bytes) { ::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Reads past whatever answers came before the close.
    bool closedByServerWithin (int ms)
    {
        // One deadline for all the turns of the loop, so a steady flow of answers can't stretch
        // the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        for (;;)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
            pollfd entry { fd, POLLIN, 0 };
            if (left.count() <= 0 || ::poll (&entry, 1, static_cast<int> (left.count())) <= 0)
                return false;
            uint8_t bytes[4096];
            // 0 is an orderly close and -1 a reset; both mean that the server has let go of the
            // connection.
            if (::recv (fd, bytes, sizeof (bytes), 0) <= 0)
                return true;
        }
    }
    bool connected = false;
};

// A running server on a free port, with one image on its board. The board is declared first
// because the server is built with it and must be destroyed before it.
struct Served
{
    gateway::LiveBoard board;
    gateway::ModbusServer server;
    int port = 0;

    explicit Served (int maxClients = gateway::ModbusOptions {}.maxClients) : server (board, { "127.0.0.1", 0, maxClients })
    {
        // Published before the start, so that even the first client finds an image to read.
        board.publishImage (imageWithMass (-1500), zet::steadyMilliseconds());
        std::string error;
        EXPECT_TRUE (server.start (error)) << error;
        // Port 0 lets the system choose a free port, so the real one is known only after start().
        port = server.boundPort();
    }
};
} // namespace

TEST (ModbusServer, AnIndependentClientReadsThePublishedImageUnderAnyUnitId)
{
    Served served;
    const auto registers = gateway::buildRegisters (served.board.view(), zet::steadyMilliseconds());
    const uint16_t* cell1 = &registers[gateway::platformBlockStart];
    for (const int unit : { 0, 1, 17, 255 })
    {
        // Each item is function:address:count. The map ends at address 611: 596 + 16 just fits,
        // 600 + 13 goes one register past it, and 612 is the first address outside. The last item
        // asks for 126 registers, one over the protocol's limit.
        const auto answers = pymodbus (served.port, unit, "4:0:23 4:100:16 3:100:16 4:596:16 4:600:13 4:612:1 4:0:126");
        ASSERT_EQ (answers.size(), 7u) << unit;
        std::istringstream terminal (answers[0]);
        std::string word;
        std::vector<unsigned> values;
        terminal >> word;
        for (unsigned value; terminal >> value;)
            values.push_back (value);
        EXPECT_EQ (word, "ok");
        ASSERT_EQ (values.size(), 23u);
        EXPECT_EQ (values[gateway::regLinkState], 2u);
        EXPECT_EQ (values[gateway::regYear], 2027u);
        EXPECT_EQ (values[gateway::regJournalCount], 12u);
        // Text is packed two characters to a register, the first in the high byte: "ZE" is 0x5A45.
        EXPECT_EQ (values[gateway::regVersionText], (static_cast<unsigned> ('Z') << 8) | 'E');
        // The count takes two registers, high word first, so its low word shows the single image
        // published.
        EXPECT_EQ (values[gateway::regImageCount + 1], 1u);
        EXPECT_EQ (answers[1], okLine (cell1, 16)) << "input registers, unit " << unit;
        EXPECT_EQ (answers[2], okLine (cell1, 16)) << "the holding registers mirror them";
        EXPECT_EQ (signed32 (cell1[gateway::regCurrentMass], cell1[gateway::regCurrentMass + 1]), -1500);
        EXPECT_EQ (answers[3], okLine (&registers[596], 16)) << "cell 32, the map's end";
        EXPECT_EQ (answers[4], "exception 2") << "past the map's end";
        EXPECT_EQ (answers[5], "exception 2");
        EXPECT_EQ (answers[6], "exception 3") << "more than 125 registers";
    }
    EXPECT_TRUE (waitUntil ([&] { return served.server.counters().requestsServed >= 21; })) << "counted once answered";
}

// The guide's command: mbpoll counts references from 1, so cell 1's current
// mass (address 102) is reference 103, two registers high word first (-B).
TEST (ModbusServer, MbpollReadsAMassAsTheGuideSays)
{
    Served served;
    // The options ask for one 32-bit value from the input registers, polled once. The port is
    // passed because the server listens on a free one, not on 502.
    const auto lines = linesOf ("mbpoll -m tcp -a 1 -t 3:int -B -r 103 -c 1 -1 -p " + std::to_string (served.port) + " 127.0.0.1");
    bool found = false;
    for (const auto& line : lines)
        found = found || (line.find ("[103]:") != std::string::npos && line.find ("-1500") != std::string::npos);
    EXPECT_TRUE (found) << ::testing::PrintToString (lines);
}

TEST (ModbusServer, EveryWriteIsRefusedWithIllegalFunctionAndChangesNothing)
{
    Served served;
    const auto before = pymodbus (served.port, 1, "4:100:16");
    // Besides the six writing functions the list has function 1, a read of coils, which is refused
    // too. The last item reads cell 1 again, to be compared with the block read before the writes.
    const auto answers = pymodbus (served.port, 1, "5:0 6:0 6:102 15:0:2 16:100:2 22:100 23:100:1 1:0:1 4:100:16");
    const std::vector<std::string> refused (8, "exception 1");
    ASSERT_EQ (answers.size(), 9u) << ::testing::PrintToString (answers);
    EXPECT_EQ (std::vector<std::string> (answers.begin(), answers.begin() + 8), refused);
    ASSERT_EQ (before.size(), 1u);
    EXPECT_EQ (answers[8], before[0]);
}

// Ten clients at once while images keep coming: every answer is whole (one
// image's mass and control mass agree) and none waits on another client. The
// default number of connections serves them all.
TEST (ModbusServer, TenClientsPollingAtOnceAllGetWholeAnswers)
{
    Served served;
    std::atomic<bool> publishing { true };
    std::thread publisher ([&] {
        // Every image differs from the last by 10 grams, so an answer mixed from two images breaks
        // the tie between mass and control mass.
        for (int32_t grams = 0; publishing; grams += 10)
        {
            served.board.publishImage (imageWithMass (grams), zet::steadyMilliseconds());
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });
    std::atomic<int> whole { 0 }, failed { 0 };
    std::vector<std::thread> clients;
    for (int c = 0; c < 10; ++c)
        clients.emplace_back ([&, c] {
            Client client (served.port);
            if (! client.connect())
            {
                ++failed;
                return;
            }
            // Each client keeps to a cell of its own, at index 0, 3 and so on up to 27, all within
            // the 32 there are.
            const int cell = c * 3;
            for (int i = 0; i < 30; ++i)
            {
                uint16_t block[gateway::platformBlockStride];
                if (client.read (gateway::platformBlockStart + cell * gateway::platformBlockStride, 16, block) != 16)
                {
                    ++failed;
                    continue;
                }
                const int32_t mass = signed32 (block[gateway::regCurrentMass], block[gateway::regCurrentMass + 1]);
                const int32_t control = signed32 (block[gateway::regControlMass], block[gateway::regControlMass + 1]);
                // For the cell at index 27 the mass must be the control mass less 27 and the id's
                // low word 0x11B. This holds for any published image, so the check needn't know
                // which one was served.
                const bool ok = mass == control - cell && block[gateway::regCanId + 1] == 0x100 + cell;
                ++(ok ? whole : failed);
            }
        });
    for (auto& client : clients)
        client.join();
    // Stopped only after the clients have finished, so that images keep changing throughout their
    // reads.
    publishing = false;
    publisher.join();
    EXPECT_EQ (failed.load(), 0);
    EXPECT_EQ (whole.load(), 300);
    EXPECT_TRUE (waitUntil ([&] { return served.server.counters().requestsServed >= 300; })) << "counted once answered";
}

TEST (ModbusServer, AGarbageClientIsDroppedWhileAnotherIsServed)
{
    Served served;
    Client good (served.port);
    ASSERT_TRUE (good.connect());
    struct Garbage
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool stalls; // dropped only after the frame time-out: the other client is served meanwhile
    };
    // The header is a transaction id, a protocol id that must be 0, and a length, two bytes each.
    // The first frame has protocol 5; the second claims 256 bytes, over the 254 allowed; the third
    // promises 6 and sends 3.
    const std::vector<Garbage> garbage {
        { "a wrong protocol id", { 0x00, 0x01, 0x00, 0x05, 0x00, 0x06, 0x01, 0x04, 0x00, 0x00, 0x00, 0x01 }, false },
        { "an over-long length", { 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x04, 0x00, 0x00, 0x00, 0x01 }, false },
        { "a frame left unfinished", { 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x04, 0x00 }, true },
    };
    uint64_t dropped = 0;
    for (const auto& g : garbage)
    {
        RawSocket raw (served.port);
        ASSERT_TRUE (raw.connected);
        raw.send (g.bytes);
        std::atomic<bool> closed { false };
        // Watches from a thread of its own, so that the good client can go on reading until the
        // close is seen.
        std::thread watcher ([&] { closed = raw.closedByServerWithin (patientMs); });
        int reads = 0;
        // The limit on reads ends the loop even if the server never drops the connection.
        while (! closed && reads < 10000)
        {
            uint16_t registers[23];
            ASSERT_EQ (good.read (0, 23, registers), 23) << g.what << ": the other client must be served meanwhile";
            ++reads;
        }
        watcher.join();
        EXPECT_TRUE (closed) << g.what;
        if (g.stalls)
            EXPECT_GT (reads, 0) << g.what;
        // Read as soon as the close is seen, so the server must have counted the drop by then, and
        // counted it exactly once.
        EXPECT_EQ (served.server.counters().droppedGarbage, ++dropped) << g.what;
        uint16_t registers[23];
        EXPECT_EQ (good.read (0, 23, registers), 23) << g.what << ": the other client goes on";
    }
}

// A client that asks without reading its answers fills its socket: it is
// dropped, and the server never waits on it.
TEST (ModbusServer, AClientThatReadsNoAnswersIsDroppedWhileAnotherIsServed)
{
    Served served;
    Client good (served.port);
    ASSERT_TRUE (good.connect());
    // A small receive buffer fills after a few answers, so the server's writes to this client
    // stall early.
    RawSocket greedy (served.port, 2048);
    ASSERT_TRUE (greedy.connected);
    // Each request of 12 bytes asks for an answer of 259, so a hundred of them call for about 25
    // KB that nobody reads.
    const uint8_t request[] = { 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x04, 0x00, 0x00, 0x00, 0x7D }; // 125 registers
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (patientMs);
    int goodReads = 0;
    while (served.server.counters().droppedGarbage == 0 && std::chrono::steady_clock::now() < deadline)
    {
        // The results are ignored on purpose: once the socket is full, or closed by the server,
        // sending fails, and MSG_DONTWAIT keeps the test from blocking there.
        for (int i = 0; i < 100; ++i)
            ::send (greedy.fd, request, sizeof (request), MSG_DONTWAIT | MSG_NOSIGNAL);
        uint16_t registers[23];
        ASSERT_EQ (good.read (0, 23, registers), 23) << "the other client must be served meanwhile";
        ++goodReads;
    }
    EXPECT_EQ (served.server.counters().droppedGarbage, 1u);
    EXPECT_TRUE (greedy.closedByServerWithin (patientMs));
    EXPECT_GT (goodReads, 0);
}

TEST (ModbusServer, ConnectionsOverTheBoundAreClosedAtOnce)
{
    Served served (2);
    uint16_t registers[4];
    auto first = std::make_unique<Client> (served.port);
    Client second (served.port);
    ASSERT_TRUE (first->connect());
    ASSERT_TRUE (second.connect());
    // A connect can succeed before the server has accepted the client. An answered read shows that
    // both places are really taken before the third one tries.
    ASSERT_EQ (first->read (0, 4, registers), 4);
    ASSERT_EQ (second.read (0, 4, registers), 4);

    RawSocket third (served.port);
    // The system completes the connection before the server gets to refuse it, so the client sees
    // a connect that works and then a close.
    ASSERT_TRUE (third.connected);
    EXPECT_TRUE (third.closedByServerWithin (patientMs));
    EXPECT_EQ (served.server.counters().refused, 1u);
    EXPECT_EQ (served.server.counters().clientsNow, 2);
    EXPECT_EQ (second.read (0, 4, registers), 4);

    first.reset();
    // The server notices the departure a little later; a client connecting before that could still
    // be refused.
    ASSERT_TRUE (waitUntil ([&] { return served.server.counters().clientsNow == 1; }));
    Client another (served.port);
    ASSERT_TRUE (another.connect());
    EXPECT_EQ (another.read (0, 4, registers), 4);
}

TEST (ModbusServer, StopWithClientsConnectedIsPromptAndClosesThem)
{
    Served served;
    std::vector<std::unique_ptr<RawSocket>> clients;
    for (int i = 0; i < 4; ++i)
        clients.push_back (std::make_unique<RawSocket> (served.port));
    clients.back()->send ({ 0x00, 0x01, 0x00, 0x00 }); // one in the middle of a header
    // Waits until the server has taken in all four, so that stop() has real clients to close.
    ASSERT_TRUE (waitUntil ([&] { return served.server.counters().clientsNow == 4; }));

    const auto started = std::chrono::steady_clock::now();
    served.server.stop();
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (3)); // it waits a poll of 0.1 s at most
    for (auto& client : clients)
        EXPECT_TRUE (client->closedByServerWithin (patientMs));
    EXPECT_EQ (served.server.counters().clientsNow, 0);
    EXPECT_FALSE (RawSocket (served.port).connected) << "nothing listens after stop()";
}

TEST (ModbusServer, StartSaysWhyItCannotListen)
{
    Served served;
    const std::string busy = "127.0.0.1:" + std::to_string (served.port);
    struct Refusal
    {
        gateway::ModbusOptions options;
        std::string error;
    };
    // The options are host, port and number of clients. The first row takes the port of the server
    // running above, and each of the others has one value that must be refused.
    const std::vector<Refusal> refusals {
        { { "127.0.0.1", served.port, 8 }, "адрес " + busy + " занят" },
        { { "300.1.1.1", 1502, 8 }, "неверный адрес Modbus «300.1.1.1»: нужен IPv4-адрес" },
        { { "127.0.0.1", 70000, 8 }, "неверный порт Modbus 70000: нужен от 1 до 65535" },
        { { "127.0.0.1", 1502, 0 }, "неверное число клиентов Modbus 0: нужно 1 или больше" },
    };
    for (const auto& refusal : refusals)
    {
        gateway::LiveBoard board;
        gateway::ModbusServer other (board, refusal.options);
        std::string error;
        EXPECT_FALSE (other.start (error));
        EXPECT_EQ (error, refusal.error);
    }
    uint16_t registers[1];
    Client client (served.port);
    ASSERT_TRUE (client.connect());
    EXPECT_EQ (client.read (0, 1, registers), 1) << "the first server goes on";
}
