// The simulated terminal's model: command effects as later images show them, the
// journal, and the simulator's command line.
#include "simulator/SimulatorEngine.h"
#include "simulator/SimulatorOptions.h"
#include "simulator/TerminalModel.h"
#include "support/ScratchFolder.h"
#include "wire/ByteOrder.h"
#include "wire/CommandBlock.h"
#include "wire/Commands.h"
#include "wire/ConfigurationLayout.h"
#include "wire/Protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
using zet::sim::ModelSettings;
using zet::sim::TerminalModel;

// Reads the model the way a receiver would: serialise, check the CRC, decode. The check is an
// EXPECT because ASSERT macros cannot be used in a function that returns a value, so decoding goes
// on after a bad CRC.
configuration_t imageOf (const TerminalModel& model)
{
    uint8_t bytes[configurationImageSize];
    model.buildImage (bytes);
    EXPECT_TRUE (payloadCrcMatches (bytes, sizeof (bytes)));
    return configurationFromBytes (bytes);
}

// Starts from the cell's present record, so fields that `edit` leaves alone keep their values.
// `cell` counts from 1; 0 would turn into a huge index.
std::vector<uint8_t> blockFor (const TerminalModel& model, int cell, const std::function<void (weightPlatformSettings_t&, uint8_t*)>& edit)
{
    std::vector<uint8_t> block (commandBlockSize, 0);
    weightPlatformSettings_t record = model.cell (static_cast<std::size_t> (cell - 1));
    // The record is written into the block after the edit, so bytes that `edit` sets directly must
    // lie beyond the record or they are overwritten. Those used in this file begin at offset 26.
    // Sealing comes last, over the finished bytes.
    edit (record, block.data());
    platformRecordToBytes (record, block.data());
    sealCommandBlock (block.data());
    return block;
}

ModelSettings steadySettings()
{
    ModelSettings s;
    s.steady = true;
    s.startTime = 1700000000;
    return s;
}

// One row of the effects table. `shows` must be false before the command and true after it. `name`
// also goes into trace file names, so it has to be unique even where two rows share a `type`, as
// SetDutyOn and SetDutyOff do.
struct Effect
{
    const char* name;
    uint8_t type;
    int cell;
    std::function<void (weightPlatformSettings_t&, uint8_t*)> edit;
    std::function<bool (const configuration_t&)> shows;
};

// Packed fields are read into values: GoogleTest's checks bind references, which a packed field cannot take.
template <typename T>
T value (T field) { return field; }

// Cells count from 1 here and in flag(), while the platforms array counts from 0. Returning a copy
// also keeps packed fields away from the reference-binding checks.
int32_t massOf (const configuration_t& image, int cell) { return image.platforms[cell - 1].currentMass; }
bool flag (const configuration_t& image, int cell, uint8_t bit) { return (image.platforms[cell - 1].state & bit) != 0; }

