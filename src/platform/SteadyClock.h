#pragma once

// Milliseconds on the monotonic clock, which is never set back: for deadlines and
// the order of samples. Stored times and labels stay on the wall clock, which a
// user or a time service may step. No framework.

#include <chrono>
#include <cstdint>

namespace zet
{
inline int64_t steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace zet
