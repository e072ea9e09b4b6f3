/*
 * Sends the terminal's and the platforms' values from the live board to an MQTT broker, as
 * retained JSON texts and, when asked, as Sparkplug messages on a second connection. start()
 * checks the options, builds the shared state and starts one network thread per connection plus
 * the publishing thread. That thread copies the newest image, lets the pacer decide which slots
 * are due, and either publishes them or puts them in a bounded queue until the JSON connection is
 * back. Session counters tell it that a new connection needs the full state again. stop() ends the
 * publishing thread first, then says the farewells and closes the connections.
 */
#include "gateway/MqttBridge.h"

#include "gateway/MqttPacing.h"
#include "gateway/Sparkplug.h"
#include "platform/SteadyClock.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace gateway
{
namespace
{
constexpr int firstRetryMs = 1000;
constexpr int lastRetryMs = 30000;
// Bounds each wait in publishAndWait() and close(), so a silent broker costs a shutdown at most
// two such waits per connection, 4000 ms.
constexpr int acknowledgementMs = 2000;
constexpr std::size_t slotCount = 1 + platformCount; // the terminal, the platforms
constexpr const char* mqtt311 = "3.1.1";             // MQTT's version 4 by its name

// Unix time in milliseconds, used to stamp the Sparkplug messages. Pacing and link age use the
// steady clock instead, because a correction of the system time would stretch or shorten those
// intervals.
uint64_t wallMilliseconds()
{
    return uint64_t (std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch()).count());
}

// One line at a time from any of the bridge's threads.
class Log
{
public:
    explicit Log (std::function<void (const std::string&)> lineSink) : sink (std::move (lineSink)) {}
    void say (const std::string& line)
    {
        // The sink runs with the lock held, so it must not log through the same object again: the
        // mutex is not recursive.
        std::lock_guard<std::mutex> guard (lock);
        if (sink)
            sink (line);
        else
            std::fprintf (stderr, "%s\n", line.c_str());
    }

private:
    std::mutex lock;
    std::function<void (const std::string&)> sink;
};

// One connection to the broker on a network thread of its own, with its own
// reconnection (libmosquitto's loop gives up for good on some faults, a TLS or a
// name look-up one among them, which a gateway running all shift must outlive).
class Connection
{
public:
    Connection (Log& bridgeLog, std::string name) : log (bridgeLog), label (std::move (name)) {}
    ~Connection()
    {
        // The network thread works on the handle, so it has to be joined before the handle is
        // destroyed.
        close();
        if (handle != nullptr)
            mosquitto_destroy (handle);
    }

    // Must succeed before setWill() or open(), since both use the handle made here. On failure
    // `error` holds the text, and the destructor frees a handle that was already made.
    bool create (const std::string& clientId, const MqttOptions& options, const BrokerAddress& broker, const Credentials& credentials, std::string& error)
    {
        address = broker;
        keepAlive = options.keepAliveSeconds;
        // The session is clean, so the broker keeps no subscription between connections and
        // connectedNow() subscribes each time. `this` comes back as the callbacks' user pointer,
        // so the object must stay at its address while the handle lives.
        handle = mosquitto_new (clientId.c_str(), true, this);
        if (handle == nullptr)
        {
            error = "не удалось создать клиент MQTT";
            return false;
        }
        // The library has to be told that other threads will call it, because the loop runs on our
        // own thread and not on one started by mosquitto_loop_start().
        mosquitto_threaded_set (handle, true);
        mosquitto_int_option (handle, MOSQ_OPT_PROTOCOL_VERSION, options.mqttVersion == 5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
        // Small messages go at once, not held back to fill a segment.
        mosquitto_int_option (handle, MOSQ_OPT_TCP_NODELAY, 1);
        // A password is used only together with a user name; with an empty password the name goes
        // alone.
        if (! credentials.username.empty()
            && mosquitto_username_pw_set (handle, credentials.username.c_str(), credentials.password.empty() ? nullptr : credentials.password.c_str()) != MOSQ_ERR_SUCCESS)
        {
            error = "не удалось задать имя пользователя MQTT";
            return false;
        }
        if (broker.tls)
        {
            // Without an authority of its own the broker is checked against the system's:
            // that option alone turns TLS on, and the library refuses a TLS set-up without files.
            const bool ownAuthority = ! options.caFile.empty();
            if (! ownAuthority)
                mosquitto_int_option (handle, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            const char* cert = options.certFile.empty() ? nullptr : options.certFile.c_str();
            const char* key = options.keyFile.empty() ? nullptr : options.keyFile.c_str();
            // The client certificate and key reach the library only through this call, that is,
            // only with an authority file. start() therefore refuses a certificate without caFile.
            const int rc = ownAuthority ? mosquitto_tls_set (handle, options.caFile.c_str(), nullptr, cert, key, nullptr) : MOSQ_ERR_SUCCESS;
            if (rc != MOSQ_ERR_SUCCESS)
            {
                error = std::string ("файлы TLS не подходят: ") + mosquitto_strerror (rc);
                return false;
            }
        }
        mosquitto_connect_callback_set (handle, [] (mosquitto*, void* self, int rc) { static_cast<Connection*> (self)->connectedNow (rc); });
        mosquitto_disconnect_callback_set (handle, [] (mosquitto*, void* self, int rc) { static_cast<Connection*> (self)->lostNow (rc); });
        mosquitto_publish_callback_set (handle, [] (mosquitto*, void* self, int mid) { static_cast<Connection*> (self)->acknowledged (mid); });
        mosquitto_message_callback_set (handle, [] (mosquitto*, void* self, const mosquitto_message* message) {
            auto& connection = *static_cast<Connection*> (self);
            if (connection.onMessage)
                connection.onMessage (message);
        });
        return true;
    }

    bool setWill (const std::string& topic, const void* payload, std::size_t size, bool retain)
    {
        // The broker receives the will inside the connection request, so a will set now counts
        // from the next connection on and leaves the current one as it was.
        return mosquitto_will_set (handle, topic.c_str(), int (size), payload, 1, retain) == MOSQ_ERR_SUCCESS;
    }

    void open()
    {
        network = std::thread ([this] { run(); });
    }

    // True when the message is on its way (or kept by the client until its
    // acknowledgement); false when there is no connection to take it.
    bool publish (const std::string& topic, const void* payload, std::size_t size, int qos, bool retain, int* mid = nullptr)
    {
        // A false result here is what lets deliver() move the message to the bridge's own bounded
        // queue.
        if (! connected)
            return false;
        return mosquitto_publish (handle, mid, topic.c_str(), int (size), payload, qos, retain) == MOSQ_ERR_SUCCESS;
    }

    // The last words: a message published now and waited for.
    void publishAndWait (const std::string& topic, const void* payload, std::size_t size, bool retain)
    {
        int mid = 0;
        if (! publish (topic, payload, size, 1, retain, &mid))
            return;
        std::unique_lock<std::mutex> guard (lock);
        // The acknowledgement may arrive before this wait begins. Its id is then already in
        // `acked`, and the predicate holds at once. A lost connection ends the wait too, as no
        // acknowledgement can follow.
        wake.wait_for (guard, std::chrono::milliseconds (acknowledgementMs), [&] { return acked.count (mid) != 0 || ! connected; });
    }

    void close()
    {
        // Without a running thread there is nothing to close, which makes a second call, or one
        // without open(), harmless.
        if (! network.joinable())
            return;
        if (connected)
        {
            // A disconnection asked for is no outage: the loop ends it without a word.
            leaving = true;
            mosquitto_disconnect (handle);
            std::unique_lock<std::mutex> guard (lock);
            wake.wait_for (guard, std::chrono::milliseconds (acknowledgementMs), [&] { return ! connected; });
        }
        {
            // Set under the lock that the retry pause holds while it tests `stopping`, so the
            // wake-up cannot fall between the test and the sleep and leave close() waiting up to
            // 30 seconds.
            std::lock_guard<std::mutex> guard (lock);
            stopping = true;
        }
        wake.notify_all();
        network.join();
    }

    // Written on the network thread and read by the publishing thread and counters(), hence
    // atomic.
    std::atomic<bool> connected { false };
    std::atomic<bool> leaving { false }; // close() disconnects
    // Counts accepted connections. Comparing it with a remembered number reveals a reconnection
    // even when the loss and the return both happened between two looks at `connected`.
    std::atomic<uint64_t> sessions { 0 };
    std::string subscription;     // subscribed to on each connection, when not empty
    std::function<void()> onLost; // on the network thread, before it tries again
    std::function<void (const mosquitto_message*)> onMessage;

private:
    void run()
    {
        // A failure to begin connecting takes the same path below as a later loss: one log line, a
        // pause, another try.
        int rc = mosquitto_connect_async (handle, address.host.c_str(), address.port, keepAlive);
        for (;;)
        {
            {
                std::lock_guard<std::mutex> guard (lock);
                if (stopping)
                    break;
            }
            // The loop call returns after about 100 ms at the latest when the network is idle, so
            // `stopping` is noticed soon. The connection callbacks run inside this call, on this
            // thread.
            if (rc == MOSQ_ERR_SUCCESS)
                rc = mosquitto_loop (handle, 100, 1);
            if (rc == MOSQ_ERR_SUCCESS)
                continue;
            // Covers a fault after which the disconnect callback has not run; if it has,
            // `connected` is already false and nothing happens twice.
            if (connected)
                lostNow (rc);
            if (leaving)
                break;
            if (! saidTrouble)
            {
                // A refusal by the broker explains more than the loop's error that follows it, so
                // it is named first. Otherwise the system's error text or the library's is used.
                const std::string why = refusal != 0 ? mosquitto_connack_string (refusal) : rc == MOSQ_ERR_ERRNO ? std::strerror (errno)
                                                                                                                 : mosquitto_strerror (rc);
                log.say ("MQTT" + label + ": брокер " + address.host + ":" + std::to_string (address.port) + " недоступен (" + why + "), новая попытка через "
                         + std::to_string (firstRetryMs / 1000) + "–" + std::to_string (lastRetryMs / 1000) + " с");
                saidTrouble = true;
            }
            refusal = 0;
            {
                std::unique_lock<std::mutex> guard (lock);
                // The pause can be cut short by close(). True means that stopping was asked for,
                // false that the time ran out and the next try is due.
                if (wake.wait_for (guard, std::chrono::milliseconds (retryMs), [&] { return stopping; }))
                    break;
            }
            // The pauses run 1000, 2000, 4000, 8000, 16000 and then 30000 ms, as the doubled 32000
            // is cut to the limit. An accepted connection sets them back to 1000.
            retryMs = std::min (retryMs * 2, lastRetryMs);
            rc = mosquitto_reconnect_async (handle);
        }
    }

    void connectedNow (int rc)
    {
        if (rc != 0)
        {
            // Only noted here: `connected` stays false, and run() logs the reason and waits once
            // the loop reports the end of the connection.
            refusal = rc;
            return;
        }
        retryMs = firstRetryMs;
        saidTrouble = false;
        if (! subscription.empty())
            mosquitto_subscribe (handle, nullptr, subscription.c_str(), 1);
        {
            std::lock_guard<std::mutex> guard (lock);
            // Message ids are reused, so an old acknowledgement left here could end the wait for a
            // new message too early.
            acked.clear();
        }
        connected = true;
        ++sessions;
    }

    void lostNow (int)
    {
        // The exchange lets just one caller see true, so onLost runs once per lost connection,
        // whether the library's callback or run() noticed the loss.
        const bool was = connected.exchange (false);
        wake.notify_all();
        if (was && onLost)
            onLost();
    }

    void acknowledged (int mid)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            // Ordinary publishes are acknowledged here as well with QoS 1 or 2, and nobody
            // collects their ids, so the set is emptied when it has grown past 256.
            if (acked.size() > 256)
                acked.clear();
            acked.insert (mid);
        }
        wake.notify_all();
    }

    Log& log;
    std::string label;
    BrokerAddress address;
    int keepAlive = 30;
    mosquitto* handle = nullptr;
    std::thread network;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::set<int> acked;
    int retryMs = firstRetryMs; // the network thread's own
    int refusal = 0;            // the network thread's own
    bool saidTrouble = false;   // the network thread's own: the outage is on the log
};

// The library's set-up is global to the process, so several bridges share this one flag.
std::once_flag libraryReady;
} // namespace

