/*
 * Turns a handful of optional values into JSON text and back, and keeps that text in one small
 * file. Saving goes through textOf to a replacing write; loading reads the file with a size limit
 * and hands the text to valuesOf. Reading judges each member separately, so a bad one is dropped
 * while its neighbours survive. Nothing is held between calls: state travels in Values alone.
 */
#include "config/Remembered.h"

#include "core/FaultTexts.h"
#include "platform/NewFile.h"
#include "platform/SmallFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <type_traits>

namespace remembered
{
namespace
{
// Far more than the values ever take; a larger file is none of ours.
constexpr std::size_t fileLimit = 64 * 1024;

// Nothing for a value that is no object, a missing key, a fraction such as 3.0, or a number beyond
// one million either way.
std::optional<int> intMember (const nlohmann::json& object, const char* key)
{
    if (! object.is_object())
        return std::nullopt;
    const auto found = object.find (key);
    if (found == object.end() || ! found->is_number_integer())
        return std::nullopt;
    // Fetched wide so that 4294967297 arrives whole and fails the range test; fetched as an int it
    // would be cut to 1.
    const auto value = found->get<long long>();
    if (value < -1000000 || value > 1000000)
        return std::nullopt;
    return static_cast<int> (value);
}

// For bool and std::string members. A missing key or a wrong kind leaves `into` untouched, so the
// caller's default stands.
template <typename T>
void takeMember (const nlohmann::json& object, const char* key, T& into)
{
    const auto found = object.find (key);
    if (found == object.end())
        return;
    // Decided at compile time, because the string branch would not compile for a bool.
    if constexpr (std::is_same_v<T, bool>)
    {
        if (found->is_boolean())
            into = found->get<bool>();
    }
    else if (found->is_string())
        into = found->get<std::string>();
}

// Serves both the file and Gateway's comparison: a field left out here would be neither saved nor
// noticed as changed.
nlohmann::json gatewayObject (const Values::Gateway& gateway)
{
    return { { "running", gateway.running }, { "modbus", gateway.modbus }, { "modbusAddress", gateway.modbusAddress }, { "mqtt", gateway.mqtt }, { "mqttUrl", gateway.mqttUrl }, { "site", gateway.site }, { "terminal", gateway.terminal }, { "sparkplug", gateway.sparkplug }, { "publishesPerSecond", gateway.publishesPerSecond } };
}

// Starts from the defaults, so an empty object still gives a gateway, with modbus on and 2
// publishes per second.
std::optional<Values::Gateway> gatewayOf (const nlohmann::json& object)
{
    if (! object.is_object())
        return std::nullopt;
    Values::Gateway gateway;
    takeMember (object, "running", gateway.running);
    takeMember (object, "modbus", gateway.modbus);
    takeMember (object, "modbusAddress", gateway.modbusAddress);
    takeMember (object, "mqtt", gateway.mqtt);
    takeMember (object, "mqttUrl", gateway.mqttUrl);
    takeMember (object, "site", gateway.site);
    takeMember (object, "terminal", gateway.terminal);
    takeMember (object, "sparkplug", gateway.sparkplug);
    // A rate of 0 or 500 is passed over and the default of 2 stays.
    if (const auto rate = intMember (object, "publishesPerSecond"); rate && *rate >= 1 && *rate <= 100)
        gateway.publishesPerSecond = *rate;
    return gateway;
}
} // namespace

bool Values::Gateway::operator== (const Gateway& other) const
{
    return gatewayObject (*this) == gatewayObject (other);
}

bool Values::operator== (const Values& other) const
{
    // The has_value comparison comes first: once it holds, a set port here means the other is set
    // too, and both can be dereferenced.
    const auto samePort = port.has_value() == other.port.has_value()
                       && (! port || (port->number == other.port->number && port->adapter == other.port->adapter));
    const auto sameWindow = window.has_value() == other.window.has_value()
                         && (! window || (window->x == other.window->x && window->y == other.window->y));
    return samePort && sameWindow && folders == other.folders && scalePercent == other.scalePercent && gateway == other.gateway;
}

bool isOfferedScale (int percent)
{
    return std::find (std::begin (scales), std::end (scales), percent) != std::end (scales);
}

std::string textOf (const Values& values)
{
    // An object from the start, so values with nothing set are written as {} rather than null.
    auto document = nlohmann::json::object();
    if (values.port)
        document["port"] = { { "number", values.port->number }, { "adapter", values.port->adapter } };
    if (! values.folders.empty())
        document["folders"] = values.folders;
    if (values.scalePercent)
        document["scale"] = *values.scalePercent;
    if (values.window)
        document["window"] = { { "x", values.window->x }, { "y", values.window->y } };
    if (values.gateway)
        document["gateway"] = gatewayObject (*values.gateway);
    // A name that is no UTF-8 is written with replacement characters rather than refused.
    return document.dump (4, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

Values valuesOf (const std::string& text)
{
    Values values;
    // With exceptions turned off, damaged text comes back as a discarded value, which the next
    // test catches.
    const auto document = nlohmann::json::parse (text, nullptr, false);
    if (document.is_discarded() || ! document.is_object())
        return values;

    if (const auto port = document.find ("port"); port != document.end())
    {
        const auto number = intMember (*port, "number");
        // A port that is no object yields its own end(), the mark the next test compares with. The
        // port is taken whole or not at all: number 3 without an adapter gives none.
        const auto adapter = port->is_object() ? port->find ("adapter") : port->end();
        if (number && *number >= 1 && *number <= 255 && adapter != port->end() && adapter->is_string())
            values.port = Values::Port { *number, adapter->get<std::string>() };
    }
    if (const auto folders = document.find ("folders"); folders != document.end() && folders->is_object())
        for (const auto& [kind, folder] : folders->items())
            if (folder.is_string() && ! folder.get<std::string>().empty())
                values.folders[kind] = folder.get<std::string>();
    if (const auto scale = intMember (document, "scale"); scale && isOfferedScale (*scale))
        values.scalePercent = scale;
    const auto window = document.find ("window");
    if (window != document.end())
    {
        // One coordinate alone is no position. Negative ones are accepted.
        const auto x = intMember (*window, "x"), y = intMember (*window, "y");
        if (x && y)
            values.window = Values::Position { *x, *y };
    }
    if (const auto gateway = document.find ("gateway"); gateway != document.end())
        values.gateway = gatewayOf (*gateway);
    return values;
}

std::string fileIn (const std::string& settingsFolder)
{
    // No settings folder, no file: never one at the root of the drive.
    return settingsFolder.empty() ? std::string {} : zet::pathInFolder (settingsFolder, "remembered.json");
}

Values load (const std::string& path)
{
    // An empty path skips the read and ends in the same empty Values as an unreadable file.
    const auto text = path.empty() ? std::nullopt : zet::readSmallFile (path, fileLimit);
    return text ? valuesOf (*text) : Values {};
}

bool save (const std::string& path, const Values& values, std::string& why)
{
    if (path.empty())
        return true; // nowhere to remember: the values last for this run
    const auto replaced = zet::replaceSmallFile (path, textOf (values));
    // Assigned whatever the outcome, so the returned bool is what tells success.
    why = zet::failureText (replaced);
    return replaced.ok();
}
} // namespace remembered
