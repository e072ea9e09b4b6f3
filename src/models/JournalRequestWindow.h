#pragma once

#include "wire/JournalLayout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>

// Which journal records to ask the terminal for, and when, so that a read keeps
// the line busy without losing a record. No port and no clock of its own: the
// caller says what came and what time it is (steady milliseconds).
//
// Several requests may be outstanding at once, as many as the window's width:
//   - the width starts at 1 and grows by one with every answer that comes in
//     order and whole (so it doubles every round trip), up to `widest`;
//   - it falls back to 1 on an answer lost (not come within the time-out, or
//     passed by the answer to a later request: the terminal answers in order),
//     on a damaged answer and on an answer with a number not asked for;
//   - what is missing is asked again before anything new, one at a time even
//     when the window is full (it may be full of requests the terminal dropped);
//   - the time-out is four times the recent mean round trip, at least
//     shortestTimeoutMs (firstTimeoutMs before the first round trip is measured);
//   - never more than one request a millisecond.
// Answers are kept until every record before them has come, so they are taken
// (takeInOrder) strictly in order. An answer with a number that was not asked
// for is never kept. A record with the same contents as the one before it may
// be that one's answer under the wrong number: it is asked for once more, and
// what comes then is taken.
class JournalRequestWindow
{
public:
    using Record = std::array<uint8_t, journalRecordSize>;

    static constexpr int widest = 32;
    static constexpr int64_t shortestTimeoutMs = 50;
    static constexpr int64_t firstTimeoutMs = 1000;
    // New records are asked for at most this far past the first one not yet taken.
    static constexpr uint32_t farthestAhead = 4 * widest;

    // A read of the records first..last (first <= last), nothing asked yet.
    void begin (uint32_t first, uint32_t last);

    // The number to ask for at nowMs, counted as asked; nothing when none may go now.
    std::optional<uint32_t> takeRequest (int64_t nowMs);

    enum class Answer
    {
        kept,     // asked for and kept until it can be taken in order
        repeated, // already come: dropped
        notAsked, // never asked for: dropped, the window falls back
    };
    // A record whose CRC matched has come.
    Answer answered (const uint8_t* record, int64_t nowMs);
    // A record whose CRC did not match has come: one of the outstanding ones is lost.
    void damaged();

    // The next record in order, when it has come.
    bool takeInOrder (Record& record);
    bool inOrderWaiting() const { return ! kept.empty() && kept.begin()->first == nextToTake; }

    // Milliseconds until takeRequest may give a number (a request due, a time-out
    // running out): 0 now, -1 when only an answer can move the read on.
    int64_t msUntilDue (int64_t nowMs) const;

    bool complete() const { return nextToTake > lastRecord; }
    uint32_t nextInOrder() const { return nextToTake; }
    int width() const { return currentWidth; }
    std::size_t outstanding() const { return asked.size(); }
    int64_t timeoutMs() const;
    uint64_t requestsSent() const { return requests; }
    uint64_t lossesSeen() const { return losses; }

private:
    struct Request
    {
        uint32_t number;
        int64_t sentMs;
        bool again; // asked before: its round trip says nothing (which answer came is unknown)
    };

    void fallBack();
    void keep (uint32_t number, const uint8_t* record);
    void lose (std::size_t count); // the first `count` outstanding requests are lost
    void expire (int64_t nowMs);
    bool mayAsk() const;

    uint32_t firstRecord = 1;
    uint32_t lastRecord = 0;
    uint32_t nextToTake = 1;
    uint32_t nextNew = 1;
    int currentWidth = 1;
    double meanRoundTripMs = -1.0; // none measured yet
    int64_t lastSentMs = 0;
    bool sentAny = false;
    uint64_t requests = 0, losses = 0;
    std::deque<Request> asked;       // in the order sent
    std::deque<uint32_t> askAgain;   // lost, to be asked again first
    std::map<uint32_t, Record> kept; // come, not yet taken
    Record lastTaken {};
    bool tookAny = false;
    std::set<uint32_t> doubted; // asked once more for holding the contents of the record before
};
