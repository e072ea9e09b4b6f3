/*
 * Turns the command line into a filled SimulatorOptions and supplies the text that describes it.
 * Small factories build one setter for each kind of value; a setter checks the text it is given
 * and stores the result straight into the field it was bound to. The parser looks each argument up
 * in two tables, one for switches and one for options that take a value, and stops at the first
 * bad one. Fields no argument names keep the values the caller passed in, so the defaults live in
 * the struct.
 */
#include "simulator/SimulatorOptions.h"

#include "wire/Commands.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

namespace zet::sim
{
namespace
{
// Accepts the text only if strtod consumes it to the end and the result lies in low..high, both
// included. On failure `value` is left untouched, which realInto relies on because it passes the
// option's own field here.
bool toNumber (const std::string& text, double low, double high, double& value)
{
    // Without this check an empty text would pass as 0: strtod converts nothing, returns 0 and
    // leaves `end` on the terminating null, just as after a complete number.
    if (text.empty())
        return false;
    char* end = nullptr;
    const double parsed = std::strtod (text.c_str(), &end);
    // The range test is written as a negated "inside" so that NaN, for which both comparisons are
    // false, is refused too. "12x" fails earlier, since `end` stops at the x.
    if (end == nullptr || *end != '\0' || ! (parsed >= low && parsed <= high))
        return false;
    value = parsed;
    return true;
}

// The setter keeps a reference, so the target must outlive it. The bounds must also fit Integer,
// because the final cast does not check: 0..65535 suits the uint16_t threshold, a larger upper
// bound would wrap.
template <typename Integer>
std::function<bool (const std::string&)> integerInto (Integer& target, double low, double high)
{
    return [&target, low, high] (const std::string& text) {
        double value = 0;
        // Truncating to int64_t and comparing finds fractions: "2.5" becomes 2, differs and is
        // refused, while "1e3" equals 1000 and is accepted. The range test comes first, so the
        // conversion never sees a value too large for int64_t.
        if (! toNumber (text, low, high, value) || value != static_cast<double> (static_cast<int64_t> (value)))
            return false;
        target = static_cast<Integer> (value);
        return true;
    };
}

std::function<bool (const std::string&)> realInto (double& target, double low, double high)
{
    return [&target, low, high] (const std::string& text) { return toNumber (text, low, high, target); };
}

// An empty value is refused, since an empty field already means "not given" for the folder, device
// and file options.
std::function<bool (const std::string&)> textInto (std::string& target)
{
    return [&target] (const std::string& text) { target = text; return ! text.empty(); };
}

// "SetControlMass,CalibrateZero": commands by their packet names, each once.
std::function<bool (const std::string&)> commandsInto (std::vector<uint8_t>& target)
{
    return [&target] (const std::string& text) {
        std::vector<uint8_t> types;
        // The bound is <= so that a trailing comma still gives one more, empty name to look up
        // instead of being passed over. A start equal to the size is valid for both find and
        // substr.
        for (std::size_t start = 0; start <= text.size();)
        {
            // The last name has no comma after it; min turns npos into the text's length. For
            // "SetDuty,SetDuty" (15 characters) the commas found are 7 and then 15, so start goes
            // 0, 8, 16 and the loop ends.
            const std::size_t comma = std::min (text.find (',', start), text.size());
            const auto* info = packetInfoNamed (text.substr (start, comma - start));
            // One unknown name, or a packet that is not a command, refuses the whole list; the
            // target has not been touched by then.
            if (info == nullptr || ! info->command)
                return false;
            types.push_back (static_cast<uint8_t> (info->type));
            start = comma + 1;
        }
        // unique removes only neighbouring duplicates, hence the sort before it.
        std::sort (types.begin(), types.end());
        types.erase (std::unique (types.begin(), types.end()), types.end());
        // The list replaces the earlier one: with --drop given twice, only the second list counts.
        target = std::move (types);
        return true;
    };
}
} // namespace

// Values are stored as they are read, so after a false return `o` may hold the options that came
// before the bad one. An option given again overwrites its earlier value. --help is a switch like
// the others and does not end the parsing: a bad option after it still fails.
bool parseSimulatorOptions (const std::vector<std::string>& arguments, SimulatorOptions& o, std::string& error)
{
    auto& f = o.faults;
    // The "every N" faults and --queue start at 1 because 0 is the fields' "off" or "no limit"
    // value, reached by leaving the option out. Times may be 0, as their "off" is negative. The
    // lower bound of --line-rate also keeps LinePacer from dividing by zero.
    const std::map<std::string, std::function<bool (const std::string&)>> valued {
        { "--port", integerInto (o.port, 1, 255) },
        { "--ports-dir", textInto (o.portsDir) },
        { "--device", textInto (o.device) },
        { "--rate", realInto (o.rate, 0, 100000) },
        { "--line-rate", integerInto (o.lineBytesPerSecond, 1000, 100000000) },
        { "--config", textInto (o.configFile) },
        { "--journal", integerInto (o.journal, 0, 65535) },
        { "--journal-limit", integerInto (o.journalLimit, 1, 65535) },
        { "--journal-interval", integerInto (o.journalInterval, 0, 4294967295.0) },
        { "--journal-threshold", integerInto (o.journalThreshold, 0, 65535) },
        { "--trace", textInto (o.traceFile) },
        { "--seed", integerInto (o.seed, 0, 4294967295.0) },
        { "--bad-crc-every", integerInto (f.badCrcEvery, 1, 1000000) },
        { "--silence-after", realInto (f.silenceAfter, 0, 1e6) },
        { "--silence-for", realInto (f.silenceFor, 0, 1e6) },
        { "--wrong-record-every", integerInto (f.wrongRecordEvery, 1, 1000000) },
        { "--drop-journal-every", integerInto (f.dropJournalEvery, 1, 1000000) },
        { "--hangup-after", realInto (f.hangupAfter, 0, 1e6) },
        { "--ignore", commandsInto (f.ignoreCommands) },
        { "--drop", commandsInto (f.dropCommands) },
        { "--answer-latency", integerInto (o.timing.answerLatencyMs, 0, 10000) },
        { "--adapter-latency", integerInto (o.timing.adapterLatencyMs, 0, 255) },
        { "--queue", integerInto (o.timing.queueLimit, 1, 65535) },
        { "--lose-answers", realInto (o.timing.lostShare, 0, 1) },
    };
    // Switches take no value, so an argument following one is read as the next option.
    const std::map<std::string, bool*> flags {
        { "--steady", &o.steady },
        { "--summary", &o.summary },
        { "--garbage", &f.garbage },
        { "--split", &f.split },
        { "--help", &o.help },
        { "-h", &o.help },
    };

    // Names must match exactly: "--port=3" is an unknown option, "--port" "3" is right.
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& name = arguments[i];
        if (auto flag = flags.find (name); flag != flags.end())
        {
            *flag->second = true;
            continue;
        }
        auto option = valued.find (name);
        if (option == valued.end())
        {
            error = "unknown option " + name;
            return false;
        }
        // The bounds test must come first, as it guards the access to the next argument. That
        // argument is taken as the value whatever it looks like: "--trace --steady" names a trace
        // file "--steady".
        if (i + 1 >= arguments.size() || ! option->second (arguments[i + 1]))
        {
            error = "option " + name + " needs a valid value";
            return false;
        }
        // Steps over the value just used, or it would be looked up as an option.
        ++i;
    }
    // Checked after the loop so that the two options may come in either order. An explicit
    // --silence-for 0 fails here as well; --silence-for alone passes, and the silence stays off
    // because silenceAfter is still -1.
    if (f.silenceAfter >= 0 && f.silenceFor <= 0)
    {
        error = "--silence-after needs --silence-for";
        return false;
    }
    return true;
}

