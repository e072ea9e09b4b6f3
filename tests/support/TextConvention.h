#pragma once

// The convention of the team's own texts for people, as the tests check it on
// every text a helper can give: one date and time form (ДД.ММ.ГГГГ ЧЧ:ММ:СС),
// "с" for seconds, a space after a comma, the degree sign U+00B0, Cyrillic letters
// in Russian words, a decimal comma. No framework.

#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>

namespace zet::test
{
namespace detail
{
// The UTF-8 character at `at` and how many bytes it takes (a stray byte as itself).
inline char32_t characterAt (const std::string& text, std::size_t at, std::size_t& length)
{
    const auto byte = static_cast<unsigned char> (text[at]);
    length = byte < 0x80 ? 1 : byte >> 5 == 0x6 ? 2
                         : byte >> 4 == 0xE     ? 3
                         : byte >> 3 == 0x1E    ? 4
                                                : 1;
    if (at + length > text.size())
        length = 1;
    char32_t c = length == 1 ? byte : byte & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i)
        c = c << 6 | (static_cast<unsigned char> (text[at + i]) & 0x3F);
    return c;
}

inline bool isCyrillic (char32_t c) { return c >= 0x0400 && c <= 0x04FF; }
inline bool isLatin (char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
} // namespace detail

// "" when the text keeps the convention, else what it breaks first.
inline std::string conventionBreaks (const std::string& text)
{
    if (text.find ("\xC2\xBA") != std::string::npos || text.find ("\xCB\x9A") != std::string::npos)
        return "a degree sign other than U+00B0";
    if (std::regex_search (text, std::regex ("(^|[^А-Яа-яЁё])сек($|[^А-Яа-яЁё])")))
        return "\"сек\" for seconds";
    if (std::regex_search (text, std::regex (",[^ \n\t0-9]")))
        return "no space after a comma";
    // A point between digits that is not a day's (31.12.2026) is a decimal point.
    const std::string withoutDays = std::regex_replace (text, std::regex ("[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}"), "day");
    if (std::regex_search (withoutDays, std::regex ("[0-9]\\.[0-9]")))
        return "a decimal point";
    if (std::regex_search (text, std::regex ("[0-9]{4}-[0-9]{2}-[0-9]{2}")))
        return "a date not as ДД.ММ.ГГГГ";
    char32_t previous = 0;
    for (std::size_t at = 0, length = 0; at < text.size(); at += length)
    {
        const char32_t c = detail::characterAt (text, at, length);
        if ((detail::isCyrillic (c) && detail::isLatin (previous)) || (detail::isLatin (c) && detail::isCyrillic (previous)))
            return "a Latin letter in a Russian word";
        previous = c;
    }
    return {};
}

// Whether the text is a date and time as people read it: "02.01.2027 07:30:15".
inline bool isPeoplesDateAndTime (const std::string& text)
{
    return std::regex_match (text, std::regex ("[0-3][0-9]\\.[01][0-9]\\.[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]"));
}
} // namespace zet::test
