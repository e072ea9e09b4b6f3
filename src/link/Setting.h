#pragma once

#include "core/Singleton.h"
#include "link/DrainWake.h"
#include "history/CommandRecorder.h"
#include "link/FrameLog.h"
#include "history/HistoryStore.h"
#include "link/ImageIntake.h"
#include "link/LatestCommand.h"
#include "link/LinkPort.h"
#include "link/LinkStats.h"
#include "link/LinkTrouble.h"
#include "link/LiveMasses.h"
#include "link/OpenAttempts.h"
#include "link/Ringbuffer.h"
#include "wire/ConfigurationLayout.h"
#include "wire/JournalValues.h"
#include "wire/Protocol.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// How the configuration operations ask the user for a file and tell a failure.
// The application shell gives the session the desktop's dialogs; a session
// without prompts asks nothing, and saveSettings and loadSettings do nothing.
class SettingsPrompts
{
public:
    enum class FileUse
    {
        save,
        load
    };

    virtual ~SettingsPrompts() = default;
    // The chosen file, or the empty file when the user cancelled.
    virtual juce::File askForFile (const juce::String& title, FileUse use) = 0;
    virtual void tellFailure (const juce::String& title, const juce::String& message) = 0;
    // What a file action did, with the file's full path (the status bar).
    virtual void tell (const juce::String&) {}
    // Whether an existing file the dialog did not ask about (the chosen name with
    // ".wp" added) may be replaced.
    virtual bool mayReplace (const juce::File&) { return false; }
};

// The file a save writes: the chosen one, with ".wp" added when its name has no extension.
juce::File withConfigurationExtension (const juce::File& file);

// The device session: the one object through which the program talks to the
// terminal and keeps the terminal's data. The program's session is a
// process-wide singleton, created on first use and never deleted; the
// application takes it where it starts and hands it to the window and the pages.
// It has no lock of its own: every user runs on the message thread (the program's
// threads hand their work to it).
class Settings : public zet::Singleton<Settings>
{
public:
    // Tests build sessions of their own; the program's one session is getInstance().
    Settings();
    ~Settings();
    Settings (const Settings&) = delete;
    Settings& operator= (const Settings&) = delete;

    // ---- Link operations -------------------------------------------------
    bool sendControl (packetType type, const uint8_t* payload, uint16_t length);
    void readFromCOM();
    bool readFromDevice (uint8_t& byte);
    bool readFromDevice (uint8_t* buffer, uint16_t length);
    uint32_t getSizeRecievedData();
    void putDataToStream (packetType type, const uint8_t* payload, uint16_t length);
    bool checkDevice();
    // What checkDevice last found, readable from any thread: the threads that hand
    // work to the message thread rest while no port is open.
    bool portSeenOpen() const { return portOpenSeen.load (std::memory_order_relaxed); }
    // The open port's input watch, from any thread: the frame dispatcher's thread
    // sleeps on it until bytes come. nullptr while no port is open, or the port has none.
    std::shared_ptr<xserial::InputWatch> inputWatch() const;
    // Called on the message thread whenever the port object changes.
    void publishInputWatch();
    bool createCOMConnection();
    // The user chose port `number`: the next send or read closes the old port and opens this one at once.
    void choosePort (uint16_t number);
    // Why the link to the chosen port is down at `nowMs` (juce::Time::getMillisecondCounter); none while it works.
    LinkTrouble linkTrouble (uint32_t nowMs) const;

    // ---- Configuration operations ---------------------------------------
    void defaultSettings();
    void binToJson();
    // The prompts ask for a file and tell failures. loadSettings returns true
    // only when a file was actually loaded into config.
    // Both true when a file was written or read: settingsFile names it.
    bool saveSettings();
    bool loadSettings();
    // The same without dialogs or alerts: false with a message naming the problem.
    bool saveSettingsTo (const juce::File& file, juce::String& error);
    bool loadSettingsFrom (const juce::File& file, juce::String& error);

    // ---- Members, in this order -----------------------------------------
    nlohmann::json json;
    configuration_t config {};
    bool needReconnect = false;
    ByteRing configStream;
    ByteRing journalStream;
    uint16_t comPortNumber = 0;
    std::unique_ptr<LinkPort> port;
    ByteRing rxStream;
    bool isAdmin = false;
    OpenAttempts openAttempts;

