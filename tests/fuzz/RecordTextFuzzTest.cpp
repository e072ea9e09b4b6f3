// Texts made from whatever bytes the terminal sends: journal records, image
// fields and the Control page's data block render for every input, in shape.
#include "FuzzSupport.h"
#include "models/ControlLogic.h"
#include "journal/JournalText.h"
#include "wire/ImageFields.h"
#include "wire/Protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <limits>
#include <vector>

namespace
{
using namespace zet::fuzz;

// The calendar date of a day count since 1970-01-01, by the proleptic Gregorian rules.
void civilFromDays (int64_t days, int64_t& year, unsigned& month, unsigned& day)
{
    // Moves day 0 to 1 March of year 0, so that a leap day falls last in its year and cannot shift
    // the months before it.
    days += 719468;
    // An era is 400 years, or 146097 days. Division truncates toward zero, so the negative branch
    // subtracts 146096 first to round down; day counts made from unsigned seconds never take it.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned> (days - era * 146097);
    // Takes out the leap days passed so far, so that division by 365 gives a year from 0 to 399.
    // For 2000-02-29, day 11016, the era is 4 and the day in it 146096: (146096 - 100 + 4 - 1) /
    // 365 = 399.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Counted from March, months repeat in groups of five with 153 days, so integer arithmetic
    // finds the month without a table. Day of year 365 gives 1827 / 153 = 11, then day 365 - 337 +
    // 1 = 29.
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    month = shifted < 10 ? shifted + 3 : shifted - 9;
    // January and February close the March-based year, so they belong to the next calendar year:
    // 399 + 1600 + 1 = 2000.
    year = static_cast<int64_t> (yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

// Works the text out apart from the code under test, with no time zone applied. The largest stamp,
// 0xFFFFFFFF, is day 49710 and second 23295 of that day, which gives 2106-02-07 06:28:15.
std::string expectedTimeStamp (uint32_t seconds)
{
    int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays (seconds / 86400, year, month, day);
    const uint32_t inDay = seconds % 86400;
    char text[64];
    std::snprintf (text, sizeof (text), "%04lld-%02u-%02u %02u:%02u:%02u", static_cast<long long> (year), month, day,
                   inDay / 3600, inDay / 60 % 60, inDay % 60);
    return text;
}

TEST (RecordTextFuzz, AnyJournalRecordRendersInShape)
{
    // The seed is fixed, so a failing iteration number points to the same record on the next run.
    std::mt19937 random (0x10C);
    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        Bytes record = randomBytes (random, journalPayloadSize);
        // Half of the records get time stamps from the top of the 32-bit range.
        if (iteration % 2 != 0)
            record[515] |= 0x80;
        // The stamp follows the 32 entries of 16 bytes, low byte first. Each byte is widened to
        // unsigned before the shift, because a top byte of 0x80 or more would not fit a signed int
        // when shifted by 24.
        const uint32_t stamp = static_cast<uint32_t> (record[512]) | static_cast<uint32_t> (record[513]) << 8
                             | static_cast<uint32_t> (record[514]) << 16 | static_cast<uint32_t> (record[515]) << 24;

        const std::string text = journalRecordText (record.data());
        ASSERT_TRUE (isStrictUtf8 (text)) << "iteration " << iteration;
        const auto lines = splitLines (text);
        // Time stamp, 32 entries, an empty line, and nothing after the final line end.
        ASSERT_EQ (lines.size(), 35u) << "iteration " << iteration;
        // The count check above ends the test on a mismatch, which keeps this and the other fixed
        // indexes in range.
        ASSERT_EQ (lines[0], expectedTimeStamp (stamp)) << "time stamp " << stamp;
        for (int i = 1; i <= 32; ++i)
        {
            const auto& line = lines[static_cast<std::size_t> (i)];
            // Entries are numbered from 1 in the text but lie from offset 0: entry 32 starts at
            // 496 and ends at 512, where the stamp begins.
            const uint8_t* entry = record.data() + 16 * (i - 1);
            const uint32_t canId = static_cast<uint32_t> (entry[0]) | static_cast<uint32_t> (entry[1]) << 8
                                 | static_cast<uint32_t> (entry[2]) << 16 | static_cast<uint32_t> (entry[3]) << 24;
            char label[64];
            std::snprintf (label, sizeof (label), "\t\xD0\x92\xD0\x9F:%02d ID:0x%08X\t[", i, canId);
            // Searching backwards from position 0 can match only at the start of the line, so the
            // label must be its prefix and not merely occur in it.
            ASSERT_EQ (line.rfind (label, 0), 0u) << "iteration " << iteration << " entry " << i << ": " << line;
            ASSERT_NE (line.find ("\xD0\xA1\xD0\xBE\xD1\x81\xD1\x82\xD0\xBE\xD1\x8F\xD0\xBD\xD0\xB8\xD0\xB5:"), std::string::npos);
        }
        ASSERT_EQ (lines[33], "");
        ASSERT_EQ (lines[34], "");
        ASSERT_TRUE (isStrictUtf8 (withCrLfLineEnds (text)));
    }
}

TEST (RecordTextFuzz, EveryTimeStampHasItsCalendarDate)
{
    std::mt19937 random (0x7153);
    // The fixed stamps stand at both ends of the range and on both sides of the sign bit, where a
    // signed 32-bit reading would turn negative.
    std::vector<uint32_t> stamps { 0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 951782400u /* 2000-02-29 */ };
    for (int i = 0; i < 20000; ++i)
        stamps.push_back (static_cast<uint32_t> (random()));
    for (const uint32_t stamp : stamps)
        ASSERT_EQ (journalTimeStampText (stamp), expectedTimeStamp (stamp)) << stamp;
}

// CAN id texts: only ASCII hexadecimal digits count, and only the last eight of them.
TEST (RecordTextFuzz, CanIdIsTheLastEightHexDigits)
{
    std::mt19937 random (0xCA1);
    // The multi-byte pieces consist of bytes of 0x80 and above, so none of their bytes may count
    // as a digit. The piece "0x" still adds its zero.
    const char* const pieces[] = { "0", "7", "9", "a", "F", "f", "x", "g", " ", "-", "0x", "\xD0\x90", "\xEF\xBC\x91",
                                   "\xE2\x80\x8B", "\xF0\x9F\x98\x80", "\t", "\xC3\xA9", "Z" };
    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        std::string text;
        // Every tenth text is long, with far more than eight digits to drop; the others have 0 to
        // 39 pieces, so an empty text can come up too.
        const std::size_t count = iteration % 10 == 0 ? 2000 : random() % 40;
        for (std::size_t k = 0; k < count; ++k)
            text += pieces[randomIndex (random, std::size (pieces))];

        std::string digits;
        for (const char c : text)
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
                digits += c;
        // Leading digits are the ones dropped: 123456789 becomes 23456789.
        if (digits.size() > 8)
            digits.erase (0, digits.size() - 8);
        // std::stoul throws on an empty text, so no digits is handled apart and means id 0. Eight
        // hexadecimal digits always fit 32 bits.
        const auto expected = digits.empty() ? 0u : static_cast<uint32_t> (std::stoul (digits, nullptr, 16));
        ASSERT_EQ (parseCanIdText (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()))), expected) << text;
    }
}

