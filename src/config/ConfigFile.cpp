/*
 * Loads and saves a table of platform records as a JSON document. Loading reads the file's text,
 * parses it and checks cell after cell, and the caller's data is assigned only when all cells have
 * passed. Saving formats the document with CRLF line ends, writes it to a temporary file and
 * renames that over the target. The inner functions return false with a short reason;
 * loadConfigurationFile and saveConfigurationFile wrap it in a message that names the file.
 * platformsToJson is the way from records back to a document, with the same keys that the reader
 * looks up.
 */
#include "config/ConfigFile.h"

#include "core/Utf8.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

namespace configfile
{
namespace
{
using json = nlohmann::json;
using zet::utf8;

// These keys are the file format, shared by reading and writing: changing one makes files saved
// earlier fail to load.
const char* const platformsKey = "Platforms";
const char* const deviationKey = "deviation";
const char* const idKey = "id";
const char* const isWorkedKey = "isWorked";
const char* const weightKey = "weight";

juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }

// Cells are numbered from one in the file and from zero in memory: index 0 is cell "1".
juce::String cellKey (std::size_t index) { return juce::String (static_cast<int> (index + 1)); }

juce::String inCell (const juce::String& cell) { return utf8 ("в ячейке ") + quoted (cell) + " "; }

// ---- Reading numbers -------------------------------------------------------
// The JSON library's own conversions wrap values that do not fit the field;
// these take the file's value as it is meant and refuse what does not fit.

enum class NumberResult
{
    ok,
    wrongType,
    outOfRange
};

// Brings the value to int64_t first, then checks it against the limits of Field; the field is
// written only on ok. For an int32_t field 2.9 gives 2, -0.5 gives 0 and true gives 1; for a
// uint32_t field -1 is outOfRange. Field must be a type whose limits fit int64_t, so uint64_t
// would not work here.
template <typename Field>
NumberResult readNumber (const json& value, Field& field)
{
    constexpr auto lowest = static_cast<int64_t> (std::numeric_limits<Field>::min());
    constexpr auto highest = static_cast<int64_t> (std::numeric_limits<Field>::max());
    int64_t whole = 0;

    switch (value.type())
    {
        case json::value_t::boolean:
            whole = value.get<bool>() ? 1 : 0;
            break;
        case json::value_t::number_integer:
            whole = value.get<int64_t>();
            break;
        case json::value_t::number_unsigned:
            // Compared while still unsigned: a value above the int64_t maximum would turn negative
            // in the cast below and could pass the later check.
            if (value.get<uint64_t>() > static_cast<uint64_t> (highest))
                return NumberResult::outOfRange;
            whole = static_cast<int64_t> (value.get<uint64_t>());
            break;
        case json::value_t::number_float:
        {
            // A fraction is cut toward zero; the range is checked on what remains.
            const double cut = std::trunc (value.get<double>());
            // Written as a negated "inside the range" so that NaN, which fails every such
            // comparison, is refused too. The check must come before the cast, which is undefined
            // for a double that int64_t cannot hold.
            if (! (cut >= static_cast<double> (lowest) && cut <= static_cast<double> (highest)))
                return NumberResult::outOfRange;
            whole = static_cast<int64_t> (cut);
            break;
        }
        default:
            return NumberResult::wrongType;
    }

    // For signed integers this is the only range check; the unsigned and float branches have made
    // their own already.
    if (whole < lowest || whole > highest)
        return NumberResult::outOfRange;
    field = static_cast<Field> (whole);
    return NumberResult::ok;
}

// Finds a member of an object, or says which one is missing.
const json* memberOf (const json& object, const char* key)
{
    const auto found = object.find (key);
    return found == object.end() ? nullptr : &*found;
}

// Returns null and sets the reason when the key is missing; the pointer otherwise points into the
// cell and lives only as long as the document does.
const json* requiredMember (const json& cell, const juce::String& cellName, const char* key, juce::String& reason)
{
    const json* value = memberOf (cell, key);
    if (value == nullptr)
        reason = inCell (cellName) + utf8 ("нет ключа ") + quoted (key);
    return value;
}

// Adds the cell and the key to what readNumber reports. The limits are printed as 64-bit numbers,
// so an int32_t field shows -2147483648..2147483647.
template <typename Field>
bool readNumberMember (const json& cell, const juce::String& cellName, const char* key, Field& field, juce::String& reason)
{
    const json* value = requiredMember (cell, cellName, key, reason);
    if (value == nullptr)
        return false;
    switch (readNumber (*value, field))
    {
        case NumberResult::ok:
            return true;
        case NumberResult::wrongType:
            reason = inCell (cellName) + utf8 ("значение ключа ") + quoted (key) + utf8 (" не число");
            return false;
        case NumberResult::outOfRange:
            reason = inCell (cellName) + utf8 ("значение ключа ") + quoted (key) + utf8 (" вне допустимого диапазона ")
                   + juce::String (static_cast<juce::int64> (std::numeric_limits<Field>::min())) + ".."
                   + juce::String (static_cast<juce::int64> (std::numeric_limits<Field>::max()));
            return false;
    }
    return false;
}

// Stricter than readNumber: only true and false are taken, so 1 or "true" is refused.
bool readFlagMember (const json& cell, const juce::String& cellName, const char* key, bool& flag, juce::String& reason)
{
    const json* value = requiredMember (cell, cellName, key, reason);
    if (value == nullptr)
        return false;
    if (! value->is_boolean())
    {
        reason = inCell (cellName) + utf8 ("значение ключа ") + quoted (key) + utf8 (" не true и не false");
        return false;
    }
    flag = value->get<bool>();
    return true;
}

// Reads the cell for one index into a record, which stays untouched unless all four members are
// good. The chain of && stops at the first bad member, so the reason names that one.
bool readCell (const json& platforms, std::size_t index, weightPlatformSettings_t& record, juce::String& reason)
{
    const auto cellName = cellKey (index);
    const json* cell = memberOf (platforms, cellName.toRawUTF8());
    if (cell == nullptr)
    {
        reason = utf8 ("нет ячейки ") + quoted (cellName) + utf8 (" в ") + quoted (platformsKey);
        return false;
    }
    if (! cell->is_object())
    {
        reason = utf8 ("ячейка ") + quoted (cellName) + utf8 (" не объект JSON");
        return false;
    }

    // Read into aligned locals: the packed record's fields cannot be bound to references.
    uint32_t id = 0;
    int32_t weight = 0;
    int32_t deviation = 0;
    bool worked = false;
    if (! (readNumberMember (*cell, cellName, idKey, id, reason)
           && readNumberMember (*cell, cellName, weightKey, weight, reason)
           && readNumberMember (*cell, cellName, deviationKey, deviation, reason)
           && readFlagMember (*cell, cellName, isWorkedKey, worked, reason)))
        return false;

    // Starts from the default record, so fields that the file does not hold get their default
    // values. The state is then set to onDuty or 0 as a whole, without keeping other bits of the
    // default.
    record = defaultPlatformRecord (index);
    record.canId = id;
    record.controlMass = weight;
    record.allowedDeviation = deviation;
    record.state = worked ? onDuty : 0;
    return true;
}

juce::String osReason (const juce::String& what, const juce::String& systemMessage)
{
    return systemMessage.isEmpty() ? what : what + " (" + systemMessage + ")";
}
} // namespace

