#pragma once

// Turns every command that changes the terminal into a history entry as it is
// sent, and decides from the terminal's later images whether it took the change.
// The terminal answers no command: the only proof is an image that reports the
// new value (a control mass, a flag, the clock, the journal's settings), and only
// an image that arrived after the frame was written counts: images are numbered
// by arrival, and one that came before (or an older one given again) decides
// nothing. The first such image that shows the value decides the entry:
// "confirmed" when the terminal held something else before, "unchanged" when it
// held the value already (a flag already set, a clock already right) or no image
// had told what it held, since then no image can show whether it acted. When confirmWithinMs pass without one, the
// entry is not confirmed, with what the last image said. A search and a CAN poll
// have nothing to confirm: they are "sent", with what the first image at least
// observeSentMs after them shows (or the last by the deadline). A frame that
// could not be written is "not sent" at once, an entry of several frames of which
// only some went out "partly sent", naming the platforms not sent. The time to
// confirm runs on a monotonic clock: a step of the wall clock neither shortens
// nor stretches it. Entries still undecided when the program closes are
// decided as such ("closed"; a search or a poll as sent).
// No framework and no files: the session hands the entries and outcomes to its
// store, and the clock and the facts of who and where come from the caller.

#include "history/History.h"
#include "wire/ConfigurationLayout.h"
#include "wire/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace history
{
// Who sends, from where, when: gathered by the session for each command.
struct SendContext
{
    int64_t nowMs = 0;     // milliseconds since 1970 (UTC)
    int64_t steadyMs = 0;  // the same instant on a monotonic clock (std::chrono::steady_clock), milliseconds
    std::string localTime; // the same instant as local ISO 8601 text with its offset
    std::string id;        // unique across programs: the new entry's id
    std::string account;
    std::string computer;
    std::string program; // "" for the configurator; another program names itself ("zet-cli")
    bool admin = false;
    int comPort = 0;
    std::string device;
    // The arrival number of the newest image that came before the frame was
    // written (as imageReceived is given them); 0: none yet.
    uint64_t imagesArrived = 0;
};

// The packet type's name as the history stores it ("SetControlMass").
std::string commandName (packetType type);

class Recorder
{
public:
    static constexpr int64_t confirmWithinMs = 5000;
    // A clock set within this much of the clock sent (and the time since) took the setting.
    static constexpr int64_t clockToleranceSeconds = 2;
    // A search or a CAN poll is told by an image at least this long after it: the
    // terminal needs the bus's answers before its table shows them.
    static constexpr int64_t observeSentMs = 1000;

    // Where the entries and outcomes go (the session's store).
    std::function<void (const Entry&)> onEntry;
    std::function<void (const Completion&, int64_t entryTimeMs)> onCompletion;
    // The local time text of an outcome's instant (ISO 8601 with the offset); UTC when not set.
    std::function<std::string (int64_t timeMs)> localTimeOf;

    // A command frame's 50-byte block went out (written) or could not (not written).
    // lastImage: the terminal's last valid image, nothing when none came yet.
    // Commands that change nothing are not kept.
    void commandSent (packetType type, const uint8_t* block50, bool written, const SendContext& context,
                      const std::optional<configuration_t>& lastImage);

    // The frames sent between these two calls form one entry (the 32 frames of one
    // write of the table); the entry is made when the batch ends.
    void beginBatch();
    // While a batch lives a frame sent only joins it: who sends and from where is taken when it ends.
    bool inBatch() const { return batching; }
    void endBatch (const SendContext& context, const std::optional<configuration_t>& lastImage);

    // A valid image came at nowMs (steadyMs on the monotonic clock of SendContext),
    // the arrival-th image of the session (numbers only grow): decides the entries
    // it confirms among those sent before it arrived.
    void imageReceived (const configuration_t& image, uint64_t arrival, int64_t nowMs, int64_t steadyMs);
    // Decides the entries whose time ran out by steadyMs (called often, also without images).
    void decideOverdue (int64_t nowMs, int64_t steadyMs);
    // The program closes at nowMs: every entry still undecided is decided as closed (a search or a poll as sent).
    void close (int64_t nowMs);

    std::size_t undecided() const { return waiting.size(); }

private:
    struct Frame
    {
        packetType type;
        std::vector<uint8_t> block;
        bool written;
    };
    // What an image must report for an entry to be confirmed.
    struct Expectation
    {
        Entry entry;
        std::vector<Frame> frames;
        int64_t sentSteadyMs = 0;
        int64_t deadlineSteadyMs = 0;
        uint64_t sentAfterArrival = 0;         // images of this number or lower came before the frame went
        bool heldOrUnknown = false;            // the last image before showed what the command asks for, or none came
        std::optional<configuration_t> latest; // the newest image since the send
    };

    void record (std::vector<Frame> frames, const SendContext& context, const std::optional<configuration_t>& lastImage);
    // framesSentOfTotal and platformsNotSent: of a partly sent entry only.
    void complete (const Expectation& expectation, Outcome outcome, const std::string& time, int64_t timeMs,
                   std::pair<int, int> framesSentOfTotal = {}, std::vector<int> platformsNotSent = {});
    std::string timeTextOf (int64_t timeMs) const;

    bool batching = false;
    std::vector<Frame> batch;
    std::vector<Expectation> waiting;
};

// The values of the fields a command concerns, as an image reports them (for
// "before" and "reported"), and as the command sends them.
std::vector<Value> reportedValues (packetType type, const std::vector<int>& platforms, const configuration_t& image);

// Texts as the user reads them: "20,000 кг", "900 с", "да"/"нет", "02.01.2027 07:30:00".
std::string kilogramsText (int64_t grams);
std::string secondsText (int64_t seconds);
std::string yesNoText (bool value);
std::string clockText (const TerminalClock& clock);
} // namespace history
