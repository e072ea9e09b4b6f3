#include "models/JournalRequestWindow.h"

#include "wire/ByteOrder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

void JournalRequestWindow::begin (uint32_t first, uint32_t last)
{
    *this = JournalRequestWindow();
    firstRecord = first;
    nextToTake = first;
    nextNew = first;
    lastRecord = last;
}

int64_t JournalRequestWindow::timeoutMs() const
{
    if (meanRoundTripMs < 0)
        return firstTimeoutMs;
    return std::max (shortestTimeoutMs, static_cast<int64_t> (4.0 * meanRoundTripMs + 0.5));
}

void JournalRequestWindow::fallBack()
{
    currentWidth = 1;
}

void JournalRequestWindow::lose (std::size_t count)
{
    if (count == 0)
        return;
    for (std::size_t i = 0; i < count; ++i)
        askAgain.push_back (asked[i].number);
    asked.erase (asked.begin(), asked.begin() + static_cast<std::ptrdiff_t> (count));
    losses += count;
    fallBack();
}

void JournalRequestWindow::expire (int64_t nowMs)
{
    std::size_t overdue = 0;
    while (overdue < asked.size() && nowMs - asked[overdue].sentMs >= timeoutMs())
        ++overdue;
    lose (overdue);
}

// What is missing is asked for again even in a full window, one at a time: the
// window may be full of requests the terminal dropped, which no answer will show.
// A record far past the first one missing waits: what is kept stays bounded.
bool JournalRequestWindow::mayAsk() const
{
    if (complete())
        return false;
    const bool room = static_cast<int> (asked.size()) < currentWidth;
    if (! askAgain.empty())
        return room || std::none_of (asked.begin(), asked.end(), [] (const Request& r) { return r.again; });
    return room && nextNew <= lastRecord && nextNew - nextToTake < farthestAhead;
}

std::optional<uint32_t> JournalRequestWindow::takeRequest (int64_t nowMs)
{
    expire (nowMs);
    if (! mayAsk() || (sentAny && nowMs <= lastSentMs))
        return std::nullopt;
    uint32_t number = 0;
    bool again = false;
    if (! askAgain.empty())
    {
        number = askAgain.front();
        askAgain.pop_front();
        again = true;
    }
    else
        number = nextNew++;
    asked.push_back ({ number, nowMs, again });
    lastSentMs = nowMs;
    sentAny = true;
    ++requests;
    return number;
}

JournalRequestWindow::Answer JournalRequestWindow::answered (const uint8_t* record, int64_t nowMs)
{
    const uint32_t number = le::get16 (record + offsetof (journalRecord_t, recordNumber));
    const auto found = std::find_if (asked.begin(), asked.end(), [number] (const Request& r) { return r.number == number; });
    if (found == asked.end())
    {
        if (kept.count (number) != 0 || (number >= firstRecord && number < nextToTake))
            return Answer::repeated; // a late copy of a record already come
        if (const auto again = std::find (askAgain.begin(), askAgain.end(), number); again != askAgain.end())
        {
            askAgain.erase (again); // it came late, after it was given up: nothing to ask again
            keep (number, record);
            return Answer::kept;
        }
        // Not asked for: the terminal answered the oldest request with it, so that one is lost.
        lose (asked.empty() ? 0 : 1);
        fallBack(); // also when nothing was outstanding
        return Answer::notAsked;
    }

    const auto before = static_cast<std::size_t> (found - asked.begin());
    const Request request = *found;
    asked.erase (found);
    if (! request.again)
    {
        const double sample = static_cast<double> (std::max<int64_t> (0, nowMs - request.sentMs));
        meanRoundTripMs = meanRoundTripMs < 0 ? sample : meanRoundTripMs + (sample - meanRoundTripMs) / 8.0;
    }
    if (before != 0)
        lose (before); // the requests sent before it were not answered: the terminal answers in order
    else
        currentWidth = std::min (widest, currentWidth + 1);
    keep (number, record);
    return Answer::kept;
}

void JournalRequestWindow::keep (uint32_t number, const uint8_t* record)
{
    Record copy;
    std::memcpy (copy.data(), record, journalRecordSize);
    kept.emplace (number, copy);
}

void JournalRequestWindow::damaged()
{
    fallBack();
}

bool JournalRequestWindow::takeInOrder (Record& record)
{
    const auto first = kept.begin();
    if (first == kept.end() || first->first != nextToTake)
        return false;
    // A record with the contents of the one before may be that one's answer under the
    // wrong number: it is asked for once more, and what comes then is taken.
    constexpr std::size_t contents = offsetof (journalRecord_t, recordNumber);
    if (tookAny && std::memcmp (first->second.data(), lastTaken.data(), contents) == 0 && doubted.insert (first->first).second)
    {
        askAgain.push_front (first->first);
        kept.erase (first);
        fallBack();
        return false;
    }
    record = first->second;
    lastTaken = record;
    tookAny = true;
    kept.erase (first);
    ++nextToTake;
    return true;
}

int64_t JournalRequestWindow::msUntilDue (int64_t nowMs) const
{
    if (complete())
        return -1;
    int64_t due = -1;
    if (mayAsk())
        due = sentAny ? std::max<int64_t> (0, lastSentMs + 1 - nowMs) : 0;
    if (! asked.empty())
    {
        const int64_t expires = std::max<int64_t> (0, asked.front().sentMs + timeoutMs() - nowMs);
        due = due < 0 ? expires : std::min (due, expires);
    }
    return due;
}
