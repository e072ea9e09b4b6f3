#include "link/Setting.h"

#include "platform/SteadyClock.h"
#include "serial/PortNames.h"
#include "wire/Commands.h"
#include "wire/ImageFields.h"

#include <algorithm>
#include <cstddef>
#include <utility>

Settings::Settings()
{
    defaultSettings();
    connectHistory();
}

Settings::~Settings()
{
    // Too late to tell anyone: the lines still go to the store.
    onHistoryFault = nullptr;
    onHistoryWritten = nullptr;
    closeHistory();
}

// ---- Link operations ---------------------------------------------------------

namespace
{
constexpr uint32_t receiveChunk = 2048;
} // namespace

// Counts the opening of the port object just made and keeps why it failed; true
// when its port is open. A port that takes over from an open one continues its
// time without a break, so a line that stays silent across reopens shows for how long.
static bool countOpen (Settings& session, bool replacesOpenPort)
{
    session.stats.lastPortNumberTried = session.comPortNumber;
    const bool open = session.port->getStateComPort();
    ++(open ? session.stats.portOpens : session.stats.portOpenFailures);
    session.lastOpenFailure = session.port->openFailure();
    if (open && ! replacesOpenPort)
        session.portOpenSinceMs = juce::Time::getMillisecondCounter();
    return open;
}

// The one place that opens a port: a new object for the chosen number takes the
// place of the previous one (which goes after it), when an attempt is due at all.
static bool openChosenPort (Settings& session)
{
    const auto nowMs = zet::steadyMilliseconds();
    if (! session.openAttempts.due (session.comPortNumber, nowMs))
        return false;
    const bool replacesOpenPort = session.checkDevice();
    auto previous = std::exchange (session.port, session.openPort (session.comPortNumber));
    previous.reset();
    session.publishInputWatch();
    const bool opened = countOpen (session, replacesOpenPort);
    session.openAttempts.record (opened, nowMs);
    if (opened && session.onPortChosenOrOpened)
        session.onPortChosenOrOpened();
    return opened;
}

// Makes sure a port object exists and its port is open; false when it is not open.
static bool ensurePort (Settings& session)
{
    if (session.needReconnect)
    {
        session.needReconnect = false;
        session.stats.countReopen (session.stats.takeReconnectReason (session.comPortNumber));
        session.port.reset();
        session.publishInputWatch();
    }
    if (session.port != nullptr && session.port->getStateComPort())
        return true;
    if (openChosenPort (session))
        return true;
    session.port.reset();
    session.publishInputWatch();
    return false;
}

bool Settings::sendControl (packetType type, const uint8_t* payload, uint16_t length)
{
    uint8_t frame[frameBufferSize];
    const std::size_t frameLength = assembleFrame (type, payload, length, frame, sizeof (frame));
    if (frameLength == 0)
        return false; // longer than the frame buffer: refused, nothing written
    if (! ensurePort (*this))
    {
        recordCommand (type, payload, length, false);
        return false;
    }
    const bool written = port->write (frame, static_cast<uint32_t> (frameLength));
    needReconnect = ! written;
    if (written)
        stats.countCommand (type);
    else
    {
        ++stats.writesFailed;
        stats.noteReconnectReason (LinkStats::ReopenReason::writeFailure);
    }
    frameLog.record (true, type, payload, length, written);
    recordCommand (type, payload, length, written);
    return written;
}

static void noteDeviceGone (Settings& session)
{
    session.needReconnect = true;
    session.stats.noteReconnectReason (LinkStats::ReopenReason::deviceGone);
}

// Takes only what is already waiting in the port, so the read never waits for the
// port's interval time-out while the caller holds the message thread. A full ring
// takes nothing and leaves the bytes queued in the port for the next call.
void Settings::readFromCOM()
{
    if (! ensurePort (*this))
        return;
    const uint32_t space = rxStream.freeSpace();
    const uint32_t waiting = port->bytesToRead();
    if (waiting == 0)
    {
        // Nothing waiting; a failed input-queue query (a device gone away) still shows as a failed read.
        uint8_t none = 0;
        if (port->read (&none, 0) < 0)
            noteDeviceGone (*this);
        return;
    }
    if (space == 0)
        return;

    uint8_t chunk[receiveChunk];
    const uint32_t wanted = std::min ({ waiting, space, receiveChunk });
    const int32_t count = port->read (chunk, wanted);
    if (count > 0)
    {
        stats.bytesReceived += static_cast<uint32_t> (count);
        rxStream.writeBuff (chunk, static_cast<uint32_t> (count));
    }
    else
        noteDeviceGone (*this);
}

