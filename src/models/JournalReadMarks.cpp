/*
 * Keeps in a JSON array on disk the last journal record read from each terminal, and decides from
 * such a mark what a read of new records has to do. Nothing is cached: find and remember each load
 * the file afresh, and remember writes the whole array back with the new mark at its end.
 * planNewRecords compares a mark with the record count, newRecordsText puts the plan into words,
 * and rememberWhereTheReadEnded stores the next mark once a read is over.
 */
#include "models/JournalReadMarks.h"

#include "core/FaultTexts.h"
#include "core/Utf8.h"
#include "journal/JournalText.h"
#include "platform/SettingsFolder.h"
#include "platform/SmallFile.h"

#include <nlohmann/json.hpp>

#include <utility>

using zet::utf8;

namespace
{
// A file of marks is a few kilobytes; anything much larger is not ours.
constexpr std::size_t largestFile = 256 * 1024;

// The marks as the file holds them, newest last; empty for a missing or damaged file.
nlohmann::json readMarks (const std::string& path)
{
    const auto text = zet::readSmallFile (path, largestFile);
    if (! text)
        return nlohmann::json::array();
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // test catches together with valid JSON that is not an array.
    auto marks = nlohmann::json::parse (*text, nullptr, false);
    if (marks.is_discarded() || ! marks.is_array())
        return nlohmann::json::array();
    return marks;
}

// A version text is the terminal's bytes: what is not UTF-8 in it is kept as the
// replacement character, never thrown on, and compared in that same form.
std::string storedText (const std::string& text)
{
    // The replace handler swaps invalid bytes for U+FFFD while dumping, and parsing turns the
    // result back into a plain string. remember depends on this: its own dump uses the default
    // strict handler, which throws on invalid UTF-8.
    return nlohmann::json::parse (nlohmann::json (text).dump (-1, ' ', false, nlohmann::json::error_handler_t::replace))
        .get<std::string>();
}

bool isMarkOf (const nlohmann::json& entry, const TerminalIdentity& terminal)
{
    if (! entry.is_object())
        return false;
    // The terminal's texts go through storedText here just as they did when written, so a version
    // with invalid bytes still matches its own mark.
    const auto version = entry.find ("version"), adapter = entry.find ("adapter");
    return version != entry.end() && adapter != entry.end() && version->is_string() && adapter->is_string()
        && *version == storedText (terminal.version) && *adapter == storedText (terminal.adapter);
}
} // namespace

JournalReadMarks::JournalReadMarks (std::string path) : filePath (std::move (path)) {}

std::string JournalReadMarks::defaultPath()
{
    const auto folder = zet::userSettingsFolder();
    return folder.empty() ? folder : zet::pathInFolder (folder, "journal-reads.json");
}

std::optional<JournalRead::Mark> JournalReadMarks::find (const TerminalIdentity& terminal) const
{
    if (filePath.empty())
        return std::nullopt;
    for (const auto& entry : readMarks (filePath))
    {
        if (! isMarkOf (entry, terminal))
            continue;
        // The first entry of this terminal decides: if its numbers are unusable there is no mark,
        // and later entries are not tried. Negative or fractional numbers fail the unsigned test,
        // and the range tests (record 1 to 65535, stamp within 32 bits) come before the narrowing
        // below, so a record of 70000 is refused, not cut short.
        const auto record = entry.find ("record"), stamp = entry.find ("timestamp");
        if (record == entry.end() || stamp == entry.end() || ! record->is_number_unsigned() || ! stamp->is_number_unsigned()
            || record->get<uint64_t>() == 0 || record->get<uint64_t>() > 0xFFFF || stamp->get<uint64_t>() > 0xFFFFFFFFu)
            return std::nullopt;
        return JournalRead::Mark { record->get<uint32_t>(), stamp->get<uint32_t>() };
    }
    return std::nullopt;
}

bool JournalReadMarks::remember (const TerminalIdentity& terminal, const JournalRead::Mark& mark, std::string& why)
{
    if (filePath.empty())
    {
        why = "система не назвала папку настроек пользователя";
        return false;
    }
    auto kept = nlohmann::json::array();
    // This terminal's former mark is left out, so appending the new one below both replaces it and
    // makes it the newest. Entries that are not objects are dropped here; objects of another shape
    // are carried over.
    for (auto& entry : readMarks (filePath))
        if (entry.is_object() && ! isMarkOf (entry, terminal))
            kept.push_back (std::move (entry));
    kept.push_back ({ { "version", storedText (terminal.version) },
                      { "adapter", storedText (terminal.adapter) },
                      { "record", mark.record },
                      { "timestamp", mark.timestamp } });
    // The front holds the mark remembered longest ago. With 64 other terminals in the file the new
    // mark makes 65, and the first one goes.
    while (kept.size() > maxTerminals)
        kept.erase (kept.begin());
    const auto text = kept.dump (1) + "\n";

    // One step from the old marks to the new: the file is never seen half written.
    const auto replaced = zet::replaceSmallFile (filePath, text);
    if (! replaced.ok())
    {
        why = zet::failureText (replaced);
        return false;
    }
    return true;
}

// Decides by the counts alone; the mark's stamp is only passed along in the plan. With a mark at
// record 500, a count of 300 gives begunAgain, 500 gives nothingNew and 520 gives readAfter, up to
// record 520.
NewRecordsPlan planNewRecords (const std::optional<JournalRead::Mark>& known, uint32_t recordCount)
{
    if (! known)
        return { NewRecordsPlan::Step::readAll, {}, recordCount };
    if (recordCount < known->record)
        return { NewRecordsPlan::Step::begunAgain, *known, recordCount };
    if (recordCount == known->record)
        return { NewRecordsPlan::Step::nothingNew, *known, recordCount };
    return { NewRecordsPlan::Step::readAfter, *known, recordCount };
}

juce::String newRecordsText (const NewRecordsPlan& plan)
{
    const auto markText = [&] {
        return utf8 ("последняя прочитанная запись ") + juce::String (plan.known.record) + utf8 (" от ")
             + utf8 (journalStampForPeople (plan.known.timestamp));
    };
    switch (plan.step)
    {
        case NewRecordsPlan::Step::readAll:
            return utf8 ("С этого терминала журнал ещё не читался: читаются все записи");
        case NewRecordsPlan::Step::nothingNew:
            return utf8 ("Новых записей нет: ") + markText();
        case NewRecordsPlan::Step::begunAgain:
            return utf8 ("В журнале терминала записей: ") + juce::String (plan.to) + utf8 (", а ") + markText()
                 + utf8 (": журнал очищен или начат заново");
        case NewRecordsPlan::Step::readAfter:
            break;
    }
    return {};
}

juce::String readWholeJournalQuestion()
{
    return utf8 ("Журнал терминала очищен или начат заново после прошлого чтения. Прочитать весь журнал?");
}

juce::String rememberWhereTheReadEnded (JournalReadMarks& marks, const TerminalIdentity& terminal, const JournalRead& read)
{
    const auto state = read.state();
    const auto mark = read.lastStored();
    // A finished read may have stored nothing, so the mark is tested as well as the state before
    // it is dereferenced.
    if ((state != JournalRead::State::finished && state != JournalRead::State::stopped) || ! mark)
        return {};
    std::string why;
    if (marks.remember (terminal, *mark, why))
        return {};
    return utf8 ("; место чтения для «Только новые» не запомнено: ") + utf8 (why);
}
