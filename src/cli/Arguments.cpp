/*
 * Sorts a subcommand's words by its option rules and turns single words into checked numbers.
 * Nothing here prints or exits: parseArguments() reports through `help` and `error`, the number
 * parsers through an empty optional, and the caller picks the message and exit status.
 */
#include "cli/Arguments.h"

#include "cli/Console.h"
#include "ToolTexts.h"
#include "core/DecimalText.h"

#include <algorithm>
#include <cctype>

using zet::tools::tr;

namespace cli
{
std::optional<std::string> Arguments::value (const std::string& option) const
{
    const auto found = values.find (option);
    if (found == values.end())
        return std::nullopt;
    return found->second;
}

Parsed parseArguments (const std::vector<std::string>& words, const std::vector<OptionRule>& options,
                       std::size_t minimumPositionals, std::size_t maximumPositionals)
{
    Parsed parsed;
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        const auto& word = words[i];
        // Words are read left to right, so an error in an earlier word is returned before a later
        // --help is seen.
        if (word == "--help" || word == "-h")
        {
            parsed.help = true;
            return parsed;
        }
        // A lone "-" counts as a positional; "-5" is looked up as an option.
        if (word.size() > 1 && word[0] == '-')
        {
            const auto known = std::find_if (options.begin(), options.end(), [&] (const OptionRule& o) { return word == o.name; });
            if (known == options.end())
            {
                parsed.error = withText (tr ("unknown option %s"), word);
                return parsed;
            }
            if (! known->takesValue)
            {
                parsed.arguments.flags.insert (word);
                continue;
            }
            if (i + 1 >= words.size())
            {
                parsed.error = withText (tr ("%s needs a value"), word);
                return parsed;
            }
            // The next word is taken whatever it looks like, even "-h", and a repeated option
            // keeps its last value.
            parsed.arguments.values[word] = words[++i];
            continue;
        }
        parsed.arguments.positionals.push_back (word);
    }
    // This index is the first word too many: with one allowed, "COM3 COM4" names COM4.
    if (parsed.arguments.positionals.size() > maximumPositionals)
        parsed.error = withText (tr ("unexpected argument %s"), parsed.arguments.positionals[maximumPositionals]);
    else if (parsed.arguments.positionals.size() < minimumPositionals)
        parsed.error = tr ("arguments missing");
    return parsed;
}

std::optional<uint16_t> parseComPort (const std::string& text)
{
    // Three letters and one to three digits, so `number` stays at 999 or below and cannot
    // overflow.
    if (text.size() < 4 || text.size() > 6)
        return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper (static_cast<unsigned char> (text[i])) != "COM"[i])
            return std::nullopt;
    long number = 0;
    for (std::size_t i = 3; i < text.size(); ++i)
    {
        if (! std::isdigit (static_cast<unsigned char> (text[i])))
            return std::nullopt;
        number = number * 10 + (text[i] - '0');
    }
    // A leading zero is refused, so "COM03" is not a second spelling of "COM3".
    if (text[3] == '0' || number < 1 || number > 255)
        return std::nullopt;
    return static_cast<uint16_t> (number);
}

std::optional<double> parseSeconds (const std::string& text)
{
    // Written as "not above 0" so that a NaN is refused too.
    const auto seconds = parseTypedNumber (juce::String::fromUTF8 (text.c_str()));
    if (! seconds || ! (*seconds > 0) || *seconds > 86400)
        return std::nullopt;
    return seconds;
}
} // namespace cli
