// The journal export's texts and the Logbook page's slider values, as pure functions.
#include "journal/JournalText.h"
#include "wire/ByteOrder.h"
#include "wire/JournalLayout.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace
{
// One platform slot as stored and the line it must give. The masses and the deviation are in grams
// here and in kilograms in the line.
struct EntryCase
{
    const char* what;
    uint32_t canId;
    uint8_t state;
    uint32_t allowedDeviation; // written as 3 bytes
    int32_t currentMass;
    uint8_t temperature;
    // Kept as raw bits so that a case can show the sign: 0xFFFC18 is 0x1000000 - 1000, that is
    // -1000 grams, printed as -1.000.
    uint32_t controlMass24;   // the 3 stored bytes, low first
    std::string expectedLine; // after the leading tab
};

// The blanks that stand for five cleared flags, one literal a column: 5, 6, 3, 3 and 3 characters,
// 20 in all. It must be defined before entryCases, whose initializer uses it.
const std::string noState = "     "
                            "      "
                            "   "
                            "   "
                            "   ";

// Platform i + 1 gets case i; the remaining slots stay all zero (empty).
const std::vector<EntryCase> entryCases {
    { "link, duty and mass deviation", 0x1A2B, 0x08 | 0x10 | 0x01, 500, 12345, 21, 12000,
      "ВП:01 ID:0x00001A2B\t[М:  12.345]\t[КМ:  12.000]\t[ДО:   0.500]\ttC:21\tСостояние: Деж. Связь ОМ      " },
    { "empty slot: stored deviation only, flags and masses ignored", 0, 0x1F, 100, 777, 40, 5000,
      "ВП:02 ID:0x00000000\t[М: ------ ]\t[КМ:   0.000]\t[ДО:   0.100]\ttC:--\tСостояние:" + noState },
    { "no link: negative control mass, 24-bit deviation unsigned", 0x10, 0x10 | 0x02 | 0x04, 0xFFFFFF, 999, 30, 0xFFFC18,
      "ВП:03 ID:0x00000010\t[М: ------ ]\t[КМ:  -1.000]\t[ДО:16777.215]\ttC:--\tСостояние:"
      " Деж."
      "      "
      "   "
      " K0"
      " KД" },
    { "link, negative current mass, one-digit and top temperature", 0xFFFFFFFF, 0x08 | 0x04, 0, -1500, 5, 0x7FFFFF,
      "ВП:04 ID:0xFFFFFFFF\t[М:  -1.500]\t[КМ:8388.607]\t[ДО:   0.000]\ttC:05\tСостояние:"
      "     "
      " Связь"
      "   "
      "   "
      " KД" },
    { "link, temperature 255, control mass -8388.608", 0x0ABCDEF0, 0x08, 1, 0, 255, 0x800000,
      "ВП:05 ID:0x0ABCDEF0\t[М:   0.000]\t[КМ:-8388.608]\t[ДО:   0.001]\ttC:255\tСостояние:"
      "     "
      " Связь"
      "   "
      "   "
      "   " },
};

std::array<uint8_t, journalRecordSize> recordWith (const std::vector<EntryCase>& cases, uint32_t timestamp)
{
    // Zeroed first, so slots without a case have CAN id 0 and count as empty, and the record
    // number stays 0.
    std::array<uint8_t, journalRecordSize> bytes {};
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        // The entries lie one after another from the record's first byte. The index is not
        // checked, so a caller may give at most 32 cases.
        uint8_t* entry = bytes.data() + i * journalEntrySize;
        le::put32 (entry + offsetof (journalEntry_t, canId), cases[i].canId);
        entry[offsetof (journalEntry_t, state)] = cases[i].state;
        le::put24 (entry + offsetof (journalEntry_t, allowedDeviation), cases[i].allowedDeviation);
        // The cast keeps the bits of a negative mass: -1500 is stored as 0xFFFFFA24.
        le::put32 (entry + offsetof (journalEntry_t, currentMass), static_cast<uint32_t> (cases[i].currentMass));
        entry[offsetof (journalEntry_t, temperature)] = cases[i].temperature;
        le::put24 (entry + offsetof (journalEntry_t, controlMass), cases[i].controlMass24);
    }
    le::put32 (bytes.data() + offsetof (journalRecord_t, timestamp), timestamp);
    return bytes;
}

