// The MQTT bridge on loopback against Debian's mosquitto (bench/mqtt.sh):
//  1. latency: an image published on the live board to its publish as a
//     subscriber on loopback receives it, at 10 images a second (rate 10 a
//     topic, so that every image is published): p50, p99, worst;
//  2. the line's rate: 100 images a second, every platform's mass changing in
//     each, at the default rate of 2 a topic: what each platform topic gets a
//     second, and how long after the last image its value arrives (no backlog);
//  3. the cost: CPU time of this process (the bridge's threads and the loop
//     that publishes the images, no subscriber) over the wall time at 10
//     images a second, every platform changing in each.
#include "gateway/MqttBridge.h"

#include "platform/SteadyClock.h"
#include "support/MqttBrokerSupport.h"

#include <mosquitto.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace
{
// The sender and the subscriber's callback both read this clock in one process, so two readings
// subtract directly into a latency, and a wall-clock change cannot disturb it.
int64_t steadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Platform index i carries `grams` + i, so raising `grams` by one changes every platform's mass.
// Index 0 carries `grams` itself, which is the key that sent and received images are matched by:
// imageWith (100000) puts 100000 at index 0 and 100005 at index 5.
configuration_t imageWith (int32_t grams)
{
    configuration_t image {};
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        image.platforms[i] = defaultPlatformRecord (i);
        image.platforms[i].canId = uint32_t (0x100 + i);
        image.platforms[i].currentMass = grams + int32_t (i);
        image.platforms[i].state = linkPresent | onDuty;
    }
    return image;
}

// A subscriber of its own on loopback: each platform/01 message's arrival
// time (steady microseconds) by the mass it carries, and a count a topic.
struct Subscriber
{
    // Guards both maps: the message callback fills them on mosquitto's own thread while main reads
    // them.
    std::mutex lock;
    // A later message with the same mass overwrites the time, so each run needs masses of its own.
    std::map<int64_t, int64_t> arrivedByGrams;
    std::map<std::string, int> perTopic;
    mosquitto* handle = nullptr;

    bool start (int port)
    {
        // `this` becomes the callbacks' user pointer, so the object must stay where it is while
        // the loop runs. The runs share one client id, and a broker drops the older of two clients
        // with the same id, so only one Subscriber may be connected at a time.
        handle = mosquitto_new ("bench-subscriber", true, this);
        mosquitto_message_callback_set (handle, [] (mosquitto*, void* self, const mosquitto_message* message) {
            auto& s = *static_cast<Subscriber*> (self);
            // Taken before the parse and the wait for the lock, so that neither counts as latency.
            const int64_t now = steadyMicroseconds();
            const std::string text (static_cast<const char*> (message->payload), std::size_t (message->payloadlen));
            // With exceptions off, a broken payload gives a discarded value that fails is_object()
            // below, and nothing is thrown through the C library's thread.
            const auto json = nlohmann::json::parse (text, nullptr, false);
            std::lock_guard<std::mutex> guard (s.lock);
            ++s.perTopic[message->topic];
            // The mass arrives as a decimal number a thousandth of the grams sent. Rounding after
            // the multiplication restores the exact key even when the double is slightly off:
            // 100.005 becomes 100005.
            if (std::string (message->topic).find ("/platform/01") != std::string::npos && json.is_object() && json["currentMass"].is_number())
                s.arrivedByGrams[std::llround (json["currentMass"].get<double>() * 1000)] = now;
        });
        // Subscribing on connect also renews the subscription after a reconnect, since a clean
        // session keeps none. It happens on the loop thread, so start() can return before the
        // subscription stands.
        mosquitto_connect_callback_set (handle, [] (mosquitto* m, void*, int) { mosquitto_subscribe (m, nullptr, "zet/#", 0); });
        return mosquitto_connect (handle, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS && mosquitto_loop_start (handle) == MOSQ_ERR_SUCCESS;
    }
    // The order matters: without force, stopping the loop waits for its thread, which ends only
    // once the client has disconnected, and the handle may be freed only when that thread no
    // longer uses it.
    ~Subscriber()
    {
        if (handle != nullptr)
        {
            mosquitto_disconnect (handle);
            mosquitto_loop_stop (handle, false);
            mosquitto_destroy (handle);
        }
    }
};

// User plus system time of all threads of this process; a broker running as its own process is not
// included.
double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return double (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

gateway::MqttOptions optionsFor (const zet::test::MqttBroker& broker, const std::string& credentials, int rate)
{
    gateway::MqttOptions options;
    options.url = broker.url();
    options.site = "bench";
    options.terminal = "COM3";
    options.ratePerSecond = rate;
    options.credentialsFile = credentials;
    options.log = [] (const std::string&) {};
    return options;
}

// Sorts its own copy and takes the value at index p * n, capped at the last one: of 200 values,
// 0.5 takes index 100, 0.99 index 198 and 1.0 index 199. No values give 0.
double percentile (std::vector<double> values, double p)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0 : values[std::min (values.size() - 1, std::size_t (p * double (values.size())))];
}

// Publishes `count` images `periodMs` apart, platform 1's mass rising from `grams`;
// gives each image's publishing time (steady microseconds) by its mass.
std::map<int64_t, int64_t> feed (gateway::LiveBoard& board, int count, int periodMs, int32_t grams)
{
    std::map<int64_t, int64_t> sentByGrams;
    // Each wake-up time is counted from the start, not from the previous image, so the time spent
    // building and publishing does not add up into a slower rate. After a delay the sleeps shrink
    // to zero until the schedule is caught up.
    int64_t next = zet::steadyMilliseconds();
    for (int i = 0; i < count; ++i)
    {
        const auto image = imageWith (grams + i);
        // Stamped after the image is built and before it is published, so the latency includes
        // publishImage itself.
        sentByGrams[grams + i] = steadyMicroseconds();
        board.publishImage (image, zet::steadyMilliseconds());
        next += periodMs;
        std::this_thread::sleep_for (std::chrono::milliseconds (std::max<int64_t> (0, next - zet::steadyMilliseconds())));
    }
    return sentByGrams;
}
} // namespace

