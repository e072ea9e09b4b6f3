#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace zet
{
// Every message the status bar showed in this run, with its time: the bar clears
// itself after a moment, the log keeps what it said for the message log window.
// Bounded (the oldest go first), so a program left running all shift keeps a
// fixed amount. A message posted again while it is the last one (the no-link
// message comes every half second while the line is down) counts as one more
// repeat of that entry, so it cannot push the others out.
// Safe to use from any thread.
class MessageLog
{
public:
    static constexpr std::size_t capacity = 500;

    struct Entry
    {
        juce::int64 firstMs = 0; // wall-clock milliseconds (juce::Time) of the first post
        juce::int64 lastMs = 0;  // and of the last repeat
        int repeats = 1;         // how many times it was posted in a row
        juce::String text;
    };

    // An empty text (the bar cleared) is no message.
    void add (const juce::String& text, juce::int64 nowMs);

    // Oldest first.
    std::vector<Entry> entries() const;
    // Grows with every add of a message, repeats included: a window redraws when it changed.
    std::uint64_t changes() const;

    // "04.01.2027 10:45:07" in the computer's local time.
    static juce::String timeText (juce::int64 ms);
    // The entry as the window shows it: its time, the text, and its repeats with the
    // last one's time ("04.01.2027 10:45:07  Нет связи с ТМ!  (повторов: 4, последний в 10:45:10)").
    static juce::String lineText (const Entry& entry);
    // The file or folder path the text names ("/home/…/a.wp", "C:\…\b.log"), without
    // its quotes or the sentence's final stop; empty when it names none.
    static juce::String pathIn (const juce::String& text);

private:
    mutable std::mutex lock;
    std::deque<Entry> held;
    std::uint64_t changeCount = 0;
};
} // namespace zet
