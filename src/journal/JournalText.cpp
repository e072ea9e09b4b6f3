#include "journal/JournalText.h"

#include "platform/Calendar.h"
#include "wire/ConfigurationLayout.h"
#include "wire/JournalValues.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace
{
// printf of numbers into a buffer of 128 bytes; the length written (a longer text is cut).
std::size_t formatInto (char (&buffer)[128], const char* format, va_list arguments)
{
    const int length = std::vsnprintf (buffer, sizeof (buffer), format, arguments);
    return length < 0 ? 0 : std::min (static_cast<std::size_t> (length), sizeof (buffer) - 1);
}

// printf of numbers into a std::string. The format holds ASCII only: the
// Cyrillic pieces of a text are appended as they are, never formatted.
__attribute__ ((format (printf, 1, 2))) std::string formatAscii (const char* format, ...)
{
    char buffer[128];
    va_list arguments;
    va_start (arguments, format);
    const std::size_t length = formatInto (buffer, format, arguments);
    va_end (arguments);
    return std::string (buffer, length);
}

// The same appended to a text: a journal record's text is written into one string.
__attribute__ ((format (printf, 2, 3))) void appendAscii (std::string& text, const char* format, ...)
{
    char buffer[128];
    va_list arguments;
    va_start (arguments, format);
    const std::size_t length = formatInto (buffer, format, arguments);
    va_end (arguments);
    text.append (buffer, length);
}

// Grams as kilograms with three decimals, right-aligned in 8 characters: what
// "%8.3f" writes for grams / 1000.0, in whole numbers (a record has 96 masses,
// and the conversion of a double costs several times as much).
void appendKilograms (std::string& text, int64_t grams)
{
    const uint64_t magnitude = grams < 0 ? 0 - static_cast<uint64_t> (grams) : static_cast<uint64_t> (grams);
    // No 64-bit printf format: MinGW's C library does not know them. Journal masses
    // are 24 and 32 bits wide, so the whole kilograms fit an unsigned int.
    char figure[32];
    const int length = std::snprintf (figure, sizeof (figure), "%s%u.%03u", grams < 0 ? "-" : "",
                                      static_cast<unsigned> (magnitude / 1000), static_cast<unsigned> (magnitude % 1000));
    if (length < 8)
        text.append (static_cast<std::size_t> (8 - length), ' ');
    text.append (figure, static_cast<std::size_t> (length));
}

void appendPlatformLabel (std::string& text, int platformNumber, uint32_t canId)
{
    text += "ВП:";
    appendAscii (text, "%02d ID:0x%08X\t[", platformNumber, canId);
}

void appendLinkLine (std::string& text, int platformNumber, const JournalPlatformValues& e)
{
    appendPlatformLabel (text, platformNumber, e.canId);
    text += "М:";
    appendKilograms (text, e.massGrams);
    text += "]\t[КМ:";
    appendKilograms (text, e.controlMassGrams);
    text += "]\t[ДО:";
    appendKilograms (text, e.allowedDeviationGrams);
    appendAscii (text, "]\ttC:%02d\t", e.temperature);
    text += "Состояние:";
}

void appendNoLinkLine (std::string& text, int platformNumber, uint32_t canId, int32_t controlMass, uint32_t allowedDeviation)
{
    appendPlatformLabel (text, platformNumber, canId);
    text += "М: ------ ]\t[КМ:";
    appendKilograms (text, controlMass);
    text += "]\t[ДО:";
    appendKilograms (text, allowedDeviation);
    text += "]\ttC:--\tСостояние:";
}

// Each marker and its filler are equally wide, so the columns line up.
void appendStateColumns (std::string& text, uint8_t state, bool linkLineUsed)
{
    text += (state & onDuty) != 0 ? " Деж." : "     ";
    text += linkLineUsed ? " Связь" : "      ";
    text += (state & massDeviation) != 0 ? " ОМ" : "   ";
    text += (state & zeroCalibration) != 0 ? " K0" : "   ";
    text += (state & spanCalibration) != 0 ? " KД" : "   ";
}

// An empty slot's values hold no state and no control mass (journalRecordValues),
// so it prints as a line without link of CAN id 0.
void appendEntryText (std::string& text, int platformNumber, const JournalPlatformValues& e)
{
    if (e.massKnown)
        appendLinkLine (text, platformNumber, e);
    else
        appendNoLinkLine (text, platformNumber, e.canId, e.controlMassGrams, e.allowedDeviationGrams);
    appendStateColumns (text, e.state, e.massKnown);
}

// Room for a record's text: 32 lines of at most about 130 bytes.
constexpr std::size_t recordTextCapacity = 32 * 136 + 32;
} // namespace

std::string journalTimeStampText (uint32_t secondsSince1970)
{
    // A 64-bit time_t: values from 2^31 on are dates after 2038, not negative ones.
    const std::time_t seconds = static_cast<std::time_t> (static_cast<int64_t> (secondsSince1970));
    std::tm calendar {};
    if (! zet::utcCalendar (seconds, calendar))
        return formatAscii ("%u", secondsSince1970);
    char text[64];
    const std::size_t length = std::strftime (text, sizeof (text), "%Y-%m-%d %H:%M:%S", &calendar);
    return std::string (text, length);
}

