/*
 * Turns journal records into text and converts between slider values, label texts and the bytes of
 * a journal command. A record is decoded first, then gets a UTC time stamp and one line per
 * platform, whose layout depends on whether its mass is known. The texts use bare line feeds until
 * withCrLfLineEnds adapts them. The functions share no state; only localTimeNow reads the clock.
 */
#include "pages/JournalText.h"

#include "wire/ByteOrder.h"
#include "wire/CommandBlock.h"
#include "wire/ConfigurationLayout.h"
#include "wire/JournalValues.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace
{
// The thread-safe calendar conversions of the platform.
bool utcCalendar (std::time_t seconds, std::tm& calendar)
{
#ifdef _WIN32
    // The Windows call takes the result first and returns zero on success; the POSIX one takes the
    // time first and returns null on failure.
    return gmtime_s (&calendar, &seconds) == 0;
#else
    return gmtime_r (&seconds, &calendar) != nullptr;
#endif
}

bool localCalendar (std::time_t seconds, std::tm& calendar)
{
#ifdef _WIN32
    return localtime_s (&calendar, &seconds) == 0;
#else
    return localtime_r (&seconds, &calendar) != nullptr;
#endif
}

// printf of numbers into a std::string. The format holds ASCII only: the
// Cyrillic pieces of a text are appended as they are, never formatted.
__attribute__ ((format (printf, 1, 2))) std::string formatAscii (const char* format, ...)
{
    char buffer[128];
    va_list arguments;
    va_start (arguments, format);
    const int length = std::vsnprintf (buffer, sizeof (buffer), format, arguments);
    va_end (arguments);
    // vsnprintf returns the length the whole text would need, so it is capped at the 127
    // characters the buffer can hold. A longer text is cut; a formatting error gives an empty
    // string.
    return length < 0 ? std::string() : std::string (buffer, static_cast<std::size_t> (std::min (length, static_cast<int> (sizeof (buffer)) - 1)));
}

std::string kilograms (int64_t grams)
{
    // Eight characters wide with three decimals: 12345 g prints as two spaces and 12.345.
    return formatAscii ("%8.3f", static_cast<double> (grams) / 1000.0);
}

std::string platformLabel (int platformNumber, uint32_t canId)
{
    // Leaves a bracket open, which the line builders close after the mass.
    return "ВП:" + formatAscii ("%02d ID:0x%08X\t[", platformNumber, canId);
}

std::string linkLine (int platformNumber, const JournalPlatformValues& e)
{
    return platformLabel (platformNumber, e.canId)
         + "М:" + kilograms (e.massGrams) + "]\t["
         + "КМ:" + kilograms (e.controlMassGrams) + "]\t["
         + "ДО:" + kilograms (e.allowedDeviationGrams) + "]\t"
         + formatAscii ("tC:%02d\t", e.temperature)
         + "Состояние:";
}

// Keeps the columns of linkLine: the dashes with their spaces are eight characters wide, as is a
// mass from kilograms.
std::string noLinkLine (int platformNumber, uint32_t canId, int32_t controlMass, uint32_t allowedDeviation)
{
    return platformLabel (platformNumber, canId)
         + "М: ------ ]\t["
         + "КМ:" + kilograms (controlMass) + "]\t["
         + "ДО:" + kilograms (allowedDeviation) + "]\t"
         + "tC:--\t"
         + "Состояние:";
}

// Each marker and its filler are equally wide, so the columns line up.
std::string stateColumns (uint8_t state, bool linkLineUsed)
{
    std::string text;
    // The bits are tested independently, so several markers can stand together. The link marker
    // follows the line's layout, not a bit of the state.
    text += (state & onDuty) != 0 ? " Деж." : "     ";
    text += linkLineUsed ? " Связь" : "      ";
    text += (state & massDeviation) != 0 ? " ОМ" : "   ";
    text += (state & zeroCalibration) != 0 ? " K0" : "   ";
    text += (state & spanCalibration) != 0 ? " KД" : "   ";
    return text;
}

// An empty slot's values hold no state and no control mass (journalRecordValues),
// so it prints as a line without link of CAN id 0.
std::string entryText (int platformNumber, const JournalPlatformValues& e)
{
    if (e.massKnown)
        return linkLine (platformNumber, e) + stateColumns (e.state, true);
    return noLinkLine (platformNumber, e.canId, e.controlMassGrams, e.allowedDeviationGrams) + stateColumns (e.state, false);
}
} // namespace

