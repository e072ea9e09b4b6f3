// The Control page's logic without widgets: its clock, text parsing,
// cell images and the texts of the data block.
#include "models/ControlLogic.h"
#include "core/DecimalText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace
{
// The Cyrillic, º and full-width literals in these tests hold bytes above 127, which JUCE's plain
// const char* constructor does not decode as UTF-8, so they are wrapped in CharPointer_UTF8 first.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// Starts from the default record of index 0, so every field other than the CAN id and the state
// holds its default; a test that depends on another field sets it itself.
weightPlatformSettings_t recordWith (uint32_t canId, uint8_t state)
{
    weightPlatformSettings_t record = defaultPlatformRecord (0);
    record.canId = canId;
    record.state = state;
    return record;
}
} // namespace

// A sign must touch its number, so "- 5" fails, and at least one digit is needed, so a lone "," or
// "-" fails, while ",5" and "5," pass. Exponents and hexadecimal, which the C library's strtod
// would accept, are refused, as is any trailing text such as a unit.
TEST (TypedNumber, APointOrACommaOnceWithSpacesAroundAndNothingElse)
{
    struct Case
    {
        const char* text;
        // An empty optional keeps "no number typed" apart from a typed zero.
        std::optional<double> value;
    };
    const Case cases[] = {
        { "12,5", 12.5 },
        { "12.5", 12.5 },
        { " 12,5\t", 12.5 },
        { "-0,5", -0.5 },
        { "+3", 3.0 },
        { ",5", 0.5 },
        { "5,", 5.0 },
        { "900", 900.0 },
        { "007", 7.0 },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "12.5кг", std::nullopt },
        { "1,2,3", std::nullopt },
        { "1.2,3", std::nullopt },
        { "abc", std::nullopt },
        { "1e3", std::nullopt },
        { "- 5", std::nullopt },
        { ",", std::nullopt },
        { "-", std::nullopt },
        { "12 5", std::nullopt },
        { "0x10", std::nullopt },
        { "１２", std::nullopt }, // full-width digits
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseTypedNumber (utf8 (c.text)), c.value) << '"' << c.text << '"';
    EXPECT_EQ (notANumberMessage (utf8 ("Масса груза"), "12,5"), utf8 ("Масса груза: введите число, например 12,5"));
}

