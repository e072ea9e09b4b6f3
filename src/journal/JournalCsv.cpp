#include "journal/JournalCsv.h"

#include "journal/JournalText.h"
#include "wire/ConfigurationLayout.h"
#include "wire/ImageFields.h"

#include <cstdint>
#include <cstdio>

// No field is ever quoted: every field is a number, a time stamp, "0x" and hex
// digits, or empty; the heading is fixed text. None can hold ";", a quote or a
// line end, so the plain form is already the form spreadsheets read.

namespace
{
// Grams as kilograms with three decimals and a decimal comma, exact ("-0,500").
std::string kilogramsWithComma (int64_t grams)
{
    const int64_t magnitude = grams < 0 ? -grams : grams;
    const auto thousandths = static_cast<int> (magnitude % 1000);
    const char decimals[] = { ',', static_cast<char> ('0' + thousandths / 100), static_cast<char> ('0' + thousandths / 10 % 10),
                              static_cast<char> ('0' + thousandths % 10), '\0' };
    return (grams < 0 ? "-" : "") + std::to_string (magnitude / 1000) + decimals;
}

std::string flag (uint8_t state, uint8_t bit)
{
    return (state & bit) != 0 ? "1" : "0";
}
} // namespace

std::string journalCsvHeader()
{
    return "\xEF\xBB\xBF"
           "Запись;Время;ВП;CAN id;Масса, кг;Контрольная масса, кг;Допустимое отклонение, кг;Температура, °C;"
           "ОМ;K0;KД;Связь;Деж.\r\n";
}

std::string journalCsvRows (const JournalRecordValues& record, const std::array<bool, 32>& chosen)
{
    // An export file does not print the terminal's record number: the field stays empty then.
    const std::string number = record.recordNumber != 0 ? std::to_string (record.recordNumber) : std::string();
    const std::string leading = number + ";" + journalTimeStampText (record.timestamp) + ";";
    std::string rows;
    for (std::size_t i = 0; i < chosen.size(); ++i)
    {
        if (! chosen[i] || ! record.holds (i))
            continue;
        const auto& p = record.platforms[i];
        rows += leading + std::to_string (i + 1) + ";" + canIdHex (p.canId) + ";";
        rows += (p.massKnown ? kilogramsWithComma (p.massGrams) : std::string()) + ";";
        rows += kilogramsWithComma (p.controlMassGrams) + ";" + kilogramsWithComma (p.allowedDeviationGrams) + ";";
        rows += (p.massKnown ? std::to_string (p.temperature) : std::string()) + ";";
        rows += flag (p.state, massDeviation) + ";" + flag (p.state, zeroCalibration) + ";" + flag (p.state, spanCalibration) + ";"
              + flag (p.state, linkPresent) + ";" + flag (p.state, onDuty) + "\r\n";
    }
    return rows;
}
