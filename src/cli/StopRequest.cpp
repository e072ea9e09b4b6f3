/*
 * Turns a signal into a flag that long work can poll. The flag and the two saved handlers belong
 * to the whole process, not to an object, so overlapping objects would overwrite each other's
 * saved handlers.
 */
#include "cli/StopRequest.h"

#include <atomic>
#include <csignal>

namespace cli
{
namespace
{
std::atomic<bool> stopAsked { false };
static_assert (std::atomic<bool>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

using Handler = void (*) (int);
Handler previousInterrupt = SIG_DFL;
Handler previousTerminate = SIG_DFL;

extern "C" void askToStop (int)
{
    stopAsked.store (true);
}
} // namespace

StopRequest::StopRequest()
{
    // Cleared before the handlers go in; clearing it afterwards could lose a signal that arrives
    // in between.
    stopAsked.store (false);
    previousInterrupt = std::signal (SIGINT, askToStop);
    previousTerminate = std::signal (SIGTERM, askToStop);
}

StopRequest::~StopRequest()
{
    // SIG_ERR reports that installing failed and is no handler, so the default action is set
    // instead.
    std::signal (SIGINT, previousInterrupt == SIG_ERR ? SIG_DFL : previousInterrupt);
    std::signal (SIGTERM, previousTerminate == SIG_ERR ? SIG_DFL : previousTerminate);
}

bool StopRequest::requested() const
{
    return stopAsked.load();
}
} // namespace cli
