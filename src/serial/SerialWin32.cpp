#ifdef _WIN32

#include "serial/PortMap.h"
#include "serial/SerialLayer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// The Win32 communications functions, called as the serial port class expects them.

namespace xserial::os
{
static_assert (std::is_same_v<Handle, HANDLE>);
static_assert (noParity == NOPARITY && oddParity == ODDPARITY && evenParity == EVENPARITY
               && markParity == MARKPARITY && spaceParity == SPACEPARITY);
static_assert (oneStopBit == ONESTOPBIT && one5StopBits == ONE5STOPBITS && twoStopBits == TWOSTOPBITS);
static_assert (dtrControlDisable == DTR_CONTROL_DISABLE && dtrControlEnable == DTR_CONTROL_ENABLE
               && rtsControlDisable == RTS_CONTROL_DISABLE && rtsControlEnable == RTS_CONTROL_ENABLE);
static_assert (purgeTxAbort == PURGE_TXABORT && purgeRxAbort == PURGE_RXABORT
               && purgeTxClear == PURGE_TXCLEAR && purgeRxClear == PURGE_RXCLEAR);

namespace
{
DCB toDcb (const LineSettings& settings)
{
    DCB dcb {};
    dcb.DCBlength = sizeof (DCB);
    dcb.BaudRate = settings.BaudRate;
    dcb.fBinary = settings.fBinary;
    dcb.fParity = settings.fParity;
    dcb.fOutxCtsFlow = settings.fOutxCtsFlow;
    dcb.fOutxDsrFlow = settings.fOutxDsrFlow;
    dcb.fDtrControl = settings.fDtrControl;
    dcb.fDsrSensitivity = settings.fDsrSensitivity;
    dcb.fTXContinueOnXoff = settings.fTXContinueOnXoff;
    dcb.fOutX = settings.fOutX;
    dcb.fInX = settings.fInX;
    dcb.fErrorChar = settings.fErrorChar;
    dcb.fNull = settings.fNull;
    dcb.fRtsControl = settings.fRtsControl;
    dcb.fAbortOnError = settings.fAbortOnError;
    dcb.wReserved = settings.wReserved;
    dcb.XonLim = settings.XonLim;
    dcb.XoffLim = settings.XoffLim;
    dcb.ByteSize = settings.ByteSize;
    dcb.Parity = settings.Parity;
    dcb.StopBits = settings.StopBits;
    dcb.XonChar = settings.XonChar;
    dcb.XoffChar = settings.XoffChar;
    dcb.ErrorChar = settings.ErrorChar;
    dcb.EofChar = settings.EofChar;
    dcb.EvtChar = settings.EvtChar;
    return dcb;
}

LineSettings fromDcb (const DCB& dcb)
{
    LineSettings settings {};
    settings.BaudRate = dcb.BaudRate;
    settings.fBinary = dcb.fBinary;
    settings.fParity = dcb.fParity;
    settings.fOutxCtsFlow = dcb.fOutxCtsFlow;
    settings.fOutxDsrFlow = dcb.fOutxDsrFlow;
    settings.fDtrControl = dcb.fDtrControl;
    settings.fDsrSensitivity = dcb.fDsrSensitivity;
    settings.fTXContinueOnXoff = dcb.fTXContinueOnXoff;
    settings.fOutX = dcb.fOutX;
    settings.fInX = dcb.fInX;
    settings.fErrorChar = dcb.fErrorChar;
    settings.fNull = dcb.fNull;
    settings.fRtsControl = dcb.fRtsControl;
    settings.fAbortOnError = dcb.fAbortOnError;
    settings.wReserved = dcb.wReserved;
    settings.XonLim = dcb.XonLim;
    settings.XoffLim = dcb.XoffLim;
    settings.ByteSize = dcb.ByteSize;
    settings.Parity = dcb.Parity;
    settings.StopBits = dcb.StopBits;
    settings.XonChar = dcb.XonChar;
    settings.XoffChar = dcb.XoffChar;
    settings.ErrorChar = dcb.ErrorChar;
    settings.EofChar = dcb.EofChar;
    settings.EvtChar = dcb.EvtChar;
    return settings;
}

COMMTIMEOUTS toCommTimeouts (const Timeouts& timeouts)
{
    return { timeouts.ReadIntervalTimeout, timeouts.ReadTotalTimeoutMultiplier, timeouts.ReadTotalTimeoutConstant,
             timeouts.WriteTotalTimeoutMultiplier, timeouts.WriteTotalTimeoutConstant };
}

// Writes go out in pieces of this size, each under a total write time-out, so that a
// write gives up when the line has taken nothing for about a second, whatever its length.
constexpr DWORD writePiece = 4096;
constexpr DWORD stallLimitMs = 1000;
// The slowest framing: start bit, 8 data bits, parity and 2 stop bits.
constexpr DWORD bitsPerByte = 12;

// The time a piece needs on the line at `baudRate`, plus the stall limit.
DWORD pieceTimeoutMs (DWORD baudRate)
{
    const ULONGLONG lineMs = (static_cast<ULONGLONG> (writePiece) * bitsPerByte * 1000 + baudRate - 1) / std::max<DWORD> (baudRate, 1);
    return static_cast<DWORD> (std::min<ULONGLONG> (lineMs + stallLimitMs, MAXDWORD - 1));
}

// Polls for input while the queue is empty; the pause keeps a waiting reader off the CPU.
constexpr DWORD inputPollMs = 1;
} // namespace

Handle openDevice (uint16_t port)
{
    // "\\.\COMn" for every number: the short form "COMn" reaches only COM1 to COM9.
    const std::string path = "\\\\.\\COM" + std::to_string (port);
    // Share mode 0: nobody else can open the device while this handle is open.
    return CreateFileA (path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

OpenFailure openDeviceFailure()
{
    return openFailureFromWin32Error (GetLastError());
}

void closeDevice (Handle handle)
{
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle (handle);
}

bool getCommState (Handle handle, LineSettings& settings)
{
    DCB dcb {};
    dcb.DCBlength = sizeof (DCB);
    if (GetCommState (handle, &dcb) == FALSE)
        return false;
    settings = fromDcb (dcb);
    return true;
}

bool setCommState (Handle handle, const LineSettings& settings)
{
    DCB dcb = toDcb (settings);
    return SetCommState (handle, &dcb) != FALSE;
}

bool getCommTimeouts (Handle handle, Timeouts& timeouts)
{
    COMMTIMEOUTS current {};
    if (GetCommTimeouts (handle, &current) == FALSE)
        return false;
    timeouts = { current.ReadIntervalTimeout, current.ReadTotalTimeoutMultiplier, current.ReadTotalTimeoutConstant,
                 current.WriteTotalTimeoutMultiplier, current.WriteTotalTimeoutConstant };
    return true;
}

bool setCommTimeouts (Handle handle, const Timeouts& timeouts)
{
    COMMTIMEOUTS applied = toCommTimeouts (timeouts);
    // No write limit asked: each piece of a write gets the stall bound at the line's rate.
    if (applied.WriteTotalTimeoutMultiplier == 0 && applied.WriteTotalTimeoutConstant == 0)
    {
        DCB dcb {};
        dcb.DCBlength = sizeof (DCB);
        if (GetCommState (handle, &dcb) == FALSE)
            return false;
        applied.WriteTotalTimeoutConstant = pieceTimeoutMs (dcb.BaudRate);
    }
    return SetCommTimeouts (handle, &applied) != FALSE;
}

bool writeFile (Handle handle, const void* bytes, uint32_t count)
{
    // A write time-out is no failure to WriteFile: it succeeds with fewer bytes written.
    const auto* next = static_cast<const BYTE*> (bytes);
    for (uint32_t left = count; left > 0;)
    {
        const DWORD piece = std::min<DWORD> (left, writePiece);
        DWORD written = 0;
        if (WriteFile (handle, next, piece, &written, nullptr) == FALSE || written != piece)
            return false;
        next += piece;
        left -= piece;
    }
    return true;
}

bool flushFileBuffers (Handle handle)
{
    return FlushFileBuffers (handle) != FALSE;
}

bool readFile (Handle handle, void* buffer, uint32_t count, uint32_t& bytesRead)
{
    DWORD got = 0;
    if (ReadFile (handle, buffer, count, &got, nullptr) == FALSE)
        return false;
    bytesRead = got;
    return true;
}

bool inputQueue (Handle handle, uint32_t& waiting)
{
    DWORD errors = 0;
    COMSTAT status {};
    if (ClearCommError (handle, &errors, &status) == FALSE)
        return false;
    waiting = status.cbInQue;
    return true;
}

bool waitForInput (Handle handle)
{
    // A failing query (the device has gone) ends the wait.
    uint32_t waiting = 0;
    while (inputQueue (handle, waiting))
    {
        if (waiting > 0)
            return true;
        Sleep (inputPollMs);
    }
    return false;
}

void purgeComm (Handle handle, uint32_t flags)
{
    PurgeComm (handle, flags);
}

// A synchronous handle's WaitCommEvent ends only when an event comes: no time-out,
// no interruption. The link asks the port in its own cycle instead.
std::shared_ptr<InputWatch> makeInputWatch (Handle)
{
    return nullptr;
}

std::vector<std::string> queryDosDevices()
{
    // All device names, each ended by a zero, the list ended by an empty name. A machine
    // with many devices needs more than 64 KiB: the buffer grows until the list fits.
    constexpr size_t largestList = 16 * 1024 * 1024;
    std::vector<char> buffer (65536);
    DWORD length = 0;
    while ((length = QueryDosDeviceA (nullptr, buffer.data(), static_cast<DWORD> (buffer.size()))) == 0
           && GetLastError() == ERROR_INSUFFICIENT_BUFFER && buffer.size() < largestList)
        buffer.resize (buffer.size() * 4);
    std::vector<std::string> names;
    for (DWORD start = 0; start < length && buffer[start] != '\0';)
    {
        names.emplace_back (&buffer[start]);
        start += static_cast<DWORD> (names.back().size()) + 1;
    }
    return names;
}
} // namespace xserial::os

namespace xserial
{
std::string devicePathForPort (int number)
{
    char target[1024] {};
    const std::string name = "COM" + std::to_string (number);
    return QueryDosDeviceA (name.c_str(), target, sizeof (target)) != 0 ? std::string (target) : std::string();
}
} // namespace xserial

#endif
