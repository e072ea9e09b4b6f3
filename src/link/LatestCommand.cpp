/*
 * Keeps one command record under a mutex and counts its changes, so a caller can poll the counter
 * and copy the record only when it has moved.
 */
#include "link/LatestCommand.h"

void LatestCommand::sent (const history::Entry& entry)
{
    const std::lock_guard<std::mutex> guard (lock);
    held = { entry, std::nullopt };
    changes.fetch_add (1, std::memory_order_acq_rel);
}

void LatestCommand::decided (const history::Completion& completion)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Before the first sent() the held id is empty, and a completion with an empty id would
    // otherwise match it.
    if (completion.entryId != held.entry.id || held.entry.id.empty())
        return;
    held.completion = completion;
    changes.fetch_add (1, std::memory_order_acq_rel);
}

LatestCommand::Seen LatestCommand::latest() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return { changes.load (std::memory_order_acquire), held };
}
