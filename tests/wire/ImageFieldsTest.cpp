// The configuration image: its byte layout and the helpers through which every
// page reads a received image.
#include "support/PlainRecord.h"
#include "wire/ByteOrder.h"
#include "wire/ImageFields.h"
#include "wire/Protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
using ImageBytes = std::array<uint8_t, configurationImageSize>;

// An image whose every byte differs from its neighbours, sealed with its CRC.
ImageBytes sealedImage()
{
    // Neighbours differ by 7 modulo 256, so a field read one byte off its place shows up. The CRC
    // is written last, over the 866 bytes before it.
    ImageBytes bytes {};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t> (i * 7 + 3);
    le::put16 (bytes.data() + 866, CalcCRC16 (bytes.data(), 866));
    return bytes;
}

// Starts from a vector of exactly platformRecordSize bytes, since platformRecordToBytes gets only
// a pointer and no length.
std::vector<uint8_t> recordBytes (const weightPlatformSettings_t& record)
{
    std::vector<uint8_t> bytes (platformRecordSize);
    platformRecordToBytes (record, bytes.data());
    return bytes;
}
} // namespace

// Starts from a zeroed record, so the cell number is set by hand. The bytes equal the start of the
// command block in CommandBlockTest.cpp: image and command share one record layout.
TEST (PlatformRecord, ExampleRecordHasTheDocumentedBytes)
{
    weightPlatformSettings_t record {};
    record.canId = 0x123;
    record.cellNumber = 1;
    record.controlMass = 1000;
    record.allowedDeviation = 100;
    record.state = onDuty;

    const std::vector<uint8_t> expected { 0x23, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00,
                                          0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00 };
    EXPECT_EQ (recordBytes (record), expected);
}

TEST (PlatformRecord, TemperatureAndVersionBytes)
{
    weightPlatformSettings_t record {};
    record.temperature = -125; // -12.5 °C
    record.version = 0x0105;   // 1.05
    const auto bytes = recordBytes (record);
    // -125 is 0xFF83 in 16-bit two's complement, stored low byte first. The version follows the
    // same order, so the 5 of 1.05 comes before the 1.
    EXPECT_EQ (bytes[22], 0x83);
    EXPECT_EQ (bytes[23], 0xFF);
    EXPECT_EQ (bytes[24], 5);
    EXPECT_EQ (bytes[25], 1);
    EXPECT_EQ (plain (platformRecordFromBytes (bytes.data())).temperature, -125);
}

TEST (ReceivedImage, ValidOnlyWithItsOwnCrcLowByteFirst)
{
    const auto image = sealedImage();
    EXPECT_TRUE (imageIsValid (image.data()));

    // Flips one bit in each covered byte in turn. A CRC detects every single-bit change, so no
    // position may pass.
    for (std::size_t i = 0; i < 866; ++i)
    {
        auto changed = image;
        changed[i] ^= 0x01;
        ASSERT_FALSE (imageIsValid (changed.data())) << "byte " << i;
    }

    auto swapped = image;
    // With two equal CRC bytes the swap would change nothing and the check below would prove
    // nothing.
    ASSERT_NE (swapped[866], swapped[867]);
    std::swap (swapped[866], swapped[867]);
    EXPECT_FALSE (imageIsValid (swapped.data()));
}

TEST (ReceivedImage, ReadValidImageDecodesOnlyAMatchingImage)
{
    const auto image = sealedImage();
    configuration_t decoded {};
    ASSERT_TRUE (readValidImage (image.data(), decoded));
    ImageBytes back {};
    configurationToBytes (decoded, back.data());
    // The comparison includes the two CRC bytes, so decoding and encoding must carry the whole
    // image through, not only the fields the pages use.
    EXPECT_EQ (back, image);

    auto corrupt = image;
    corrupt[100] ^= 0xFF;
    configuration_t untouched {};
    // A marker in the caller's structure: if a rejected image were decoded even in part, the year
    // or the zeros before it would change.
    untouched.year = 1999;
    EXPECT_FALSE (readValidImage (corrupt.data(), untouched));
    ImageBytes untouchedBytes {};
    configurationToBytes (untouched, untouchedBytes.data());
    // The year is the last clock field, at 834 + 6 = 840. The next check covers everything before
    // it.
    EXPECT_EQ (le::get16 (untouchedBytes.data() + 840), 1999);
    EXPECT_TRUE (std::all_of (untouchedBytes.begin(), untouchedBytes.begin() + 840, [] (uint8_t b) { return b == 0; }));
}

