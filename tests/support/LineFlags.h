#pragma once

#include <cstdint>

namespace zet::test
{
// The settings of a serial line that a pseudo-terminal keeps as the port set them (it
// forces 8 bits without parity), as the port's peer reads them back.
struct LineFlags
{
    uint32_t rate = 0;
    bool twoStopBits = false;
    bool oddParity = false;
    bool ctsFlow = false;
};
} // namespace zet::test
