#pragma once

#include "wire/ConfigurationLayout.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace gateway
{
// What the gateway serves at one moment: the terminal's newest valid image and
// whether the port is open.
struct LiveView
{
    std::optional<configuration_t> image; // the newest valid image; none before the first
    uint64_t imageNumber = 0;             // counts the images published; 0: none yet
    int64_t imageSteadyMs = 0;            // zet::steadyMilliseconds() when it was published
    bool portOpen = false;
};

// The one hand-over between the thread that reads the port (the console
// program's loop, or the window's message thread) and the servers' threads
// (Modbus, MQTT). The reader publishes each valid image and the port's state;
// a server copies the view under a short lock, or sleeps until a newer image
// comes. Nothing here waits on the line.
class LiveBoard
{
public:
    void publishImage (const configuration_t& image, int64_t steadyMs);
    void setPortOpen (bool open);

    LiveView view() const;
    uint64_t imageNumber() const;

    // Sleeps until an image numbered after `seen` is published, the board is
    // closed, or `timeoutMs` passes; true when a newer image is there.
    bool waitNewerThan (uint64_t seen, int timeoutMs) const;

    // Wakes every waiter for good: the gateway stops.
    void close();
    bool closed() const;

private:
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    LiveView current;
    bool isClosed = false;
};
} // namespace gateway
