#include "serial/OpenFailure.h"

#include <cerrno>

namespace xserial
{
OpenFailure openFailureFromErrno (int error)
{
    switch (error)
    {
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case ENOTDIR: return OpenFailure::noSuchPort;
        case EBUSY:
        case EWOULDBLOCK: return OpenFailure::busy; // another opener's TIOCEXCL or lock
        case EACCES:
        case EPERM:
        case EROFS: return OpenFailure::noPermission;
        case ENOTTY:
        case EISDIR: return OpenFailure::notSerialPort; // terminal requests refused: no terminal at all
        default: return OpenFailure::other;
    }
}

OpenFailure openFailureFromWin32Error (uint32_t code)
{
    // The values of winerror.h, spelled out so the mapping is the same (and tested) on every system.
    switch (code)
    {
        case 2:    // ERROR_FILE_NOT_FOUND
        case 3:    // ERROR_PATH_NOT_FOUND
        case 21:   // ERROR_NOT_READY
        case 31:   // ERROR_GEN_FAILURE: a USB adapter pulled out while open
        case 1167: // ERROR_DEVICE_NOT_CONNECTED
            return OpenFailure::noSuchPort;
        case 5:   // ERROR_ACCESS_DENIED: the port is open in another program
        case 32:  // ERROR_SHARING_VIOLATION
        case 170: // ERROR_BUSY
            return OpenFailure::busy;
        case 1:   // ERROR_INVALID_FUNCTION: no communications functions behind the name
        case 50:  // ERROR_NOT_SUPPORTED
        case 123: // ERROR_INVALID_NAME
            return OpenFailure::notSerialPort;
        case 87: // ERROR_INVALID_PARAMETER: the driver refuses the line settings
            return OpenFailure::rateRefused;
        default:
            return OpenFailure::other;
    }
}
} // namespace xserial
