#include "serial/SerialLayer.h"

// POSIX serial layer: being written; every operation fails for now.
namespace xserial::os
{
Handle openDevice (uint16_t) { return invalidHandle(); }
void closeDevice (Handle) {}
bool getCommState (Handle, LineSettings&) { return false; }
bool setCommState (Handle, const LineSettings&) { return false; }
bool getCommTimeouts (Handle, Timeouts&) { return false; }
bool setCommTimeouts (Handle, const Timeouts&) { return false; }
bool writeFile (Handle, const void*, uint32_t) { return false; }
bool flushFileBuffers (Handle) { return false; }
bool readFile (Handle, void*, uint32_t, uint32_t&) { return false; }
bool inputQueue (Handle, uint32_t&) { return false; }
bool waitForInput (Handle) { return false; }
void purgeComm (Handle, uint32_t) {}
std::vector<std::string> queryDosDevices() { return {}; }
} // namespace xserial::os
