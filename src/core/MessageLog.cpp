/*
 * Keeps a bounded list of posted messages, folding a message that repeats the last one into its
 * entry, and turns entries into display lines. The list and its change counter are guarded by one
 * mutex, and entries() hands out a copy, so a reader formats lines without holding up add. The
 * text functions are static and touch no shared state.
 */
#include "core/MessageLog.h"

#include "core/TimeText.h"
#include "core/Utf8.h"

namespace zet
{
void MessageLog::add (const juce::String& text, juce::int64 nowMs)
{
    if (text.isEmpty())
        return;
    const std::lock_guard<std::mutex> guard (lock);
    ++changeCount;
    // Only the newest entry is compared: A, A, B, A gives three entries, the first with two
    // repeats.
    if (! held.empty() && held.back().text == text)
    {
        held.back().lastMs = nowMs;
        ++held.back().repeats;
        return;
    }
    // Dropping the oldest before the push keeps the size from ever passing capacity.
    if (held.size() == capacity)
        held.pop_front();
    held.push_back ({ nowMs, nowMs, 1, text });
}

std::vector<MessageLog::Entry> MessageLog::entries() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return { held.begin(), held.end() };
}

std::uint64_t MessageLog::changes() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return changeCount;
}

juce::String MessageLog::timeText (juce::int64 ms)
{
    return zet::dayAndTimeText (juce::Time (ms));
}

juce::String MessageLog::lineText (const Entry& entry)
{
    auto line = timeText (entry.firstMs) + "  " + entry.text;
    if (entry.repeats > 1)
    {
        // The last repeat's time alone when it was the same day.
        const auto last = timeText (entry.lastMs);
        // The first ten characters are the date (dd.mm.yyyy); the time begins at index 11, after
        // the space.
        const bool sameDay = last.substring (0, 10) == timeText (entry.firstMs).substring (0, 10);
        line << utf8 ("  (повторов: ") << entry.repeats << utf8 (", последний в ") << (sameDay ? last.substring (11) : last) << ")";
    }
    return line;
}

namespace
{
bool opensPath (const juce::String& text, int at)
{
    const auto c = text[at];
    // Without this test the slash inside "кг/ч" would open a path.
    const bool atWordStart = at == 0 || juce::CharacterFunctions::isWhitespace (text[at - 1]) || utf8 ("\"'(«").containsChar (text[at - 1]);
    if (! atWordStart)
        return false;
    if (c == '/')
        return true;
    // A Windows path: a drive letter, a colon and a backslash.
    return juce::CharacterFunctions::isLetter (c) && c < 128 && text[at + 1] == ':' && text[at + 2] == '\\';
}
} // namespace

juce::String MessageLog::pathIn (const juce::String& text)
{
    for (int at = 0; at < text.length(); ++at)
    {
        if (! opensPath (text, at))
            continue;
        // A quoted path runs to its closing quote (it may hold spaces); a bare one to the end of the text.
        const auto before = at > 0 ? text[at - 1] : juce::juce_wchar (0);
        const juce::juce_wchar closing = before == '"' ? '"' : before == '\'' ? '\''
                                                         : before == 0x00ab   ? 0x00bb
                                                         : before == '('      ? ')'
                                                                              : 0;
        auto path = text.substring (at);
        // An opening quote that is never closed falls through to the bare path's rule.
        if (closing != 0 && path.indexOfChar (closing) >= 0)
            path = path.upToFirstOccurrenceOf (juce::String::charToString (closing), false, false);
        else
            path = path.upToFirstOccurrenceOf ("\n", false, false).trimEnd().trimCharactersAtEnd (".,;:");
        // A lone slash, such as "/." after trimming, names nothing, and the search goes on.
        if (path.length() > 1)
            return path;
    }
    return {};
}
} // namespace zet
