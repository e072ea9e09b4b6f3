#pragma once

#include "serial/SerialLayer.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace xserial
{
// Parity. The value 2, not 0, means no parity.
enum eParity
{
    PARITY_EVEN = 0,
    PARITY_MARK = 1,
    PARITY_NONE = 2,
    PARITY_ODD = 3,
    PARITY_SPACE = 4,
};

// Stop bits. One and a half go with 5 data bits only, two with 6 to 8 only.
enum eStopBit
{
    STOPBIT_ONE = 0,
    STOPBIT_ONE_AND_HALF = 1,
    STOPBIT_TWO = 2,
};

// Kind of I/O asked of openPort; the port always works synchronously, so the value has no effect.
enum eMode
{
    COM_SYNCHRONOUS = 0,
    COM_ASYNCHRONOUS = 1,
};

// The line-settings values of a parity and a stop-bit choice; `current` (the device's
// setting as read) for a value outside the enumeration.
uint8_t dcbParity (eParity value, uint8_t current);
uint8_t dcbStopBits (eStopBit value, uint8_t current);

// Where the ports' diagnostic lines go (standard output unless told otherwise);
// nullptr: nowhere (a console program whose standard output is its result, and
// which tells a failure by openFailure()). Process-wide; set before any port opens.
void setDiagnosticStream (std::FILE* stream);

// One serial (COM) device opened exclusively: line settings, reading with a 100 ms
// interval time-out, writing with a flush, input count, purging and the list of
// COM devices present. Each failure is reported by the result and by a fixed
// diagnostic line on standard output; a failed open also by openFailure(). One
// thread at a time per object.
class ComPort
{
public:
    ComPort();
    explicit ComPort (uint16_t port);
    ComPort (uint16_t port, uint32_t baud);
    ComPort (uint16_t port, uint32_t baud, eParity parityValue, int8_t dataBitsValue, eStopBit stopBitValue);
    ComPort (uint32_t baud, eParity parityValue, int8_t dataBitsValue, eStopBit stopBitValue);
    ~ComPort();

    ComPort (const ComPort&) = delete;
    ComPort& operator= (const ComPort&) = delete;

    bool open();
    bool open (uint16_t port);
    bool open (uint16_t port, uint32_t baud);
    bool open (uint16_t port, uint32_t baud, eParity parityValue, int8_t dataBitsValue, eStopBit stopBitValue);
    bool open (uint32_t baud, eParity parityValue, int8_t dataBitsValue, eStopBit stopBitValue);
    bool openPort (uint16_t port, uint32_t baud, eParity parityValue, int8_t dataBitsValue,
                   eStopBit stopBitValue, eMode mode = COM_SYNCHRONOUS);
    bool foundComPort();

    bool write (const void* bytes, uint32_t count);
    int32_t read (void* buffer, uint32_t count);
    uint32_t bytesToRead();
    uint8_t readByte();
    std::string getLine();
    std::string getWord();

    bool print (const std::string* text);
    bool print (const char* text);
    bool operator<< (char character);
    bool operator<< (const std::string& text);
    bool operator<< (float value);
    bool operator<< (double value);
    bool operator<< (int32_t value);
    bool operator<< (const std::stringstream& stream);
    bool operator>> (char& character);
    bool operator>> (std::string& text);

    void flushRx();
    void flushTx();
    void flushRxAndTx();
    void close();

    uint16_t getNumComPort() const { return numComPort; }
    bool getStateComPort() const { return stateComPort; }
    // Why the last open failed; OpenFailure::none after an open that succeeded.
    OpenFailure openFailure() const { return lastOpenFailure; }

    // The watch of this open port's input for another thread (nullptr when the port
    // is closed or the system offers none). Closing the port detaches it first.
    std::shared_ptr<InputWatch> inputWatch();

    static void getListSerialPorts (std::vector<std::string>& names);
    static void printListSerialPorts();

private:
    bool openFoundPort (uint32_t baud, eParity parityValue, int8_t dataBitsValue, eStopBit stopBitValue);
    bool applyLineSettings (uint32_t baud, eParity parityValue, int8_t dataBitsValue, eStopBit stopBitValue);
    bool applyTimeouts();
    bool failOpen (const char* diagnostic, OpenFailure failure);
    bool writeAndFlush (const void* bytes, uint32_t count);
    bool waitForByte (uint8_t& byte);
    template <typename Stop, typename Skip>
    std::string collectText (Stop isEnd, Skip isSkippedLead);

    uint32_t baudRate = 9600;
    eParity parity = PARITY_NONE;
    eStopBit stopBit = STOPBIT_ONE;
    int8_t dataBits = 8;
    os::Handle portHandle = os::invalidHandle();
    os::LineSettings lineSettings {};
    os::Timeouts timeouts {};
    bool stateComPort = false;
    OpenFailure lastOpenFailure = OpenFailure::none;
    uint8_t numFoundComPort = 0;
    uint16_t numComPort = 0;
    std::shared_ptr<InputWatch> watch; // made by the first inputWatch() of an open port
};
} // namespace xserial
