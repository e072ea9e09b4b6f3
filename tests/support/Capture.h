#pragma once

// Standard output capture and timing of one action, for tests on every platform.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

namespace zet::test
{
// Runs `action` and returns what it wrote to standard output.
template <typename Action>
std::string capturedOutput (Action&& action)
{
    ::testing::internal::CaptureStdout();
    std::forward<Action> (action)();
    return ::testing::internal::GetCapturedStdout();
}

template <typename Action>
std::chrono::milliseconds timeOf (Action&& action)
{
    const auto start = std::chrono::steady_clock::now();
    std::forward<Action> (action)();
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
}
} // namespace zet::test
