#pragma once

// When the gateway publishes, and what it keeps while the broker is away. Pure:
// no clock of its own (times are zet::steadyMilliseconds() given by the caller)
// and no network.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gateway
{
// Change detection with a rate limit, for a fixed number of slots (a topic
// each: the terminal, the platforms). A slot's payload is due when it differs
// from the one last handed on, and at most `perSecond` times a second: a change
// that comes before its slot's interval (1000 / perSecond ms) has passed since
// the last one is held, the newest held value replacing an older one, and is
// due as soon as the interval has passed. A change is never lost; a change that
// goes back to the value last handed on before it was due is no change. The
// interval runs from when the last change could go, so changes that come at the
// rate itself go as they come, however late the caller takes them.
class ChangePacer
{
public:
    ChangePacer (std::size_t slots, int perSecond);

    void offer (std::size_t slot, const std::string& payload, int64_t nowMs);

    // The slots due now with their payloads, in slot order, taken as handed on.
    std::vector<std::pair<std::size_t, std::string>> due (int64_t nowMs);

    // Every slot's newest payload (slots never offered left out), taken as
    // handed on now: what a new connection publishes first.
    std::vector<std::pair<std::size_t, std::string>> everything (int64_t nowMs);

    // Milliseconds until a held change becomes due (0: one is due now), or
    // nothing when none is held.
    std::optional<int64_t> nextDueInMs (int64_t nowMs) const;

    int64_t intervalMs() const { return interval; }

private:
    struct Slot
    {
        std::string sent;
        std::string pending;
        bool offered = false;
        bool held = false;
        bool everSent = false;
        int64_t heldSinceMs = 0; // when the held change came
        int64_t sentMs = 0;      // when the last one handed on could go
    };
    std::vector<Slot> slots;
    int64_t interval;
};

// One message for the broker.
struct OutMessage
{
    std::string topic;
    std::string payload;
    bool retain = false;
};

// The messages kept, in order, while the broker is away. At most `capacity`;
// a message that does not fit is not kept and is counted. The queue keeps the
// sequence of values (a SCADA's trend wants the steps), not only the last one
// of each topic: the gateway publishes every topic's newest value after the
// queue on each new connection anyway.
class OutQueue
{
public:
    explicit OutQueue (std::size_t capacity);

    // False when the queue is full: the message is counted in overflowed().
    bool push (OutMessage message);
    std::optional<OutMessage> pop();
    // Puts back at the front a message taken but not delivered.
    void putBack (OutMessage message);

    std::size_t size() const { return messages.size(); }
    std::size_t capacity() const { return limit; }
    uint64_t overflowed() const { return dropped; }

private:
    std::deque<OutMessage> messages;
    std::size_t limit;
    uint64_t dropped = 0;
};
} // namespace gateway
