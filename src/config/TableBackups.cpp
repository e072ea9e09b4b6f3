/*
 * Keeps dated copies of the platform table in a folder and lists them newest first. Writing makes
 * the folder, puts the table into a new file and only then appends a line about it to the index.
 * Listing starts from the file names, looks up the index line of each by that name, and parses
 * each listed file to count its platforms. The file name thus ties the two together and also
 * supplies the date and the order; a missing index line costs only the extra facts.
 */
#include "config/TableBackups.h"

#include "config/ConfigFile.h"
#include "core/FaultTexts.h"
#include "core/Utf8.h"
#include "platform/AppendFile.h"
#include "platform/NewFile.h"
#include "platform/SettingsFolder.h"
#include "platform/SmallFile.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

namespace configfile
{
namespace
{
// Its ending differs from the backups', so the search by extension in listBackups does not pick it
// up.
const char* const indexName = "index.jsonl";
const char* const backupExtension = ".wp";

// The sort key of a backup. A name without a number counts as attempt 1, which places it before
// "_2" in time.
struct DatedName
{
    std::string stem; // "2027-01-04_10-44-19"
    int attempt = 1;  // the number NewFile gave a taken name
};

// A position past the end counts as no digit, so the text may be shorter than the range asked for.
bool digitsAt (const std::string& text, std::size_t from, std::size_t count)
{
    // The cast matters for bytes above 127, as in UTF-8 names: std::isdigit is undefined for
    // negative values.
    for (std::size_t i = from; i < from + count; ++i)
        if (i >= text.size() || ! std::isdigit (static_cast<unsigned char> (text[i])))
            return false;
    return true;
}

// "2027-01-04_10-44-19.wp" or "2027-01-04_10-44-19_2.wp"; nothing for any other name.
std::optional<DatedName> datedName (const std::string& name)
{
    // The length of "2027-01-04_10-44-19". The size test below runs first, so the subtraction
    // cannot wrap and the fixed positions up to 18 exist.
    const std::size_t stemLength = 19;
    const std::string extension = backupExtension;
    if (name.size() < stemLength + extension.size() || name.compare (name.size() - extension.size(), extension.size(), extension) != 0)
        return std::nullopt;
    // Only the shape is tested; the numbers are not held against a calendar.
    const bool shape = digitsAt (name, 0, 4) && name[4] == '-' && digitsAt (name, 5, 2) && name[7] == '-' && digitsAt (name, 8, 2)
                    && name[10] == '_' && digitsAt (name, 11, 2) && name[13] == '-' && digitsAt (name, 14, 2) && name[16] == '-'
                    && digitsAt (name, 17, 2);
    if (! shape)
        return std::nullopt;
    DatedName dated { name.substr (0, stemLength) };
    const std::string rest = name.substr (stemLength, name.size() - stemLength - extension.size());
    if (rest.empty())
        return dated;
    // An underscore and one to four digits: "_2" and "_9999" pass, "_" and "_12345" do not. The
    // upper bound also keeps std::stoi within an int.
    if (rest.size() < 2 || rest.size() > 5 || rest[0] != '_' || ! digitsAt (rest, 1, rest.size() - 1))
        return std::nullopt;
    dated.attempt = std::stoi (rest.substr (1));
    return dated;
}

// "04.01.2027 10:44:19" of "2027-01-04_10-44-19".
std::string dateTextOf (const std::string& stem)
{
    // Relies on a stem whose shape datedName has checked; substr would throw on one that is much
    // shorter.
    return stem.substr (8, 2) + "." + stem.substr (5, 2) + "." + stem.substr (0, 4) + " " + stem.substr (11, 2) + ":"
         + stem.substr (14, 2) + ":" + stem.substr (17, 2);
}

std::string fileNameOf (const std::string& path)
{
    // Gives the same form of name that listBackups looks up, so the index key and the file match.
    return juce::File (zet::utf8 (path)).getFileName().toStdString();
}

std::string indexLine (const std::string& fileName, const BackupFacts& facts)
{
    // An indent of -1 puts the object on one line, and line breaks inside strings are escaped.
    // readIndex depends on this, as it splits the text at line breaks.
    const nlohmann::json line { { "file", fileName },
                                { "comPort", facts.comPort },
                                { "adapter", facts.adapter },
                                { "terminalVersion", facts.terminalVersion } };
    // Invalid UTF-8 (an adapter's name) is replaced, never a reason to lose the line.
    return line.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Read on the message thread as the restore list opens: bounded, whatever the folder holds.
constexpr std::size_t largestIndex = std::size_t { 1 } << 20; // some thousands of lines
constexpr std::size_t indexLinesRead = 2000;                  // the newest; more than the list shows
constexpr std::size_t largestBackup = 64 * 1024;              // a .wp is a few KiB

// The index's lines by file name, of its newest lines; a damaged line is passed over (the
// last line for a name counts). An index larger than any of ours gives none.
std::map<std::string, BackupFacts> readIndex (const std::string& folder)
{
    std::map<std::string, BackupFacts> facts;
    // No readable index means an empty map: the backups are then listed without their facts.
    const auto text = zet::readSmallFile (zet::pathInFolder (folder, indexName), largestIndex);
    if (! text)
        return facts;
    std::vector<std::string> lines;
    std::istringstream in (*text);
    for (std::string line; std::getline (in, line);)
        lines.push_back (std::move (line));
    // Lines are appended, so the newest stand last: of 2500 lines, reading starts at index 500.
    // The comparison comes first because the unsigned subtraction would wrap for a short index.
    const auto first = lines.size() > indexLinesRead ? lines.size() - indexLinesRead : 0;
    for (std::size_t i = first; i < lines.size(); ++i)
    {
        // Parsing without exceptions gives a discarded value for a damaged line, and that is no
        // object either.
        const auto parsed = nlohmann::json::parse (lines[i], nullptr, false);
        if (! parsed.is_object())
            continue;
        const auto file = parsed.find ("file");
        const auto port = parsed.find ("comPort");
        const auto adapter = parsed.find ("adapter");
        const auto version = parsed.find ("terminalVersion");
        // Kinds are tested before any get, which would throw on a mismatch and lose the whole list
        // for one line.
        if (file == parsed.end() || ! file->is_string() || port == parsed.end() || ! port->is_number_integer()
            || adapter == parsed.end() || ! adapter->is_string() || version == parsed.end() || ! version->is_string())
            continue;
        // A COM number is 0 (none) to 255; anything else is no line of ours.
        const auto number = port->get<long long>();
        if (number < 0 || number > 255)
            continue;
        facts[file->get<std::string>()] = { static_cast<int> (number), adapter->get<std::string>(), version->get<std::string>() };
    }
    return facts;
}

// Nothing means the file could not be read or parsed, which differs from 0, a valid table with no
// platform in it.
std::optional<int> platformsInFile (const juce::File& file)
{
    auto text = zet::readSmallFile (file.getFullPathName().toStdString(), largestBackup);
    if (! text)
        return std::nullopt;
    // Without a NUL, find gives npos, the largest size_t, and std::min keeps the full length.
    text->resize (std::min (text->size(), text->find ('\0'))); // as a .wp is read: up to a NUL
    juce::String reason;
    LoadedConfiguration loaded;
    if (! parseConfigurationText (*text, loaded, reason))
        return std::nullopt;
    return platformsInUse (loaded.records.data());
}
} // namespace

std::string defaultBackupFolder()
{
    const std::string settings = zet::userSettingsFolder();
    // Never a folder "backups" at the root of the drive or in the working folder.
    return settings.empty() ? settings : zet::pathInFolder (settings, "backups");
}

// `written` speaks for the table file alone. A failed index line leaves it true and fills
// indexFault instead.
BackupWritten writeBackup (const std::string& folder, const std::string& stem, const weightPlatformSettings_t* records,
                           const BackupFacts& facts)
{
    BackupWritten result;
    // A provisional name for the early failures; the path of the file really created replaces it
    // below.
    result.path = zet::pathInFolder (folder, stem + backupExtension);
    if (folder.empty())
    {
        result.reason = "нет папки настроек";
        return result;
    }
    zet::FileFault fault = zet::FileFault::none;
    int code = 0;
    if (! zet::makeFolders (folder, fault, code))
    {
        result.path = folder;
        result.reason = "папка не создаётся: " + zet::fileFaultText (fault, code);
        return result;
    }

    auto file = zet::NewFile::create (folder, stem, backupExtension);
    result.path = file.path();
    // Each step runs only if the one before succeeded, and the first failure is reported from the
    // file object. `written` is set only after finish has succeeded.
    if (! file.isOpen() || ! file.write (documentText (platformsToJson (records))) || ! file.finish())
    {
        result.reason = zet::failureText (file);
        return result;
    }
    result.written = true;

    // Comes after the file is finished, so the index never gains a line for a failed backup. The
    // name is taken from the created file, since it may have been numbered.
    if (! zet::appendToFile (zet::pathInFolder (folder, indexName), indexLine (fileNameOf (file.path()), facts), fault, code))
        result.indexFault = zet::pathInFolder (folder, indexName) + ": " + zet::fileFaultText (fault, code);
    return result;
}

std::vector<Backup> listBackups (const std::string& folder)
{
    const juce::File directory (zet::utf8 (folder));
    if (folder.empty() || ! directory.isDirectory())
        return {};
    std::vector<std::pair<DatedName, juce::File>> files;
    // The pattern only narrows the search: datedName then drops other .wp files, such as a user's
    // own "table.wp".
    for (const auto& file : directory.findChildFiles (juce::File::findFiles, false, juce::String ("*") + backupExtension))
        if (const auto dated = datedName (file.getFileName().toStdString()); dated && ! file.isSymbolicLink())
            files.emplace_back (*dated, file);
    // Stems run from year to second in fixed widths, so comparing them as text compares times.
    // Attempts are compared as numbers, which puts 10 ahead of 2 where text order would not.
    std::sort (files.begin(), files.end(), [] (const auto& a, const auto& b) {
        return a.first.stem != b.first.stem ? a.first.stem > b.first.stem : a.first.attempt > b.first.attempt;
    });
    // Each one listed is read: the newest only, so that the list opens at once.
    if (files.size() > maxBackupsListed)
        files.resize (maxBackupsListed);
    // Read once for the whole list, not per backup.
    const auto index = readIndex (folder);
    std::vector<Backup> backups;
    for (const auto& [dated, file] : files)
    {
        Backup backup;
        backup.path = file.getFullPathName().toStdString();
        backup.dateText = dateTextOf (dated.stem);
        if (const auto facts = index.find (file.getFileName().toStdString()); facts != index.end())
            backup.facts = facts->second;
        backup.platformsInUse = platformsInFile (file);
        backups.push_back (std::move (backup));
    }
    return backups;
}

// `records` must point to platformCount records, as all of them are visited.
int platformsInUse (const weightPlatformSettings_t* records)
{
    return static_cast<int> (std::count_if (records, records + platformCount, [] (const auto& r) { return r.canId != 0; }));
}
} // namespace configfile