struct MqttBridge::Running
{
    Running (const MqttOptions& options)
        : log (options.log), json (log, ""), pacer (slotCount, options.ratePerSecond), queue (options.queueCapacity)
    {
    }

    // Declared first, so built before both connections and destroyed after them: they keep a
    // reference to it.
    Log log;
    Connection json;
    std::unique_ptr<Connection> spb;
    ChangePacer pacer;
    OutQueue queue;
    sparkplug::Topics sparkplugTopics;
    sparkplug::EdgeNode edge;
    // The network thread advances it when the Sparkplug connection is lost, and the publishing
    // thread reads it for the birth.
    std::atomic<uint64_t> bdSeq { 0 };
    std::atomic<bool> rebirth { false };
    std::atomic<bool> stopping { false };
    // Guards stop() against a second run. The object itself stays after stop(), so counters() can
    // still be read.
    bool stopped = false;
    std::thread worker;

    std::atomic<uint64_t> published { 0 };
    std::atomic<uint64_t> queued { 0 };
    std::atomic<uint64_t> overflowed { 0 };
    std::string brokerText;
};

namespace
{
// The publishing thread: takes each new image off the board, hands the changed
// values on at the pacer's rate, queues them while the broker is away, and
// publishes the state and every value on each new connection.
void publishLoop (MqttBridge::Running& r, LiveBoard& board, const MqttOptions& options, const MqttTopics& names)
{
    uint64_t seen = 0;
    bool haveImage = false;
    bool lastLink = false;
    configuration_t image {};
    uint64_t jsonSession = 0;
    uint64_t spbSession = 0;
    bool born = false;
    bool wasConnected = false;
    bool saidFull = false;
    uint64_t overflowAtLoss = 0;
    const auto slotTopic = [&] (std::size_t slot) { return slot == sparkplug::terminalSlot ? names.terminalValues() : names.platform (int (slot)); };
    const auto send = [&] (const OutMessage& message, int qos) {
        if (! r.json.publish (message.topic, message.payload.data(), message.payload.size(), qos, message.retain))
            return false;
        ++r.published;
        return true;
    };
    // send() only reads the message, so after a refusal it is still whole and can be moved into
    // the queue.
    const auto deliver = [&] (OutMessage message) {
        if (send (message, options.qos))
            return;
        if (r.queue.push (std::move (message)))
        {
            ++r.queued;
            return;
        }
        r.overflowed = r.queue.overflowed();
        if (! saidFull)
        {
            r.log.say ("MQTT: очередь на " + std::to_string (r.queue.capacity()) + " сообщений заполнена, пока брокер недоступен; новые значения отбрасываются и считаются");
            saidFull = true;
        }
    };
    while (! r.stopping)
    {
        int64_t now = zet::steadyMilliseconds();
        const auto next = r.pacer.nextDueInMs (now);
        // The wait lasts until the next slot is due, but 100 ms at most, so that stopping, a new
        // session or a stale link is noticed. With a slot due in 30 ms it is 30; for an overdue
        // one it is 0 and the wait is skipped.
        const int timeout = int (std::clamp<int64_t> (next.value_or (100), 0, 100));
        if (board.closed())
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        else if (timeout > 0)
            board.waitNewerThan (seen, timeout);
        if (r.stopping)
            break;
        const auto view = board.view();
        // Read again because the wait may have taken up to 100 ms, and the image's age has to be
        // measured against the present.
        now = zet::steadyMilliseconds();
        const bool link = view.portOpen && view.image && now - view.imageSteadyMs <= MqttBridge::linkTimeoutMs;
        // The link can go stale without any new image, so a change of `link` alone also offers
        // every slot again. `haveImage` makes the first image count whatever its number is.
        if (view.image && (! haveImage || view.imageNumber != seen || link != lastLink))
        {
            image = *view.image;
            haveImage = true;
            seen = view.imageNumber;
            lastLink = link;
            r.pacer.offer (sparkplug::terminalSlot, payloadText (terminalObject (image, link)), now);
            for (std::size_t cell = 1; cell <= platformCount; ++cell)
                r.pacer.offer (cell, payloadText (platformObject (image, cell, link)), now);
        }

        std::vector<std::pair<std::size_t, std::string>> changed;
        const bool up = r.json.connected;
        if (up && r.json.sessions != jsonSession)
        {
            const bool first = jsonSession == 0;
            jsonSession = r.json.sessions;
            const std::string online = "online";
            // Retained, so it replaces the "offline" that the will or an earlier stop() left on
            // the state topic.
            send ({ names.state(), online, true }, 1);
            const std::size_t waiting = r.queue.size();
            while (auto message = r.queue.pop())
            {
                if (! send (*message, options.qos))
                {
                    // The connection failed again while the queue was being emptied; the message
                    // goes back and waits for the next session.
                    r.queue.putBack (std::move (*message));
                    break;
                }
            }
            // Sent after the queue, so that the retained value left on each topic is the current
            // one and not an older queued one. Plain send() is enough: if the connection fails
            // here, the next session sends everything again.
            changed = r.pacer.everything (now);
            for (const auto& [slot, payload] : changed)
                send ({ slotTopic (slot), payload, true }, options.qos);
            std::string line = "MQTT: связь с брокером " + r.brokerText + (first ? " установлена" : " восстановлена");
            if (! first)
                line += "; отправлено из очереди: " + std::to_string (waiting);
            // Only this outage's share: with 5 overflows counted when the loss was noticed and 9
            // now, the line reports 4.
            const uint64_t lost = r.queue.overflowed() - overflowAtLoss;
            if (lost > 0)
                line += "; не поместилось в очередь на " + std::to_string (r.queue.capacity()) + " и отброшено: " + std::to_string (lost);
            r.log.say (line);
            saidFull = false;
        }
        else
        {
            if (! up && wasConnected)
            {
                overflowAtLoss = r.queue.overflowed();
                r.log.say ("MQTT: связь с брокером " + r.brokerText + " потеряна; значения копятся в очереди (не больше " + std::to_string (r.queue.capacity()) + ") до её восстановления");
            }
            changed = r.pacer.due (now);
            for (const auto& [slot, payload] : changed)
                deliver ({ slotTopic (slot), payload, true });
        }
        wasConnected = up;

        if (r.spb && r.spb->connected)
        {
            // A new session and a rebirth command both call for a fresh birth. The exchange takes
            // the command off as it is read, so one command is answered once.
            if (r.spb->sessions != spbSession || r.rebirth.exchange (false))
            {
                spbSession = r.spb->sessions;
                born = false;
            }
            // The birth lists the metrics of every slot, so it waits for the first image. If the
            // publish fails, `born` stays false and the next pass tries again.
            if (! born && haveImage)
            {
                std::vector<sparkplug::Metric> metrics;
                for (std::size_t slot = 0; slot < slotCount; ++slot)
                    for (auto& metric : sparkplug::slotMetrics (image, slot, lastLink))
                        metrics.push_back (std::move (metric));
                const auto birth = r.edge.birth (metrics, r.bdSeq, wallMilliseconds());
                born = r.spb->publish (r.sparkplugTopics.birth(), birth.data(), birth.size(), 0, false);
                r.published += born ? 1 : 0;
            }
            else if (born && ! changed.empty())
            {
                std::vector<sparkplug::Metric> metrics;
                // Only the slots the pacer released in this pass are sent, with their metrics
                // taken from the current image and not from the JSON text.
                for (const auto& entry : changed)
                    for (auto& metric : sparkplug::slotMetrics (image, entry.first, lastLink))
                        metrics.push_back (std::move (metric));
                const auto data = r.edge.data (metrics, wallMilliseconds());
                if (r.spb->publish (r.sparkplugTopics.data(), data.data(), data.size(), 0, false))
                    ++r.published;
            }
        }
    }
}
} // namespace