std::string journalRecordText (const uint8_t* record536)
{
    const JournalRecordValues record = journalRecordValues (record536);
    std::string text = journalTimeStampText (record.timestamp);
    text.reserve (recordTextCapacity);
    for (std::size_t i = 0; i < record.platforms.size(); ++i)
    {
        text += "\n\t";
        appendEntryText (text, static_cast<int> (i + 1), record.platforms[i]);
    }
    text += "\n\n";
    return text;
}

std::string journalLegendText()
{
    return std::string ("Легенда: \n")
         + "\tID    - CAN id\n\tМ     - Текущая масса\n\tКМ    - Контрольная масса\n\tДО    - Допустимое отклонение\n\t"
         + "tC    - Температура\n\t"
         + "Деж.  - Дежурный режим\n\t"
         + "Связь - Наличие связи\n\t"
         + "ОМ    - Отклонение массы\n\t"
         + "K0    - Калибровка нуля\n\t"
         + "KД    - Калибровка диапазона\n\n";
}

std::string withCrLfLineEnds (const std::string& text)
{
    std::string out;
    out.reserve (text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

std::string journalStampForPeople (uint32_t secondsSince1970)
{
    const auto t = zet::civilTimeFromSeconds (secondsSince1970);
    return formatAscii ("%02u.%02u.%04lld %02u:%02u:%02u", t.day, t.month, static_cast<long long> (t.year), t.hour, t.minute,
                        t.second);
}

std::string journalGroupTitle (uint16_t recordCount)
{
    return "Журнал (записей : " + formatAscii ("%d", recordCount) + ")";
}

std::string intervalLabelText (uint32_t intervalSeconds)
{
    return "Интервал записи, сек: (текущая уставка " + formatAscii ("%u", intervalSeconds) + ")";
}

std::string thresholdLabelText (uint16_t thresholdGrams)
{
    return "Порог изменения массы, кг: (текущая уставка " + formatAscii ("% 3.1f", (thresholdGrams / 100) / 10.0) + ")";
}

double readProgressPercent (uint32_t lastRecord, uint32_t nextRecord, uint32_t recordsToRead)
{
    return 100.0 - 100.0 * (static_cast<double> (lastRecord) + 1.0 - static_cast<double> (nextRecord)) / recordsToRead;
}

namespace
{
// One decimal after a decimal comma, whatever the C locale says.
std::string tenthsText (double value)
{
    auto text = formatAscii ("%.1f", value);
    std::replace (text.begin(), text.end(), '.', ',');
    return text;
}
} // namespace

std::string durationText (int64_t milliseconds, bool tenthsUnderAMinute)
{
    milliseconds = std::max<int64_t> (milliseconds, 0);
    if (tenthsUnderAMinute && milliseconds < 59950)
        return tenthsText (static_cast<double> (milliseconds) / 1000.0) + " с";
    const int64_t seconds = (milliseconds + 999) / 1000;
    const auto hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
    if (hours > 0)
        return std::to_string (hours) + " ч" + (minutes > 0 ? " " + std::to_string (minutes) + " мин" : "");
    if (minutes > 0)
        return std::to_string (minutes) + " мин" + (rest > 0 ? " " + std::to_string (rest) + " с" : "");
    return std::to_string (rest) + " с";
}

std::string recordCountText (uint64_t count)
{
    const auto lastTwo = count % 100, last = count % 10;
    const char* word = (lastTwo >= 11 && lastTwo <= 14) ? "записей"
                     : last == 1                        ? "запись"
                     : (last >= 2 && last <= 4)         ? "записи"
                                                        : "записей";
    return std::to_string (count) + " " + word;
}

std::string readProgressText (uint32_t stored, uint32_t total, int64_t elapsedMs)
{
    auto text = std::to_string (stored) + " из " + std::to_string (total);
    // Before the first record or a second of reading the rate says nothing yet.
    if (stored == 0 || elapsedMs < 1000 || stored >= total)
        return text;
    const double msPerRecord = static_cast<double> (elapsedMs) / stored;
    const auto leftMs = static_cast<int64_t> (std::ceil (msPerRecord * (total - stored)));
    return text + ", осталось ≈ " + durationText (leftMs);
}

std::string readDoneFigures (uint32_t records, int64_t elapsedMs)
{
    auto text = recordCountText (records) + " за " + durationText (elapsedMs, true);
    if (elapsedMs <= 0)
        return text;
    return text + ", " + tenthsText (records * 1000.0 / static_cast<double> (elapsedMs)) + " записи/с";
}

uint32_t intervalSecondsFromSlider (double seconds)
{
    return static_cast<uint32_t> (static_cast<int64_t> (seconds));
}

uint16_t thresholdGramsFromSlider (double kilograms)
{
    // Rounded to the nearest gram: the slider's tenths are not exact in binary
    // (4.4 is held as 4.3999999999999995), and truncating would send 4399 g.
    return static_cast<uint16_t> (std::llround (kilograms * 1000.0));
}