// Reference masses: a number in kilograms, written with a point or a comma and
// spaces around it, becomes grams truncated through single precision; anything
// after the number makes it no number; nothing wraps.
TEST (RecordTextFuzz, ReferenceMassIsTheWholeTextOrNothing)
{
    std::mt19937 random (0x3A55);
    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        const int32_t grams = std::uniform_int_distribution<int32_t> (-9999999, 9999999) (random);
        char number[32];
        std::snprintf (number, sizeof (number), "%.3f", grams / 1000.0);
        const float asFloat = std::strtof (number, nullptr);
        // The detour through float is part of the expected result. 9 grams is written 0.009, whose
        // nearest float lies just below it, so the product is about 8.9999996 and truncates to 8.
        // Rounding here would expect a different value.
        const auto expected = static_cast<int32_t> (static_cast<double> (asFloat) * 1000.0);

        std::string typed = std::string (random() % 2 == 0 ? "" : " ") + number + (random() % 2 == 0 ? "" : "  ");
        if (random() % 2 == 0)
            std::replace (typed.begin(), typed.end(), '.', ',');
        ASSERT_EQ (parseReferenceMass (juce::String (typed)), expected) << typed;

        // Each tail follows a sound number, so accepting the leading part and ignoring the rest
        // fails here. The tail "e3" also rules out exponents.
        const char* const tails[] = { " kg", "\xD0\xBA\xD0\xB3", "abc", ",5", "..1", "e3", "\xF0\x9F\x98\x80" };
        const std::string text = std::string (number) + tails[randomIndex (random, std::size (tails))];
        ASSERT_EQ (parseReferenceMass (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()))), std::nullopt) << text;
    }
    for (const char* text : { "", "kg", "\xD0\xBA", "-", ".", "e5", "\xEF\xBC\x91", "1e5555555555" })
        EXPECT_EQ (parseReferenceMass (juce::String::fromUTF8 (text)), std::nullopt) << text;
    // Converting a floating value that does not fit an int32_t is undefined in C++, so oversized
    // masses must end at the limits of the type, on the side of their sign.
    EXPECT_EQ (parseReferenceMass (juce::String::repeatedString ("9", 5000)), std::numeric_limits<int32_t>::max());
    EXPECT_EQ (parseReferenceMass ("-" + juce::String::repeatedString ("9", 5000)), std::numeric_limits<int32_t>::min());
}

