#pragma once

#include <memory>

namespace xserial
{
// Lets a thread other than the port's user sleep until bytes arrive at an open
// port, so that nobody has to ask the port every few milliseconds whether
// something came. The watch holds its own reference to the device: the port may
// be closed (and its device handed to another port) while a wait goes on; the
// wait then ends by its time-out or at once. Any thread may use it.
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
};
} // namespace xserial