// The defaults and limits quoted here are typed by hand, not taken from the struct or the option
// table, so a change there has to be repeated in this text.
std::string simulatorHelpText()
{
    // The raw string ends at the first closing parenthesis followed directly by a double quote, so
    // the text must not contain that pair; quotes and backslashes elsewhere need no escaping.
    return R"(zet-terminal-sim: a simulated ZET weighing terminal on a serial line.

It opens a pseudo-terminal and publishes it as COM<n> in the serial layer's port
folder (a symbolic link, removed on exit), or uses a real serial device. It sends
configuration images unasked, acts on the configurator's commands and keeps a
journal. It stops on SIGTERM or SIGINT (Ctrl+C).

Line:
  --port N               publish as COM<N> (default 1)
  --ports-dir DIR        port folder (default: ports in the settings folder,
                         $XDG_CONFIG_HOME/zet-configurator or ~/.config/zet-configurator)
  --device PATH          open this serial device (raw, 9,000,000 baud) instead
  --rate HZ              configuration images per second (default 10; 0 = as fast as the line allows)
  --line-rate BYTES      bytes per second the line carries (default 900000)

Terminal:
  --config FILE.wp       start with the platform settings of a configuration file
                         (its platforms are on the bus, plus four spare ones)
  --journal N            records already in the journal at start (default 0, at most 65535)
  --journal-limit N      the journal keeps at most N records, dropping the oldest
                         (default 1000, at most 65535)
  --journal-interval S   recording interval in seconds (default 900; 0 = none)
  --journal-threshold G  mass-change threshold in grams (default 100)
  --steady               loads stay put; only the reading noise (+-3 g) moves
  --seed N               seed of the random source (default 1)

Without --config the bus carries twelve platforms, CAN ids 0x101..0x10C; cells 1..8
hold the first eight (control masses 10, 20, ... 80 kg, allowed deviation 0.5 kg,
odd cells on duty; cell 3 is overloaded). Unless --steady, now and then a load is
put on or taken off a platform (about every 4 s).

What each command does (the addressed cell is byte 4 of the block, 1..32):
  PollCan (1)            the link flag of every cell becomes "its CAN id is on the bus"
  SearchPlatforms (11)   platforms on the bus that no cell holds go into the empty
                         cells, in order: control mass 0, allowed deviation 100 g, linked
  SetControlMass (3)     the cell's control mass becomes bytes 9..12 of the block
  SetAllowedDeviation (4) the cell's allowed deviation becomes bytes 13..16
  SetDuty (5)            the cell goes on duty when the block shows it off duty, and
                         off duty when the block shows it on duty (bit 0x10 of byte 21)
  CalibrateZero (6)      the platform's present reading becomes its zero; the zero
                         calibration flag shows for 2 s (linked platforms only)
  CalibrateSpan (7)      the platform's present net reading becomes the reference mass
                         (bytes 26..29); the span calibration flag shows for 2 s
                         (needs a linked, loaded platform and a positive reference)
  SyncTime (8)           the clock is set from bytes 32..39 (the weekday follows the date)
  WritePlatform (9)      CAN id, control mass, allowed deviation and duty flag of the
                         record are stored in the cell; a changed CAN id is linked by
                         the next PollCan; CAN id 0 empties the cell
  SetJournalSettings (0) recording interval = bytes 40..43, threshold = bytes 44..45
  ClearJournal (12)      the journal is emptied (record count 0)
  ReadJournalRecord (13) answered with exactly one JournalRecord numbered N (bytes
                         46..47) when 1 <= N <= record count; otherwise not at all
  A command whose CRC does not match is dropped without effect.

Every image reports the cells (current mass = reading with small noise, current
deviation = current - control mass, mass deviation flag when it exceeds the allowed
deviation, temperature, version; all 0 while a cell has no link), the running clock,
the version text and the journal's record count, interval and threshold. The journal
takes a record of all 32 cells every interval, and at once when a mass moved by more
than the threshold since the last record.

Faults:
  --bad-crc-every N      every Nth image carries a wrong CRC
  --garbage              junk bytes (never a whole header of type 10 or 14) between frames
  --split                every frame is written in pieces at random points, 1..4 ms apart
  --silence-after S --silence-for T   after S seconds nothing is sent for T seconds
  --wrong-record-every N every Nth journal answer carries the number N+1 instead
  --drop-journal-every N every Nth journal request goes unanswered
  --hangup-after S       after S seconds the line is closed; a new one is published 1 s later
  --ignore A,B,...       these commands (by name, e.g. SetControlMass,CalibrateZero) are received
                         whole and with a good CRC, and the terminal does nothing with them
                         (a ReadJournalRecord goes unanswered); traced as "fault":"ignore"
  --drop A,B,...         these commands are lost on the line before the terminal sees them;
                         traced as "fault":"drop"

Journal answers (defaults: at once, any number of requests held, none lost):
  --answer-latency MS    a journal answer leaves MS ms after its request came
  --adapter-latency MS   the bytes sent are handed on to the PC only every MS ms, as
                         a USB adapter's latency timer does (default 0: at once)
  --queue K              the terminal holds at most K requests until it has answered
                         them; a request beyond them is dropped unanswered
  --lose-answers SHARE   this share (0..1) of journal answers is lost, drawn from --seed

Output:
  --trace FILE           one JSON object a line for every frame received and sent:
                         {"t":ms,"dir":"rx"|"tx","type":n,"name":"...","hex":"...",
                          "crcOk":bool,"record":n (journal frames),"fault":"..." (when injected),
                          "effect":"..." (commands)}; events have "dir":"event"
  --summary              a one-line summary every second on standard output
  --help                 this text
)";
}
} // namespace zet::sim
