/*
 * Holds the newest image and the port's state under one mutex, and wakes waiting threads when an
 * image is published or the board closes. Readers get a copy of the whole view, so its image,
 * number and time belong together.
 */
#include "gateway/LiveBoard.h"

#include <chrono>

namespace gateway
{
void LiveBoard::publishImage (const configuration_t& image, int64_t steadyMs)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        current.image = image;
        ++current.imageNumber;
        current.imageSteadyMs = steadyMs;
        current.portOpen = true;
    }
    // Notified after the lock is released, so a woken thread need not wait for it.
    changed.notify_all();
}

void LiveBoard::setPortOpen (bool open)
{
    std::lock_guard<std::mutex> guard (lock);
    // Nobody is woken: waiters look only for a newer image or the close.
    current.portOpen = open;
}

LiveView LiveBoard::view() const
{
    std::lock_guard<std::mutex> guard (lock);
    return current;
}

uint64_t LiveBoard::imageNumber() const
{
    std::lock_guard<std::mutex> guard (lock);
    return current.imageNumber;
}

bool LiveBoard::waitNewerThan (uint64_t seen, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return isClosed || current.imageNumber > seen; });
    // False means a time-out or a close; closed() tells them apart.
    return current.imageNumber > seen;
}

void LiveBoard::close()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        isClosed = true;
    }
    changed.notify_all();
}

bool LiveBoard::closed() const
{
    std::lock_guard<std::mutex> guard (lock);
    return isClosed;
}
} // namespace gateway
