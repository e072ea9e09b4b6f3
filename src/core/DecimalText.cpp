/*
 * Reads numbers as a person types them, writes figures with a decimal comma, and judges a typed
 * number against a grid of minimum, maximum and step. readTypedValue takes its number from
 * parseTypedNumber, which lets only text passed by isDecimalNumber reach the conversion.
 * offGridMessage words the refusal, its decimals derived from the step. Nothing is stored between
 * calls.
 */
#include "core/DecimalText.h"

#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace
{
bool isDecimalNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    if (*p == '-' || *p == '+')
        ++p;
    bool digits = false;
    bool separator = false;
    for (; ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c >= '0' && c <= '9')
            digits = true;
        else if ((c == '.' || c == ',') && ! separator)
            separator = true;
        else
            return false;
    }
    // At least one digit is required, so "-" or "," alone fails, while "5," and ",5" pass.
    return digits;
}

// How far from a whole number of steps a number may lie and still count as on the
// grid: the error of the binary arithmetic (0,3 is 1,9999999999999998 steps of 0,1
// above 0,1), far below any figure a person types.
constexpr double stepTolerance = 1e-7;

// The decimals a step has (0,1: 1; 1: 0; 0,005: 3), at most six.
int decimalsOf (double step)
{
    int decimals = 0;
    // Multiplies by ten until the figure is whole: 0,005 goes 0,05, 0,5, 5 and gives 3. Above 1
    // the tolerance grows with the figure, as the binary error does.
    for (double scaled = std::abs (step); decimals < 6; scaled *= 10.0, ++decimals)
        if (std::abs (scaled - std::round (scaled)) < stepTolerance * std::max (1.0, scaled))
            break;
    return decimals;
}

juce::String gridFigure (double value, int decimals)
{
    return decimals == 0 ? juce::String (static_cast<juce::int64> (std::llround (value))) : decimalCommaText (value, decimals);
}
} // namespace

std::optional<double> parseTypedNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (! isDecimalNumber (trimmed))
        return std::nullopt;
    return trimmed.replaceCharacter (',', '.').getDoubleValue();
}

juce::String notANumberMessage (const juce::String& field, const juce::String& example)
{
    return field + zet::utf8 (": введите число, например ") + example;
}

juce::String decimalCommaText (double value, int decimals)
{
    return juce::String (value, decimals).replaceCharacter ('.', ',');
}

TypedValue readTypedValue (const juce::String& text, const ValueGrid& grid)
{
    const auto number = parseTypedNumber (text);
    // The default verdict is notANumber.
    if (! number)
        return {};
    const double value = *number;
    const double margin = stepTolerance * grid.step;
    // Counted from the minimum, not from zero: with minimum 0,1 and step 0,1, a typed 0,25 is 1,5
    // steps, half a step from a whole number, so it is off the grid.
    const double steps = (value - grid.minimum) / grid.step;
    const bool onGrid = value >= grid.minimum - margin && value <= grid.maximum + margin
                     && std::abs (steps - std::round (steps)) < stepTolerance;
    return { onGrid ? TypedValue::Verdict::taken : TypedValue::Verdict::offGrid, value };
}

juce::String offGridMessage (const juce::String& field, const juce::String& typed, const ValueGrid& grid)
{
    const int decimals = decimalsOf (grid.step);
    return field + ": " + typed.trim() + zet::utf8 (" не принято, допустимо от ") + gridFigure (grid.minimum, decimals)
         + zet::utf8 (" до ") + gridFigure (grid.maximum, decimals) + zet::utf8 (" с шагом ") + gridFigure (grid.step, decimals);
}