// One command of each kind, and what the next image shows once the terminal did it.
const std::vector<Effect>& effects()
{
    // SetDuty carries the state to be left: 0 turns duty on, onDuty turns it off. SyncTime's bytes
    // 32 to 37 hold seconds, minutes, hours, weekday, day and month, with the year at 38; the
    // sample is Sunday 2 January 2022, weekday 7. SearchPlatforms should fill cells 9 to 12 with
    // ids up to 0x10C and leave cell 13 empty. Id 0x555 has no platform behind it, so cell 6 loses
    // its link and reads 0.
    static const std::vector<Effect> table = {
        { "SetControlMass", SetControlMass, 2, [] (auto& r, auto*) { r.controlMass = 12345; },
          [] (const auto& i) { return i.platforms[1].controlMass == 12345 && i.platforms[1].currentDeviation == i.platforms[1].currentMass - 12345; } },
        { "SetAllowedDeviation", SetAllowedDeviation, 2, [] (auto& r, auto*) { r.allowedDeviation = 50000; },
          [] (const auto& i) { return i.platforms[1].allowedDeviation == 50000; } },
        { "SetDutyOn", SetDuty, 2, [] (auto& r, auto*) { r.state = 0; }, [] (const auto& i) { return flag (i, 2, onDuty); } },
        { "SetDutyOff", SetDuty, 1, [] (auto& r, auto*) { r.state = onDuty; }, [] (const auto& i) { return ! flag (i, 1, onDuty); } },
        { "CalibrateZero", CalibrateZero, 4, [] (auto&, auto*) {},
          [] (const auto& i) { return std::abs (massOf (i, 4)) <= 2 * TerminalModel::noiseGrams && flag (i, 4, zeroCalibration); } },
        { "CalibrateSpan", CalibrateSpan, 5, [] (auto&, auto* b) { le::put32 (b + 26, 60000); },
          [] (const auto& i) { return std::abs (massOf (i, 5) - 60000) <= 20 && flag (i, 5, spanCalibration); } },
        { "SyncTime", SyncTime, 1, [] (auto&, auto* b) { b[32] = 5; b[33] = 4; b[34] = 3; b[35] = 7; b[36] = 2; b[37] = 1; le::put16 (b + 38, 2022); },
          [] (const auto& i) { return i.year == 2022 && i.month == 1 && i.day == 2 && i.hours == 3 && i.minutes == 4 && i.seconds == 5 && i.weekday == 7; } },
        { "WritePlatformNewId", WritePlatform, 6, [] (auto& r, auto*) { r.canId = 0x555; r.controlMass = 900; },
          [] (const auto& i) { return i.platforms[5].canId == 0x555 && i.platforms[5].controlMass == 900 && ! flag (i, 6, linkPresent) && massOf (i, 6) == 0; } },
        { "WritePlatformEmpty", WritePlatform, 7, [] (auto& r, auto*) { r.canId = 0; }, [] (const auto& i) { return i.platforms[6].canId == 0; } },
        { "SearchPlatforms", SearchPlatforms, 1, [] (auto&, auto*) {},
          [] (const auto& i) { return i.platforms[8].canId == 0x109 && i.platforms[11].canId == 0x10C && flag (i, 12, linkPresent) && i.platforms[12].canId == 0; } },
        { "SetJournalSettings", SetJournalSettings, 1, [] (auto&, auto* b) { le::put32 (b + 40, 60); le::put16 (b + 44, 250); },
          [] (const auto& i) { return i.journalInterval == 60 && i.journalMassThreshold == 250; } },
        { "ClearJournal", ClearJournal, 1, [] (auto&, auto*) {}, [] (const auto& i) { return i.journalRecordCount == 0; } },
    };
    return table;
}

TEST (TerminalModel, EveryCommandShowsInTheNextImage)
{
    // Every row runs on its own model, so no command sees what an earlier one changed.
    for (const auto& e : effects())
    {
        ModelSettings settings = steadySettings();
        // ClearJournal needs something to clear: with an empty journal its row would already hold
        // before the command.
        settings.journalPrefill = 3;
        TerminalModel model (settings);
        const configuration_t before = imageOf (model);
        // A row that held beforehand would pass even if the command did nothing.
        EXPECT_FALSE (e.shows (before)) << e.name << " already holds before the command";
        const auto effect = model.apply (e.type, blockFor (model, e.cell, e.edit).data());
        EXPECT_TRUE (effect.applied) << e.name << ": " << effect.text;
        // A short step lets the model work out its values again, yet stays well inside the time
        // the calibration flags remain set, which two rows look for.
        model.advance (100);
        EXPECT_TRUE (e.shows (imageOf (model))) << e.name;
    }
}

TEST (TerminalModel, DefaultImageIsPlausible)
{
    TerminalModel model (steadySettings());
    model.advance (100);
    const configuration_t image = imageOf (model);
    EXPECT_EQ (std::string (image.terminalVersion), TerminalModel::versionText);
    // The default terminal has platforms in cells 1 to 8; cells 9 to 32 must have neither an id
    // nor a link, but still carry their own cell number.
    for (int cell = 1; cell <= 32; ++cell)
    {
        const auto& p = image.platforms[cell - 1];
        EXPECT_EQ (p.cellNumber, cell);
        EXPECT_EQ (p.canId != 0, cell <= 8) << cell;
        EXPECT_EQ ((p.state & linkPresent) != 0, cell <= 8) << cell;
        if (cell <= 8)
        {
            EXPECT_EQ (value (p.currentDeviation), p.currentMass - p.controlMass);
            // The flag has to match the comparison in both directions, and a deviation exactly
            // equal to the tolerance does not raise it.
            EXPECT_EQ ((p.state & massDeviation) != 0, std::abs (p.currentDeviation) > p.allowedDeviation) << cell;
            EXPECT_GT (value (p.temperature), 100);
            EXPECT_NE (value (p.version), 0);
        }
    }
    // Without one cell known to be out of tolerance, the loop above would also pass if no flag
    // were ever set.
    EXPECT_TRUE (flag (image, 3, massDeviation)) << "cell 3 carries a load outside its tolerance";
}

