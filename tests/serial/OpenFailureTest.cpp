// Why a port did not open: the operating system's error codes as the serial layer
// classifies them, and the reason a real refused open leaves on the port object
// beside its unchanged diagnostic line.
#include "SerialTestSupport.h"

#include "serial/OpenFailure.h"
#include "serial/xserial.h"
#include "support/Pty.h"
#include "support/RefusingDevices.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>

using xserial::OpenFailure;

TEST (OpenFailure, ErrnoValuesNameTheirCause)
{
    const struct
    {
        int error;
        OpenFailure failure;
    } cases[] = {
        { ENOENT, OpenFailure::noSuchPort },
        { ENXIO, OpenFailure::noSuchPort },
        { ENODEV, OpenFailure::noSuchPort },
        { ENOTDIR, OpenFailure::noSuchPort },
        { EBUSY, OpenFailure::busy },
        { EWOULDBLOCK, OpenFailure::busy },
        { EACCES, OpenFailure::noPermission },
        { EPERM, OpenFailure::noPermission },
        { EROFS, OpenFailure::noPermission },
        { ENOTTY, OpenFailure::notSerialPort },
        { EISDIR, OpenFailure::notSerialPort },
        { EIO, OpenFailure::other },
        { 0, OpenFailure::other },
    };
    for (const auto& c : cases)
        EXPECT_EQ (xserial::openFailureFromErrno (c.error), c.failure) << "errno " << c.error;
}

TEST (OpenFailure, Win32ErrorCodesNameTheirCause)
{
    const struct
    {
        uint32_t code;
        OpenFailure failure;
    } cases[] = {
        { 2, OpenFailure::noSuchPort },      // ERROR_FILE_NOT_FOUND: no COM3 at all
        { 3, OpenFailure::noSuchPort },      // ERROR_PATH_NOT_FOUND
        { 21, OpenFailure::noSuchPort },     // ERROR_NOT_READY
        { 31, OpenFailure::noSuchPort },     // ERROR_GEN_FAILURE: the adapter was pulled out
        { 1167, OpenFailure::noSuchPort },   // ERROR_DEVICE_NOT_CONNECTED
        { 5, OpenFailure::busy },            // ERROR_ACCESS_DENIED: open in another program
        { 32, OpenFailure::busy },           // ERROR_SHARING_VIOLATION
        { 170, OpenFailure::busy },          // ERROR_BUSY
        { 1, OpenFailure::notSerialPort },   // ERROR_INVALID_FUNCTION
        { 50, OpenFailure::notSerialPort },  // ERROR_NOT_SUPPORTED
        { 123, OpenFailure::notSerialPort }, // ERROR_INVALID_NAME
        { 87, OpenFailure::rateRefused },    // ERROR_INVALID_PARAMETER from SetCommState
        { 1450, OpenFailure::other },        // ERROR_NO_SYSTEM_RESOURCES
    };
    for (const auto& c : cases)
        EXPECT_EQ (xserial::openFailureFromWin32Error (c.code), c.failure) << "code " << c.code;
}

// Each cause is made for real; the diagnostic on standard output stays the one it always was.
TEST (OpenFailure, RefusedOpenKeepsItsReasonAndItsDiagnostic)
{
    zet::test::PortMapSandbox sandbox;
    zet::test::Pty pty;
    zet::test::RefusingDevices refusing (sandbox.root());
    ASSERT_TRUE (pty.isOpen() && refusing.held);
    zet::test::RefusingDevices::letOthersThrough (sandbox.root());

    sandbox.linkPort (1, sandbox.root() + "/gone");
    sandbox.linkPort (2, refusing.plainFile);
    sandbox.linkPort (3, refusing.lockedFile);
    sandbox.linkPort (4, refusing.exclusivePty.slavePath());
    sandbox.linkPort (5, pty.slavePath());
    sandbox.linkPort (6, sandbox.root());
    xserial::ComPort holder (5, 9000000);
    ASSERT_TRUE (holder.getStateComPort());

    const struct
    {
        uint16_t port;
        bool unprivileged;
        OpenFailure failure;
        const char* diagnostic;
    } cases[] = {
        { 1, false, OpenFailure::noSuchPort, "Error opening port\r\n" },
        { 2, false, OpenFailure::notSerialPort, "Error opening port\r\n" },
        { 3, true, OpenFailure::noPermission, "Error opening port\r\n" },
        { 4, true, OpenFailure::busy, "Error opening port\r\n" },
        { 5, false, OpenFailure::busy, "Error opening port\r\n" },
        { 6, false, OpenFailure::notSerialPort, "Error opening port\r\n" },
        { 0, false, OpenFailure::noSuchPort, "Error opening port: numComPort != COM0\r\n" },
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<xserial::ComPort> port;
        const auto output = zet::test::capturedOutput ([&] {
            std::unique_ptr<zet::test::Unprivileged> unprivileged (c.unprivileged ? new zet::test::Unprivileged : nullptr);
            port = std::make_unique<xserial::ComPort> (c.port, 9000000);
        });
        EXPECT_FALSE (port->getStateComPort()) << "COM" << c.port;
        EXPECT_EQ (port->openFailure(), c.failure) << "COM" << c.port;
        EXPECT_EQ (output, c.diagnostic) << "COM" << c.port;
    }

    // An open that succeeds leaves no reason behind, also after one that failed.
    holder.close();
    xserial::ComPort port (1, 9000000);
    EXPECT_EQ (port.openFailure(), OpenFailure::noSuchPort);
    EXPECT_TRUE (port.open (5, 9000000));
    EXPECT_EQ (port.openFailure(), OpenFailure::none);
}
