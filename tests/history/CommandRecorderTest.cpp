#include "history/CommandRecorder.h"
#include "history/HistoryTexts.h"
#include "wire/ByteOrder.h"
#include "wire/CommandBlock.h"
#include "wire/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace
{
using history::Outcome;
using history::Recorder;
using history::Value;
using Block = std::array<uint8_t, commandBlockSize>;

constexpr int64_t sentAtMs = 1'800'000'000'000;
// The images of a case arrive numbered from here: the last one before a send is this one.
constexpr uint64_t imagesBeforeSend = 7;

configuration_t imageWithPlatforms()
{
    configuration_t image {};
    for (std::size_t i = 0; i < platformCount; ++i)
        image.platforms[i] = defaultPlatformRecord (i);
    auto& seven = image.platforms[6];
    seven.canId = 0x1A2B;
    seven.controlMass = 1000;
    seven.allowedDeviation = 100;
    seven.currentMass = 12345;
    seven.state = linkPresent | onDuty;
    image.journalRecordCount = 40;
    image.journalInterval = 900;
    image.journalMassThreshold = 100;
    setClock (image, calendarFromSeconds (1'800'000'000));
    return image;
}

Block blockFor (const weightPlatformSettings_t& record)
{
    Block block {};
    platformRecordToBytes (record, block.data() + commandField::platformRecord);
    clockToBytes (calendarFromSeconds (1'800'000'000), block.data() + commandField::clock);
    return block;
}

history::SendContext contextAt (int64_t nowMs, const std::string& id)
{
    history::SendContext context;
    context.nowMs = nowMs;
    context.steadyMs = nowMs;
    context.localTime = "2027-01-15T08:00:00.000+03:00";
    context.id = id;
    context.account = "ivanov";
    context.computer = "LAB-7";
    context.admin = true;
    context.comPort = 5;
    context.device = "USB Serial Port (COM5)";
    context.imagesArrived = imagesBeforeSend;
    return context;
}

struct Outcomes
{
    std::vector<history::Entry> entries;
    std::vector<history::Completion> completions;
    std::vector<int64_t> entryTimes;
};

void connect (Recorder& recorder, Outcomes& outcomes)
{
    recorder.onEntry = [&] (const history::Entry& entry) { outcomes.entries.push_back (entry); };
    recorder.onCompletion = [&] (const history::Completion& completion, int64_t entryTimeMs) {
        outcomes.completions.push_back (completion);
        outcomes.entryTimes.push_back (entryTimeMs);
    };
}

// One command, what the terminal reports after it, and what the history must say.
struct Case
{
    const char* name;
    packetType type;
    void (*prepare) (Block& block, weightPlatformSettings_t& record);
    void (*terminalTakesIt) (configuration_t& image); // what a terminal that took it reports
    std::vector<int> platforms;
    std::vector<Value> sent;
    std::vector<Value> before;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> table {
        { "SetControlMass", SetControlMass, [] (Block&, weightPlatformSettings_t& r) { r.controlMass = 20000; }, [] (configuration_t& i) { i.platforms[6].controlMass = 20000; }, { 7 }, { { 7, "controlMass", "20,000 кг", 20000 } }, { { 7, "controlMass", "1,000 кг", 1000 } } },
        { "SetAllowedDeviation", SetAllowedDeviation, [] (Block&, weightPlatformSettings_t& r) { r.allowedDeviation = -1500; }, [] (configuration_t& i) { i.platforms[6].allowedDeviation = -1500; }, { 7 }, { { 7, "allowedDeviation", "-1,500 кг", -1500 } }, { { 7, "allowedDeviation", "0,100 кг", 100 } } },
        // The block carries the flag as the page had it: the terminal turns it the other way.
        { "SetDuty", SetDuty, [] (Block&, weightPlatformSettings_t& r) { r.state = onDuty; }, [] (configuration_t& i) { i.platforms[6].state &= static_cast<uint8_t> (~onDuty); }, { 7 }, { { 7, "onDuty", "нет", 0 } }, { { 7, "onDuty", "да", 1 } } },
        { "CalibrateZero", CalibrateZero, nullptr, [] (configuration_t& i) { i.platforms[6].state |= zeroCalibration; }, { 7 }, {}, { { 7, "zeroCalibrated", "нет", 0 }, { 7, "currentMass", "12,345 кг", 12345 } } },
        { "CalibrateSpan", CalibrateSpan, [] (Block& b, weightPlatformSettings_t&) { le::put32 (b.data() + commandField::referenceMass, 12500); }, [] (configuration_t& i) { i.platforms[6].state |= spanCalibration; }, { 7 }, { { 7, "referenceMass", "12,500 кг", 12500 } }, { { 7, "spanCalibrated", "нет", 0 }, { 7, "currentMass", "12,345 кг", 12345 } } },
        { "SyncTime", SyncTime, [] (Block& b, weightPlatformSettings_t&) { clockToBytes (calendarFromSeconds (1'800'003'600), b.data() + commandField::clock); }, [] (configuration_t& i) { setClock (i, calendarFromSeconds (1'800'003'601)); }, {}, { { 0, "clock", "15.01.2027 09:00:00", 1'800'003'600 } }, { { 0, "clock", "15.01.2027 08:00:00", 1'800'000'000 } } },
        { "SetJournalSettings", SetJournalSettings, [] (Block& b, weightPlatformSettings_t&) {
              le::put32 (b.data() + commandField::journalInterval, 60);
              le::put16 (b.data() + commandField::journalThreshold, 250); }, [] (configuration_t& i) { i.journalInterval = 60; i.journalMassThreshold = 250; }, {}, { { 0, "journalInterval", "60 с", 60 }, { 0, "journalThreshold", "0,250 кг", 250 } }, { { 0, "journalInterval", "900 с", 900 }, { 0, "journalThreshold", "0,100 кг", 100 } } },
        // A terminal may write a record right after clearing: fewer records than before is enough.
        { "ClearJournal", ClearJournal, nullptr, [] (configuration_t& i) { i.journalRecordCount = 1; }, {}, {}, { { 0, "journalRecordCount", "40", 40 } } },
        // No setting to show: sent, with the platforms linked as the images after it report them.
        { "SearchPlatforms", SearchPlatforms, nullptr, [] (configuration_t&) {}, {}, {}, { { 0, "linkedPlatforms", "1: ВП 07", 1 } } },
        { "PollCan", PollCan, nullptr, [] (configuration_t&) {}, {}, {}, { { 0, "linkedPlatforms", "1: ВП 07", 1 } } },
    };
    return table;
}

Block blockOf (const Case& c)
{
    auto record = imageWithPlatforms().platforms[6];
    Block block = blockFor (record);
    if (c.prepare != nullptr)
    {
        c.prepare (block, record);
        platformRecordToBytes (record, block.data() + commandField::platformRecord);
    }
    return block;
}
} // namespace

// Each command becomes one entry with who, where, what was sent and what the
// terminal reported before; the first image after the send that shows the change
// confirms it, an image that does not leaves it waiting, and the time running out
// without one gives "not confirmed" with what the terminal last said. An image
// that came before the frame was written (the newest one given again) decides
// nothing. A search and a CAN poll are sent, with what an image a while later shows.
TEST (CommandRecorder, EachCommandIsKeptAndConfirmedOnlyByAnImageThatShowsIt)
{
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        const Block block = blockOf (c);
        const bool onlySent = c.type == SearchPlatforms || c.type == PollCan;
        for (const bool terminalTakesIt : { true, false })
        {
            Recorder recorder;
            Outcomes outcomes;
            connect (recorder, outcomes);
            const auto before = imageWithPlatforms();
            recorder.commandSent (c.type, block.data(), true, contextAt (sentAtMs, "e1"), before);

            ASSERT_EQ (outcomes.entries.size(), 1u);
            const auto& entry = outcomes.entries[0];
            EXPECT_EQ (entry.id, "e1");
            EXPECT_EQ (entry.command, c.name);
            EXPECT_EQ (entry.account, "ivanov");
            EXPECT_TRUE (entry.admin);
            EXPECT_EQ (entry.comPort, 5);
            EXPECT_EQ (entry.device, "USB Serial Port (COM5)");
            EXPECT_EQ (entry.platforms, c.platforms);
            EXPECT_EQ (entry.sent, c.sent);
            EXPECT_EQ (entry.before, c.before);

            auto after = imageWithPlatforms();
            if (terminalTakesIt)
                c.terminalTakesIt (after);
            // An image from before the terminal acted decides nothing, and the image
            // that came before the command, given again, decides nothing even when
            // it would show the change.
            recorder.imageReceived (before, imagesBeforeSend + 1, sentAtMs + 100, sentAtMs + 100);
            recorder.imageReceived (after, imagesBeforeSend, sentAtMs + 1000, sentAtMs + 1000);
            EXPECT_EQ (outcomes.completions.size(), 0u);

            recorder.imageReceived (after, imagesBeforeSend + 2, sentAtMs + 1000, sentAtMs + 1000);
            recorder.decideOverdue (sentAtMs + Recorder::confirmWithinMs - 1, sentAtMs + Recorder::confirmWithinMs - 1);
            const bool decidedByTheImage = terminalTakesIt || onlySent;
            EXPECT_EQ (outcomes.completions.size(), decidedByTheImage ? 1u : 0u);
            recorder.decideOverdue (sentAtMs + Recorder::confirmWithinMs, sentAtMs + Recorder::confirmWithinMs);
            ASSERT_EQ (outcomes.completions.size(), 1u);
            const auto& completion = outcomes.completions[0];
            EXPECT_EQ (completion.entryId, "e1");
            EXPECT_EQ (outcomes.entryTimes[0], sentAtMs);
            EXPECT_EQ (completion.outcome, onlySent ? Outcome::sent : terminalTakesIt ? Outcome::confirmed
                                                                                      : Outcome::notConfirmed);
            EXPECT_EQ (completion.timeMs, sentAtMs + (decidedByTheImage ? 1000 : Recorder::confirmWithinMs));
            EXPECT_EQ (completion.reported, history::reportedValues (c.type, c.platforms, after));
            EXPECT_EQ (recorder.undecided(), 0u);
        }
    }
}

// When the terminal already held what a command asks for, an image that shows it
// cannot tell whether the terminal acted: "без изменений", never "подтверждено".
// Each case makes the image before hold the sent value; the terminal then ignores
// the command (the image after is the one before).
TEST (CommandRecorder, AStateThatAlreadyHeldIsUnchangedNotConfirmed)
{
    struct HeldCase
    {
        const char* name;
        packetType type;
        void (*prepare) (Block& block, weightPlatformSettings_t& record);
        void (*holds) (configuration_t& image);
    };
    const HeldCase held[] = {
        { "zero calibration, flag already set", CalibrateZero, nullptr, [] (configuration_t& i) { i.platforms[6].state |= zeroCalibration; } },
        { "span calibration, flag already set", CalibrateSpan,
          [] (Block& b, weightPlatformSettings_t&) { le::put32 (b.data() + commandField::referenceMass, 12500); },
          [] (configuration_t& i) { i.platforms[6].state |= spanCalibration; } },
        { "control mass equal to the held one", SetControlMass, [] (Block&, weightPlatformSettings_t& r) { r.controlMass = 1000; }, nullptr },
        { "allowed deviation equal to the held one", SetAllowedDeviation, [] (Block&, weightPlatformSettings_t& r) { r.allowedDeviation = 100; }, nullptr },
        { "duty already as asked", SetDuty, [] (Block&, weightPlatformSettings_t& r) { r.state = 0; }, nullptr },
        { "clock already right within the tolerance", SyncTime,
          [] (Block& b, weightPlatformSettings_t&) { clockToBytes (calendarFromSeconds (1'800'000'000 - Recorder::clockToleranceSeconds), b.data() + commandField::clock); },
          nullptr },
        { "journal settings as held", SetJournalSettings,
          [] (Block& b, weightPlatformSettings_t&) {
              le::put32 (b.data() + commandField::journalInterval, 900);
              le::put16 (b.data() + commandField::journalThreshold, 100);
          },
          nullptr },
        { "clearing an empty journal", ClearJournal, nullptr, [] (configuration_t& i) { i.journalRecordCount = 0; } },
    };
    for (const auto& c : held)
    {
        SCOPED_TRACE (c.name);
        auto image = imageWithPlatforms();
        if (c.holds != nullptr)
            c.holds (image);
        auto record = image.platforms[6];
        Block block = blockFor (record);
        if (c.prepare != nullptr)
        {
            c.prepare (block, record);
            platformRecordToBytes (record, block.data() + commandField::platformRecord);
        }
        // Before any image too: nothing shows what the terminal held, so nothing shows a change.
        for (const bool imageBefore : { true, false })
        {
            Recorder recorder;
            Outcomes outcomes;
            connect (recorder, outcomes);
            recorder.commandSent (c.type, block.data(), true, contextAt (sentAtMs, "held"),
                                  imageBefore ? std::optional<configuration_t> (image) : std::nullopt);
            recorder.imageReceived (image, imagesBeforeSend + 1, sentAtMs + 200, sentAtMs + 200);
            ASSERT_EQ (outcomes.completions.size(), 1u);
            EXPECT_EQ (outcomes.completions[0].outcome, Outcome::unchanged);
            EXPECT_EQ (history::outcomeTextOf (outcomes.completions[0]), "без изменений");
            if (imageBefore)
            {
                EXPECT_EQ (outcomes.completions[0].reported, outcomes.entries[0].before) << "the values before and after are equal";
            }
        }
    }
}

// A search and a CAN poll report the platforms with a link after them, counted by
// their link bit, not the cells that hold a CAN id; with no image by the deadline,
// or when the program closes first, they are still sent.
TEST (CommandRecorder, ASearchOrAPollIsSentWithThePlatformsLinkedAfterIt)
{
    auto after = imageWithPlatforms();
    after.platforms[2].canId = 0x103;
    after.platforms[2].state = linkPresent;
    after.platforms[4].canId = 0x105; // a cell that holds a CAN id without a link
    for (const packetType type : { SearchPlatforms, PollCan })
    {
        SCOPED_TRACE (history::commandName (type));
        const Block block = blockFor (imageWithPlatforms().platforms[0]);
        Recorder recorder;
        Outcomes outcomes;
        connect (recorder, outcomes);
        recorder.commandSent (type, block.data(), true, contextAt (sentAtMs, "a"), imageWithPlatforms());
        recorder.imageReceived (after, imagesBeforeSend + 1, sentAtMs + Recorder::observeSentMs - 1, sentAtMs + Recorder::observeSentMs - 1);
        EXPECT_EQ (outcomes.completions.size(), 0u) << "too early for the terminal's table to show the bus";
        recorder.imageReceived (after, imagesBeforeSend + 2, sentAtMs + Recorder::observeSentMs, sentAtMs + Recorder::observeSentMs);
        ASSERT_EQ (outcomes.completions.size(), 1u);
        EXPECT_EQ (outcomes.completions[0].outcome, Outcome::sent);
        EXPECT_EQ (outcomes.completions[0].reported, (std::vector<Value> { { 0, "linkedPlatforms", "2: ВП 03, 07", 2 } }));

        recorder.commandSent (type, block.data(), true, contextAt (sentAtMs, "b"), std::nullopt);
        recorder.decideOverdue (sentAtMs + Recorder::confirmWithinMs, sentAtMs + Recorder::confirmWithinMs);
        recorder.commandSent (type, block.data(), true, contextAt (sentAtMs, "c"), std::nullopt);
        recorder.close (sentAtMs + 10);
        ASSERT_EQ (outcomes.completions.size(), 3u);
        for (const std::size_t i : { std::size_t { 1 }, std::size_t { 2 } })
        {
            EXPECT_EQ (outcomes.completions[i].outcome, Outcome::sent);
            EXPECT_TRUE (outcomes.completions[i].reported.empty());
        }
        EXPECT_STREQ (history::outcomeText (Outcome::sent), "отправлено");
    }
}

// A clearing keeps the journal's record count before it and after it.
TEST (CommandRecorder, AClearingKeepsTheRecordCountsBeforeAndAfter)
{
    const Block block = blockFor (imageWithPlatforms().platforms[0]);
    auto after = imageWithPlatforms();
    after.journalRecordCount = 1;
    Recorder recorder;
    Outcomes outcomes;
    connect (recorder, outcomes);
    recorder.commandSent (ClearJournal, block.data(), true, contextAt (sentAtMs, "clear"), imageWithPlatforms());
    recorder.imageReceived (after, imagesBeforeSend + 1, sentAtMs + 300, sentAtMs + 300);
    ASSERT_EQ (outcomes.completions.size(), 1u);
    EXPECT_EQ (outcomes.completions[0].outcome, Outcome::confirmed);
    EXPECT_EQ (outcomes.entries[0].before, (std::vector<Value> { { 0, "journalRecordCount", "40", 40 } }));
    EXPECT_EQ (outcomes.completions[0].reported, (std::vector<Value> { { 0, "journalRecordCount", "1", 1 } }));
}

// A frame that could not be written is "not sent" at once; with no image ever
// received, a written one ends "not confirmed" with nothing reported; commands
// that change nothing are not kept.
TEST (CommandRecorder, UnsentAndUnansweredCommandsAndReadsOfTheJournal)
{
    Recorder recorder;
    Outcomes outcomes;
    connect (recorder, outcomes);
    const Block block = blockOf (cases()[0]);

    recorder.commandSent (SetControlMass, block.data(), false, contextAt (sentAtMs, "down"), std::nullopt);
    ASSERT_EQ (outcomes.completions.size(), 1u);
    EXPECT_EQ (outcomes.completions[0].outcome, Outcome::notSent);
    EXPECT_TRUE (outcomes.entries[0].before.empty());
    EXPECT_EQ (outcomes.entries[0].terminalVersion, "");

    recorder.commandSent (SetControlMass, block.data(), true, contextAt (sentAtMs, "silent"), std::nullopt);
    recorder.decideOverdue (sentAtMs + Recorder::confirmWithinMs, sentAtMs + Recorder::confirmWithinMs);
    ASSERT_EQ (outcomes.completions.size(), 2u);
    EXPECT_EQ (outcomes.completions[1].outcome, Outcome::notConfirmed);
    EXPECT_TRUE (outcomes.completions[1].reported.empty());

    recorder.commandSent (ReadJournalRecord, block.data(), true, contextAt (sentAtMs, "read"), std::nullopt);
    recorder.commandSent (ConfigurationImage, block.data(), true, contextAt (sentAtMs, "image"), std::nullopt);
    EXPECT_EQ (outcomes.entries.size(), 2u);
    EXPECT_EQ (recorder.undecided(), 0u);
}

// One write of the table is 32 frames and one entry naming the platforms whose
// settings change; it is confirmed once the terminal reports all 32 records as
// written, and a frame that failed makes the write "partly sent" (31 of 32 went out).
TEST (CommandRecorder, AWriteOfTheTableIsOneEntryOfThePlatformsItChanges)
{
    const auto before = imageWithPlatforms();
    auto table = before;
    table.platforms[1].canId = 0x77;
    table.platforms[1].controlMass = 5000;
    table.platforms[6].state &= static_cast<uint8_t> (~onDuty);
    table.platforms[6].currentMass = 999; // reported fields are not settings

    for (const bool allWritten : { true, false })
    {
        Recorder recorder;
        Outcomes outcomes;
        connect (recorder, outcomes);
        recorder.beginBatch();
        for (std::size_t i = 0; i < platformCount; ++i)
        {
            const Block block = blockFor (table.platforms[i]);
            recorder.commandSent (WritePlatform, block.data(), allWritten || i != 20, contextAt (sentAtMs, "unused"), before);
        }
        EXPECT_TRUE (outcomes.entries.empty()) << "the entry is made when the write ends";
        recorder.endBatch (contextAt (sentAtMs, "w"), before);

        ASSERT_EQ (outcomes.entries.size(), 1u);
        const auto& entry = outcomes.entries[0];
        EXPECT_EQ (entry.command, "WritePlatform");
        EXPECT_EQ (entry.platforms, (std::vector<int> { 2, 7 }));
        const std::vector<Value> sent {
            { 2, "canId", "0x00000077", 0x77 },
            { 2, "controlMass", "5,000 кг", 5000 },
            { 2, "allowedDeviation", "0,000 кг", 0 },
            { 2, "onDuty", "нет", 0 },
            { 7, "canId", "0x00001A2B", 0x1A2B },
            { 7, "controlMass", "1,000 кг", 1000 },
            { 7, "allowedDeviation", "0,100 кг", 100 },
            { 7, "onDuty", "нет", 0 },
        };
        EXPECT_EQ (entry.sent, sent);
        EXPECT_EQ (entry.before.size(), 8u);
        if (! allWritten)
        {
            ASSERT_EQ (outcomes.completions.size(), 1u);
            EXPECT_EQ (outcomes.completions[0].outcome, Outcome::partlySent);
            EXPECT_EQ (outcomes.completions[0].framesSent, 31);
            EXPECT_EQ (outcomes.completions[0].platformsNotSent, std::vector<int> { 21 });
            continue;
        }

        auto halfWritten = before;
        halfWritten.platforms[1] = table.platforms[1];
        recorder.imageReceived (halfWritten, imagesBeforeSend + 1, sentAtMs + 200, sentAtMs + 200);
        EXPECT_TRUE (outcomes.completions.empty());
        recorder.imageReceived (table, imagesBeforeSend + 2, sentAtMs + 400, sentAtMs + 400);
        ASSERT_EQ (outcomes.completions.size(), 1u);
        EXPECT_EQ (outcomes.completions[0].outcome, Outcome::confirmed);
    }
}

// A write of the table that changes nothing names no platform (not "все") and,
// once an image after it shows the table as sent, is "без изменений".
TEST (CommandRecorder, AWriteOfTheTableThatChangesNothingIsUnchanged)
{
    const auto image = imageWithPlatforms();
    Recorder recorder;
    Outcomes outcomes;
    connect (recorder, outcomes);
    recorder.beginBatch();
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        const Block block = blockFor (image.platforms[i]);
        recorder.commandSent (WritePlatform, block.data(), true, {}, std::nullopt);
    }
    recorder.endBatch (contextAt (sentAtMs, "same"), image);
    ASSERT_EQ (outcomes.entries.size(), 1u);
    EXPECT_TRUE (outcomes.entries[0].platforms.empty());
    EXPECT_TRUE (outcomes.entries[0].sent.empty());
    EXPECT_EQ (history::platformsText (outcomes.entries[0]), "нет");
    recorder.imageReceived (image, imagesBeforeSend + 1, sentAtMs + 300, sentAtMs + 300);
    ASSERT_EQ (outcomes.completions.size(), 1u);
    EXPECT_EQ (outcomes.completions[0].outcome, Outcome::unchanged);
    EXPECT_TRUE (outcomes.completions[0].reported.empty());
}

// A write of the table cut off after its first frames (the line went down) says
// how many frames went out and names the platforms not sent; one of which no
// frame went out is "not sent". The outcome line reads back as it was written.
TEST (CommandRecorder, AWriteOfTheTableCutOffPartWayIsPartlySent)
{
    const auto before = imageWithPlatforms();
    for (const std::size_t framesWritten : { std::size_t { 5 }, std::size_t { 0 } })
    {
        Recorder recorder;
        Outcomes outcomes;
        connect (recorder, outcomes);
        recorder.beginBatch();
        for (std::size_t i = 0; i < platformCount; ++i)
        {
            auto record = before.platforms[i];
            record.controlMass = 7000;
            const Block block = blockFor (record);
            recorder.commandSent (WritePlatform, block.data(), i < framesWritten, contextAt (sentAtMs, "unused"), before);
        }
        recorder.endBatch (contextAt (sentAtMs, "w"), before);
        ASSERT_EQ (outcomes.completions.size(), 1u);
        const auto& completion = outcomes.completions[0];
        const history::FileContents::Record record { outcomes.entries.at (0), completion };
        if (framesWritten == 0)
        {
            EXPECT_EQ (completion.outcome, Outcome::notSent);
            EXPECT_EQ (history::outcomeTextOf (record), "не отправлено");
            continue;
        }
        EXPECT_EQ (completion.outcome, Outcome::partlySent);
        EXPECT_EQ (history::outcomeTextOf (record),
                   "отправлено частично: 5 из 32, не отправлены ВП 06, 07, 08, 09, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, "
                   "22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32");
        const auto line = history::completionLine (completion);
        const auto read = history::parseLine (std::string_view (line).substr (0, line.size() - 1));
        ASSERT_TRUE (read.completion.has_value()) << line;
        EXPECT_TRUE (*read.completion == completion) << line;
        EXPECT_EQ (recorder.undecided(), 0u);
    }
}

// The time to confirm runs on the monotonic clock: the wall clock stepping an
// hour forward decides nothing early, and stepping back delays nothing. The
// outcome keeps the wall clock's time.
TEST (CommandRecorder, TheTimeToConfirmRunsOnTheMonotonicClock)
{
    const Block block = blockOf (cases()[0]);
    constexpr int64_t steadyAtSend = 1'000'000;
    constexpr int64_t hourMs = 3'600'000;
    for (const int64_t wallStep : { hourMs, -hourMs })
    {
        Recorder recorder;
        Outcomes outcomes;
        connect (recorder, outcomes);
        auto context = contextAt (sentAtMs, "e");
        context.steadyMs = steadyAtSend;
        recorder.commandSent (SetControlMass, block.data(), true, context, imageWithPlatforms());
        recorder.decideOverdue (sentAtMs + wallStep + 100, steadyAtSend + 100);
        recorder.imageReceived (imageWithPlatforms(), imagesBeforeSend + 1, sentAtMs + wallStep + 200, steadyAtSend + 200);
        EXPECT_EQ (outcomes.completions.size(), 0u) << "wall step " << wallStep;
        recorder.decideOverdue (sentAtMs + wallStep + Recorder::confirmWithinMs, steadyAtSend + Recorder::confirmWithinMs);
        ASSERT_EQ (outcomes.completions.size(), 1u) << "wall step " << wallStep;
        EXPECT_EQ (outcomes.completions[0].outcome, Outcome::notConfirmed);
        EXPECT_EQ (outcomes.completions[0].timeMs, sentAtMs + wallStep + Recorder::confirmWithinMs);
    }
}

// A frame of a write of the table whose record names cell 0 (no platform: the
// terminal refuses it) is compared with no platform of the image.
TEST (CommandRecorder, AFrameOfCellZeroNamesNoPlatform)
{
    const auto before = imageWithPlatforms();
    Recorder recorder;
    Outcomes outcomes;
    connect (recorder, outcomes);
    recorder.beginBatch();
    auto record = before.platforms[1];
    record.controlMass = 3000;
    for (const uint8_t cell : { uint8_t { 0 }, record.cellNumber })
    {
        auto sent = record;
        sent.cellNumber = cell;
        const Block block = blockFor (sent);
        recorder.commandSent (WritePlatform, block.data(), true, contextAt (sentAtMs, "unused"), before);
    }
    recorder.endBatch (contextAt (sentAtMs, "w"), before);
    ASSERT_EQ (outcomes.entries.size(), 1u);
    EXPECT_EQ (outcomes.entries[0].platforms, std::vector<int> { record.cellNumber });
}

// Entries still undecided when the program closes are decided as such, at the
// time it closes; decided ones are not touched again.
TEST (CommandRecorder, EntriesUndecidedAtCloseAreKeptAsClosed)
{
    Recorder recorder;
    Outcomes outcomes;
    connect (recorder, outcomes);
    const Block block = blockOf (cases()[0]);
    recorder.commandSent (SetControlMass, block.data(), false, contextAt (sentAtMs, "down"), std::nullopt);
    recorder.commandSent (SetControlMass, block.data(), true, contextAt (sentAtMs, "a"), std::nullopt);
    recorder.commandSent (SetAllowedDeviation, block.data(), true, contextAt (sentAtMs, "b"), std::nullopt);
    ASSERT_EQ (recorder.undecided(), 2u);
    recorder.close (sentAtMs + 1500);
    ASSERT_EQ (outcomes.completions.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i)
    {
        EXPECT_EQ (outcomes.completions[i].entryId, i == 1 ? "a" : "b");
        EXPECT_EQ (outcomes.completions[i].outcome, Outcome::closed);
        EXPECT_EQ (outcomes.completions[i].timeMs, sentAtMs + 1500);
    }
    EXPECT_STREQ (history::outcomeText (Outcome::closed), "не решено: программа закрыта");
    EXPECT_EQ (recorder.undecided(), 0u);
    recorder.close (sentAtMs + 2000);
    EXPECT_EQ (outcomes.completions.size(), 3u);
}

TEST (CommandRecorder, TextsAsTheUserReadsThem)
{
    EXPECT_EQ (history::kilogramsText (0), "0,000 кг");
    EXPECT_EQ (history::kilogramsText (-500), "-0,500 кг");
    EXPECT_EQ (history::kilogramsText (2'147'483'647), "2147483,647 кг");
    EXPECT_EQ (history::kilogramsText (-2'147'483'648LL), "-2147483,648 кг");
    EXPECT_EQ (history::clockText (calendarFromSeconds (0)), "01.01.1970 00:00:00");
    EXPECT_EQ (history::secondsText (900), "900 с");
}

// The history page's filter offers every command the history keeps, once each, by its Russian title.
TEST (CommandRecorder, TheFilterOffersEveryKeptCommand)
{
    const auto& offered = history::commandNames();
    for (const auto& info : packetTypes())
    {
        const auto count = std::count (offered.begin(), offered.end(), info.name);
        EXPECT_EQ (count, info.changesTerminal ? 1 : 0) << info.name;
        EXPECT_EQ (history::commandTitle (info.name) != info.name, info.changesTerminal) << info.name;
    }
    EXPECT_EQ (offered.size(), static_cast<std::size_t> (std::count_if (packetTypes().begin(), packetTypes().end(),
                                                                        [] (const PacketInfo& p) { return p.changesTerminal; })));
}
