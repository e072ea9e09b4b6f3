#pragma once

// The operating-system operations the serial port class is built on, shaped after
// the Win32 communications functions. SerialWin32.cpp calls those functions
// directly; SerialPosix.cpp provides the same behaviour with termios, poll and
// ioctl. Line settings and time-outs use the Win32 field names on every platform.

#include "serial/InputWatch.h"
#include "serial/OpenFailure.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xserial::os
{
#ifdef _WIN32
// The Win32 HANDLE, without pulling <windows.h> (and its PARITY_* macros) into users.
using Handle = void*;
inline Handle invalidHandle() { return reinterpret_cast<Handle> (static_cast<intptr_t> (-1)); }
#else
struct Device;
using Handle = Device*;
inline Handle invalidHandle() { return nullptr; }
#endif

// The fields of the Win32 DCB under their Win32 names (the Win32 layer copies them
// to and from a DCB, whose DCBlength it sets itself).
struct LineSettings
{
    uint32_t BaudRate;
    uint32_t fBinary;
    uint32_t fParity;
    uint32_t fOutxCtsFlow;
    uint32_t fOutxDsrFlow;
    uint32_t fDtrControl;
    uint32_t fDsrSensitivity;
    uint32_t fTXContinueOnXoff;
    uint32_t fOutX;
    uint32_t fInX;
    uint32_t fErrorChar;
    uint32_t fNull;
    uint32_t fRtsControl;
    uint32_t fAbortOnError;
    uint16_t wReserved;
    uint16_t XonLim;
    uint16_t XoffLim;
    uint8_t ByteSize;
    uint8_t Parity;
    uint8_t StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
};

// Read and write time-outs in milliseconds, as in the Win32 COMMTIMEOUTS.
struct Timeouts
{
    uint32_t ReadIntervalTimeout;
    uint32_t ReadTotalTimeoutMultiplier;
    uint32_t ReadTotalTimeoutConstant;
    uint32_t WriteTotalTimeoutMultiplier;
    uint32_t WriteTotalTimeoutConstant;
};

// Values of the DCB fields and purge flags; the Win32 unit checks them against windows.h.
constexpr uint8_t noParity = 0;
constexpr uint8_t oddParity = 1;
constexpr uint8_t evenParity = 2;
constexpr uint8_t markParity = 3;
constexpr uint8_t spaceParity = 4;
constexpr uint8_t oneStopBit = 0;
constexpr uint8_t one5StopBits = 1;
constexpr uint8_t twoStopBits = 2;
constexpr uint32_t dtrControlDisable = 0;
constexpr uint32_t dtrControlEnable = 1;
constexpr uint32_t rtsControlDisable = 0;
constexpr uint32_t rtsControlEnable = 1;
constexpr uint32_t purgeTxAbort = 0x1;
constexpr uint32_t purgeRxAbort = 0x2;
constexpr uint32_t purgeTxClear = 0x4;
constexpr uint32_t purgeRxClear = 0x8;

// Opens the device of COM port `port` for exclusive read and write access;
// invalidHandle() when it is missing, busy or refused; openDeviceFailure() then says why.
Handle openDevice (uint16_t port);
// Why the last openDevice of this thread failed (from errno, or GetLastError on Windows).
OpenFailure openDeviceFailure();
void closeDevice (Handle handle);

bool getCommState (Handle handle, LineSettings& settings);
bool setCommState (Handle handle, const LineSettings& settings);
bool getCommTimeouts (Handle handle, Timeouts& timeouts);
// Write time-outs of 0 (no limit) leave the writes to the layer's stall bound (writeFile).
bool setCommTimeouts (Handle handle, const Timeouts& timeouts);

// Writes all bytes; false on failure, also when the line has taken nothing for about a
// second (a peer that stops reading, flow control that never releases).
bool writeFile (Handle handle, const void* bytes, uint32_t count);
// Returns once the written bytes have left the driver's buffers; false on failure.
bool flushFileBuffers (Handle handle);
// Reads up to `count` bytes under the time-outs; false on failure.
bool readFile (Handle handle, void* buffer, uint32_t count, uint32_t& bytesRead);
// Bytes waiting in the input queue; false when the query fails.
bool inputQueue (Handle handle, uint32_t& waiting);
// Waits without limit, and without keeping a core busy, until a byte is waiting; false
// when the device fails or goes away.
bool waitForInput (Handle handle);
void purgeComm (Handle handle, uint32_t flags);
// A watch of the device's input for another thread (InputWatch); nullptr where the
// system offers no wait that a time-out or another thread can end.
std::shared_ptr<InputWatch> makeInputWatch (Handle handle);

// Names of all devices of the system in its own order; the COM names among them
// are the serial ports ("COM3"). Empty when the query fails.
std::vector<std::string> queryDosDevices();
} // namespace xserial::os