// The records pointer must lead to at least platformCount records. Of the state only the onDuty
// bit goes into the file, so other bits do not survive a save and a load.
json platformsToJson (const weightPlatformSettings_t* records)
{
    json document;
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        // Values are copied out first: the JSON library takes them by reference,
        // and the packed record's fields are not aligned.
        const uint32_t id = records[i].canId;
        const int32_t weight = records[i].controlMass;
        const int32_t deviation = records[i].allowedDeviation;
        const bool worked = (records[i].state & onDuty) != 0;

        // The document starts as null; operator[] turns it into an object and creates each missing
        // level on the way.
        auto& cell = document[platformsKey][cellKey (i).toStdString()];
        cell[idKey] = id;
        cell[weightKey] = weight;
        cell[deviationKey] = deviation;
        cell[isWorkedKey] = worked;
    }
    return document;
}

// Inside JSON strings a line break is dumped as an escape, so each raw '\n' here is a line end of
// the layout and can take a '\r' before it. The extra eighth in the reservation only saves
// reallocations.
std::string documentText (const json& document)
{
    const std::string text = document.dump (4);
    std::string crlf;
    crlf.reserve (text.size() + text.size() / 8);
    for (const char c : text)
    {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// Checks from the outside in: empty text, syntax, the top-level key, then each cell. On failure
// the reason is set and loaded keeps its previous contents.
bool parseConfigurationText (const std::string& text, LoadedConfiguration& loaded, juce::String& reason)
{
    if (text.find_first_not_of (" \t\r\n") == std::string::npos)
    {
        reason = utf8 ("файл пуст");
        return false;
    }

    json document;
    try
    {
        document = json::parse (text);
    }
    catch (const json::parse_error& e)
    {
        reason = utf8 ("текст не является документом JSON (ошибка в байте ") + juce::String (static_cast<juce::int64> (e.byte)) + ")";
        return false;
    }
    catch (const json::out_of_range&)
    {
        // The library reports a number beyond the range of a double (1e400) this way, not as a syntax error.
        reason = utf8 ("текст не является документом JSON (число вне диапазона)");
        return false;
    }

    // A top-level array or number gets the same reason as an object without the key.
    const json* platforms = document.is_object() ? memberOf (document, platformsKey) : nullptr;
    if (platforms == nullptr)
    {
        reason = utf8 ("нет ключа ") + quoted (platformsKey) + utf8 (" на верхнем уровне");
        return false;
    }
    if (! platforms->is_object())
    {
        reason = utf8 ("значение ключа ") + quoted (platformsKey) + utf8 (" не объект JSON");
        return false;
    }

    // Collected in a local table, so a bad cell after several good ones leaves nothing half
    // loaded.
    PlatformRecords records {};
    for (std::size_t i = 0; i < platformCount; ++i)
        if (! readCell (*platforms, i, records[i], reason))
            return false;

    // The whole parsed document is kept, including keys that were not read into the records.
    loaded.document = std::move (document);
    loaded.records = records;
    return true;
}

bool readFileText (const juce::File& file, std::string& text, juce::String& reason)
{
    if (file.isDirectory())
    {
        reason = utf8 ("это папка, а не файл");
        return false;
    }
    if (! file.existsAsFile())
    {
        reason = utf8 ("файл не найден");
        return false;
    }

    juce::FileInputStream in (file);
    if (in.failedToOpen())
    {
        reason = osReason (utf8 ("файл не открывается для чтения"), in.getStatus().getErrorMessage());
        return false;
    }

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes);
    const auto* data = static_cast<const char*> (bytes.getData());
    std::size_t length = 0;
    // The text ends at the first zero byte and what follows is dropped. A file that starts with
    // one gives empty text, which parseConfigurationText then reports as an empty file.
    while (length < bytes.getSize() && data[length] != 0)
        ++length;
    text.assign (data, length);
    return true;
}

// The target is not touched before the final rename, so a failure in an earlier step leaves its
// contents as they were.
bool writeFileReplacing (const juce::File& chosen, const std::string& text, juce::String& reason)
{
    // A chosen link is followed: the rename must replace the file it points to, not the link.
    const auto file = chosen.isSymbolicLink() ? chosen.getLinkedTarget() : chosen;
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
    {
        reason = utf8 ("папки ") + quoted (folder.getFullPathName()) + utf8 (" нет");
        return false;
    }

    // Deletes the temporary file on every way out; after the rename it is gone already.
    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        // The inner block closes the stream before the rename; Windows would not rename a file
        // that is still open this way.
        juce::FileOutputStream out (temporary.getFile());
        if (out.failedToOpen())
        {
            reason = osReason (utf8 ("в папке не удаётся создать файл"), out.getStatus().getErrorMessage());
            return false;
        }
        const bool written = out.write (text.data(), text.size());
        out.flush(); // also syncs the file to the disk before the rename
        // The stream does not report a short write of its buffer; the size on disk does.
        if (! written || out.getStatus().failed() || temporary.getFile().getSize() != static_cast<juce::int64> (text.size()))
        {
            reason = osReason (utf8 ("данные не записаны полностью, возможно, диск заполнен"), out.getStatus().getErrorMessage());
            return false;
        }
    }

    // rename() replaces the target in one step; juce::File::moveFileTo would
    // delete the old file first and lose it if the move then failed.
    std::error_code failure;
    // JUCE hands out UTF-8, and u8path says so: a plain narrow string would be taken in the system
    // code page on Windows. The temporary file lies in the target's folder, so the rename does not
    // cross file systems.
    std::filesystem::rename (std::filesystem::u8path (temporary.getFile().getFullPathName().toStdString()),
                             std::filesystem::u8path (file.getFullPathName().toStdString()), failure);
    if (failure)
    {
        reason = osReason (utf8 ("файл не удаётся заменить"), juce::String (failure.message()));
        return false;
    }
    return true;
}

