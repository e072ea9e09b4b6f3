// The Modbus server under the load a SCADA gives it: ten clients on 127.0.0.1,
// each polling ten times a second (the terminal's block and seven cells' blocks,
// two requests a poll) while images come ten times a second. Prints the read
// latency (p50, p99, the longest) and the server thread's share of a core while
// polled and while the clients stay connected without asking.
#include "gateway/ModbusServer.h"
#include "gateway/RegisterMap.h"
#include "platform/SteadyClock.h"

#include <benchmark/benchmark.h>
#include <modbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// The CPU time of the server's thread (named "zet-modbus"), in nanoseconds, from
// the scheduler's own count, which is finer than the tick of /proc/<pid>/stat.
int64_t serverThreadCpuNs()
{
    // Linux lists each thread of the process as a folder here, so this works only because the
    // server runs inside the benchmark's own process.
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;
        std::getline (comm, name);
        if (name != "zet-modbus")
            continue;
        // The first field of schedstat is the time spent on a CPU in nanoseconds; if it cannot be
        // read, the result stays 0.
        std::ifstream schedstat (task.path() / "schedstat");
        int64_t onCpuNs = 0;
        schedstat >> onCpuNs;
        return onCpuNs;
    }
    // A count is never negative, so -1 tells the caller that no thread has the name.
    return -1;
}

// Takes the values by copy because it sorts them; the caller's order stays as it was.
double percentile (std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort (values.begin(), values.end());
    // With 4 values a share of 0.50 gives index 2, the third smallest; a share of 1.0 gives 4,
    // which is cut to 3, the longest.
    return values[std::min (values.size() - 1, static_cast<std::size_t> (share * static_cast<double> (values.size())))];
}

// An iteration has two windows of the same length, first with the clients polling, then with them
// connected but silent. The server thread's CPU count is read at the three window edges, and each
// share is the difference over the wall time between them.
void ModbusReadsTenClientsTenTimesASecond (benchmark::State& state)
{
    const int seconds = static_cast<int> (state.range (0));
    gateway::LiveBoard board;
    // Port 0 lets the system pick a free port, which the clients then learn from boundPort().
    gateway::ModbusServer server (board, { "127.0.0.1", 0, 16 });
    std::string error;
    if (! server.start (error))
    {
        state.SkipWithError (error.c_str());
        return;
    }
    std::atomic<bool> running { true };
    std::thread publisher ([&] {
        configuration_t image {};
        for (int32_t n = 0; running; ++n)
        {
            for (auto& platform : image.platforms)
            {
                platform.currentMass = n;
                platform.state = linkPresent | onDuty;
            }
            // The mass changes with every image, so successive images differ.
            board.publishImage (image, zet::steadyMilliseconds());
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    });

    std::vector<double> latenciesMs;
    double pollingShare = 0, idleShare = 0;
    uint64_t failures = 0;
    for (auto _ : state)
    {
        // Guards latenciesMs and failures, which all client threads write.
        std::mutex gathered;
        std::atomic<bool> polling { true }, done { false };
        std::atomic<int> connected { 0 };
        std::vector<std::thread> clients;
        for (int c = 0; c < 10; ++c)
            clients.emplace_back ([&, c] {
                modbus_t* client = modbus_new_tcp ("127.0.0.1", server.boundPort());
                modbus_set_response_timeout (client, 2, 0);
                if (modbus_connect (client) != 0)
                {
                    std::lock_guard<std::mutex> guard (gathered);
                    ++failures;
                    return;
                }
                ++connected;
                // Kept per client and merged once at the end, so that no lock is taken for a
                // successful read while polling.
                std::vector<double> mine;
                uint16_t registers[125];
                auto next = Clock::now() + std::chrono::milliseconds (10 * c); // the clients' polls spread
                while (polling)
                {
                    std::this_thread::sleep_until (next);
                    // Counted from the planned time and not from now, so a slow poll does not
                    // shift the later ones.
                    next += std::chrono::milliseconds (100);
                    // The second block starts at 100, 116, 132 or 148: client 5 gives 5 % 4 = 1,
                    // so 116. Its 112 registers are seven cells of 16.
                    for (const auto& [first, count] : { std::pair { 0, 23 }, std::pair { 100 + 16 * (c % 4), 112 } })
                    {
                        const auto begin = Clock::now();
                        const bool ok = modbus_read_input_registers (client, first, count, registers) == count;
                        // Failed reads are timed too, so a response timeout shows in the longest
                        // latency.
                        mine.push_back (std::chrono::duration<double, std::milli> (Clock::now() - begin).count());
                        if (! ok)
                        {
                            std::lock_guard<std::mutex> guard (gathered);
                            ++failures;
                        }
                    }
                }
                while (! done) // connected and silent: the idle share
                    std::this_thread::sleep_for (std::chrono::milliseconds (20));
                std::lock_guard<std::mutex> guard (gathered);
                latenciesMs.insert (latenciesMs.end(), mine.begin(), mine.end());
                modbus_close (client);
                modbus_free (client);
            });

        const auto cpuAtStart = serverThreadCpuNs();
        const auto started = Clock::now();
        std::this_thread::sleep_for (std::chrono::seconds (seconds));
        polling = false;
        const auto cpuPolled = serverThreadCpuNs();
        const auto polled = Clock::now();
        std::this_thread::sleep_for (std::chrono::seconds (seconds));
        const auto cpuIdle = serverThreadCpuNs();
        const auto idled = Clock::now();
        done = true;
        for (auto& client : clients)
            client.join();
        // Checked after the joins, when the count of connected clients is final.
        if (connected != 10 || cpuAtStart < 0)
            state.SkipWithError ("the clients did not all connect, or the server's thread was not found");
        // Nanoseconds over nanoseconds: 0.2 s of CPU in a 10 s window gives 0.02, reported as 2 %.
        pollingShare = static_cast<double> (cpuPolled - cpuAtStart) / std::chrono::duration<double, std::nano> (polled - started).count();
        idleShare = static_cast<double> (cpuIdle - cpuPolled) / std::chrono::duration<double, std::nano> (idled - polled).count();
    }
    running = false;
    // The publisher uses the board by reference, so it has to end before this function returns.
    publisher.join();
    server.stop();

    state.counters["reads"] = static_cast<double> (latenciesMs.size());
    state.counters["failed"] = static_cast<double> (failures);
    state.counters["p50_ms"] = percentile (latenciesMs, 0.50);
    state.counters["p99_ms"] = percentile (latenciesMs, 0.99);
    state.counters["max_ms"] = percentile (latenciesMs, 1.0);
    state.counters["cpu_polled_%"] = 100 * pollingShare;
    state.counters["cpu_idle_%"] = 100 * idleShare;
}
// One iteration takes about 20 s, two windows of 10 s. Real time is used because the benchmark's
// own thread mostly sleeps.
BENCHMARK (ModbusReadsTenClientsTenTimesASecond)->Arg (10)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
} // namespace