TEST (TerminalModel, PollCanLinksExactlyThePlatformsOnTheBus)
{
    TerminalModel model (steadySettings());
    // 0x10A is one of the ids SearchPlatforms finds on the bus; 0x999 is not. Both are written to
    // cells that start empty.
    model.apply (WritePlatform, blockFor (model, 9, [] (auto& r, auto*) { r.canId = 0x10A; }).data());
    model.apply (WritePlatform, blockFor (model, 10, [] (auto& r, auto*) { r.canId = 0x999; }).data());
    // Writing an id does not set the link by itself, even for a platform that is present, so the
    // link seen below comes from PollCan.
    EXPECT_FALSE (flag (imageOf (model), 9, linkPresent));
    model.apply (PollCan, blockFor (model, 1, [] (auto&, auto*) {}).data());
    const auto image = imageOf (model);
    EXPECT_TRUE (flag (image, 9, linkPresent));
    EXPECT_FALSE (flag (image, 10, linkPresent));
}

TEST (TerminalModel, CalibrationFlagsClearAfterTwoSeconds)
{
    TerminalModel model (steadySettings());
    model.apply (CalibrateZero, blockFor (model, 1, [] (auto&, auto*) {}).data());
    // The flag is looked at 100 ms before its time is up and, after 200 ms more, 100 ms past it.
    // Working from the constant keeps both checks valid if the duration changes.
    model.advance (TerminalModel::calibrationFlagMs - 100);
    EXPECT_TRUE (flag (imageOf (model), 1, zeroCalibration));
    model.advance (200);
    EXPECT_FALSE (flag (imageOf (model), 1, zeroCalibration));
}

TEST (TerminalModel, JournalRecordsEveryIntervalAndOnMassChanges)
{
    ModelSettings settings = steadySettings();
    settings.journalInterval = 1;
    TerminalModel model (settings);
    // 35 steps of 100 ms make 3.5 s, so an interval of 1 s gives records at 1, 2 and 3 s. The half
    // second left over keeps the count away from a boundary.
    for (int i = 0; i < 35; ++i)
        model.advance (100);
    EXPECT_EQ (model.journalCount(), 3u);

    // An interval of 0 turns timed records off, so any record in the second model comes from a
    // change of mass.
    settings.journalInterval = 0;
    TerminalModel byMass (settings);
    byMass.advance (1000);
    EXPECT_EQ (byMass.journalCount(), 0u) << "noise stays below the threshold";
    // Zeroing cell 2 removes its whole load at once, which the next step must log as a single
    // record.
    byMass.apply (CalibrateZero, blockFor (byMass, 2, [] (auto&, auto*) {}).data()); // 20 kg -> 0
    byMass.advance (100);
    EXPECT_EQ (byMass.journalCount(), 1u);
}

TEST (TerminalModel, JournalRecordsAreNumberedAndLimited)
{
    ModelSettings settings = steadySettings();
    // Five records are asked for but only four may be kept, so the limit applies to the prefill
    // too, and the image has to report the same count.
    settings.journalPrefill = 5;
    settings.journalLimit = 4;
    TerminalModel model (settings);
    EXPECT_EQ (model.journalCount(), 4u);
    EXPECT_EQ (value (imageOf (model).journalRecordCount), 4);
    // 1 and 4 are the first and last valid numbers. The refusals of 0 and 5 at the end of the test
    // mark the two edges just outside.
    for (uint16_t number : { 1, 4 })
    {
        uint8_t record[journalPayloadSize];
        ASSERT_TRUE (model.buildJournalRecord (number, record));
        EXPECT_TRUE (payloadCrcMatches (record, sizeof (record)));
        // The record carries its own number at offset 532. Entries are 16 bytes each from offset
        // 0, so cell 2's starts at 16, with the id first and a signed 24-bit mass at +13; 20000 is
        // its 20 kg load.
        EXPECT_EQ (le::get16 (record + 532), number);
        EXPECT_EQ (le::get32 (record + 16 + 0), 0x102u) << "entry 2 holds cell 2's platform";
        EXPECT_EQ (le::getS24 (record + 16 + 13), 20000);
    }
    uint8_t record[journalPayloadSize];
    EXPECT_FALSE (model.buildJournalRecord (0, record));
    EXPECT_FALSE (model.buildJournalRecord (5, record));
}

