#pragma once

// The COM numbers a user can choose, and which adapter a number is.

#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
struct HKEY__; // a registry key, HKEY, without all of <windows.h> (its macros clash with this layer's names)
#endif

namespace xserial
{
// The numbers the port box offers: COM1 to COM16 always, then every higher number among
// `presentNames` (the system's COM names, "COM17" for example), ascending, each once.
std::vector<int> portChoices (const std::vector<std::string>& presentNames);
// The same for the ports present on this system now.
std::vector<int> portChoicesOnThisSystem();

// Which adapter port `number` is, as the system names it to people: on Windows the
// device's friendly name in the Device Manager ("USB Serial Port (COM5)"), on Linux its
// persistent name (usb-FTDI_..._A1B2-if00-port0). "" when the system gives none.
std::string adapterNameForPort (int number);

// The latency timer of the FTDI adapter that is port `number`, in milliseconds: how
// long its driver holds received bytes before it hands them on (16 ms unless an
// administrator changed it). Windows keeps it in the registry, in the device
// parameters of the FTDIBUS instance whose PortName is the COM name; read only.
// Nothing when the port is no FTDI adapter's or the value cannot be read, and
// always nothing off Windows (there the serial layer asks for low latency itself).
std::optional<unsigned> ftdiLatencyTimerMs (int number);

#ifdef _WIN32
// The same, under `busKey` (a key laid out as HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS:
// <device>\<instance>\Device Parameters\{PortName, LatencyTimer}).
std::optional<unsigned> ftdiLatencyTimerMsUnder (HKEY__* busKey, int number);
#endif
} // namespace xserial
