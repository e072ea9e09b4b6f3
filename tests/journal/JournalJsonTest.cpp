// The journal as JSON lines: each record's line parsed back and its values checked
// against the wire bytes it came from.
#include "JournalValuesSupport.h"
#include "journal/JournalJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace zet::test;

TEST (JournalJson, OneObjectALineWithThePlatformsInKilograms)
{
    // ВП 01 with link and on duty; ВП 02 without link, a negative control mass,
    // deviation and both calibrations flagged; ВП 03 an empty slot.
    const auto bytes = recordBytes (1'765'000'000, 7,
                                    { { 0x0A, 0x08 | 0x10, 500, 12'345, 21, 12'000 }, { 0x1B, 0x01 | 0x02 | 0x04, 250, 777, 33, -1'000 } });
    const auto line = journalJsonLine (journalRecordValues (bytes.data()));
    ASSERT_FALSE (line.empty());
    EXPECT_EQ (line.back(), '\n');
    EXPECT_EQ (line.find ('\n'), line.size() - 1);

    const auto parsed = nlohmann::json::parse (line);
    EXPECT_EQ (parsed["record"], 7);
    EXPECT_EQ (parsed["time"], "2025-12-06T05:46:40"); // the journal's own clock, no zone shift
    ASSERT_EQ (parsed["platforms"].size(), 32u);

    struct Expected
    {
        int cell;
        int canId;
        nlohmann::json currentMass, controlMass, allowedDeviation, temperature;
        bool link, onDuty;
        nlohmann::json massDeviation;
        bool zeroCalibrated, spanCalibrated;
    } cases[] {
        { 1, 0x0A, 12.345, 12.0, 0.5, 21, true, true, false, false, false },
        { 2, 0x1B, nullptr, -1.0, 0.25, nullptr, false, false, nullptr, true, true },
        { 3, 0, nullptr, 0.0, 0.0, nullptr, false, false, nullptr, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cell);
        const auto& p = parsed["platforms"][static_cast<std::size_t> (c.cell - 1)];
        EXPECT_EQ (p["cell"], c.cell);
        EXPECT_EQ (p["canId"], c.canId);
        EXPECT_EQ (p["currentMass"], c.currentMass);
        EXPECT_EQ (p["controlMass"], c.controlMass);
        EXPECT_EQ (p["allowedDeviation"], c.allowedDeviation);
        EXPECT_EQ (p["temperature"], c.temperature);
        EXPECT_EQ (p["link"], c.link);
        EXPECT_EQ (p["onDuty"], c.onDuty);
        EXPECT_EQ (p["massDeviation"], c.massDeviation);
        EXPECT_EQ (p["zeroCalibrated"], c.zeroCalibrated);
        EXPECT_EQ (p["spanCalibrated"], c.spanCalibrated);
    }
    // Exact decimals, never a binary fraction's digits.
    EXPECT_NE (line.find ("\"currentMass\":12.345,"), std::string::npos) << line;
    EXPECT_NE (line.find ("\"controlMass\":-1.000,"), std::string::npos) << line;

    // A record read back from an export file has no number of the terminal's.
    auto unnumbered = journalRecordValues (bytes.data());
    unnumbered.recordNumber = 0;
    EXPECT_TRUE (nlohmann::json::parse (journalJsonLine (unnumbered))["record"].is_null());
}
