/*
 * Opens one serial device at a time, sets its line and time-outs through the os:: layer, and reads
 * and writes bytes and text on it. The constructors and the open overloads lead to openPort, which
 * closes the old device, opens the new one, applies line settings and time-outs, and only then
 * sets stateComPort. That flag gates reading, writing, purging and close(), so a half-opened
 * device is released by failOpen instead. Text output runs through writeAndFlush; getLine and
 * getWord share collectText, which takes one byte at a time by waitForByte.
 */
#include "serial/xserial.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace xserial
{
namespace
{
std::FILE* diagnosticStream = stdout;

// Flushing after the line makes it visible at once, even if the program then waits in a blocking
// read.
void diagnostic (const char* line)
{
    if (diagnosticStream == nullptr)
        return;
    std::fputs (line, diagnosticStream);
    std::fflush (diagnosticStream);
}

const char* const notOpen = "com port is not open!\r\n";
const char* const readError = "read error\r\n";

// A device name counts as a COM port when it is longer than three characters and holds "COM".
bool isComName (const std::string& name)
{
    return name.size() > 3 && name.find ("COM") != std::string::npos;
}

// True for a pair that must be refused: 1.5 stop bits with 8 data bits, or 2 with 5. Two with 8
// passes, and one stop bit passes with every data size.
bool isInvalidCombination (eStopBit stopBitValue, int8_t dataBitsValue)
{
    return (stopBitValue == STOPBIT_ONE_AND_HALF && dataBitsValue != 5)
        || (stopBitValue == STOPBIT_TWO && dataBitsValue == 5);
}
} // namespace

// Only the pointer is stored, without a lock, and every ComPort shares it. The stream stays the
// caller's and must remain open for as long as ports may report to it.
void setDiagnosticStream (std::FILE* stream)
{
    diagnosticStream = stream;
}

// Mapped case by case, not cast, so the numbers of eParity and those of the line settings need not
// agree.
uint8_t dcbParity (eParity value, uint8_t current)
{
    switch (value)
    {
        case PARITY_EVEN: return os::evenParity;
        case PARITY_MARK: return os::markParity;
        case PARITY_NONE: return os::noParity;
        case PARITY_ODD: return os::oddParity;
        case PARITY_SPACE: return os::spaceParity;
    }
    return current;
}

uint8_t dcbStopBits (eStopBit value, uint8_t current)
{
    switch (value)
    {
        case STOPBIT_ONE: return os::oneStopBit;
        case STOPBIT_ONE_AND_HALF: return os::one5StopBits;
        case STOPBIT_TWO: return os::twoStopBits;
    }
    return current;
}

// ---- Construction and opening ------------------------------------------------

ComPort::ComPort()
{
    // A constructor has no result, so the caller learns from getStateComPort() or openFailure()
    // whether this open succeeded.
    openFoundPort (9600, PARITY_NONE, 8, STOPBIT_ONE);
}

ComPort::ComPort (uint16_t port)
{
    openPort (port, 9600, PARITY_NONE, 8, STOPBIT_ONE);
}

ComPort::ComPort (uint16_t port, uint32_t baud)
{
    openPort (port, baud, PARITY_NONE, 8, STOPBIT_ONE);
}

ComPort::ComPort (uint16_t port, uint32_t baud, eParity parityValue, int8_t dataBitsValue, eStopBit stopBitValue)
{
    openPort (port, baud, parityValue, dataBitsValue, stopBitValue);
}

ComPort::ComPort (uint32_t baud, eParity parityValue, int8_t dataBitsValue, eStopBit stopBitValue)
{
    openFoundPort (baud, parityValue, dataBitsValue, stopBitValue);
}

ComPort::~ComPort()
{
    // Also detaches the input watch, which another holder of the shared pointer may still have.
    close();
}

// baudRate, parity, dataBits and stopBit keep their initial values, as openPort does not store its
// arguments in them. An overload that lacks one of these arguments therefore uses 9600 baud, no
// parity, 8 data bits or one stop bit, whatever the previous open used.
bool ComPort::open()
{
    // Needed although openPort closes too: when no port is found, openPort is not reached.
    close();
    return openFoundPort (baudRate, parity, dataBits, stopBit);
}

bool ComPort::open (uint16_t port)
{
    close();
    return openPort (port, baudRate, parity, dataBits, stopBit);
}

bool ComPort::open (uint16_t port, uint32_t baud)
{
    close();
    return openPort (port, baud, parity, dataBits, stopBit);
}

bool ComPort::open (uint16_t port, uint32_t baud, eParity parityValue, int8_t dataBitsValue, eStopBit stopBitValue)
{
    close();
    return openPort (port, baud, parityValue, dataBitsValue, stopBitValue);
}

bool ComPort::open (uint32_t baud, eParity parityValue, int8_t dataBitsValue, eStopBit stopBitValue)
{
    close();
    return openFoundPort (baud, parityValue, dataBitsValue, stopBitValue);
}

bool ComPort::openFoundPort (uint32_t baud, eParity parityValue, int8_t dataBitsValue, eStopBit stopBitValue)
{
    if (! foundComPort())
    {
        diagnostic ("Error: port is not found!\r\n");
        lastOpenFailure = OpenFailure::noSuchPort;
        return false;
    }
    // foundComPort keeps the first number it took, so later calls come back to that port for as
    // long as some COM device is listed.
    return openPort (numFoundComPort, baud, parityValue, dataBitsValue, stopBitValue);
}

bool ComPort::openPort (uint16_t port, uint32_t baud, eParity parityValue, int8_t dataBitsValue,
                        eStopBit stopBitValue, eMode /*mode: the port always works synchronously*/)
{
    // Must come before the device is opened below: that overwrites portHandle, and the old device
    // could no longer be released.
    close();
    numComPort = port;
    lineSettings = {};
    // Stands for a failure below that sets no closer reason, such as 9 data bits.
    lastOpenFailure = OpenFailure::other;

    if (port == 0)
    {
        diagnostic ("Error opening port: numComPort != COM0\r\n");
        lastOpenFailure = OpenFailure::noSuchPort;
        return false;
    }
    // Checked before the device is opened, so there is nothing to release on this return.
    if (dataBitsValue < 5 || dataBitsValue > 8)
    {
        diagnostic ("Error opening port: The number of data bits should be from 5 to 8 bits.\r\n");
        return false;
    }

    portHandle = os::openDevice (port);
    if (portHandle == os::invalidHandle())
    {
        lastOpenFailure = os::openDeviceFailure(); // before the diagnostic's output can change errno
        diagnostic ("Error opening port\r\n");
        return false;
    }

    // Both steps release the device through failOpen when they fail, so portHandle is invalid
    // again on this return.
    if (! applyLineSettings (baud, parityValue, dataBitsValue, stopBitValue) || ! applyTimeouts())
        return false;

    // Set last, because from here on close() is what releases the device.
    stateComPort = true;
    lastOpenFailure = OpenFailure::none;
    return true;
}

// Starts from the settings the device reports and changes a copy, so fields not named here keep
// the device's values. Nothing reaches the device before setCommState, so a refused stop-bit pair
// leaves its settings as they were.
bool ComPort::applyLineSettings (uint32_t baud, eParity parityValue, int8_t dataBitsValue, eStopBit stopBitValue)
{
    if (! os::getCommState (portHandle, lineSettings))
        return failOpen ("Error opening port: GetCommState\r\n", OpenFailure::notSerialPort);

    lineSettings.fBinary = 1;
    lineSettings.BaudRate = baud;
    lineSettings.ByteSize = static_cast<uint8_t> (dataBitsValue);
    lineSettings.Parity = dcbParity (parityValue, lineSettings.Parity);

    if (isInvalidCombination (stopBitValue, dataBitsValue))
    {
        // One message in two lines: the first goes out here, the rest through failOpen, which also
        // releases the device.
        diagnostic ("Error opening port: Using five data bits with 2 stop bits - invalid combination,\r\n");
        return failOpen ("as well as 6, 7 or 8 data bits with 1.5 stop bits.\r\n", OpenFailure::other);
    }
    lineSettings.StopBits = dcbStopBits (stopBitValue, lineSettings.StopBits);

    // No flow control and no special characters: the line carries binary frames.
    lineSettings.fParity = 0;
    lineSettings.fOutxCtsFlow = 0;
    lineSettings.fOutxDsrFlow = 0;
    lineSettings.fDtrControl = os::dtrControlDisable;
    lineSettings.fOutX = 0;
    lineSettings.fInX = 0;
    lineSettings.fErrorChar = 0;
    lineSettings.fNull = 0;
    lineSettings.fRtsControl = os::rtsControlDisable;
    lineSettings.fAbortOnError = 0;
    lineSettings.XonLim = 128;
    lineSettings.XoffLim = 128;
    lineSettings.XonChar = 0x11;
    lineSettings.XoffChar = 0x13;
    lineSettings.ErrorChar = 0;
    lineSettings.wReserved = 0;

    // The frame format asked is what every serial device takes; what one refuses is the rate.
    if (! os::setCommState (portHandle, lineSettings))
        return failOpen ("Error opening port: SetCommState\r\n", OpenFailure::rateRefused);
    return true;
}

bool ComPort::applyTimeouts()
{
    if (! os::getCommTimeouts (portHandle, timeouts))
        return failOpen ("Error opening port: GetCommTimeouts\r\n", OpenFailure::notSerialPort);

    // A read ends when 100 ms pass between two bytes; there is no total limit.
    timeouts.ReadIntervalTimeout = 100;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    // Zero in both fields means no total limit for writing either, so a write may wait as long as
    // the device holds it up.
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;

    if (! os::setCommTimeouts (portHandle, timeouts))
        return failOpen ("Error opening port: SetCommTimeouts\r\n", OpenFailure::notSerialPort);
    return true;
}

// A failure after the device was opened releases it again, so the next attempt can have it.
bool ComPort::failOpen (const char* line, OpenFailure failure)
{
    lastOpenFailure = failure;
    diagnostic (line);
    // close() cannot do this, as it returns at once while stateComPort is still false.
    os::closeDevice (portHandle);
    portHandle = os::invalidHandle();
    return false;
}

// While numFoundComPort is 0, the first COM device found supplies it: in "COM7" the digits start
// at the fourth character, which gives 7. Once a number is kept, the search only tells whether
// some COM device is present.
bool ComPort::foundComPort()
{
    bool found = false;
    for (const auto& name : os::queryDosDevices())
    {
        if (! isComName (name))
            continue;
        if (numFoundComPort == 0)
        {
            numFoundComPort = static_cast<uint8_t> (std::atoi (name.c_str() + 3));
            return true;
        }
        found = true;
    }
    return found;
}

void ComPort::close()
{
    // Makes a second call do nothing. The open overloads rely on it, since they close and openPort
    // then closes again.
    if (! stateComPort)
        return;
    if (watch != nullptr) // no wait may go on on a descriptor that is closed, nor keep the device busy
    {
        watch->detach();
        watch.reset();
    }
    os::closeDevice (portHandle);
    portHandle = os::invalidHandle();
    stateComPort = false;
}

// ---- Writing -----------------------------------------------------------------

bool ComPort::writeAndFlush (const void* bytes, uint32_t count)
{
    if (! stateComPort)
    {
        diagnostic (notOpen);
        return false;
    }
    if (! os::writeFile (portHandle, bytes, count))
    {
        diagnostic ("write error\r\n");
        return false;
    }
    // Success is reported only after the flush. A failed flush gives false although the write was
    // accepted, so repeating the call could send the bytes twice.
    if (! os::flushFileBuffers (portHandle))
    {
        diagnostic ("write error: FlushFileBuffers\r\n");
        return false;
    }
    return true;
}

bool ComPort::write (const void* bytes, uint32_t count)
{
    return writeAndFlush (bytes, count);
}

// A null text writes nothing (an empty write and flush) instead of crashing.
bool ComPort::print (const std::string* text)
{
    return text == nullptr ? writeAndFlush ("", 0) : writeAndFlush (text->data(), static_cast<uint32_t> (text->size()));
}

// The length ends at the first zero byte. Text with zeros inside needs the std::string form, which
// passes its size.
bool ComPort::print (const char* text)
{
    return writeAndFlush (text, text == nullptr ? 0 : static_cast<uint32_t> (std::strlen (text)));
}

bool ComPort::operator<< (char character)
{
    return writeAndFlush (&character, 1);
}

bool ComPort::operator<< (const std::string& text)
{
    return print (&text);
}

bool ComPort::operator<< (float value)
{
    // Widening a float to double is exact, so one formatter serves both.
    return *this << static_cast<double> (value);
}

bool ComPort::operator<< (double value)
{
    // Wide enough for the largest double: a sign, 309 digits, the point and six decimals make 317
    // characters.
    char text[512];
    std::snprintf (text, sizeof (text), "%f", value);
    return print (text);
}

bool ComPort::operator<< (int32_t value)
{
    // The longest value, -2147483648, takes 11 characters and the closing zero.
    char text[16];
    std::snprintf (text, sizeof (text), "%d", static_cast<int> (value));
    return print (text);
}

bool ComPort::operator<< (const std::stringstream& stream)
{
    // str() copies the whole content, also what was already read from the stream, and leaves the
    // stream unchanged.
    return *this << stream.str();
}

// ---- Reading -----------------------------------------------------------------

std::shared_ptr<InputWatch> ComPort::inputWatch()
{
    // One watch is kept per open and shared by its callers. If the system offers none, watch stays
    // null and the next call asks again.
    if (stateComPort && watch == nullptr)
        watch = os::makeInputWatch (portHandle);
    return stateComPort ? watch : nullptr;
}

// 0 stands for an empty queue, a closed port or a failed query; the failed query prints nothing.
uint32_t ComPort::bytesToRead()
{
    if (! stateComPort)
    {
        diagnostic (notOpen);
        return 0;
    }
    uint32_t waiting = 0;
    if (! os::inputQueue (portHandle, waiting))
        return 0;
    return waiting;
}

// Gives the number of bytes taken, 0 for an empty queue or a closed port, and -1 when the device
// fails.
int32_t ComPort::read (void* buffer, uint32_t count)
{
    if (! stateComPort)
    {
        diagnostic (notOpen);
        return 0;
    }
    uint32_t waiting = 0;
    if (! os::inputQueue (portHandle, waiting))
    {
        diagnostic (readError);
        return -1;
    }
    // Reads have no total limit, so one on an empty queue could wait without end for its first
    // byte. Once a byte is waiting, the read may still last until count bytes are in or 100 ms
    // pass without a new one.
    if (waiting == 0)
        return 0;

    uint32_t bytesRead = 0;
    if (! os::readFile (portHandle, buffer, count, bytesRead))
    {
        diagnostic (readError);
        return -1;
    }
    return static_cast<int32_t> (bytesRead);
}

// Waits for one byte and takes it; false (with the diagnostic) when the device fails.
bool ComPort::waitForByte (uint8_t& byte)
{
    uint32_t bytesRead = 0;
    if (! os::waitForInput (portHandle) || ! os::readFile (portHandle, &byte, 1, bytesRead))
    {
        diagnostic (readError);
        return false;
    }
    // A read that succeeds but delivers no byte also gives false, without a diagnostic line.
    return bytesRead == 1;
}

// Blocks until a byte comes. A result of 0 is a received zero byte as well as a closed port or a
// failure.
uint8_t ComPort::readByte()
{
    if (! stateComPort)
    {
        diagnostic (notOpen);
        return 0;
    }
    uint8_t byte = 0;
    return waitForByte (byte) ? byte : 0;
}

// Blocks until isEnd accepts a byte or the device fails; after a failure the text so far is
// returned. Skipping is tested before the end, so a space, which getWord names in both tests, is
// passed over at the front and ends the word later.
template <typename Stop, typename Skip>
std::string ComPort::collectText (Stop isEnd, Skip isSkippedLead)
{
    std::string text;
    if (! stateComPort)
    {
        diagnostic (notOpen);
        return text;
    }
    uint8_t byte = 0;
    while (waitForByte (byte))
    {
        if (text.empty() && isSkippedLead (byte))
            continue;
        // The end byte has been taken from the line but is not stored.
        if (isEnd (byte))
            break;
        text.push_back (static_cast<char> (byte));
    }
    return text;
}

// Only the line feed is removed: "ok\r\n" gives "ok\r".
std::string ComPort::getLine()
{
    return collectText ([] (uint8_t byte) { return byte == '\n'; },
                        [] (uint8_t) { return false; });
}

// From "  ab cd" the first call gives "ab" and takes the space after it, so the next starts at
// "cd". A zero byte or line feed at the front is not skipped and gives an empty word.
std::string ComPort::getWord()
{
    return collectText ([] (uint8_t byte) { return byte == ' ' || byte == 0 || byte == '\n'; },
                        [] (uint8_t byte) { return byte == ' '; });
}

bool ComPort::operator>> (char& character)
{
    character = static_cast<char> (readByte());
    return true;
}

bool ComPort::operator>> (std::string& text)
{
    text = getLine();
    return true;
}

// ---- Purging -----------------------------------------------------------------

void ComPort::flushRx()
{
    if (stateComPort)
        os::purgeComm (portHandle, os::purgeRxAbort | os::purgeRxClear);
}

// Discards output not yet sent, unlike the flush in writeAndFlush, which waits for it to go out.
void ComPort::flushTx()
{
    if (stateComPort)
        os::purgeComm (portHandle, os::purgeTxAbort | os::purgeTxClear);
}

void ComPort::flushRxAndTx()
{
    flushRx();
    flushTx();
}

// ---- Port list ---------------------------------------------------------------

void ComPort::getListSerialPorts (std::vector<std::string>& names)
{
    // The list replaces what the caller passed in and is empty when no COM device is present.
    names.clear();
    for (const auto& name : os::queryDosDevices())
        if (isComName (name))
            names.push_back (name);
}

void ComPort::printListSerialPorts()
{
    std::vector<std::string> names;
    getListSerialPorts (names);
    // Goes to standard output itself, so setDiagnosticStream does not redirect or silence the
    // list.
    for (const auto& name : names)
        std::printf ("%s\n", name.c_str());
    std::fflush (stdout);
}
} // namespace xserial
