/*
 * Checks and decodes a received configuration image, then turns parts of the decoded struct into
 * text or a small settings struct. readValidImage does the CRC check; the functions that take a
 * configuration_t do not repeat it, so they rely on the caller having passed that step.
 */
#include "wire/ImageFields.h"

#include <cstdio>

#include "wire/Protocol.h"

bool imageIsValid (const uint8_t* image868)
{
    return payloadCrcMatches (image868, configurationImageSize);
}

bool readValidImage (const uint8_t* image868, configuration_t& image)
{
    if (! imageIsValid (image868))
        return false;
    image = configurationFromBytes (image868);
    return true;
}

std::string terminalVersionText (const configuration_t& image)
{
    const char* field = image.terminalVersion;
    std::size_t length = 0;
    // The length is tested first, so a field with no zero byte stops at 16 without reading past
    // it.
    while (length < sizeof (image.terminalVersion) && field[length] != 0)
        ++length;
    return std::string (field, length);
}

namespace
{
// Strict UTF-8: JUCE's own check lets overlong forms (0xC0 0xAF for "/") and
// UTF-16 surrogates through, and the text would then carry them on.
bool isStrictUtf8 (const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto lead = static_cast<unsigned char> (text[i]);
        // Counts the continuation bytes the lead byte calls for; 4 marks a byte that cannot start
        // a character, such as a stray 0x80 or the overlong leads 0xC0 and 0xC1.
        const std::size_t extra = lead < 0x80 ? 0 : lead >= 0xC2 && lead <= 0xDF ? 1
                                              : lead >= 0xE0 && lead <= 0xEF     ? 2
                                              : lead >= 0xF0 && lead <= 0xF4     ? 3
                                                                                 : 4;
        // Refuses a character cut off by the end of the text: a two-byte lead at index 15 of 16
        // gives 15 + 1 >= 16.
        if (extra == 4 || i + extra >= text.size())
            return false;
        // The mask keeps the lead's value bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra bytes. 0xD0
        // 0x9C gives 0x10, then 0x41C.
        uint32_t code = extra == 0 ? lead : lead & (0x3Fu >> extra);
        for (std::size_t k = 1; k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char> (text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        // The smallest code that needs each length; 0xE0 0x80 0xAF decodes to 0x2F, below 0x800,
        // and is refused as overlong.
        const uint32_t lowest[] = { 0, 0x80, 0x800, 0x10000 };
        if (code < lowest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}
} // namespace

juce::String terminalVersionString (const configuration_t& image)
{
    const auto text = terminalVersionText (image);
    if (isStrictUtf8 (text))
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));

    juce::String shown;
    // One bad byte switches the whole text to Latin-1. The unsigned char cast keeps bytes from
    // 0x80 up from turning negative where char is signed.
    for (const char c : text)
        shown += juce::String::charToString (static_cast<juce::juce_wchar> (static_cast<unsigned char> (c)));
    return shown;
}

JournalSettings journalSettingsOf (const configuration_t& image)
{
    return { image.journalRecordCount, image.journalInterval, image.journalMassThreshold };
}

std::string canIdHex (uint32_t canId)
{
    char text[16];
    std::snprintf (text, sizeof (text), "0x%08X", static_cast<unsigned> (canId));
    return text;
}
