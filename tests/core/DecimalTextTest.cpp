// The one rule for a number typed into a field of a grid: taken only as typed.
#include "core/DecimalText.h"
#include "core/Utf8.h"

#include <gtest/gtest.h>

using zet::utf8;

namespace
{
// The fields of the pages: the control mass, the allowed deviation, the journal's
// threshold and interval, and a record number of a journal of 84 records.
const ValueGrid controlMass { -500.0, 500.0, 0.1 };
// The minimum is itself one step, so "0,0" is refused here although zero is a whole number of
// steps.
const ValueGrid allowedDeviation { 0.1, 500.0, 0.1 };
const ValueGrid threshold { 0.1, 5.0, 0.1 };
const ValueGrid interval { 1.0, 86400.0, 1.0 };
const ValueGrid recordNumber { 1.0, 84.0, 1.0 };
} // namespace

// Each row goes through readTypedValue with its own grid, and both verdict and number are
// compared. A refused number comes back as typed, not moved to a limit or a step: "600" on -500 to
// 500 gives offGrid with 600. Text that is no number gives 0.
TEST (TypedValue, OnlyANumberTheGridHoldsAsTypedIsTaken)
{
    using V = TypedValue::Verdict;
    struct Case
    {
        const char* text;
        const ValueGrid& grid;
        V verdict;
        double value;
    };
    // Comma and point both read as the decimal sign, and outer spaces are ignored. "12,30" is 12.3
    // and so on the 0.1 grid, while a unit after the number or a second comma makes the whole text
    // notANumber.
    const Case cases[] = {
        { "0,25", threshold, V::offGrid, 0.25 },   // was sent as 0,2
        { "600", controlMass, V::offGrid, 600.0 }, // came back as 500
        { "0,3", threshold, V::taken, 0.3 },       // 1,9999999999999998 steps above 0,1
        { "0,1", threshold, V::taken, 0.1 },
        { "5", threshold, V::taken, 5.0 },
        { "5,0", threshold, V::taken, 5.0 },
        { "5,1", threshold, V::offGrid, 5.1 },
        { "0", threshold, V::offGrid, 0.0 },
        { "2.57", threshold, V::offGrid, 2.57 },
        { " -499,9 ", controlMass, V::taken, -499.9 },
        { "-500", controlMass, V::taken, -500.0 },
        { "-500,1", controlMass, V::offGrid, -500.1 },
        { "12,34", controlMass, V::offGrid, 12.34 },
        { "12,30", controlMass, V::taken, 12.3 },
        { "0,0", allowedDeviation, V::offGrid, 0.0 },
        { "499,9", allowedDeviation, V::taken, 499.9 },
        { "90,4", interval, V::offGrid, 90.4 },
        { "86400", interval, V::taken, 86400.0 },
        { "86401", interval, V::offGrid, 86401.0 },
        { "84", recordNumber, V::taken, 84.0 },
        { "85", recordNumber, V::offGrid, 85.0 },
        { "1,5", recordNumber, V::offGrid, 1.5 },
        { "12,5кг", controlMass, V::notANumber, 0.0 },
        { "", threshold, V::notANumber, 0.0 },
        { "1,2,3", interval, V::notANumber, 0.0 },
    };
    for (const auto& c : cases)
    {
        const auto typed = readTypedValue (utf8 (c.text), c.grid);
        EXPECT_EQ (typed.verdict, c.verdict) << '"' << c.text << '"';
        // Compares within 4 units in the last place, so binary rounding of a fraction such as 0.3
        // does not fail the row.
        EXPECT_DOUBLE_EQ (typed.value, c.value) << '"' << c.text << '"';
    }
}

TEST (TypedValue, TheRefusalNamesTheFieldTheRangeAndTheStep)
{
    // The typed text is quoted without its outer spaces but is not rounded.
    EXPECT_EQ (offGridMessage (utf8 ("Порог изменения массы"), " 0,25 ", threshold),
               utf8 ("Порог изменения массы: 0,25 не принято, допустимо от 0,1 до 5,0 с шагом 0,1"));
    EXPECT_EQ (offGridMessage (utf8 ("Контрольная масса"), "600", controlMass),
               utf8 ("Контрольная масса: 600 не принято, допустимо от -500,0 до 500,0 с шагом 0,1"));
    EXPECT_EQ (offGridMessage (utf8 ("Интервал записи"), "90,4", interval),
               utf8 ("Интервал записи: 90,4 не принято, допустимо от 1 до 86400 с шагом 1"));
    // The limits get as many decimals as the step needs: 0.005 turns 1.0 into 1,000, while the
    // interval's step of 1 leaves 86400 bare.
    EXPECT_EQ (offGridMessage ("F", "7", { 0.005, 1.0, 0.005 }), utf8 ("F: 7 не принято, допустимо от 0,005 до 1,000 с шагом 0,005"));
}