// The port is asked only when the ring has run dry: a drain that scans many bytes
// then costs one query per chunk instead of one per byte.
bool Settings::readFromDevice (uint8_t& byte)
{
    if (rxStream.bytesHeld() == 0)
        readFromCOM();
    return rxStream.popByte (byte);
}

bool Settings::readFromDevice (uint8_t* buffer, uint16_t length)
{
    if (rxStream.bytesHeld() < length)
        readFromCOM();
    if (rxStream.bytesHeld() == 0)
        return false;
    return rxStream.readBlock (buffer, length) == length;
}

uint32_t Settings::getSizeRecievedData()
{
    return rxStream.bytesHeld();
}

void Settings::putDataToStream (packetType type, const uint8_t* payload, uint16_t length)
{
    ByteRing* ring = type == ConfigurationImage ? &configStream
                   : type == JournalRecord      ? &journalStream
                                                : nullptr;
    // A ring holds whole payloads only: one that does not fit is dropped whole.
    if (ring == nullptr)
        return;
    const bool fits = ring->freeSpace() >= length;
    stats.countFrame (type);
    frameLog.record (false, type, payload, length, fits);
    if (type == ConfigurationImage)
    {
        stats.lastImageMs = juce::jmax (1u, juce::Time::getMillisecondCounter());
        if (length == configurationImageSize)
        {
            const int64_t nowMs = juce::Time::currentTimeMillis();
            const int64_t steadyMs = zet::steadyMilliseconds();
            liveMasses.offer (payload, { steadyMs, nowMs });
            std::copy (payload, payload + configurationImageSize, newestImageBytes.begin());
            newestImageDecoded = false;
            ++imagesArrived;
            // Decoded only while an entry waits for its confirmation. Only this image
            // decides, and only when its own CRC holds: a damaged one leaves the entries
            // waiting, never to be decided by an older image given again.
            if (recorder.undecided() != 0)
                if (const auto image = lastValidImage(); image && newestImageValid)
                    recorder.imageReceived (*image, imagesArrived, nowMs, steadyMs);
        }
    }
    if (! fits)
    {
        ++stats.framesDroppedRingFull;
        return;
    }
    ring->writeBuff (payload, length);
}

bool Settings::checkDevice()
{
    const bool open = port != nullptr && port->getStateComPort();
    portOpenSeen.store (open, std::memory_order_relaxed);
    return open;
}

void Settings::publishInputWatch()
{
    auto watch = port != nullptr && port->getStateComPort() ? port->inputWatch() : nullptr;
    const std::lock_guard<std::mutex> guard (inputWatchLock);
    openPortWatch = std::move (watch);
}

std::shared_ptr<xserial::InputWatch> Settings::inputWatch() const
{
    const std::lock_guard<std::mutex> guard (inputWatchLock);
    return openPortWatch;
}

bool Settings::createCOMConnection()
{
    stats.countReopen (LinkStats::ReopenReason::noImages);
    return openChosenPort (*this);
}

LinkTrouble Settings::linkTrouble (uint32_t nowMs) const
{
    LinkTrouble trouble;
    trouble.portNumber = comPortNumber;
    if (comPortNumber == 0)
        return trouble; // nothing chosen, nothing tried
    if (port != nullptr && port->getStateComPort())
    {
        // Quiet since the last image, or since the port opened when no image has come since.
        const uint32_t sinceOpen = nowMs - portOpenSinceMs;
        const uint32_t sinceImage = stats.lastImageMs == 0 ? sinceOpen : nowMs - stats.lastImageMs;
        const uint32_t quiet = std::min (sinceOpen, sinceImage);
        trouble.silentMs = quiet >= silentLineMs ? quiet : 0;
    }
    else if (stats.lastPortNumberTried == comPortNumber)
        trouble.openFailure = lastOpenFailure;
    return trouble;
}

