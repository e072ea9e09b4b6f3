#include "history/CommandRecorder.h"

#include "wire/ByteOrder.h"
#include "wire/CommandBlock.h"
#include "wire/Commands.h"
#include "wire/ImageFields.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace history
{
namespace
{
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

Value massValue (int platform, const char* name, int32_t grams)
{
    return { platform, name, kilogramsText (grams), grams };
}

Value flagValue (int platform, const char* name, bool flag)
{
    return { platform, name, yesNoText (flag), flag ? 1 : 0 };
}

Value clockValue (const TerminalClock& clock)
{
    return { 0, "clock", clockText (clock), secondsFromCalendar (clock) };
}

Value journalIntervalValue (uint32_t seconds)
{
    return { 0, "journalInterval", secondsText (seconds), seconds };
}

// The values a block carries that an entry lists, in the order it lists them:
// those of the addressed platform's record, then the terminal's.
constexpr carriedField recordFields[] = { carriesCanId, carriesControlMass, carriesAllowedDeviation,
                                          carriesDuty, carriesDutyToLeave, carriesReferenceMass };
constexpr carriedField terminalFields[] = { carriesClock, carriesJournalInterval, carriesJournalThreshold };

// What the terminal does with the record's duty flag: the state to take, or the state to leave.
bool dutyAskedFor (carriedField field, const weightPlatformSettings_t& sent)
{
    return field == carriesDuty ? onDutyIn (sent.state) : ! onDutyIn (sent.state);
}

Value sentValue (carriedField field, int platform, const std::vector<uint8_t>& block)
{
    const auto sent = recordOf (block);
    switch (field)
    {
        case carriesCanId: return { platform, "canId", canIdHex (sent.canId), static_cast<int64_t> (sent.canId) };
        case carriesControlMass: return massValue (platform, "controlMass", sent.controlMass);
        case carriesAllowedDeviation: return massValue (platform, "allowedDeviation", sent.allowedDeviation);
        case carriesDuty:
        case carriesDutyToLeave: return flagValue (platform, "onDuty", dutyAskedFor (field, sent));
        case carriesReferenceMass:
            return massValue (platform, "referenceMass", static_cast<int32_t> (le::get32 (block.data() + commandField::referenceMass)));
        case carriesClock: return clockValue (clockFromBytes (block.data() + commandField::clock));
        case carriesJournalInterval: return journalIntervalValue (le::get32 (block.data() + commandField::journalInterval));
        case carriesJournalThreshold: return massValue (0, "journalThreshold", le::get16 (block.data() + commandField::journalThreshold));
        default: break; // no field of recordFields or terminalFields
    }
    return {};
}

// The value as an image reports it; nothing for one it does not report (the reference mass).
std::optional<Value> reportedValue (carriedField field, int platform, const configuration_t& image)
{
    switch (field)
    {
        case carriesCanId:
        {
            const auto& r = reported (image, platform);
            return Value { platform, "canId", canIdHex (r.canId), static_cast<int64_t> (r.canId) };
        }
        case carriesControlMass: return massValue (platform, "controlMass", reported (image, platform).controlMass);
        case carriesAllowedDeviation: return massValue (platform, "allowedDeviation", reported (image, platform).allowedDeviation);
        case carriesDuty:
        case carriesDutyToLeave: return flagValue (platform, "onDuty", onDutyIn (reported (image, platform).state));
        case carriesClock: return clockValue (clockOf (image));
        case carriesJournalInterval: return journalIntervalValue (image.journalInterval);
        case carriesJournalThreshold: return massValue (0, "journalThreshold", image.journalMassThreshold);
        default: return std::nullopt;
    }
}

// Whether a platform's record holds what the record sent sets.
bool recordHolds (uint16_t carried, const weightPlatformSettings_t& held, const weightPlatformSettings_t& sent)
{
    const auto holds = [carried] (carriedField field, bool same) { return (carried & field) == 0 || same; };
    return holds (carriesCanId, held.canId == sent.canId)
        && holds (carriesControlMass, held.controlMass == sent.controlMass)
        && holds (carriesAllowedDeviation, held.allowedDeviation == sent.allowedDeviation)
        && holds (carriesDuty, onDutyIn (held.state) == dutyAskedFor (carriesDuty, sent))
        && holds (carriesDutyToLeave, onDutyIn (held.state) == dutyAskedFor (carriesDutyToLeave, sent));
}

// Whether the image holds the terminal's values the block sets; the clock as sent
// plus the time since (on the monotonic clock).
bool terminalHolds (uint16_t carried, const configuration_t& image, const std::vector<uint8_t>& block, int64_t sinceSentMs)
{
    if ((carried & carriesClock) != 0)
    {
        const int64_t expected = secondsFromCalendar (clockFromBytes (block.data() + commandField::clock)) + sinceSentMs / 1000;
        if (std::llabs (secondsFromCalendar (clockOf (image)) - expected) > Recorder::clockToleranceSeconds)
            return false;
    }
    return ((carried & carriesJournalInterval) == 0 || image.journalInterval == le::get32 (block.data() + commandField::journalInterval))
        && ((carried & carriesJournalThreshold) == 0 || image.journalMassThreshold == le::get16 (block.data() + commandField::journalThreshold));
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
        if (platform == 0) // a record of no cell: the terminal refuses it, the image has nothing to compare
            continue;
        const bool unchanged = type == WritePlatform && lastImage.has_value()
                            && recordHolds (packetInfo (type)->carries, reported (*lastImage, platform), record);
        if (! unchanged)
            platforms.push_back (platform);
    }
    std::sort (platforms.begin(), platforms.end());
    platforms.erase (std::unique (platforms.begin(), platforms.end()), platforms.end());
    return platforms;
}

std::vector<Value> sentValues (packetType type, const std::vector<uint8_t>& block, const std::vector<int>& platforms)
{
    const auto* info = packetInfo (type);
    const int platform = platformOf (block);
    // Of a write of the table only the platforms it changes.
    if (info == nullptr || (type == WritePlatform && std::find (platforms.begin(), platforms.end(), platform) == platforms.end()))
        return {};
    std::vector<Value> values;
    for (const auto field : recordFields)
        if ((info->carries & field) != 0)
            values.push_back (sentValue (field, platform, block));
    for (const auto field : terminalFields)
        if ((info->carries & field) != 0)
            values.push_back (sentValue (field, 0, block));
    return values;
}

// Whether the image shows that the terminal took what the frame sent.
bool imageShows (const configuration_t& image, packetType type, const std::vector<uint8_t>& block,
                 int64_t sinceSentMs, const std::vector<Value>& before)
{
    const auto* info = packetInfo (type);
    const int platform = platformOf (block);
    if (info == nullptr || (info->platformCommand && platform == 0))
        return false;
    switch (info->evidence)
    {
        case Evidence::carriedValues:
            return (! info->platformCommand || recordHolds (info->carries, reported (image, platform), recordOf (block)))
                && terminalHolds (info->carries, image, block, sinceSentMs);
        case Evidence::zeroCalibrated: return (reported (image, platform).state & zeroCalibration) != 0;
        case Evidence::spanCalibrated: return (reported (image, platform).state & spanCalibration) != 0;
        case Evidence::journalCleared:
        {
            // The terminal may record again right after clearing; fewer records than before shows it cleared.
            const auto count = std::find_if (before.begin(), before.end(), [] (const Value& v) { return v.name == "journalRecordCount"; });
            return image.journalRecordCount == 0 || (count != before.end() && image.journalRecordCount < count->raw);
        }
        case Evidence::platformsLinked:
        case Evidence::platformsFound: // nothing to compare: such an entry is only sent
        case Evidence::none:
            break;
    }
    return false;
}

// A search or a CAN poll: no setting for an image to show, only what is linked after it.
bool onlySent (packetType type)
{
    const auto* info = packetInfo (type);
    return info != nullptr && (info->evidence == Evidence::platformsLinked || info->evidence == Evidence::platformsFound);
}

// The platforms an image reports with a link (a CAN id and the link bit), as
// "3: ВП 01, 02, 05" and their number.
Value linkedPlatformsValue (const configuration_t& image)
{
    int count = 0;
    std::string list;
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        const auto& r = image.platforms[i];
        if (r.canId == 0 || (r.state & linkPresent) == 0)
            continue;
        ++count;
        const int platform = static_cast<int> (i) + 1;
        list += (list.empty() ? ": ВП " : ", ") + std::string (platform < 10 ? "0" : "") + std::to_string (platform);
    }
    return { 0, "linkedPlatforms", std::to_string (count) + list, count };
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

std::string commandName (packetType type)
{
    if (const auto* info = packetInfo (type))
        return info->name;
    return "Type" + std::to_string (static_cast<int> (type));
}

std::vector<Value> reportedValues (packetType type, const std::vector<int>& platforms, const configuration_t& image)
{
    std::vector<Value> values;
    const auto* info = packetInfo (type);
    if (info == nullptr)
        return values;
    for (const int platform : platforms)
    {
        if (info->evidence == Evidence::carriedValues)
        {
            for (const auto field : recordFields)
                if ((info->carries & field) != 0)
                    if (auto value = reportedValue (field, platform, image))
                        values.push_back (std::move (*value));
        }
        else if (info->evidence == Evidence::zeroCalibrated || info->evidence == Evidence::spanCalibrated)
        {
            const bool zero = info->evidence == Evidence::zeroCalibrated;
            const auto& r = reported (image, platform);
            values.push_back (flagValue (platform, zero ? "zeroCalibrated" : "spanCalibrated",
                                         (r.state & (zero ? zeroCalibration : spanCalibration)) != 0));
            values.push_back (massValue (platform, "currentMass", r.currentMass));
        }
    }
    switch (info->evidence)
    {
        case Evidence::carriedValues:
            for (const auto field : terminalFields)
                if ((info->carries & field) != 0)
                    values.push_back (*reportedValue (field, 0, image));
            break;
        case Evidence::journalCleared:
            values.push_back ({ 0, "journalRecordCount", std::to_string (image.journalRecordCount), image.journalRecordCount });
            break;
        case Evidence::platformsLinked:
        case Evidence::platformsFound:
            // Counted by their link, not by the cells that hold a CAN id.
            values.push_back (linkedPlatformsValue (image));
            break;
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
    entry.program = context.program;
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

    const auto framesWritten = std::count_if (frames.begin(), frames.end(), [] (const Frame& f) { return f.written; });
    const auto framesTotal = frames.size();
    std::vector<int> platformsNotSent;
    for (const auto& frame : frames)
        if (! frame.written && platformOf (frame.block) != 0)
            platformsNotSent.push_back (platformOf (frame.block));
    std::sort (platformsNotSent.begin(), platformsNotSent.end());
    platformsNotSent.erase (std::unique (platformsNotSent.begin(), platformsNotSent.end()), platformsNotSent.end());
    // What the command asks for already held, or no image told what the terminal
    // held: no image after it can show that the terminal acted.
    expectation.heldOrUnknown = ! lastImage.has_value() || std::all_of (frames.begin(), frames.end(), [&] (const Frame& frame) {
        return imageShows (*lastImage, frame.type, frame.block, 0, entry.before);
    });
    expectation.frames = std::move (frames);
    expectation.sentSteadyMs = context.steadyMs;
    expectation.deadlineSteadyMs = context.steadyMs + confirmWithinMs;
    expectation.sentAfterArrival = context.imagesArrived;
    if (onEntry)
        onEntry (entry);
    if (framesWritten == 0)
    {
        complete (expectation, Outcome::notSent, context.localTime, context.nowMs);
        return;
    }
    // Some of the frames reached the terminal: the history says how many and which did not, not that nothing was sent.
    if (static_cast<std::size_t> (framesWritten) < framesTotal)
    {
        complete (expectation, Outcome::partlySent, context.localTime, context.nowMs,
                  { static_cast<int> (framesWritten), static_cast<int> (framesTotal) }, std::move (platformsNotSent));
        return;
    }
    waiting.push_back (std::move (expectation));
}

void Recorder::imageReceived (const configuration_t& image, uint64_t arrival, int64_t nowMs, int64_t steadyMs)
{
    std::vector<Expectation> stillWaiting;
    for (auto& expectation : waiting)
    {
        // An image that came before the frame was written shows the terminal as it was.
        if (arrival <= expectation.sentAfterArrival)
        {
            stillWaiting.push_back (std::move (expectation));
            continue;
        }
        expectation.latest = image;
        const auto& entry = expectation.entry;
        const auto& frames = expectation.frames;
        std::optional<Outcome> outcome;
        if (onlySent (frames.front().type))
        {
            if (steadyMs - expectation.sentSteadyMs >= observeSentMs)
                outcome = Outcome::sent;
        }
        else if (std::all_of (frames.begin(), frames.end(), [&] (const Frame& frame) {
                     return imageShows (image, frame.type, frame.block, steadyMs - expectation.sentSteadyMs, entry.before);
                 }))
        {
            outcome = expectation.heldOrUnknown ? Outcome::unchanged : Outcome::confirmed;
        }
        if (outcome)
            complete (expectation, *outcome, timeTextOf (nowMs), nowMs);
        else
            stillWaiting.push_back (std::move (expectation));
    }
    waiting = std::move (stillWaiting);
    decideOverdue (nowMs, steadyMs);
}

void Recorder::decideOverdue (int64_t nowMs, int64_t steadyMs)
{
    std::vector<Expectation> stillWaiting;
    for (auto& expectation : waiting)
    {
        if (steadyMs < expectation.deadlineSteadyMs)
            stillWaiting.push_back (std::move (expectation));
        else
            // A search or a poll went out all the same: sent, with what the last image said.
            complete (expectation, onlySent (expectation.frames.front().type) ? Outcome::sent : Outcome::notConfirmed,
                      timeTextOf (nowMs), nowMs);
    }
    waiting = std::move (stillWaiting);
}

void Recorder::close (int64_t nowMs)
{
    // A search or a poll needs no image to be decided: it went out.
    for (const auto& expectation : std::exchange (waiting, {}))
        complete (expectation, onlySent (expectation.frames.front().type) ? Outcome::sent : Outcome::closed, timeTextOf (nowMs), nowMs);
}

std::string Recorder::timeTextOf (int64_t timeMs) const
{
    return localTimeOf ? localTimeOf (timeMs) : utcTimeText (timeMs);
}

void Recorder::complete (const Expectation& expectation, Outcome outcome, const std::string& time, int64_t timeMs,
                         std::pair<int, int> framesSentOfTotal, std::vector<int> platformsNotSent)
{
    Completion completion;
    completion.entryId = expectation.entry.id;
    completion.outcome = outcome;
    completion.framesSent = framesSentOfTotal.first;
    completion.framesTotal = framesSentOfTotal.second;
    completion.platformsNotSent = std::move (platformsNotSent);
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
