#pragma once

#include <memory>

namespace xserial
{
// Lets a thread other than the port's user sleep until bytes arrive at an open
// port, so that nobody has to ask the port every few milliseconds whether
// something came. The watch waits on the port's own descriptor and holds no
// reference to the device: before the port closes it, the port ends every wait
// on it (detach), so the device can be opened again at once, and a wait never
// touches a closed descriptor. After that a wait only sleeps out its time-out
// (or until interrupt()). Any thread may use it.
class InputWatch
{
public:
    virtual ~InputWatch() = default;

    // Sleeps up to timeoutMs (0: only looks) until bytes wait at the port, the
    // device fails or hangs up, or interrupt() is called. true when a read is
    // worth making (bytes or a failure wait); false after the time-out or an interrupt.
    virtual bool waitForInput (int timeoutMs) = 0;

    // Ends the wait going on now at once; with none going on, the next one.
    virtual void interrupt() = 0;

    // For the port, just before it closes the device: ends the wait going on now
    // and returns when it has ended; later waits no longer look at the device.
    virtual void detach() = 0;
};
} // namespace xserial
