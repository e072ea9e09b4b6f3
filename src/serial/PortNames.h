#pragma once

// The COM numbers a user can choose, and which adapter a number is.

#include <string>
#include <vector>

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
} // namespace xserial
