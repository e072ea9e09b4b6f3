/*
 * Implements LinkPort over a serial port by passing each call straight to an xserial::ComPort
 * member, so results and failures reach the session as that port reports them.
 */
#include "link/LinkPort.h"

#include "serial/xserial.h"

namespace
{
class ComLinkPort final : public LinkPort
{
public:
    // Only the number varies; rate, parity, data bits and stop bit are the same for every port
    // opened here.
    explicit ComLinkPort (uint16_t number)
        : port (number, 9000000, xserial::PARITY_NONE, 8, xserial::STOPBIT_ONE)
    {
    }

    bool getStateComPort() const override { return port.getStateComPort(); }
    uint16_t getNumComPort() const override { return port.getNumComPort(); }
    xserial::OpenFailure openFailure() const override { return port.openFailure(); }
    uint32_t bytesToRead() override { return port.bytesToRead(); }
    int32_t read (void* buffer, uint32_t count) override { return port.read (buffer, count); }
    bool write (const void* bytes, uint32_t count) override { return port.write (bytes, count); }
    std::shared_ptr<xserial::InputWatch> inputWatch() override { return port.inputWatch(); }

private:
    // Held by value: dropping the LinkPort destroys the port with it.
    xserial::ComPort port;
};
} // namespace

std::unique_ptr<LinkPort> openComPort (uint16_t number)
{
    return std::make_unique<ComLinkPort> (number);
}
