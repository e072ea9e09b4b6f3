#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cli
{
// An option a subcommand takes: "--json" alone, or "--timeout" followed by its value.
struct OptionRule
{
    const char* name;
    bool takesValue;
};

// A subcommand's arguments once they are known to fit its options and its count of positionals.
struct Arguments
{
    std::vector<std::string> positionals;
    std::map<std::string, std::string> values; // options with a value
    std::set<std::string> flags;               // options without one

    bool has (const std::string& option) const { return flags.count (option) != 0 || values.count (option) != 0; }
    std::optional<std::string> value (const std::string& option) const;
};

struct Parsed
{
    Arguments arguments;
    bool help = false; // --help (or -h) was given: nothing else counts
    std::string error; // empty when the words fit; else one line, in the user's language
};

// Sorts the words after the subcommand's name into options and positionals. The
// positionals must number from minimum to maximum.
Parsed parseArguments (const std::vector<std::string>& words, const std::vector<OptionRule>& options,
                       std::size_t minimumPositionals, std::size_t maximumPositionals);

// "COM3" (or "com3"): 3; the numbers run from 1 to 255 as the port map's do. Nothing for anything else.
std::optional<uint16_t> parseComPort (const std::string& text);

// A count of seconds as a user types it, "2", "2.5" or "2,5", above 0 and at most a day.
std::optional<double> parseSeconds (const std::string& text);
} // namespace cli