MqttBridge::MqttBridge (LiveBoard& liveBoard, MqttOptions bridgeOptions) : board (liveBoard), options (std::move (bridgeOptions))
{
}

MqttBridge::~MqttBridge()
{
    stop();
}

const MqttTopics& MqttBridge::topics() const
{
    return names;
}

MqttCounters MqttBridge::counters() const
{
    MqttCounters counters;
    if (! running)
        return counters;
    counters.published = running->published;
    counters.queued = running->queued;
    counters.overflowed = running->overflowed;
    const uint64_t sessions = running->json.sessions;
    // The first session is no reconnection: 3 sessions give 2. Zero is kept apart because the
    // unsigned subtraction would wrap round.
    counters.reconnects = sessions > 0 ? sessions - 1 : 0;
    counters.connected = running->json.connected;
    return counters;
}

bool MqttBridge::start (std::string& error)
{
    if (running)
        return true;
    const auto address = parseBrokerUrl (options.url, error);
    if (! address)
        return false;
    const auto topicNames = makeTopics (options.site, options.terminal, error);
    if (! topicNames)
        return false;
    names = *topicNames;
    if (options.mqttVersion != 4 && options.mqttVersion != 5)
    {
        error = std::string ("версия MQTT должна быть ") + mqtt311 + " или 5";
        return false;
    }
    if (options.qos < 0 || options.qos > 2)
    {
        error = "QoS MQTT должен быть 0, 1 или 2";
        return false;
    }
    if (options.ratePerSecond < 1 || options.ratePerSecond > 100)
    {
        error = "частота MQTT должна быть от 1 до 100 сообщений в секунду на тему";
        return false;
    }
    if (options.queueCapacity < 1)
    {
        error = "очередь MQTT должна вмещать хотя бы одно сообщение";
        return false;
    }
    if (options.keepAliveSeconds < 5 || options.keepAliveSeconds > 65535)
    {
        error = "интервал keep-alive MQTT должен быть от 5 до 65535 с";
        return false;
    }
    const bool defaultFile = options.credentialsFile.empty();
    const std::string credentialsPath = defaultFile ? defaultCredentialsFile() : options.credentialsFile;
    Credentials credentials;
    if (! credentialsPath.empty())
    {
        // The flag tells readCredentials whether the path was named in the options or is the
        // default one. With no default path the credentials stay empty.
        const auto read = readCredentials (credentialsPath, ! defaultFile, error);
        if (! read)
            return false;
        credentials = *read;
    }
    // A TLS file named in the options wins; the credentials file only fills the empty ones.
    for (const auto& [own, fromFile] : { std::pair { &options.caFile, &credentials.caFile }, std::pair { &options.certFile, &credentials.certFile },
                                         std::pair { &options.keyFile, &credentials.keyFile } })
        if (own->empty())
            *own = *fromFile;
    if (! options.certFile.empty() && options.caFile.empty())
    {
        error = "с сертификатом клиента TLS нужен и файл центра сертификации брокера (caFile)";
        return false;
    }
    if (options.certFile.empty() != options.keyFile.empty())
    {
        error = "сертификат клиента TLS и его ключ задаются вместе: оба или ни одного";
        return false;
    }
    for (const auto* file : { &options.caFile, &options.certFile, &options.keyFile })
    {
        std::error_code fault;
        // The paths are taken as UTF-8 on every platform, and the error_code form reports a fault
        // as "not a regular file" instead of throwing.
        if (! file->empty() && ! std::filesystem::is_regular_file (std::filesystem::u8path (*file), fault))
        {
            error = "файл TLS «" + *file + "» не найден или не обычный файл";
            return false;
        }
    }
    // The key needs no test of its own: a key without a certificate has been refused above.
    if (! address->tls && ! (options.caFile.empty() && options.certFile.empty()))
    {
        error = "заданы файлы TLS, но адрес брокера не начинается с mqtts://";
        return false;
    }

    std::call_once (libraryReady, [] { mosquitto_lib_init(); });
    auto state = std::make_unique<Running> (options);
    state->brokerText = address->host + ":" + std::to_string (address->port);
    const std::string clientId = options.clientId.empty() ? "zet-" + names.site + "-" + names.terminal : options.clientId;
    if (! state->json.create (clientId, options, *address, credentials, error))
        return false;
    const std::string offline = "offline";
    if (! state->json.setWill (names.state(), offline.data(), offline.size(), true))
    {
        error = "не удалось задать завещание MQTT (last will)";
        return false;
    }
    if (options.sparkplug)
    {
        state->sparkplugTopics = { names.site, names.terminal };
        state->spb = std::make_unique<Connection> (state->log, " (Sparkplug)");
        // A broker drops the older of two clients with the same id, so the second connection needs
        // an id of its own.
        if (! state->spb->create (clientId + "-spb", options, *address, credentials, error))
            return false;
        // The callbacks hold a plain pointer to the state that owns them; it stays valid when the
        // unique_ptr is moved into `running`.
        auto* s = state.get();
        // Each connection's death carries the bdSeq of the birth that follows it:
        // the will is set anew for the next connection as soon as one is lost.
        const auto setDeath = [s] {
            const auto death = sparkplug::EdgeNode::death (s->bdSeq, wallMilliseconds());
            s->spb->setWill (s->sparkplugTopics.death(), death.data(), death.size(), false);
        };
        setDeath();
        s->spb->onLost = [s, setDeath] {
            // The number runs from 0 to 255 and then starts again: after 255 comes 0.
            s->bdSeq = (s->bdSeq + 1) % 256;
            setDeath();
        };
        s->spb->subscription = s->sparkplugTopics.command();
        s->spb->onMessage = [s] (const mosquitto_message* message) {
            // Runs on the network thread and only raises a flag; the birth itself is left to the
            // publishing thread, which alone uses the edge node's birth() and data().
            if (sparkplug::EdgeNode::asksRebirth (static_cast<const uint8_t*> (message->payload), std::size_t (std::max (message->payloadlen, 0))))
                s->rebirth = true;
        };
    }
    // Stored before any thread starts, because the publishing thread works on *running. It also
    // refers to the bridge's board, options and names, so these must stay unchanged until stop()
    // has joined it.
    running = std::move (state);
    running->json.open();
    if (running->spb)
        running->spb->open();
    running->worker = std::thread ([this] { publishLoop (*running, board, options, names); });
    return true;
}

void MqttBridge::stop()
{
    if (! running || running->stopped)
        return;
    running->stopped = true;
    running->stopping = true;
    // Joined before the farewells, so no value or birth can follow the death and "offline"
    // messages.
    if (running->worker.joinable())
        running->worker.join();
    if (running->spb)
    {
        // A broker discards the will on a regular disconnection, so the death, and "offline"
        // below, have to be published explicitly. This must come before close(), whose
        // disconnection advances bdSeq through onLost.
        const auto death = sparkplug::EdgeNode::death (running->bdSeq, wallMilliseconds());
        running->spb->publishAndWait (running->sparkplugTopics.death(), death.data(), death.size(), false);
        running->spb->close();
    }
    const std::string offline = "offline";
    running->json.publishAndWait (names.state(), offline.data(), offline.size(), true);
    running->json.close();
}
} // namespace gateway
