#pragma once

// Helpers shared by the randomized robustness tests: seeded byte generators
// and a strict UTF-8 check that owes nothing to the code under test.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zet::fuzz
{
using Bytes = std::vector<uint8_t>;

inline uint8_t randomByte (std::mt19937& random)
{
    return static_cast<uint8_t> (std::uniform_int_distribution<int> (0, 255) (random));
}

inline std::size_t randomIndex (std::mt19937& random, std::size_t count)
{
    return std::uniform_int_distribution<std::size_t> (0, count - 1) (random);
}

inline Bytes randomBytes (std::mt19937& random, std::size_t count)
{
    Bytes bytes (count);
    for (auto& b : bytes)
        b = randomByte (random);
    return bytes;
}

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool isStrictUtf8 (std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*> (text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n)
    {
        const unsigned char c = p[i];
        std::size_t extra = 0;
        uint32_t lowest = 0;
        uint32_t code = 0;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0)
        {
            extra = 1;
            lowest = 0x80;
            code = c & 0x1Fu;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            extra = 2;
            lowest = 0x800;
            code = c & 0x0Fu;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            extra = 3;
            lowest = 0x10000;
            code = c & 0x07u;
        }
        else
            return false;
        if (i + extra >= n)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
        {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i + k] & 0x3Fu);
        }
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Every line of the text ("\n" ends a line; the piece after the last one is a
// line too), as views into the text: the text must outlive them.
inline std::vector<std::string_view> splitLines (const std::string& text)
{
    std::vector<std::string_view> lines;
    const std::string_view all (text);
    for (std::size_t start = 0;;)
    {
        const std::size_t end = all.find ('\n', start);
        lines.push_back (all.substr (start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return lines;
        start = end + 1;
    }
}

// A text with 1 to 6 edits: cut off, a byte flipped, a piece lost, a piece of it
// doubled (up to `longestCopy` bytes), or one of `strays` put in.
inline std::string damaged (std::string text, std::mt19937& random, std::size_t longestCopy, std::string_view strays)
{
    const int edits = 1 + static_cast<int> (random() % 6);
    for (int e = 0; e < edits && ! text.empty(); ++e)
    {
        const std::size_t at = randomIndex (random, text.size());
        switch (random() % 5)
        {
            case 0: text.resize (at); break;
            case 1: text[at] = static_cast<char> (randomByte (random)); break;
            case 2: text.erase (at, random() % 64); break;
            case 3: text.insert (at, text.substr (randomIndex (random, text.size()), random() % longestCopy)); break;
            default: text.insert (at, 1, strays[random() % strays.size()]); break;
        }
    }
    return text;
}
} // namespace zet::fuzz
