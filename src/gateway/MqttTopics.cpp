#include "gateway/MqttTopics.h"

#include "wire/ImageFields.h"

#include <cstdio>

namespace gateway
{
std::optional<std::string> topicLevel (const std::string& name, const char* what, std::string& error)
{
    const auto first = name.find_first_not_of (" \t");
    const auto last = name.find_last_not_of (" \t");
    if (first == std::string::npos)
    {
        error = std::string ("the ") + what + " name is empty: give one for the MQTT topics";
        return std::nullopt;
    }
    std::string level = name.substr (first, last - first + 1);
    for (auto& c : level)
        if (c == '+' || c == '#' || c == '/' || static_cast<unsigned char> (c) < 0x20 || c == 0x7f)
            c = '_';
    return level;
}

std::string MqttTopics::platform (int cell) const
{
    char number[8];
    std::snprintf (number, sizeof number, "%02d", cell);
    return root() + "/platform/" + number;
}

std::optional<MqttTopics> makeTopics (const std::string& site, const std::string& terminal, std::string& error)
{
    const auto siteLevel = topicLevel (site, "site", error);
    if (! siteLevel)
        return std::nullopt;
    const auto terminalLevel = topicLevel (terminal, "terminal", error);
    if (! terminalLevel)
        return std::nullopt;
    return MqttTopics { *siteLevel, *terminalLevel };
}

std::string isoLocalClock (const TerminalClock& clock)
{
    char text[32];
    std::snprintf (text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned (clock.year), unsigned (clock.month), unsigned (clock.day),
                   unsigned (clock.hours), unsigned (clock.minutes), unsigned (clock.seconds));
    return text;
}

namespace
{
double kilograms (int32_t grams)
{
    return grams / 1000.0;
}
} // namespace

nlohmann::json platformObject (const configuration_t& image, std::size_t cell, bool terminalLink)
{
    const auto record = image.platforms[cell - 1]; // a copy: the packed record's fields read one by one
    const uint8_t state = record.state;
    const bool link = terminalLink && (state & linkPresent) != 0;
    const int32_t currentMass = record.currentMass;
    const int32_t currentDeviation = record.currentDeviation;
    const int16_t temperature = record.temperature;
    nlohmann::json object;
    object["cell"] = cell;
    object["canId"] = uint32_t (record.canId);
    object["currentMass"] = link ? nlohmann::json (kilograms (currentMass)) : nlohmann::json();
    object["controlMass"] = kilograms (record.controlMass);
    object["allowedDeviation"] = kilograms (record.allowedDeviation);
    object["currentDeviation"] = link ? nlohmann::json (kilograms (currentDeviation)) : nlohmann::json();
    object["temperature"] = link ? nlohmann::json (temperature / 10.0) : nlohmann::json();
    object["link"] = link;
    object["onDuty"] = (state & onDuty) != 0;
    object["massDeviation"] = link ? nlohmann::json ((state & massDeviation) != 0) : nlohmann::json();
    object["zeroCalibrated"] = (state & zeroCalibration) != 0;
    object["spanCalibrated"] = (state & spanCalibration) != 0;
    return object;
}

nlohmann::json terminalObject (const configuration_t& image, bool link)
{
    const auto journal = journalSettingsOf (image);
    nlohmann::json object;
    object["version"] = terminalVersionString (image).toStdString();
    object["clock"] = isoLocalClock (clockOf (image));
    object["journalRecordCount"] = journal.recordCount;
    object["journalInterval"] = journal.interval;
    object["journalMassThreshold"] = kilograms (journal.massThreshold);
    object["link"] = link;
    return object;
}

std::string payloadText (const nlohmann::json& object)
{
    return object.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
} // namespace gateway
