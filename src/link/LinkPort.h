#pragma once

#include "serial/InputWatch.h"
#include "serial/OpenFailure.h"

#include <cstdint>
#include <functional>
#include <memory>

// The line as the session uses it: whether it is open, the bytes waiting, reads
// that take what is waiting, checked writes. The program's line is a COM port
// (openComPort); the session opens its line through Settings::openPort, so the
// same session and dispatcher also run on bytes from memory.
class LinkPort
{
public:
    virtual ~LinkPort() = default;
    virtual bool getStateComPort() const = 0;
    virtual uint16_t getNumComPort() const = 0;
    // Why the line did not open (none when it is open).
    virtual xserial::OpenFailure openFailure() const = 0;
    virtual uint32_t bytesToRead() = 0;
    // The bytes read, or a negative count when the line has failed (a device gone away).
    virtual int32_t read (void* buffer, uint32_t count) = 0;
    virtual bool write (const void* bytes, uint32_t count) = 0;
    // A watch of the open line's input for the dispatcher's thread; nullptr when
    // the line has none (the dispatcher then asks the line in every cycle).
    virtual std::shared_ptr<xserial::InputWatch> inputWatch() { return nullptr; }
};

// A new port object for COM `number`; it exists even when the opening failed.
using LinkPortOpener = std::function<std::unique_ptr<LinkPort> (uint16_t number)>;

// The terminal's serial line: COM `number` at 9,000,000 baud, 8N1.
std::unique_ptr<LinkPort> openComPort (uint16_t number);
