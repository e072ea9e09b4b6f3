#pragma once

// The MQTT side's names and texts: the topic tree of one terminal and the JSON
// payloads of its topics. Pure: no network.
//
//   zet/<site>/<terminal>/state          "online" / "offline" (retained; "offline" is the last will)
//   zet/<site>/<terminal>/terminal       the terminal object (below)
//   zet/<site>/<terminal>/platform/<NN>  one platform object, cells 01..32
//
// The objects are those of `zet-cli status --json` (gateway/ImageJson.h), their
// members in the order of their names; the live values are also null while the
// terminal has no link.

#include "wire/ConfigurationLayout.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace gateway
{
// A site's or a terminal's name as one topic level: spaces around it trimmed, and
// each '+', '#', '/' or control character (NUL among them), which a topic level
// cannot hold, replaced by '_'. An empty name is refused: `error` says which
// (`what`, in the genitive: "объекта (site)", "терминала").
std::optional<std::string> topicLevel (const std::string& name, const char* what, std::string& error);

// The topics of one terminal of one site.
struct MqttTopics
{
    std::string site;     // as a topic level
    std::string terminal; // as a topic level

    std::string root() const { return "zet/" + site + "/" + terminal; }
    std::string state() const { return root() + "/state"; }
    std::string terminalValues() const { return root() + "/terminal"; }
    std::string platform (int cell) const; // cell 1..32: ".../platform/01"
};

// The topics for `site` and `terminal` as given by the user, or nothing with the
// reason in `error`.
std::optional<MqttTopics> makeTopics (const std::string& site, const std::string& terminal, std::string& error);

// The object of the platform in `cell` (1..32): its platformJson.
nlohmann::json platformObject (const configuration_t& image, std::size_t cell, bool terminalLink);

// The terminal's object: its terminalJson and "link".
nlohmann::json terminalObject (const configuration_t& image, bool link);

// A payload's text: compact JSON, any byte that is not UTF-8 replaced.
std::string payloadText (const nlohmann::json& object);
} // namespace gateway