    // The health of the line and its last frames, shown by the link page.
    LinkStats stats;
    FrameLog frameLog;

    // Makes the port object for a number; the COM port unless the session is given another line.
    LinkPortOpener openPort = openComPort;

    // The dialogs of the configuration operations; not owned.
    SettingsPrompts* prompts = nullptr;
    // The .wp file that saveSettings or loadSettings last wrote or read.
    juce::File settingsFile;

    // Why the last open failed (none after one that succeeded), and since when
    // (getMillisecondCounter) the port has been open without a break.
    xserial::OpenFailure lastOpenFailure = xserial::OpenFailure::none;
    uint32_t portOpenSinceMs = 0;

    // Called on the message thread when a port is chosen or opened: the frame
    // dispatcher, resting while no port is open, drains at once. Set by its owner.
    std::function<void()> onPortChosenOrOpened;

    // A read that asks the terminal itself has the dispatcher drain at once (DrainWake).
    DrainWake drainWake;

    // The current masses of the status images, sampled for the live chart
    // whether or not a page shows it.
    LiveMasses liveMasses;

    // Takes the status images off configStream, checks and counts them once,
    // whichever page is shown; the pages read the images from it.
    ImageIntake imageIntake { configStream, stats };

    // The records of the last journal read, the same ones its export file holds,
    // kept beyond the Logbook page for the charts page (pages live one at a time).
    // lastJournalReadNumber changes with every read started.
    std::vector<JournalRecordValues> lastJournalRead;
    uint64_t lastJournalReadNumber = 0;

    // ---- History of the changes sent -------------------------------------
    // Where every command that changes the terminal is kept, with its outcome;
    // nullptr (a session of a test, say): nothing is kept. The application gives
    // its session the user's history folder.
    std::unique_ptr<history::Store> historyStore;
    history::Recorder recorder;
    // The program named in the history's entries when it is not the configurator ("zet-cli"); "" for the configurator.
    std::string programName;
    // Called on the message thread when a history line could not be written, with why.
    std::function<void (const std::string&)> onHistoryFault;
    // Called on the message thread after a history line was written (the history page reads again).
    std::function<void()> onHistoryWritten;
    // The last command the history kept and its outcome once decided, for the
    // Control page's cycle (which asks it from its own thread too).
    LatestCommand latestCommand;

    // The frames sent while a batch lives are one history entry (one write of the table).
    class CommandBatch
    {
    public:
        explicit CommandBatch (Settings& session);
        ~CommandBatch();
        CommandBatch (const CommandBatch&) = delete;
        CommandBatch& operator= (const CommandBatch&) = delete;

    private:
        Settings& session;
    };

    // Decides the history entries whose confirmation time ran out (the dispatcher calls it every drain).
    void decideOverdueCommands();
    // The program closes: the entries still undecided are kept as such ("не решено: программа закрыта").
    // Also done when the session ends.
    void closeHistory();

    // The terminal's newest image whose CRC holds; nothing before the first.
    std::optional<configuration_t> lastValidImage();

    // Who sends and from where, for the history: the account and computer, the
    // adapter behind the chosen COM number.
    history::SendContext sendContext();
    // The adapter behind the chosen COM number ("" when unknown), looked up once per number.
    const std::string& chosenPortAdapter();

private:
    void recordCommand (packetType type, const uint8_t* payload, uint16_t length, bool written);
    void connectHistory();

    // The newest image as it came (decoded only when the history needs it), whether
    // its CRC held, and the newest valid one. Images are numbered as they arrive
    // (valid or not), so that the history knows which came after a command.
    std::array<uint8_t, configurationImageSize> newestImageBytes {};
    bool newestImageDecoded = true;
    bool newestImageValid = false;
    std::optional<configuration_t> newestValidImage;
    uint64_t imagesArrived = 0;
    int deviceNameOfPort = -1; // the COM number deviceName belongs to; -1: none looked up
    std::string deviceName;

    std::atomic<bool> portOpenSeen { false };
    mutable std::mutex inputWatchLock;
    std::shared_ptr<xserial::InputWatch> openPortWatch; // guarded by inputWatchLock
};