// A command the terminal is told to ignore arrives whole and valid and changes
// nothing; one it is told to drop is lost before it; the others act as ever. The
// trace says which.
TEST (SimulatorEngine, IgnoredAndDroppedCommandsChangeNothing)
{
    const zet::test::ScratchFolder folder ("zet-sim-ignore");
    for (const auto& e : effects())
    {
        // The run with no option is the control: it shows that the same frame does act when
        // nothing holds it back.
        for (const char* mode : { "", "--ignore", "--drop" })
        {
            SCOPED_TRACE (std::string (e.name) + " " + mode);
            zet::sim::SimulatorOptions options;
            std::string error;
            // A second command goes first in the list, so the one under test is found only if the
            // whole list is read. The SetControlMass row takes PollCan instead, to avoid naming
            // itself twice.
            const std::string others = e.type == SetControlMass ? "PollCan" : "SetControlMass";
            // Named in a list, as on the command line.
            const std::vector<std::string> arguments = *mode == '\0' ? std::vector<std::string> {}
                                                                     : std::vector<std::string> { mode, others + "," + packetInfo (e.type)->name };
            ASSERT_TRUE (zet::sim::parseSimulatorOptions (arguments, options, error)) << error;
            options.rate = 0;
            ModelSettings settings = steadySettings();
            settings.journalPrefill = 3;
            TerminalModel model (settings);
            // mode + 2 skips the two dashes, so SetDutyOn with --drop writes SetDutyOndrop.jsonl.
            // Each combination gets its own file and no trace overwrites another.
            const std::string tracePath = folder.file (std::string (e.name) + (*mode == '\0' ? "" : mode + 2) + ".jsonl");
            {
                // The inner block ends the engine and then the writer before the file is opened
                // for reading below, so the trace is complete by then.
                zet::sim::TraceWriter trace (tracePath);
                zet::sim::SimulatorEngine engine (options, model, trace);
                const auto block = blockFor (model, e.cell, e.edit);
                uint8_t frame[frameBufferSize];
                const auto length = assembleFrame (static_cast<packetType> (e.type), block.data(), commandBlockSize, frame, sizeof (frame));
                // The frame arrives at 10 ms and the tick follows at 110 ms, the same 100 ms that
                // the direct model test allows for an effect to show.
                engine.received (frame, length, 10);
                engine.tick (110);
            }
            EXPECT_EQ (e.shows (imageOf (model)), *mode == '\0');
            std::ifstream traced (tracePath);
            std::string line, received;
            // One frame is sent, so the last received line in the trace is the one that belongs to
            // it.
            while (std::getline (traced, line))
                if (line.find ("\"dir\":\"rx\"") != std::string::npos)
                    received = line;
            // The trace names the fault like the option without its dashes: --ignore gives
            // "fault":"ignore". A command that acts must have no fault key at all, not an empty
            // one.
            const std::string fault = *mode == '\0' ? "" : std::string ("\"fault\":\"") + (mode + 2) + "\"";
            EXPECT_EQ (received.find ("\"fault\"") != std::string::npos, ! fault.empty()) << received;
            if (! fault.empty())
            {
                EXPECT_NE (received.find (fault), std::string::npos) << received;
                EXPECT_NE (received.find ("\"applied\":false"), std::string::npos) << received;
            }
        }
    }
}