std::string emptySlotLine (int platform)
{
    // Room for two digits and the terminating zero, enough for platforms 1 to 32.
    char number[3];
    std::snprintf (number, sizeof (number), "%02d", platform);
    return std::string ("ВП:") + number + " ID:0x00000000\t[М: ------ ]\t[КМ:   0.000]\t[ДО:   0.000]\ttC:--\tСостояние:" + noState;
}
} // namespace

TEST (JournalRecordText, RendersEveryKindOfEntryAsOneBlock)
{
    const auto record = recordWith (entryCases, 1616421909);
    std::string expected = "2021-03-22 14:05:09";
    // Platforms 1 to 5 take their lines from entryCases, 6 to 32 are empty slots. Each line is
    // preceded by its line feed, so the time stamp needs none of its own.
    for (int i = 1; i <= 32; ++i)
        expected += "\n\t" + (i <= static_cast<int> (entryCases.size()) ? entryCases[static_cast<std::size_t> (i - 1)].expectedLine : emptySlotLine (i));
    // The first line feed ends the line of platform 32, the second makes the empty line that parts
    // this record from the next.
    expected += "\n\n";

    const std::string text = journalRecordText (record.data());
    EXPECT_EQ (text, expected);

    // Line by line as well, so that a failure names the case.
    for (std::size_t i = 0; i < entryCases.size(); ++i)
        EXPECT_NE (text.find ("\n\t" + entryCases[i].expectedLine + "\n"), std::string::npos) << entryCases[i].what;
}

TEST (JournalRecordText, StateColumnsHaveTheSameWidthSetOrClear)
{
    // Every state marker is as wide in characters as its filler, so the columns line up.
    for (uint8_t state = 0; state < 0x20; ++state)
    {
        // CAN id 1 keeps the slot from being empty, as an empty slot's flags are not shown. The
        // link bit is forced on, so the 32 passes cover 16 different states, each twice.
        const std::vector<EntryCase> one { { "", 1, static_cast<uint8_t> (state | 0x08), 0, 0, 0, 0, "" } };
        // Decoded to characters because bytes would not compare: " Деж." is 5 characters but 8
        // bytes, its filler 5 of both.
        const auto text = juce::String::fromUTF8 (journalRecordText (recordWith (one, 0).data()).c_str());
        const auto line = juce::StringArray::fromLines (text)[1];
        EXPECT_EQ (line.fromFirstOccurrenceOf ("Состояние:", false, false).length(), 5 + 6 + 3 + 3 + 3) << int (state);
    }
}

