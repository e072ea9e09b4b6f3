/*
 * Decides when a changed payload may go out and keeps messages that have to wait. In ChangePacer,
 * offer() marks a change as held, due() hands on the held changes whose interval has passed, and
 * everything() hands on each offered slot's newest value whatever the interval. nextDueInMs() uses
 * the same interval as due(), so a caller can sleep until a slot is ready. OutQueue is a separate
 * bounded FIFO. Neither class locks, so calls from several threads must be serialised by the
 * caller.
 */
#include "gateway/MqttPacing.h"

#include <algorithm>

namespace gateway
{
// Rounded up so that the rate is not exceeded: 3 a second gives 334 ms, not 333. A rate of 0 or
// less counts as 1.
ChangePacer::ChangePacer (std::size_t slotCount, int perSecond)
    : slots (slotCount), interval ((1000 + std::max (perSecond, 1) - 1) / std::max (perSecond, 1))
{
}

void ChangePacer::offer (std::size_t index, const std::string& payload, int64_t nowMs)
{
    auto& slot = slots.at (index);
    slot.offered = true;
    // Without everSent a first payload that is empty would equal the initially empty `sent` and
    // never go out.
    if (slot.everSent && payload == slot.sent)
    {
        slot.held = false; // back to what was handed on: nothing to say
        return;
    }
    if (slot.held && payload == slot.pending)
        return;
    // A newer value replacing a held one keeps the first one's arrival time, from which due()
    // counts.
    if (! slot.held)
        slot.heldSinceMs = nowMs;
    slot.pending = payload;
    slot.held = true;
}

std::vector<std::pair<std::size_t, std::string>> ChangePacer::due (int64_t nowMs)
{
    std::vector<std::pair<std::size_t, std::string>> result;
    for (std::size_t index = 0; index < slots.size(); ++index)
    {
        auto& slot = slots[index];
        if (! slot.held || (slot.everSent && nowMs - slot.sentMs < interval))
            continue;
        // The interval counts from when the change could first go (it came, or
        // the interval before it ended), not from when the caller got round to
        // it: otherwise changes that come exactly at the rate would each be held
        // a little longer than the one before.
        const int64_t could = std::min (slot.heldSinceMs, nowMs);
        // With an interval of 500 and sentMs 0, a change held since 300 and taken at 520 gives
        // 500; one held since 800 and taken at 820 gives 800.
        slot.sentMs = slot.everSent ? std::max (slot.sentMs + interval, could) : could;
        slot.sent = std::move (slot.pending);
        slot.pending.clear();
        slot.held = false;
        slot.everSent = true;
        result.emplace_back (index, slot.sent);
    }
    return result;
}

std::vector<std::pair<std::size_t, std::string>> ChangePacer::everything (int64_t nowMs)
{
    std::vector<std::pair<std::size_t, std::string>> result;
    for (std::size_t index = 0; index < slots.size(); ++index)
    {
        auto& slot = slots[index];
        // An offered slot that is not held has been handed on before, so `sent` below is its
        // newest value.
        if (! slot.offered)
            continue;
        if (slot.held)
        {
            slot.sent = std::move (slot.pending);
            slot.pending.clear();
            slot.held = false;
        }
        slot.everSent = true;
        slot.sentMs = nowMs;
        result.emplace_back (index, slot.sent);
    }
    return result;
}

std::optional<int64_t> ChangePacer::nextDueInMs (int64_t nowMs) const
{
    std::optional<int64_t> soonest;
    for (const auto& slot : slots)
    {
        if (! slot.held)
            continue;
        const int64_t wait = slot.everSent ? std::max<int64_t> (0, slot.sentMs + interval - nowMs) : 0;
        if (! soonest || wait < *soonest)
            soonest = wait;
    }
    return soonest;
}

OutQueue::OutQueue (std::size_t capacity) : limit (capacity)
{
}

bool OutQueue::push (OutMessage message)
{
    // A full queue refuses the newcomer and keeps the older messages.
    if (messages.size() >= limit)
    {
        ++dropped;
        return false;
    }
    messages.push_back (std::move (message));
    return true;
}

std::optional<OutMessage> OutQueue::pop()
{
    if (messages.empty())
        return std::nullopt;
    auto message = std::move (messages.front());
    messages.pop_front();
    return message;
}

void OutQueue::putBack (OutMessage message)
{
    // The limit is not checked here: the message was already accepted once, so the size may
    // briefly pass the capacity by one.
    messages.push_front (std::move (message));
}
} // namespace gateway
