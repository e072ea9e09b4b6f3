#pragma once

#include "history/History.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// The last command the history kept and what it has decided of it, handed from
// where the recorder decides (the session's sends, images and deadlines) to the
// pages' cycles, whatever thread asks. Only the latest entry counts: a decision of
// an earlier one, coming after a newer command was sent, is not shown, since the
// page shows the outcome of the last command until the next one.
class LatestCommand
{
public:
    struct Seen
    {
        uint64_t sequence = 0;               // 0: no command yet; one more with every change
        history::FileContents::Record entry; // its completion is empty while undecided
    };

    // A new entry was kept: it is the latest, undecided.
    void sent (const history::Entry& entry);
    // An entry was decided; of an earlier entry than the latest it changes nothing.
    void decided (const history::Completion& completion);

    // Without a lock: a page's thread asks whether there is something new to show.
    uint64_t sequence() const { return changes.load (std::memory_order_acquire); }
    Seen latest() const;

private:
    mutable std::mutex lock;
    history::FileContents::Record held; // guarded by lock
    std::atomic<uint64_t> changes { 0 };
};