// The promise in the second line relies on writeFileReplacing changing the target only by its last
// step, the rename.
juce::String saveFailureMessage (const juce::File& file, const juce::String& reason)
{
    return utf8 ("Файл ") + quoted (file.getFullPathName()) + utf8 (" не сохранён: ") + reason
         + utf8 (".\nПрежнее содержимое файла, если он был, не изменено.");
}

// The promise about the table holds because parseConfigurationText assigns its result only after
// the last check.
juce::String loadFailureMessage (const juce::File& file, const juce::String& reason)
{
    return utf8 ("Файл ") + quoted (file.getFullPathName()) + utf8 (" не загружен: ") + reason
         + utf8 (".\nТаблица площадок не изменена.");
}
} // namespace configfile

namespace configfile
{
// Parsing runs only when reading succeeded, so the reason comes from the step that failed. The
// error is left alone on success.
bool loadConfigurationFile (const juce::File& file, LoadedConfiguration& loaded, juce::String& error)
{
    std::string text;
    juce::String reason;
    if (readFileText (file, text, reason) && parseConfigurationText (text, loaded, reason))
        return true;
    error = loadFailureMessage (file, reason);
    return false;
}

// Writes the document as it is given, without checking that it holds the platform cells which
// loading requires.
bool saveConfigurationFile (const juce::File& file, const nlohmann::json& document, juce::String& error)
{
    juce::String reason;
    if (writeFileReplacing (file, documentText (document), reason))
        return true;
    error = saveFailureMessage (file, reason);
    return false;
}
} // namespace configfile