int main (int argc, char** argv)
{
    // At least 5 seconds, also for text that is not a number; this is the length of each of the
    // three feeds.
    const int seconds = argc > 1 ? std::max (5, std::atoi (argv[1])) : 20;
    zet::test::ScratchFolder folder ("mqtt-bench");
    zet::test::MqttBroker broker (folder);
    if (! broker.start())
    {
        std::fprintf (stderr, "mosquitto did not start\n");
        return 1;
    }
    const auto credentials = folder.file ("anonymous.json");
    std::ofstream (credentials) << "{}";
    std::filesystem::permissions (credentials, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::string error;

    {
        // Destroyed in reverse order: the bridge goes before the board it was given, and the
        // subscriber last.
        Subscriber subscriber;
        gateway::LiveBoard board;
        gateway::MqttBridge bridge (board, optionsFor (broker, credentials, 10));
        if (! subscriber.start (broker.port) || ! bridge.start (error) || ! zet::test::waitUntil ([&] { return bridge.counters().connected; }))
        {
            std::fprintf (stderr, "no connection: %s\n", error.c_str());
            return 1;
        }
        // Nothing reports when the subscription stands, so this pause gives it time before the
        // first image.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        const auto sent = feed (board, 10 * seconds, 100, 100000);
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        std::vector<double> latencies;
        {
            std::lock_guard<std::mutex> guard (subscriber.lock);
            // An image that never arrived is left out of the percentiles and shows only in the
            // received count.
            for (const auto& [grams, at] : sent)
                if (const auto arrived = subscriber.arrivedByGrams.find (grams); arrived != subscriber.arrivedByGrams.end())
                    latencies.push_back (double (arrived->second - at) / 1000.0);
        }
        std::printf ("latency at 10 images/s (rate 10): %zu of %zu images received, p50 %.1f ms, p99 %.1f ms, worst %.1f ms\n", latencies.size(), sent.size(),
                     percentile (latencies, 0.5), percentile (latencies, 0.99), percentile (latencies, 1.0));
    }
    {
        Subscriber subscriber;
        gateway::LiveBoard board;
        gateway::MqttBridge bridge (board, optionsFor (broker, credentials, 2));
        if (! subscriber.start (broker.port) || ! bridge.start (error) || ! zet::test::waitUntil ([&] { return bridge.counters().connected; }))
            return 1;
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        {
            std::lock_guard<std::mutex> guard (subscriber.lock);
            // Drops what arrived before the feed, so that the counts start with it.
            subscriber.perTopic.clear();
        }
        // By default 2000 images in 20 s, from 200000 grams up, clear of the first run's 100000 to
        // 100199.
        const auto sent = feed (board, 100 * seconds, 10, 200000);
        // The map is ordered by mass and the mass rises with each image, so its last entry is the
        // last image sent.
        const int64_t lastGrams = sent.rbegin()->first, lastAt = sent.rbegin()->second;
        // The lock is held only within each check, so the callback can store the awaited value in
        // between. If it never comes, the line below prints -1.
        zet::test::waitUntil ([&] {
            std::lock_guard<std::mutex> guard (subscriber.lock);
            return subscriber.arrivedByGrams.count (lastGrams) != 0;
        });
        // Declared last and so released first, before the subscriber's destructor waits for a
        // thread that may want this lock.
        std::lock_guard<std::mutex> guard (subscriber.lock);
        const auto arrived = subscriber.arrivedByGrams.find (lastGrams);
        int least = 1 << 30, most = 0;
        for (const auto& [topic, count] : subscriber.perTopic)
            if (topic.find ("/platform/") != std::string::npos)
            {
                least = std::min (least, count);
                most = std::max (most, count);
            }
        std::printf ("line rate, 100 images/s for %d s (rate 2): %zu images; each platform topic got %d to %d messages (%.2f to %.2f a second); "
                     "the last value arrived %lld ms after the last image; queued %llu\n",
                     seconds, sent.size(), least, most, least / double (seconds), most / double (seconds),
                     arrived == subscriber.arrivedByGrams.end() ? -1LL : (long long)((arrived->second - lastAt) / 1000), (unsigned long long)bridge.counters().queued);
    }
    {
        gateway::LiveBoard board;
        gateway::MqttBridge bridge (board, optionsFor (broker, credentials, 2));
        if (! bridge.start (error) || ! zet::test::waitUntil ([&] { return bridge.counters().connected; }))
            return 1;
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        // Read after connecting and settling, so the cost of the connection stays out of the
        // figure.
        const double cpuBefore = cpuSeconds();
        const int64_t wallBefore = zet::steadyMilliseconds();
        feed (board, 10 * seconds, 100, 300000);
        const double cpu = cpuSeconds() - cpuBefore;
        const double wall = double (zet::steadyMilliseconds() - wallBefore) / 1000.0;
        std::printf ("cost at 10 images/s (rate 2, every platform changing): %.3f s of CPU in %.1f s: %.2f %% of a core; published %llu\n", cpu, wall,
                     100.0 * cpu / wall, (unsigned long long)bridge.counters().published);
    }
    return 0;
}
