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