TEST (ReceivedImage, ClockAndJournalFieldsComeFromTheirOffsets)
{
    auto bytes = sealedImage();
    const uint8_t clock[8] = { 7, 5, 9, 5, 3, 12, 0xE5, 0x07 }; // 09:05:07, Friday 3.12.2021
    std::memcpy (bytes.data() + 834, clock, sizeof (clock));
    // The values probe the field widths: 86400 is 0x15180 and needs more than 16 bits, and 65535
    // would come back as -1 from a signed 16-bit read.
    le::put16 (bytes.data() + 858, 4321);
    le::put32 (bytes.data() + 860, 86400);
    le::put16 (bytes.data() + 864, 65535);
    // The new fields broke the seal made by sealedImage, and readValidImage would refuse the image
    // without a fresh CRC.
    le::put16 (bytes.data() + 866, CalcCRC16 (bytes.data(), 866));

    configuration_t image {};
    ASSERT_TRUE (readValidImage (bytes.data(), image));

    const auto c = clockOf (image);
    EXPECT_EQ (c.seconds, 7);
    EXPECT_EQ (c.minutes, 5);
    EXPECT_EQ (c.hours, 9);
    EXPECT_EQ (c.weekday, 5);
    EXPECT_EQ (c.day, 3);
    EXPECT_EQ (c.month, 12);
    EXPECT_EQ (c.year, 2021);

    const auto journal = journalSettingsOf (image);
    EXPECT_EQ (journal.recordCount, 4321);
    EXPECT_EQ (journal.interval, 86400u);
    EXPECT_EQ (journal.massThreshold, 65535);
}

TEST (ReceivedImage, VersionTextEndsAtZeroOrAfterSixteenBytes)
{
    struct Case
    {
        std::vector<uint8_t> field; // the 16 bytes at 842
        std::string text;
    };
    // The last text fills all 16 bytes and has no zero. The byte behind it, at 858, is 858 * 7 + 3
    // = 6009, modulo 256 the letter 'y', so reading too far would add visible text.
    const std::vector<Case> cases {
        { { 'v', '1', '.', '2', 0, 'x', 'y' }, "v1.2" },
        { { 0, 'a', 'b' }, "" },
        { { 'Z', 'E', 'T', '-', 'T', 'M', ' ', 'v', '2', '.', '1', '0', ' ', 'r', 'c', '1' }, "ZET-TM v2.10 rc1" },
    };

    for (const auto& c : cases)
    {
        auto bytes = sealedImage(); // the journal fields behind the text are non-zero
        // Clears the whole field first, because the shorter cases do not overwrite the pattern up
        // to its end.
        std::memset (bytes.data() + 842, 0, 16);
        std::memcpy (bytes.data() + 842, c.field.data(), c.field.size());
        // Decodes without the CRC check, so the changed bytes need no new seal here.
        const auto image = configurationFromBytes (bytes.data());
        EXPECT_EQ (terminalVersionText (image), c.text);
        EXPECT_EQ (terminalVersionString (image), juce::String (c.text));
    }
}

TEST (ReceivedImage, VersionStringShowsBytesThatAreNotUtf8)
{
    // The zeroed structure supplies the end of the text after the three copied bytes.
    configuration_t image {};
    const char field[] = { 'v', '\xE9', '1' }; // a lone Latin-1 byte is not UTF-8
    std::memcpy (image.terminalVersion, field, sizeof (field));
    EXPECT_EQ (terminalVersionText (image).size(), 3u);
    const auto shown = terminalVersionString (image);
    ASSERT_EQ (shown.length(), 3);
    // The byte is shown as the character with the same code, U+00E9, so three bytes give three
    // characters and none is lost.
    EXPECT_EQ (shown[1], static_cast<juce::juce_wchar> (0xE9));

    const char cyrillic[] = "\xD0\x92\xD0\x9F"; // "ВП" in UTF-8
    std::memset (image.terminalVersion, 0, sizeof (image.terminalVersion));
    std::memcpy (image.terminalVersion, cyrillic, 4);
    // Valid UTF-8 must be decoded as such: the four bytes make two characters, not four.
    EXPECT_EQ (terminalVersionString (image), juce::String (juce::CharPointer_UTF8 ("ВП")));
}
