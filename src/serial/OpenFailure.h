#pragma once

#include <cstdint>

namespace xserial
{
// Why a port did not open, as the operating system told it. The serial layer
// only classifies; what the user reads is decided above it.
enum class OpenFailure : uint8_t
{
    none,
    noSuchPort,    // no device behind the number: never there, or unplugged
    busy,          // another program holds the port
    noPermission,  // this user may not open the device
    rateRefused,   // the device does not take the line settings (9,000,000 baud is the unusual part)
    notSerialPort, // the name leads to something that is no serial port (a file, a folder)
    other          // any other refusal
};

// The failure an errno of open(2), flock(2), ioctl(2) or tcgetattr(3) stands for.
OpenFailure openFailureFromErrno (int error);

// The failure a Win32 error code (GetLastError after CreateFile) stands for. On
// Windows a COM port another program holds refuses with ERROR_ACCESS_DENIED, so
// that code means "busy" there, not "no permission".
OpenFailure openFailureFromWin32Error (uint32_t code);
} // namespace xserial