// Decodes raw bytes instead of filling in fields, so the fields take values that no sensible
// settings would hold.
weightPlatformSettings_t randomRecord (std::mt19937& random)
{
    const Bytes bytes = randomBytes (random, platformRecordSize);
    return platformRecordFromBytes (bytes.data());
}

// The data block of any record: every data text has its colon as the 26th character.
TEST (RecordTextFuzz, DataBlockOfAnyRecordKeepsItsColumns)
{
    std::mt19937 random (0xDA7A);
    for (int iteration = 0; iteration < 2000; ++iteration)
    {
        const auto record = randomRecord (random);
        const bool live = iteration % 2 == 0;
        const auto texts = platformInfoTexts (record, live);
        // The list holds pointers, so the loop visits the texts themselves without copying them.
        for (const auto* t : { &texts.canId, &texts.number, &texts.currentMass, &texts.controlMass,
                               &texts.allowedDeviation, &texts.currentDeviation, &texts.temperature })
        {
            // The index counts characters from 0, not UTF-8 bytes, so a label with multi-byte
            // letters still lines up.
            ASSERT_EQ (t->indexOfChar (':'), 25) << t->toStdString();
            ASSERT_TRUE (isStrictUtf8 (t->toStdString()));
        }
        const auto index = randomIndex (random, platformCount);
        const auto caption = cellText (record, index);
        // A CAN id of 0 marks an empty slot, which has no caption. Otherwise the caption is the
        // position from 1, padded to two digits: index 4 shows as 05.
        ASSERT_EQ (caption, record.canId == 0 ? juce::String() : juce::String (static_cast<int> (index + 1)).paddedLeft ('0', 2));
        const auto image = chooseCellImage (live, record);
        // Comparing the two conditions checks both directions: a slot without an id looks empty,
        // live or not, and one with an id never does.
        ASSERT_EQ (image == CellImage::empty, record.canId == 0);
    }
}

