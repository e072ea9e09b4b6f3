/*
 * Builds the topic names of one terminal and the JSON texts published under them. makeTopics()
 * passes both user-given names through topicLevel(), so the string methods of MqttTopics can join
 * them without checking again. The object functions add to or convert what ImageJson produces, and
 * payloadText() turns the result into bytes.
 */
#include "gateway/MqttTopics.h"

#include "gateway/ImageJson.h"

#include <cstdio>

namespace gateway
{
std::optional<std::string> topicLevel (const std::string& name, const char* what, std::string& error)
{
    const auto first = name.find_first_not_of (" \t");
    const auto last = name.find_last_not_of (" \t");
    // Covers an empty name as well as one of blanks only; `first` and `last` are valid positions
    // after this. " COM/3 " becomes "COM_3".
    if (first == std::string::npos)
    {
        error = std::string ("не указано имя ") + what + " для тем MQTT";
        return std::nullopt;
    }
    std::string level = name.substr (first, last - first + 1);
    // The cast matters where char is signed: UTF-8 bytes of a Cyrillic name would be negative,
    // hence below 0x20, and all turn into '_'.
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
    const auto siteLevel = topicLevel (site, "объекта (site)", error);
    if (! siteLevel)
        return std::nullopt;
    const auto terminalLevel = topicLevel (terminal, "терминала", error);
    if (! terminalLevel)
        return std::nullopt;
    return MqttTopics { *siteLevel, *terminalLevel };
}

nlohmann::json platformObject (const configuration_t& image, std::size_t cell, bool terminalLink)
{
    return nlohmann::json (platformJson (image, cell, terminalLink));
}

nlohmann::json terminalObject (const configuration_t& image, bool link)
{
    // Parentheses, not braces: nlohmann::json may take a braced value as a one-element array.
    nlohmann::json object (terminalJson (image));
    object["link"] = link;
    return object;
}

std::string payloadText (const nlohmann::json& object)
{
    // The default error handler would throw on invalid UTF-8, for instance in a text that came
    // from the terminal; ensure_ascii is false, so Cyrillic stays readable.
    return object.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
} // namespace gateway
