#pragma once

// Shared pieces of the serial port tests: a private COM port mapping in a temporary
// folder (the machine's own serial devices are never scanned), standard output
// capture, and the termios2 probe for the rate a terminal reports.

#include "serial/PortMap.h"
#include "support/Capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zet::test
{
// A temporary folder tree with "ports", "sys", "dev" and "by-id", made the process's
// port mapping for the object's lifetime.
class PortMapSandbox
{
public:
    PortMapSandbox();
    ~PortMapSandbox();
    PortMapSandbox (const PortMapSandbox&) = delete;
    PortMapSandbox& operator= (const PortMapSandbox&) = delete;

    const std::string& root() const { return rootFolder; }
    std::string portFolder() const { return rootFolder + "/ports"; }
    std::string sysFolder() const { return rootFolder + "/sys"; }
    std::string devFolder() const { return rootFolder + "/dev"; }
    std::string byIdFolder() const { return rootFolder + "/by-id"; }

    // Publishes `device` as COM<number> with a symbolic link in the port folder.
    void linkPort (int number, const std::string& device) const;
    // A stand-in device file in the device folder, and its /sys/class/tty entry
    // (with the UART type file when `uartType` is not empty).
    void addDevice (const std::string& name, const std::string& uartType = "") const;
    // Plugs an adapter in as dev/`name`, with the persistent name by-id/`persistentName` when
    // that is not empty; unplugging removes both, as the kernel and udev do.
    void plug (const std::string& name, const std::string& persistentName = "") const;
    void unplug (const std::string& name) const;

private:
    std::string rootFolder;
    xserial::PortMapConfig previous;
};

// The output rate a terminal reports through termios2.
uint32_t reportedBaudRate (int fd);
} // namespace zet::test
