/*
 * Checks the bytes of a configuration image and turns fields of the decoded record into plain
 * values. Raw bytes enter through readValidImage, which tests the CRC before decoding; the later
 * converters take the decoded record and test nothing themselves.
 */
#include "config/ImageFields.h"

#include "link/Protocol.h"

bool imageIsValid (const uint8_t* image868)
{
    return payloadCrcMatches (image868, configurationImageSize);
}

bool readValidImage (const uint8_t* image868, configuration_t& image)
{
    // On a CRC mismatch `image` keeps its former contents.
    if (! imageIsValid (image868))
        return false;
    image = configurationFromBytes (image868);
    return true;
}

TerminalClock clockOf (const configuration_t& image)
{
    return { image.seconds, image.minutes, image.hours, image.weekday, image.day, image.month, image.year };
}

std::string terminalVersionText (const configuration_t& image)
{
    const char* field = image.terminalVersion;
    std::size_t length = 0;
    // A version filling the whole field has no zero byte, so the field size must bound the scan.
    while (length < sizeof (image.terminalVersion) && field[length] != 0)
        ++length;
    return std::string (field, length);
}

juce::String terminalVersionString (const configuration_t& image)
{
    const auto text = terminalVersionText (image);
    const auto length = static_cast<int> (text.size());
    if (juce::CharPointer_UTF8::isValidString (text.data(), length))
        return juce::String::fromUTF8 (text.data(), length);

    // Text that is not valid UTF-8 is shown one character per byte: 0xC0 becomes U+00C0. Without
    // the unsigned cast, bytes from 0x80 up could turn negative where char is signed.
    juce::String shown;
    for (const char c : text)
        shown += juce::String::charToString (static_cast<juce::juce_wchar> (static_cast<unsigned char> (c)));
    return shown;
}

JournalSettings journalSettingsOf (const configuration_t& image)
{
    return { image.journalRecordCount, image.journalInterval, image.journalMassThreshold };
}
