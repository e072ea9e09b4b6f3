#include "core/DecimalText.h"

#include "core/Utf8.h"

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
    return digits;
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
