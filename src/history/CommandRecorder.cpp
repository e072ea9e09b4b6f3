#include "history/CommandRecorder.h"

#include "wire/ByteOrder.h"
#include "wire/CommandBlock.h"
#include "wire/ImageFields.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace history
{
namespace
{
bool isPlatformCommand (packetType type)
{
    switch (type)
    {
        case SetControlMass:
        case SetAllowedDeviation:
        case SetDuty:
        case CalibrateZero:
        case CalibrateSpan:
        case WritePlatform:
            return true;
        default:
            return false;
    }
}

weightPlatformSettings_t recordOf (const std::vector<uint8_t>& block)
{
    return platformRecordFromBytes (block.data() + commandField::platformRecord);
}

// The platform a frame addresses, 1..32; 0 when its record names no cell (the terminal refuses it).
int platformOf (const std::vector<uint8_t>& block)
{
    const int cell = recordOf (block).cellNumber;
    return cell >= 1 && cell <= static_cast<int> (platformCount) ? cell : 0;
}

const weightPlatformSettings_t& reported (const configuration_t& image, int platform)
{
    return image.platforms[platform - 1];
}

bool onDutyIn (uint8_t state)
{
    return (state & onDuty) != 0;
}

// What the terminal does with SetDuty: the page offers "on duty" while the flag is
// off and "off duty" while it is on, so the block's flag is the state to leave.
bool dutyAskedFor (const weightPlatformSettings_t& sent)
{
    return ! onDutyIn (sent.state);
}

Value massValue (int platform, const char* name, int32_t grams)
{
    return { platform, name, kilogramsText (grams), grams };
}

Value flagValue (int platform, const char* name, bool flag)
{
    return { platform, name, yesNoText (flag), flag ? 1 : 0 };
}

// The settings of a platform record that one write of the table sets.
void addRecordSettings (std::vector<Value>& values, int platform, uint32_t canId, int32_t controlMass,
                        int32_t allowedDeviation, bool duty)
{
    values.push_back ({ platform, "canId", canIdHex (canId), static_cast<int64_t> (canId) });
    values.push_back (massValue (platform, "controlMass", controlMass));
    values.push_back (massValue (platform, "allowedDeviation", allowedDeviation));
    values.push_back (flagValue (platform, "onDuty", duty));
}

Value clockValue (const TerminalClock& clock)
{
    return { 0, "clock", clockText (clock), secondsFromCalendar (clock) };
}

bool settingsEqual (const weightPlatformSettings_t& a, const weightPlatformSettings_t& b)
{
    return a.canId == b.canId && a.controlMass == b.controlMass && a.allowedDeviation == b.allowedDeviation
        && onDutyIn (a.state) == onDutyIn (b.state);
}

// The platforms of the entry: the one addressed, or for a write of the table the
// ones whose settings differ from what the terminal reported (all of them when it
// has reported nothing yet).
std::vector<int> platformsOf (packetType type, const std::vector<std::pair<int, weightPlatformSettings_t>>& addressed,
                              const std::optional<configuration_t>& lastImage)
{
    std::vector<int> platforms;
    for (const auto& [platform, record] : addressed)
    {
        const bool unchanged = type == WritePlatform && lastImage.has_value()
                            && settingsEqual (record, reported (*lastImage, platform));
        if (platform != 0 && ! unchanged)
            platforms.push_back (platform);
    }
    std::sort (platforms.begin(), platforms.end());
    platforms.erase (std::unique (platforms.begin(), platforms.end()), platforms.end());
    return platforms;
}

std::vector<Value> sentValues (packetType type, const std::vector<uint8_t>& block, const std::vector<int>& platforms)
{
    const auto sent = recordOf (block);
    const int platform = platformOf (block);
    switch (type)
    {
        case SetControlMass:      return { massValue (platform, "controlMass", sent.controlMass) };
        case SetAllowedDeviation: return { massValue (platform, "allowedDeviation", sent.allowedDeviation) };
        case SetDuty:             return { flagValue (platform, "onDuty", dutyAskedFor (sent)) };
        case CalibrateZero:       return {};
        case CalibrateSpan:
            return { massValue (platform, "referenceMass", static_cast<int32_t> (le::get32 (block.data() + commandField::referenceMass))) };
        case SyncTime:            return { clockValue (clockFromBytes (block.data() + commandField::clock)) };
        case SetJournalSettings:
        {
            const auto interval = le::get32 (block.data() + commandField::journalInterval);
            const auto threshold = le::get16 (block.data() + commandField::journalThreshold);
            return { { 0, "journalInterval", secondsText (interval), interval },
                     massValue (0, "journalThreshold", threshold) };
        }
        case WritePlatform:
        {
            std::vector<Value> values;
            if (std::find (platforms.begin(), platforms.end(), platform) != platforms.end())
                addRecordSettings (values, platform, sent.canId, sent.controlMass, sent.allowedDeviation, onDutyIn (sent.state));
            return values;
        }
        default:
            return {};
    }
}

// Whether the image shows that the terminal took what the frame sent.
bool imageShows (const configuration_t& image, packetType type, const std::vector<uint8_t>& block,
                 int64_t sentMs, int64_t nowMs, const std::vector<Value>& before)
{
    const auto sent = recordOf (block);
    const int platform = platformOf (block);
    if (isPlatformCommand (type) && platform == 0)
        return false;
    switch (type)
    {
        case SetControlMass:      return reported (image, platform).controlMass == sent.controlMass;
        case SetAllowedDeviation: return reported (image, platform).allowedDeviation == sent.allowedDeviation;
        case SetDuty:             return onDutyIn (reported (image, platform).state) == dutyAskedFor (sent);
        case CalibrateZero:       return (reported (image, platform).state & zeroCalibration) != 0;
        case CalibrateSpan:       return (reported (image, platform).state & spanCalibration) != 0;
        case WritePlatform:       return settingsEqual (reported (image, platform), sent);
        case SyncTime:
        {
            const int64_t expected = secondsFromCalendar (clockFromBytes (block.data() + commandField::clock)) + (nowMs - sentMs) / 1000;
            return std::llabs (secondsFromCalendar (clockOf (image)) - expected) <= Recorder::clockToleranceSeconds;
        }
        case SetJournalSettings:
            return image.journalInterval == le::get32 (block.data() + commandField::journalInterval)
                && image.journalMassThreshold == le::get16 (block.data() + commandField::journalThreshold);
        case ClearJournal:
        {
            // The terminal may record again right after clearing; fewer records than before shows it cleared.
            const auto count = std::find_if (before.begin(), before.end(), [] (const Value& v) { return v.name == "journalRecordCount"; });
            return image.journalRecordCount == 0 || (count != before.end() && image.journalRecordCount < count->raw);
        }
        case PollCan:
        case SearchPlatforms:
            return true; // no setting to compare: an image after the command is all the terminal shows
        default:
            return false;
    }
}

std::string utcTimeText (int64_t timeMs)
{
    const int64_t seconds = timeMs >= 0 ? timeMs / 1000 : (timeMs - 999) / 1000;
    const TerminalClock t = calendarFromSeconds (seconds);
    char text[40];
    std::snprintf (text, sizeof (text), "%04u-%02u-%02uT%02u:%02u:%02u.%03dZ", t.year, t.month, t.day, t.hours, t.minutes,
                   t.seconds, static_cast<int> (timeMs - seconds * 1000));
    return text;
}
} // namespace

bool changesTheTerminal (packetType type)
{
    switch (type)
    {
        case SetJournalSettings:
        case SetControlMass:
        case SetAllowedDeviation:
        case SetDuty:
        case CalibrateZero:
        case CalibrateSpan:
        case SyncTime:
        case WritePlatform:
        case ClearJournal:
        case SearchPlatforms:
        case PollCan:
            return true;
        default:
            return false;
    }
}

std::string commandName (packetType type)
{
    switch (type)
    {
        case SetJournalSettings:  return "SetJournalSettings";
        case PollCan:             return "PollCan";
        case SetControlMass:      return "SetControlMass";
        case SetAllowedDeviation: return "SetAllowedDeviation";
        case SetDuty:             return "SetDuty";
        case CalibrateZero:       return "CalibrateZero";
        case CalibrateSpan:       return "CalibrateSpan";
        case SyncTime:            return "SyncTime";
        case WritePlatform:       return "WritePlatform";
        case ConfigurationImage:  return "ConfigurationImage";
        case SearchPlatforms:     return "SearchPlatforms";
        case ClearJournal:        return "ClearJournal";
        case ReadJournalRecord:   return "ReadJournalRecord";
        case JournalRecord:       return "JournalRecord";
    }
    return "Type" + std::to_string (static_cast<int> (type));
}

std::vector<Value> reportedValues (packetType type, const std::vector<int>& platforms, const configuration_t& image)
{
    std::vector<Value> values;
    for (const int platform : platforms)
    {
        const auto& r = reported (image, platform);
        switch (type)
        {
            case SetControlMass:      values.push_back (massValue (platform, "controlMass", r.controlMass)); break;
            case SetAllowedDeviation: values.push_back (massValue (platform, "allowedDeviation", r.allowedDeviation)); break;
            case SetDuty:             values.push_back (flagValue (platform, "onDuty", onDutyIn (r.state))); break;
            case CalibrateZero:
            case CalibrateSpan:
                values.push_back (flagValue (platform, type == CalibrateZero ? "zeroCalibrated" : "spanCalibrated",
                                             (r.state & (type == CalibrateZero ? zeroCalibration : spanCalibration)) != 0));
                values.push_back (massValue (platform, "currentMass", r.currentMass));
                break;
            case WritePlatform:
                addRecordSettings (values, platform, r.canId, r.controlMass, r.allowedDeviation, onDutyIn (r.state));
                break;
            default:
                break;
        }
    }
    switch (type)
    {
        case SyncTime: values.push_back (clockValue (clockOf (image))); break;
        case SetJournalSettings:
            values.push_back ({ 0, "journalInterval", secondsText (image.journalInterval), image.journalInterval });
            values.push_back (massValue (0, "journalThreshold", image.journalMassThreshold));
            break;
        case ClearJournal:
            values.push_back ({ 0, "journalRecordCount", std::to_string (image.journalRecordCount), image.journalRecordCount });
            break;
        case PollCan:
        case SearchPlatforms:
        {
            const bool poll = type == PollCan;
            const auto count = std::count_if (std::begin (image.platforms), std::end (image.platforms), [poll] (const auto& r) {
                return poll ? r.canId != 0 && (r.state & linkPresent) != 0 : r.canId != 0;
            });
            values.push_back ({ 0, poll ? "linkedPlatforms" : "foundPlatforms", std::to_string (count), count });
            break;
        }
        default:
            break;
    }
    return values;
}

void Recorder::commandSent (packetType type, const uint8_t* block50, bool written, const SendContext& context,
                            const std::optional<configuration_t>& lastImage)
{
    if (! changesTheTerminal (type))
        return;
    Frame frame { type, std::vector<uint8_t> (block50, block50 + commandBlockSize), written };
    if (batching)
    {
        batch.push_back (std::move (frame));
        return;
    }
    record ({ std::move (frame) }, context, lastImage);
}

void Recorder::beginBatch()
{
    batching = true;
    batch.clear();
}

void Recorder::endBatch (const SendContext& context, const std::optional<configuration_t>& lastImage)
{
    batching = false;
    if (! batch.empty())
        record (std::exchange (batch, {}), context, lastImage);
}

void Recorder::record (std::vector<Frame> frames, const SendContext& context, const std::optional<configuration_t>& lastImage)
{
    const packetType type = frames.front().type;
    std::vector<std::pair<int, weightPlatformSettings_t>> addressed;
    if (isPlatformCommand (type))
        for (const auto& frame : frames)
            addressed.emplace_back (platformOf (frame.block), recordOf (frame.block));

    Expectation expectation;
    Entry& entry = expectation.entry;
    entry.id = context.id;
    entry.time = context.localTime;
    entry.timeMs = context.nowMs;
    entry.account = context.account;
    entry.computer = context.computer;
    entry.admin = context.admin;
    entry.comPort = context.comPort;
    entry.device = context.device;
    entry.terminalVersion = lastImage ? terminalVersionText (*lastImage) : "";
    entry.command = commandName (type);
    entry.platforms = platformsOf (type, addressed, lastImage);
    for (const auto& frame : frames)
        for (auto& value : sentValues (type, frame.block, entry.platforms))
            entry.sent.push_back (std::move (value));
    if (lastImage)
        entry.before = reportedValues (type, entry.platforms, *lastImage);

    const bool written = std::all_of (frames.begin(), frames.end(), [] (const Frame& f) { return f.written; });
    expectation.frames = std::move (frames);
    expectation.deadlineMs = context.nowMs + confirmWithinMs;
    if (onEntry)
        onEntry (entry);
    if (! written)
    {
        complete (expectation, Outcome::notSent, context.localTime, context.nowMs);
        return;
    }
    waiting.push_back (std::move (expectation));
}

void Recorder::imageReceived (const configuration_t& image, int64_t nowMs)
{
    std::vector<Expectation> stillWaiting;
    for (auto& expectation : waiting)
    {
        expectation.latest = image;
        const auto& entry = expectation.entry;
        const bool shown = std::all_of (expectation.frames.begin(), expectation.frames.end(), [&] (const Frame& frame) {
            return imageShows (image, frame.type, frame.block, entry.timeMs, nowMs, entry.before);
        });
        if (shown)
            complete (expectation, Outcome::confirmed, timeTextOf (nowMs), nowMs);
        else
            stillWaiting.push_back (std::move (expectation));
    }
    waiting = std::move (stillWaiting);
    decideOverdue (nowMs);
}

void Recorder::decideOverdue (int64_t nowMs)
{
    std::vector<Expectation> stillWaiting;
    for (auto& expectation : waiting)
    {
        if (nowMs < expectation.deadlineMs)
            stillWaiting.push_back (std::move (expectation));
        else
            complete (expectation, Outcome::notConfirmed, timeTextOf (nowMs), nowMs);
    }
    waiting = std::move (stillWaiting);
}

std::string Recorder::timeTextOf (int64_t timeMs) const
{
    return localTimeOf ? localTimeOf (timeMs) : utcTimeText (timeMs);
}

void Recorder::complete (const Expectation& expectation, Outcome outcome, const std::string& time, int64_t timeMs)
{
    Completion completion;
    completion.entryId = expectation.entry.id;
    completion.outcome = outcome;
    completion.time = time;
    completion.timeMs = timeMs;
    if (expectation.latest)
    {
        const packetType type = expectation.frames.front().type;
        completion.reported = reportedValues (type, expectation.entry.platforms, *expectation.latest);
    }
    if (onCompletion)
        onCompletion (completion, expectation.entry.timeMs);
}

// Without printf's 64-bit formats, which the C library of the Windows build does not know.
std::string kilogramsText (int64_t grams)
{
    const uint64_t magnitude = grams < 0 ? 0 - static_cast<uint64_t> (grams) : static_cast<uint64_t> (grams);
    const std::string fraction = std::to_string (magnitude % 1000);
    return (grams < 0 ? "-" : "") + std::to_string (magnitude / 1000) + "," + std::string (3 - fraction.size(), '0') + fraction + " кг";
}

std::string secondsText (int64_t seconds)
{
    return std::to_string (seconds) + " с";
}

std::string yesNoText (bool value)
{
    return value ? "да" : "нет";
}

std::string clockText (const TerminalClock& clock)
{
    char text[40];
    std::snprintf (text, sizeof (text), "%02u.%02u.%04u %02u:%02u:%02u", clock.day, clock.month, clock.year, clock.hours,
                   clock.minutes, clock.seconds);
    return text;
}
} // namespace history