// Received images: the CRC decides, a bad one leaves the target as it was, and
// the version text is at most 16 bytes and always shows as valid UTF-8.
TEST (RecordTextFuzz, AnyImageIsCheckedAndItsVersionShown)
{
    std::mt19937 random (0x1A6E);
    int valid = 0;
    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        Bytes bytes = randomBytes (random, configurationImageSize);
        // Random bytes hardly ever carry a matching CRC, so every third image is sealed to
        // exercise the accepting path.
        if (iteration % 3 == 0)
            sealPayload (bytes.data(), bytes.size());
        // The CRC covers the first 866 bytes and is stored right after them, low byte first: 0x34,
        // 0x12 reads as 0x1234.
        const bool crcMatches = CalcCRC16 (bytes.data(), 866) == (bytes[866] | bytes[867] << 8);
        ASSERT_EQ (imageIsValid (bytes.data()), crcMatches);

        configuration_t image {};
        // The fill makes an untouched target recognisable: if a rejected image changed even one
        // field, the bytes written out below would no longer all be 0x5A.
        std::memset (&image, 0x5A, sizeof (image));
        const bool read = readValidImage (bytes.data(), image);
        ASSERT_EQ (read, crcMatches);
        Bytes after (configurationImageSize);
        configurationToBytes (image, after.data());
        // A good image arrives whole; a bad one leaves the target as it was.
        ASSERT_EQ (after, read ? bytes : Bytes (configurationImageSize, 0x5A));
        valid += read ? 1 : 0;

        // Decoding here skips the CRC check on purpose of the test: the texts below must hold up
        // for damaged images too.
        const auto decoded = configurationFromBytes (bytes.data());
        const auto version = terminalVersionText (decoded);
        ASSERT_LE (version.size(), 16u);
        ASSERT_EQ (version.find ('\0'), std::string::npos);
        // The version must be an unaltered prefix of its field, which starts at byte 842; any
        // replacing of bad bytes belongs to the shown string only.
        ASSERT_EQ (0, std::memcmp (version.data(), bytes.data() + 842, version.size()));
        const std::string shown = terminalVersionString (decoded).toStdString();
        ASSERT_TRUE (isStrictUtf8 (shown)) << "iteration " << iteration;
        // Plain ASCII must be shown unchanged. An empty version passes this condition as well, so
        // it must show as an empty string.
        if (std::all_of (version.begin(), version.end(), [] (char c) { return (c & 0x80) == 0; }))
        {
            ASSERT_EQ (shown, version);
        }
        const auto clock = terminalClockText (clockOf (decoded));
        ASSERT_TRUE (isStrictUtf8 (clock.toStdString()));
    }
    // Iterations 0, 3 and so on up to 2997 are sealed, 1000 in all. A random image may match by
    // chance, hence at least and not exactly.
    EXPECT_GE (valid, 1000);
}
// Version fields that a lax UTF-8 check would let through: overlong forms,
// surrogates, code points beyond U+10FFFF, five-byte forms, stray continuations.
TEST (RecordTextFuzz, VersionFieldsOfNearlyUtf8ShowAsValidText)
{
    const char* const fields[] = { "\xC0\xAF", "\xC1\xBF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xED\xBF\xBF",
                                   "\xF4\x90\x80\x80", "\xF7\xBF\xBF\xBF", "\xF8\x88\x80\x80\x80",
                                   "\xFC\x84\x80\x80\x80\x80", "\x80", "\xBF\xBF", "v1.0\xFE\xFF", "\xD0\x92\xD0" };
    for (const char* field : fields)
    {
        configuration_t image {};
        // The copy leaves out the terminator; the zeroed image supplies it for fields shorter than
        // the array, and the minimum keeps the copy inside it.
        std::memcpy (image.terminalVersion, field, std::min (std::strlen (field), sizeof (image.terminalVersion)));
        const std::string shown = terminalVersionString (image).toStdString();
        EXPECT_TRUE (isStrictUtf8 (shown)) << "field " << ::testing::PrintToString (std::string (field)) << " shows as "
                                           << ::testing::PrintToString (shown);
        // Bad bytes must leave something visible: dropping them all would give valid UTF-8 too,
        // but hide that the field held anything.
        EXPECT_FALSE (shown.empty());
    }
}
} // namespace