std::string journalTimeStampText (uint32_t secondsSince1970)
{
    // A 64-bit time_t: values from 2^31 on are dates after 2038, not negative ones.
    const std::time_t seconds = static_cast<std::time_t> (static_cast<int64_t> (secondsSince1970));
    std::tm calendar {};
    // If the calendar conversion fails, the plain number of seconds is printed, so the record
    // still shows its time.
    if (! utcCalendar (seconds, calendar))
        return formatAscii ("%u", secondsSince1970);
    char text[64];
    const std::size_t length = std::strftime (text, sizeof (text), "%Y-%m-%d %H:%M:%S", &calendar);
    return std::string (text, length);
}

std::string journalRecordText (const uint8_t* record536)
{
    const JournalRecordValues record = journalRecordValues (record536);
    std::string text = journalTimeStampText (record.timestamp);
    // Platforms count from 1 in the text but from 0 in the array. Each entry opens its own line,
    // so the final two line feeds end the last line and leave a blank one between records.
    for (int i = 1; i <= 32; ++i)
        text += "\n\t" + entryText (i, record.platforms[static_cast<std::size_t> (i - 1)]);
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
        // A line feed that already follows a carriage return is left alone, so mixed line ends
        // come out uniform and a second pass changes nothing.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

std::string exportFileStem (const std::tm& t)
{
    // A tm counts years from 1900 and months from 0, so 124 and 0 print as 2024-01. Hyphens
    // replace the colons Windows forbids in file names.
    return formatAscii ("%04d-%02d-%02d_%02d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                        t.tm_sec);
}

std::tm localTimeNow()
{
    const std::time_t now = std::time (nullptr);
    std::tm local {};
    localCalendar (now, local);
    return local;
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
    // The integer division drops what is below a tenth of a kilogram: 550 g becomes 5, then 0.5.
    return "Порог изменения массы, кг: (текущая уставка " + formatAscii ("% 3.1f", (thresholdGrams / 100) / 10.0) + ")";
}

double readProgressPercent (uint32_t lastRecord, uint32_t nextRecord, uint32_t recordsToRead)
{
    // nextRecord is the first one still to come. For records 1 to 10, next 1 gives 0, next 6 gives
    // 50 and next 11 gives 100. recordsToRead must not be zero.
    return 100.0 - 100.0 * (static_cast<double> (lastRecord) + 1.0 - static_cast<double> (nextRecord)) / recordsToRead;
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

std::array<uint8_t, commandBlockSize> logbookCommandBlock (packetType type, uint16_t value, const JournalSettingsBody& settings)
{
    std::array<uint8_t, commandBlockSize> block {};
    // Other commands ignore the settings argument and leave these fields zero.
    if (type == SetJournalSettings)
    {
        le::put32 (block.data() + commandField::journalInterval, settings.intervalSeconds);
        le::put16 (block.data() + commandField::journalThreshold, settings.thresholdGrams);
    }
    le::put16 (block.data() + commandField::journalValue, value);
    // Sealing comes last, after every field has been written.
    sealCommandBlock (block.data());
    return block;
}

LogbookCommandFields readLogbookCommandBlock (const uint8_t* block)
{
    LogbookCommandFields fields;
    fields.settings = { le::get32 (block + commandField::journalInterval), le::get16 (block + commandField::journalThreshold) };
    fields.value = le::get16 (block + commandField::journalValue);
    return fields;
}
