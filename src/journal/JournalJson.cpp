/*
 * Builds the text of one journal record by appending to a single string, with no JSON library and
 * no escaping, since the values are numbers, fixed words and a time stamp. The helpers turn grams,
 * state bits and the time stamp into text, and journalJsonLine joins their results in platform
 * order.
 */
#include "journal/JournalJson.h"

#include "journal/JournalText.h"
#include "wire/ConfigurationLayout.h"

#include <cstdint>

namespace
{
// Grams as kilograms with three decimals, exact: "12.345", "-0.500".
std::string kilograms (int64_t grams)
{
    // Widened to 64 bits, even the lowest 32-bit mass can be negated without overflow.
    const int64_t magnitude = grams < 0 ? -grams : grams;
    const auto thousandths = static_cast<int> (magnitude % 1000);
    // Digit by digit, so leading zeros stay: 12005 g leaves 5 thousandths and gives ".005".
    const char decimals[] = { '.', static_cast<char> ('0' + thousandths / 100), static_cast<char> ('0' + thousandths / 10 % 10),
                              static_cast<char> ('0' + thousandths % 10), '\0' };
    // The sign is written apart because whole kilograms may be 0: -500 g gives "-", "0" and
    // ".500".
    return (grams < 0 ? "-" : "") + std::to_string (magnitude / 1000) + decimals;
}

const char* boolean (uint8_t state, uint8_t bit)
{
    return (state & bit) != 0 ? "true" : "false";
}

// "2027-01-02 07:30:00" as ISO 8601: "2027-01-02T07:30:00".
std::string isoTime (uint32_t timestamp)
{
    auto text = journalTimeStampText (timestamp);
    const auto space = text.find (' ');
    // A stamp without a calendar form comes as plain seconds, has no space and passes unchanged.
    if (space != std::string::npos)
        text[space] = 'T';
    return text;
}
} // namespace

std::string journalJsonLine (const JournalRecordValues& record)
{
    std::string line = "{\"record\":" + (record.recordNumber != 0 ? std::to_string (record.recordNumber) : std::string ("null"));
    line += ",\"time\":\"" + isoTime (record.timestamp) + "\",\"platforms\":[";
    for (std::size_t i = 0; i < record.platforms.size(); ++i)
    {
        const auto& p = record.platforms[i];
        if (i != 0)
            line += ',';
        line += "{\"cell\":" + std::to_string (i + 1) + ",\"canId\":" + std::to_string (p.canId);
        line += ",\"currentMass\":" + (p.massKnown ? kilograms (p.massGrams) : std::string ("null"));
        line += ",\"controlMass\":" + kilograms (p.controlMassGrams);
        line += ",\"allowedDeviation\":" + kilograms (p.allowedDeviationGrams);
        line += ",\"temperature\":" + (p.massKnown ? std::to_string (p.temperature) : std::string ("null"));
        // Starting from a std::string makes each + a concatenation; two character pointers cannot
        // be added.
        line += std::string (",\"link\":") + boolean (p.state, linkPresent) + ",\"onDuty\":" + boolean (p.state, onDuty)
              + ",\"massDeviation\":" + (p.massKnown ? boolean (p.state, massDeviation) : "null") + ",\"zeroCalibrated\":" + boolean (p.state, zeroCalibration)
              + ",\"spanCalibrated\":" + boolean (p.state, spanCalibration) + "}";
    }
    return line + "]}\n";
}