// ---- History of the changes sent -----------------------------------------------

// Local ISO 8601 time with milliseconds and the offset. Written field by field:
// the framework's own prints the seconds with the C locale's decimal separator.
static std::string localTimeText (int64_t timeMs)
{
    const juce::Time t (timeMs);
    return (juce::String::formatted ("%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.getYear(), t.getMonth() + 1, t.getDayOfMonth(),
                                     t.getHours(), t.getMinutes(), t.getSeconds(), t.getMilliseconds())
            + t.getUTCOffsetString (true))
        .toStdString();
}

void Settings::connectHistory()
{
    recorder.localTimeOf = localTimeText;
    const auto written = [this] (bool appended) {
        if (! appended && onHistoryFault)
            onHistoryFault (historyStore->lastError());
        if (appended && onHistoryWritten)
            onHistoryWritten();
    };
    recorder.onEntry = [this, written] (const history::Entry& entry) {
        latestCommand.sent (entry);
        if (historyStore != nullptr)
            written (historyStore->append (entry));
    };
    recorder.onCompletion = [this, written] (const history::Completion& completion, int64_t entryTimeMs) {
        latestCommand.decided (completion);
        if (historyStore != nullptr)
            written (historyStore->append (completion, entryTimeMs));
    };
}

void Settings::recordCommand (packetType type, const uint8_t* payload, uint16_t length, bool written)
{
    if (historyStore == nullptr || length != commandBlockSize || ! changesTheTerminal (type))
        return;
    if (recorder.inBatch())
        recorder.commandSent (type, payload, written, {}, std::nullopt);
    else
        recorder.commandSent (type, payload, written, sendContext(), lastValidImage());
}

Settings::CommandBatch::CommandBatch (Settings& s) : session (s)
{
    session.recorder.beginBatch();
}

Settings::CommandBatch::~CommandBatch()
{
    session.recorder.endBatch (session.sendContext(), session.lastValidImage());
}

void Settings::decideOverdueCommands()
{
    if (recorder.undecided() != 0)
        recorder.decideOverdue (juce::Time::currentTimeMillis(), zet::steadyMilliseconds());
}

void Settings::closeHistory()
{
    if (recorder.undecided() != 0)
        recorder.close (juce::Time::currentTimeMillis());
}

std::optional<configuration_t> Settings::lastValidImage()
{
    if (! newestImageDecoded)
    {
        newestImageDecoded = true;
        configuration_t image {};
        newestImageValid = readValidImage (newestImageBytes.data(), image);
        if (newestImageValid)
            newestValidImage = image;
    }
    return newestValidImage;
}

const std::string& Settings::chosenPortAdapter()
{
    if (deviceNameOfPort != comPortNumber)
    {
        deviceNameOfPort = comPortNumber;
        deviceName = comPortNumber != 0 ? xserial::adapterNameForPort (comPortNumber) : "";
    }
    return deviceName;
}

history::SendContext Settings::sendContext()
{
    history::SendContext context;
    context.nowMs = juce::Time::currentTimeMillis();
    context.steadyMs = zet::steadyMilliseconds();
    context.localTime = localTimeText (context.nowMs);
    context.id = juce::Uuid().toString().toStdString();
    context.account = juce::SystemStats::getLogonName().toStdString();
    context.computer = juce::SystemStats::getComputerName().toStdString();
    context.program = programName;
    context.admin = isAdmin;
    context.comPort = comPortNumber;
    context.device = chosenPortAdapter();
    context.imagesArrived = imagesArrived;
    return context;
}

void Settings::choosePort (uint16_t number)
{
    comPortNumber = number;
    needReconnect = true;
    stats.noteReconnectReason (LinkStats::ReopenReason::comChoice);
    openAttempts.portChosen();
    if (onPortChosenOrOpened)
        onPortChosenOrOpened();
}