// A journal request the terminal ignores goes unanswered.
TEST (SimulatorEngine, AnIgnoredJournalRequestIsNotAnswered)
{
    // The run without --ignore proves that this request is normally answered, so the silence in
    // the other run means something.
    for (const bool ignored : { false, true })
    {
        zet::sim::SimulatorOptions options;
        std::string error;
        ASSERT_TRUE (zet::sim::parseSimulatorOptions (ignored ? std::vector<std::string> { "--ignore", "ReadJournalRecord" }
                                                              : std::vector<std::string> {},
                                                      options, error));
        options.rate = 1; // no image before the answer
        ModelSettings settings = steadySettings();
        settings.journalPrefill = 3;
        TerminalModel model (settings);
        zet::sim::TraceWriter trace ("");
        zet::sim::SimulatorEngine engine (options, model, trace);
        // The first tick may queue an image; clearing it leaves the answer as the only thing that
        // can count in queuedBytes().
        engine.tick (0);
        engine.output().clear();
        // Here the request is a full-size command block with the number put in by hand. Record 2
        // is one of the three prefilled, and the number must be in place before the block is
        // sealed.
        std::vector<uint8_t> block (commandBlockSize, 0);
        le::put16 (block.data() + commandField::journalValue, 2);
        sealCommandBlock (block.data());
        uint8_t frame[frameBufferSize];
        const auto length = assembleFrame (ReadJournalRecord, block.data(), commandBlockSize, frame, sizeof (frame));
        engine.received (frame, length, 10);
        // Exactly one journal frame is expected, header and payload, so an extra or a cut answer
        // fails as well.
        EXPECT_EQ (engine.queuedBytes(), ignored ? 0u : frameHeaderSize + journalPayloadSize);
    }
}

TEST (SimulatorOptions, ParsesOptionsAndRefusesBadOnes)
{
    zet::sim::SimulatorOptions o;
    std::string error;
    ASSERT_TRUE (zet::sim::parseSimulatorOptions ({ "--port", "3", "--rate", "0", "--journal", "12", "--garbage", "--bad-crc-every", "5" }, o, error)) << error;
    EXPECT_EQ (o.port, 3);
    EXPECT_EQ (o.rate, 0);
    EXPECT_EQ (o.journal, 12u);
    EXPECT_TRUE (o.faults.garbage);
    EXPECT_EQ (o.faults.badCrcEvery, 5u);
    EXPECT_TRUE (o.faults.ignoreCommands.empty()) << "by default every command acts";
    EXPECT_TRUE (o.faults.dropCommands.empty());
    ASSERT_TRUE (zet::sim::parseSimulatorOptions ({ "--ignore", "SetControlMass,CalibrateZero,SetControlMass", "--drop", "PollCan" }, o, error)) << error;
    // A name given twice is kept once, at its first place: three names in, two types out.
    EXPECT_EQ (o.faults.ignoreCommands, (std::vector<uint8_t> { SetControlMass, CalibrateZero }));
    EXPECT_EQ (o.faults.dropCommands, std::vector<uint8_t> { PollCan });

    // The cases cover a missing value, numbers out of range or not whole, an unknown option, and
    // name lists that are empty, unknown or end in a comma, which leaves an empty last name.
    // ConfigurationImage is refused because it is not a command to the terminal.
    const std::vector<std::vector<std::string>> bad {
        { "--port" },
        { "--port", "0" },
        { "--port", "x" },
        { "--rate", "-1" },
        { "--journal", "1.5" },
        { "--nonsense" },
        { "--silence-after", "2" },
        { "--ignore" },
        { "--ignore", "" },
        { "--ignore", "Nonsense" },
        { "--ignore", "SetControlMass," },
        { "--drop", "ConfigurationImage" },
    };
    for (const auto& arguments : bad)
    {
        // Fresh options for each case keep a value parsed from one bad line out of the next.
        zet::sim::SimulatorOptions fresh;
        EXPECT_FALSE (zet::sim::parseSimulatorOptions (arguments, fresh, error)) << arguments.front();
    }
}

TEST (SimulatorOptions, HelpDocumentsEveryCommand)
{
    const std::string help = zet::sim::simulatorHelpText();
    // The names are listed by hand, so a new command is covered here only once it is added. The
    // search is for plain text anywhere in the help.
    for (const char* name : { "PollCan", "SearchPlatforms", "SetControlMass", "SetAllowedDeviation", "SetDuty", "CalibrateZero",
                              "CalibrateSpan", "SyncTime", "WritePlatform", "SetJournalSettings", "ClearJournal", "ReadJournalRecord" })
        EXPECT_NE (help.find (name), std::string::npos) << name;
    for (const char* option : { "--ignore", "--drop" })
        EXPECT_NE (help.find (option), std::string::npos) << option;
}
} // namespace