TEST (JournalTimeStamp, EveryThirtyTwoBitValueHasItsDate)
{
    // The step from 0x7FFFFFFF to 0x80000000 must be one second forward; taken as a signed 32-bit
    // number the second would be a date before 1970. The last value is the largest the field can
    // hold.
    const struct
    {
        uint32_t seconds;
        const char* text;
    } cases[] {
        { 0, "1970-01-01 00:00:00" },
        { 1616421909, "2021-03-22 14:05:09" },
        { 0x7FFFFFFF, "2038-01-19 03:14:07" },
        { 0x80000000, "2038-01-19 03:14:08" },
        { 0xFFFFFFFF, "2106-02-07 06:28:15" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (journalTimeStampText (c.seconds), c.text) << c.seconds;
        // A stamp has 19 characters, so the first 20 also take in the line feed after it.
        EXPECT_EQ (journalRecordText (recordWith ({}, c.seconds).data()).substr (0, 20), std::string (c.text) + "\n") << c.seconds;
    }
}

TEST (JournalLegend, IsTheFixedTextInOrder)
{
    EXPECT_EQ (journalLegendText(),
               "Легенда: \n"
               "\tID    - CAN id\n\tМ     - Текущая масса\n\tКМ    - Контрольная масса\n\tДО    - Допустимое отклонение\n\t"
               "tC    - Температура\n\t"
               "Деж.  - Дежурный режим\n\t"
               "Связь - Наличие связи\n\t"
               "ОМ    - Отклонение массы\n\t"
               "K0    - Калибровка нуля\n\t"
               "KД    - Калибровка диапазона\n\n");
    // "ID", "tC", "CAN id" and the K of K0 and KД are Latin; every other letter Cyrillic.
    const auto legend = juce::String::fromUTF8 (journalLegendText().c_str());
    // The K in this literal is the Latin one, so a look-alike Cyrillic letter in the legend would
    // fail here.
    EXPECT_TRUE (legend.contains ("\tK0    -"));
    // The escapes are the two UTF-8 bytes of Д, after a Latin K. The blank that follows ends the
    // second escape, which would otherwise take in further hex digits.
    EXPECT_TRUE (legend.contains (juce::String::fromUTF8 ("\tK\xd0\x94    -")));
}

TEST (CrLfLineEnds, EveryLineFeedOnceWithCarriageReturn)
{
    // A line feed that already has its carriage return is left as it is, so converting a text
    // twice changes nothing more. In "\r\r\n" the extra carriage return is kept too.
    const struct
    {
        std::string in, out;
    } cases[] {
        { "a\nb", "a\r\nb" },
        { "\n\n", "\r\n\r\n" },
        { "a\r\nb\n", "a\r\nb\r\n" },
        { "no line feed", "no line feed" },
        { "", "" },
        { "\r\r\n", "\r\r\n" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (withCrLfLineEnds (c.in), c.out) << c.in;
}

TEST (ExportFileName, LocalTime)
{
    // std::tm counts years from 1900 and months from 0, so tm_mon 2 is March.
    std::tm t {};
    t.tm_year = 2021 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 22;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    EXPECT_EQ (exportFileStem (t), "2021-03-22_14-05-09");

    // Only year and day are set: month 0 is January, and the day needs its 1 because days count
    // from 1. Single digits must be padded with a zero.
    std::tm early {};
    early.tm_year = 1999 - 1900;
    early.tm_mday = 1;
    EXPECT_EQ (exportFileStem (early), "1999-01-01_00-00-00");
}

TEST (JournalSettingsTexts, ShowTheImageValues)
{
    // Grams are cut down to tenths of a kilogram, not rounded: 199 shows 0.1, not 0.2. 65535 is
    // the largest value of the 16-bit setting.
    const struct
    {
        uint16_t grams;
        const char* shown;
    } thresholds[] {
        { 150, " 0.1" },
        { 199, " 0.1" },
        { 5000, " 5.0" },
        { 0, " 0.0" },
        { 65535, " 65.5" },
    };
    for (const auto& c : thresholds)
        EXPECT_EQ (thresholdLabelText (c.grams), std::string ("Порог изменения массы, кг: (текущая уставка ") + c.shown + ")") << c.grams;

    EXPECT_EQ (intervalLabelText (900), "Интервал записи, сек: (текущая уставка 900)");
    // 4000000000 does not fit a signed 32-bit number, so the value has to stay unsigned up to the
    // text.
    EXPECT_EQ (intervalLabelText (4000000000u), "Интервал записи, сек: (текущая уставка 4000000000)");
    EXPECT_EQ (journalGroupTitle (0), "Журнал (записей : 0)");
    EXPECT_EQ (journalGroupTitle (12), "Журнал (записей : 12)");
}

TEST (ReadProgress, FollowsTheStoredRecord)
{
    // The results fit a count that starts at the oldest stored record, first argument - third + 1.
    // For 5, 4, 3 that is record 3, so record 4 gives 1 of 3, or 33.33; for 50, 49, 50 it is 48 of
    // 50, or 96.
    EXPECT_DOUBLE_EQ (readProgressPercent (5, 3, 3), 0.0);
    EXPECT_NEAR (readProgressPercent (5, 4, 3), 33.33, 0.01);
    EXPECT_NEAR (readProgressPercent (50, 49, 50), 96.0, 1e-9);
}

TEST (ReadProgress, TextsOfTimeCountsAndRate)
{
    // Without tenths a part of a second rounds up: 80001 ms is 81 s, shown as 1 min 21 s. With
    // tenths it rounds to the nearest, so 59949 stays 59,9 but 59950 becomes 60,0 and turns into a
    // minute. Parts that are zero are left out, and a negative time shows as 0.
    const struct
    {
        int64_t ms;
        bool tenths;
        const char* text;
    } durations[] {
        { 0, false, "0 с" },
        { 1, false, "1 с" },
        { 45000, false, "45 с" },
        { 60000, false, "1 мин" },
        { 80001, false, "1 мин 21 с" },
        { 7500000, false, "2 ч 5 мин" },
        { 7200000, false, "2 ч" },
        { 400, true, "0,4 с" },
        { 12449, true, "12,4 с" },
        { 59949, true, "59,9 с" },
        { 59950, true, "1 мин" },
        { -5, false, "0 с" },
    };
    for (const auto& d : durations)
        EXPECT_EQ (durationText (d.ms, d.tenths), d.text) << d.ms;

    // The Russian noun follows the last digit, save for 11 to 14: 21 takes the form of 1, while 11
    // and 112 take that of 5. 65534 ends in 34 and so takes the form of 3.
    for (const auto& [count, text] : std::vector<std::pair<uint64_t, std::string>> {
             { 0, "0 записей" },
             { 1, "1 запись" },
             { 3, "3 записи" },
             { 5, "5 записей" },
             { 11, "11 записей" },
             { 14, "14 записей" },
             { 21, "21 запись" },
             { 112, "112 записей" },
             { 65534, "65534 записи" } })
        EXPECT_EQ (recordCountText (count), text);

    // No estimate is given while no record is done, which leaves nothing to divide by, nor at 999
    // ms.
    EXPECT_EQ (readProgressText (0, 50, 5000), "0 из 50");
    EXPECT_EQ (readProgressText (12, 50, 999), "12 из 50");
    EXPECT_EQ (readProgressText (10, 50, 20000), "10 из 50, осталось ≈ 1 мин 20 с");
    EXPECT_EQ (readProgressText (49, 50, 49000), "49 из 50, осталось ≈ 1 с");
    EXPECT_EQ (readProgressText (50, 50, 49000), "50 из 50");

    EXPECT_EQ (journalStampForPeople (1616421909), "22.03.2021 14:05:09");
    // 50 records in 62 s are 0.806 a second, shown as 0,8. A time of 0 ms, as in the last of these
    // checks, has no rate, since it would mean dividing by zero.
    EXPECT_EQ (readDoneFigures (50, 62000), "50 записей за 1 мин 2 с, 0,8 записи/с");
    EXPECT_EQ (readDoneFigures (3, 1500), "3 записи за 1,5 с, 2,0 записи/с");
    EXPECT_EQ (readDoneFigures (1, 0), "1 запись за 0,0 с");
}

TEST (JournalCommandBlock, SliderValuesAsTheTerminalTakesThem)
{
    EXPECT_EQ (intervalSecondsFromSlider (86400.0), 86400u);
    // The interval drops the fraction, whereas the threshold below is rounded.
    EXPECT_EQ (intervalSecondsFromSlider (1.9), 1u);
    // Tenths that binary cannot hold exactly still give whole hundreds of grams.
    EXPECT_EQ (thresholdGramsFromSlider (4.3999999999999995), 4400);
    // The slider is in kilograms and the result in grams, so a whole value is simply multiplied by
    // 1000.
    EXPECT_EQ (thresholdGramsFromSlider (5.0), 5000);
}
