#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Decimal numbers as Russian users write them: the numbers of kilograms or
// seconds they type into a field, and the figures the pages write for them.
// One reader serves every field, so that "12,5" means the same everywhere.

// Spaces around the number, an optional sign, then digits with at most one
// decimal separator: a point, or a comma as a Russian desktop writes it. Anything
// else is no number and gives nothing: an empty text, a unit ("12.5кг"), a second
// separator ("1,2,3"), letters, an exponent. The value is read as the framework
// reads the same text written with a point.
std::optional<double> parseTypedNumber (const juce::String& text);

// What the status bar says when a field holds no number, with an example of one:
// "Масса груза: введите число, например 12,5".
juce::String notANumberMessage (const juce::String& field, const juce::String& example);

// A figure with `decimals` digits after a decimal comma: 12.34 with 1 gives "12,3".
juce::String decimalCommaText (double value, int decimals);

// The values a field takes: from `minimum` to `maximum` in steps of `step` (above 0)
// counted from the minimum, as a slider's range and interval.
struct ValueGrid
{
    double minimum = 0;
    double maximum = 0;
    double step = 0;
};

// What a text typed into a field of a grid gives. A number is taken only as typed:
// one that the step or the range would change ("0,25" for a step of 0,1, "600"
// above 500) is refused, never rounded or held at the end of the range, so a
// field never keeps a value the user did not write.
struct TypedValue
{
    enum class Verdict
    {
        taken,      // `value` is the number typed, on the grid
        notANumber, // parseTypedNumber finds no number in the text
        offGrid     // a number, but the step or the range would change it
    };
    Verdict verdict = Verdict::notANumber;
    double value = 0;
};
TypedValue readTypedValue (const juce::String& text, const ValueGrid& grid);

// What the status bar says when a typed number is off its field's grid: the text as
// typed, the range and the step, with as many decimals as the step has:
// "Порог изменения массы: 0,25 не принято, допустимо от 0,1 до 5,0 с шагом 0,1".
juce::String offGridMessage (const juce::String& field, const juce::String& typed, const ValueGrid& grid);
