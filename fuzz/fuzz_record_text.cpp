// Any bytes as a journal record, a configuration image, a platform record and
// the Control page's text fields: every text renders, in shape and as UTF-8.
#include "FuzzSupport.h"
#include "models/ControlLogic.h"
#include "journal/JournalText.h"
#include "wire/ImageFields.h"
#include "wire/Protocol.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// Aborting is how a broken expectation reaches libFuzzer as a crash with its input saved; unlike
// assert, it also works in builds with NDEBUG.
void require (bool condition)
{
    if (! condition)
        std::abort();
}

void journalRecord (const uint8_t* record536)
{
    const std::string text = journalRecordText (record536);
    require (zet::fuzz::isStrictUtf8 (text));
    const auto lines = zet::fuzz::splitLines (text);
    require (lines.size() == 35 && lines[33].empty() && lines[34].empty());
    for (std::size_t i = 1; i <= 32; ++i)
        require (! lines[i].empty() && lines[i][0] == '\t');
}

void configurationImage (const uint8_t* image868)
{
    configuration_t image {};
    // The pattern makes any write by a refused read visible: when readValidImage returns false,
    // the image must still equal its copy.
    std::memset (&image, 0x5A, sizeof (image));
    const configuration_t before = image;
    const bool read = readValidImage (image868, image);
    require (read == imageIsValid (image868));
    if (! read)
        require (std::memcmp (&image, &before, sizeof (image)) == 0);
    // Decoded even when the image was refused, so the text functions also meet field values that
    // no valid image holds.
    const auto decoded = configurationFromBytes (image868);
    require (terminalVersionText (decoded).size() <= 16);
    require (zet::fuzz::isStrictUtf8 (terminalVersionString (decoded).toRawUTF8()));
    require (zet::fuzz::isStrictUtf8 (terminalClockText (clockOf (decoded)).toRawUTF8()));
}

void platformRecord (const uint8_t* bytes26)
{
    const auto record = platformRecordFromBytes (bytes26);
    for (const bool live : { false, true })
    {
        const auto texts = platformInfoTexts (record, live);
        // The first colon at index 25 means 25 characters stand before it in each of the seven
        // texts, live or not.
        for (const auto* t : { &texts.canId, &texts.number, &texts.currentMass, &texts.controlMass,
                               &texts.allowedDeviation, &texts.currentDeviation, &texts.temperature })
            require (t->indexOfChar (':') == 25 && zet::fuzz::isStrictUtf8 (t->toRawUTF8()));
        // The result is dropped; the call is here only to show a crash.
        indicatorStates (record, live);
        require ((chooseCellImage (live, record) == CellImage::empty) == (record.canId == 0));
    }
}

// Text fields hand over valid UTF-8 only, so other bytes are no text to try.
void fieldTexts (const uint8_t* data, std::size_t size)
{
    const auto* chars = reinterpret_cast<const char*> (data);
    if (size == 0 || std::memchr (data, 0, size) != nullptr || ! zet::fuzz::isStrictUtf8 (std::string_view (chars, size)))
        return;
    const auto text = juce::String::fromUTF8 (chars, static_cast<int> (size));
    // The expected value: each hex digit shifts the earlier ones up by four bits and other
    // characters are skipped, so the last eight digits remain. "1G23456789" gives 0x23456789, and
    // a text without hex digits gives 0.
    uint32_t lastEight = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        const char c = static_cast<char> (data[i]);
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : c >= 'A' && c <= 'F'     ? c - 'A' + 10
                                                                                : -1;
        if (digit >= 0)
            lastEight = (lastEight << 4) + static_cast<uint32_t> (digit);
    }
    require (parseCanIdText (text) == lastEight);
    parseReferenceMass (text);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size >= journalPayloadSize)
        journalRecord (data);
    if (size >= configurationImageSize)
        configurationImage (data);
    if (size >= platformRecordSize)
        platformRecord (data);
    // If the cut at 4096 bytes splits a UTF-8 character, fieldTexts returns without trying the
    // text.
    fieldTexts (data, std::min<std::size_t> (size, 4096));
    return 0;
}
