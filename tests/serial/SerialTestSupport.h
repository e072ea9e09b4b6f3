#pragma once

// Shared pieces of the serial port tests: a private COM port mapping in a temporary
// folder (the machine's own serial devices are never scanned), standard output
// capture, and the termios2 probe for the rate a terminal reports.

#include "serial/PortMap.h"
#include "support/Capture.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zet::test
{
// A temporary folder tree with "ports", "sys", "dev", "by-id" and "udev" (udev's device
// records), made the process's port mapping for the object's lifetime.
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
    std::string udevFolder() const { return rootFolder + "/udev"; }

    // Publishes `device` as COM<number> with a symbolic link in the port folder.
    void linkPort (int number, const std::string& device) const;
    // A stand-in device file in the device folder, its /sys/class/tty entry with its device
    // numbers (and the UART type file when `uartType` is not empty), and udev's record of it.
    void addDevice (const std::string& name, const std::string& uartType = "") const;
    // Plugs an adapter in as dev/`name`, with the persistent name by-id/`persistentName` when
    // that is not empty; unplugging removes both, as the kernel and udev do.
    void plug (const std::string& name, const std::string& persistentName = "") const;
    void unplug (const std::string& name) const;
    // A replug in two steps, as it happens: the kernel's device and /sys entry first, then
    // udev's persistent name and its record of the device.
    void plugBeforeUdev (const std::string& name) const;
    void udevFinishes (const std::string& name, const std::string& persistentName) const;

private:
    const ScratchFolder scratch { "zet-serial" };
    const std::string rootFolder = scratch.path.string();
    xserial::PortMapConfig previous;
};

// The output rate a terminal reports through termios2.
uint32_t reportedBaudRate (int fd);
} // namespace zet::test
