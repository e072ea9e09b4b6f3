#pragma once

// The port box's list for a table of present ports, checked on each platform against
// the ports that platform reports (Linux: the port folder of a fake device tree;
// Windows: the system's COM names).

#include <string>
#include <vector>

namespace zet::test
{
struct PortChoicesCase
{
    std::string what;
    std::vector<int> present; // COM numbers whose device is there
    std::vector<int> offered; // what the port box lists
};

inline std::vector<int> firstSixteenThen (std::vector<int> more)
{
    std::vector<int> numbers { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
    numbers.insert (numbers.end(), more.begin(), more.end());
    return numbers;
}

inline std::vector<PortChoicesCase> portChoicesCases()
{
    return {
        { "none", {}, firstSixteenThen ({}) },
        { "COM3", { 3 }, firstSixteenThen ({}) },
        { "COM3 and COM17", { 17, 3 }, firstSixteenThen ({ 17 }) },
        { "COM40 only", { 40 }, firstSixteenThen ({ 40 }) },
        { "COM255, COM20 and COM17", { 255, 20, 17 }, firstSixteenThen ({ 17, 20, 255 }) },
    };
}
} // namespace zet::test
