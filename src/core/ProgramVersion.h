#pragma once

// The configurator's version as its window title, its reports and its console
// program name it.
namespace zet
{
inline constexpr const char* configuratorVersion = "v0.9 2021-03-22";
}