// The text becomes a float of kilograms, and the product with 1000 keeps more precision than a
// float before its fraction is cut. For 1.005 the float lies just below, the product is about
// 1004.999995, and 1004 grams remain. Rounding to nearest or multiplying in float would change
// that result.
TEST (ReferenceMass, ParsedAsSinglePrecisionKilogramsAndTruncated)
{
    // The ends of the int32_t range are expected results here: 9999999 kg is 9999999000 g, above
    // 2147483647. The limit has to be applied before the conversion, because casting an
    // out-of-range floating-point value to an integer is undefined in C++.
    constexpr auto max = std::numeric_limits<int32_t>::max();
    constexpr auto min = std::numeric_limits<int32_t>::min();
    struct Case
    {
        const char* text;
        std::optional<int32_t> grams;
    };
    const Case cases[] = {
        { "12.345", 12345 },
        { "12,345", 12345 },
        { "1.005", 1004 }, // 1.005f is 1.00499999…; a product rounded to float would give 1005
        { "1,005", 1004 },
        { "12,5", 12500 },
        { " 12,5 ", 12500 },
        { "-0.5", -500 },
        { "  2", 2000 },
        { "0.001", 1 },
        { "9999999", max }, // beyond 32 bits: held at the end of the range
        { "-9999999", min },
        { "", std::nullopt }, // no number: no reference mass at all
        { "abc", std::nullopt },
        { "kg 5", std::nullopt },
        { "12.5кг", std::nullopt },
        { "1,2,3", std::nullopt },
        { "3e9", std::nullopt },
        { "nan", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseReferenceMass (utf8 (c.text)), c.grams) << '"' << c.text << '"';
}

// Parsing has no failure result: text without hexadecimal digits gives 0, the id that
// CellImageChoice expects to show as an empty cell. Each digit shifts the earlier ones up by four
// bits, so in "123456789" the leading 1 leaves the 32-bit value and 0x23456789 remains. Digits on
// both sides of a skipped character join, as "ab-cd" shows.
TEST (CanIdText, EveryHexadecimalDigitCountsAndEverythingElseIsSkipped)
{
    struct Case
    {
        const char* text;
        uint32_t value;
    };
    const Case cases[] = {
        { "0x1A2B", 0x00001A2Bu }, // the x is skipped, 0 1 A 2 B are taken
        { "zz", 0 },
        { "", 0 },
        { "1a2b", 0x1A2Bu },
        { "ab-cd", 0xABCDu },
        { " ff ", 0xFFu },
        { "FFFFFFFF", 0xFFFFFFFFu },
        { "123456789", 0x23456789u }, // 32-bit: only the last eight digits count
        { "Ёж 7", 0x7u },             // Cyrillic letters are no digits
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseCanIdText (utf8 (c.text)), c.value) << c.text;
}

// juce::Time counts months from 0 and weekdays from Sunday as 0, so the month needs one added and
// Sunday has to become 7, while Monday to Saturday keep 1 to 6.
TEST (LocalClock, WeekStartsOnMondayAndMonthsCountFromOne)
{
    struct Case
    {
        int year, month0, day, weekday;
    };
    const Case cases[] = {
        { 2021, 2, 22, 1 },  // Monday
        { 2021, 2, 27, 6 },  // Saturday
        { 2021, 2, 28, 7 },  // Sunday
        { 2024, 11, 31, 2 }, // Tuesday, December
    };
    for (const auto& c : cases)
    {
        // The final true makes these fields local time, so the expected hour holds in whatever
        // time zone the test runs.
        const juce::Time time (c.year, c.month0, c.day, 23, 59, 58, 0, true);
        const LocalClock clock = localClockOf (time);
        // The unary plus promotes a narrow integer to int, so a mismatch is reported as a number
        // and not as a character.
        EXPECT_EQ (+clock.weekday, c.weekday) << c.year << "-" << c.month0 + 1 << "-" << c.day;
        EXPECT_EQ (+clock.month, c.month0 + 1);
        EXPECT_EQ (+clock.day, c.day);
        EXPECT_EQ (+clock.year, c.year);
        EXPECT_EQ (+clock.hours, 23);
        EXPECT_EQ (+clock.minutes, 59);
        EXPECT_EQ (+clock.seconds, 58);
    }
}

TEST (PlatformReset, EmptiesTheCellWithAHundredGramDeviationAndKeepsTheVersion)
{
    // Each field set below differs from the value expected after the reset, except the version, so
    // a field the reset forgot would show up.
    weightPlatformSettings_t record {};
    record.canId = 0x55;
    record.cellNumber = 9;
    record.currentMass = 1;
    record.controlMass = 2;
    record.allowedDeviation = 3;
    record.currentDeviation = 4;
    record.state = 0x1F;
    record.temperature = -5;
    record.version = 0x0102;

    // The second argument is a zero-based index: 6 gives cell number 7, whatever number the record
    // held before.
    resetPlatformRecord (record, 6);
    EXPECT_EQ (+record.canId, 0u);
    EXPECT_EQ (+record.cellNumber, 7);
    EXPECT_EQ (+record.currentMass, 0);
    EXPECT_EQ (+record.controlMass, 0);
    EXPECT_EQ (+record.allowedDeviation, 100);
    EXPECT_EQ (+record.currentDeviation, 0);
    EXPECT_EQ (+record.state, 0);
    EXPECT_EQ (+record.temperature, 0);
    EXPECT_EQ (+record.version, 0x0102);
}

// The first condition that applies decides: no CAN id, off duty, offline, no link, deviation, then
// normal. So an on-duty cell that is offline shows offline even with its deviation bit set, and an
// off-duty cell shows offDuty whether online or not. Changing the order of the checks changes
// which condition hides the others.
TEST (CellImageChoice, FollowsOnlineDutyLinkAndDeviation)
{
    struct Case
    {
        bool online, duty, link, deviation;
        CellImage image;
    };
    const Case cases[] = {
        { true, false, false, false, CellImage::offDuty },
        { true, false, true, true, CellImage::offDuty },
        { true, true, false, false, CellImage::noLink },
        { true, true, false, true, CellImage::noLink },
        { true, true, true, true, CellImage::deviation },
        { true, true, true, false, CellImage::normal },
        { false, false, false, false, CellImage::offDuty },
        { false, false, true, true, CellImage::offDuty },
        { false, true, false, false, CellImage::offline },
        { false, true, true, false, CellImage::offline },
        { false, true, true, true, CellImage::offline },
        { false, true, false, true, CellImage::offline },
    };
    for (const auto& c : cases)
    {
        // Or-ing the flags yields an int, hence the cast back to the record's one-byte state.
        const uint8_t state = static_cast<uint8_t> ((c.duty ? onDuty : 0) | (c.link ? linkPresent : 0) | (c.deviation ? massDeviation : 0));
        EXPECT_EQ (chooseCellImage (c.online, recordWith (0x10, state)), c.image)
            << "online " << c.online << " duty " << c.duty << " link " << c.link << " deviation " << c.deviation;
        // A cell without a CAN id is empty whatever its other fields hold.
        EXPECT_EQ (chooseCellImage (c.online, recordWith (0, state)), CellImage::empty);
    }
}

// The position counts from 0 and the text from 1, padded to two digits, so 0 gives "01" and 31
// gives "32". The last case has its duty bit set and still gets no text, since the CAN id alone is
// zero.
TEST (CellText, NumberComesFromThePositionAndEmptyCellsHaveNone)
{
    weightPlatformSettings_t record = recordWith (0x77, onDuty);
    record.cellNumber = 30; // ignored: the position counts
    EXPECT_EQ (cellText (record, 0), "01");
    EXPECT_EQ (cellText (record, 31), "32");
    EXPECT_EQ (cellText (recordWith (0, onDuty), 4), "");
}

// Masses are held in grams and shown as kilograms with three decimals, right-aligned in eight
// characters. The minus must survive a zero whole part: -12 g becomes -0.012. Temperature is held
// in tenths of a degree, so -55 reads -5.5.
TEST (DataBlockTexts, FormatsOfTheExamples)
{
    // 6699 is 0x1A2B, which the text pads to eight hexadecimal digits.
    weightPlatformSettings_t r = recordWith (6699, onDuty | linkPresent);
    r.cellNumber = 7;
    r.currentMass = 12345;
    r.controlMass = -1500;
    r.allowedDeviation = 100;
    r.currentDeviation = -12;
    r.temperature = -55;
    r.version = 0x0102;

    const auto live = platformInfoTexts (r, true);
    EXPECT_EQ (live.caption, utf8 ("Данные по площадке (версия 01.02)"));
    EXPECT_EQ (live.canId, utf8 ("CAN ID                   :0x00001A2B"));
    EXPECT_EQ (live.number, utf8 ("№                        : 07"));
    EXPECT_EQ (live.currentMass, utf8 ("Текущая масса,кг         :  12.345"));
    EXPECT_EQ (live.controlMass, utf8 ("Контрольная масса,кг     :  -1.500"));
    EXPECT_EQ (live.allowedDeviation, utf8 ("Допустимое отклонение,кг :   0.100"));
    EXPECT_EQ (live.currentDeviation, utf8 ("Текущее отклонение,кг    :  -0.012"));
    EXPECT_EQ (live.temperature, utf8 ("Температура,ºC           :-5.5"));
    EXPECT_EQ (live.dutyButton, utf8 ("Снять с дежурства"));

    // Without live data the measured values turn into a dash, while the control mass and the
    // allowed deviation, which are settings, keep their texts.
    const auto notLive = platformInfoTexts (r, false);
    EXPECT_EQ (notLive.currentMass, utf8 ("Текущая масса,кг         : - "));
    EXPECT_EQ (notLive.currentDeviation, utf8 ("Текущее отклонение,кг    : - "));
    EXPECT_EQ (notLive.temperature, utf8 ("Температура,ºC           : - "));
    EXPECT_EQ (notLive.controlMass, live.controlMass);
    EXPECT_EQ (notLive.allowedDeviation, live.allowedDeviation);

    // A positive temperature has a space where the minus would stand. The button names the action
    // available, so clearing the duty bit changes its text to putting the platform on duty.
    r.temperature = 215;
    r.state = 0;
    const auto offDuty = platformInfoTexts (r, true);
    EXPECT_EQ (offDuty.temperature, utf8 ("Температура,ºC           : 21.5"));
    EXPECT_EQ (offDuty.dutyButton, utf8 ("Поставить на дежурство"));

    // The colon is the 26th character of every data text, so the values line up.
    for (const auto& text : { live.canId, live.number, live.currentMass, live.controlMass, live.allowedDeviation,
                              live.currentDeviation, live.temperature })
        EXPECT_EQ (text.indexOfChar (':'), 25) << text;
}

TEST (Indicators, DutyAlwaysTheOthersOnlyWhileLive)
{
    const auto record = recordWith (1, onDuty | linkPresent | massDeviation | zeroCalibration | spanCalibration);
    const auto live = indicatorStates (record, true);
    EXPECT_TRUE (live.duty && live.link && live.massDeviation && live.zeroCalibration && live.spanCalibration);
    // The record is the same as above with all five bits still set, so only the live flag can have
    // put the four indicators out.
    const auto notLive = indicatorStates (record, false);
    EXPECT_TRUE (notLive.duty);
    EXPECT_FALSE (notLive.link || notLive.massDeviation || notLive.zeroCalibration || notLive.spanCalibration);
    // With the link bit alone, just the link indicator lights, which catches an indicator wired to
    // another one's bit.
    const auto quiet = indicatorStates (recordWith (1, linkPresent), true);
    EXPECT_FALSE (quiet.duty || quiet.massDeviation || quiet.zeroCalibration || quiet.spanCalibration);
    EXPECT_TRUE (quiet.link);
}

// The fields run from seconds up to the year, with the weekday fourth, between hours and day; the
// weekday does not appear in the text. Reordering the fields would silently change what these
// brace lists mean. The year is padded to four digits, so 999 reads 0999.
TEST (TerminalClockText, HoursMinutesSecondsThenDate)
{
    EXPECT_EQ (terminalClockText ({ 7, 5, 9, 5, 3, 12, 2021 }), "09:05:07 - 03.12.2021");
    EXPECT_EQ (terminalClockText ({ 59, 59, 23, 1, 31, 1, 999 }), "23:59:59 - 31.01.0999");
}
