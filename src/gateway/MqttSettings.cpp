#include "gateway/MqttSettings.h"

#include "platform/SettingsFolder.h"
#include "platform/SmallFile.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace gateway
{
std::optional<BrokerAddress> parseBrokerUrl (const std::string& url, std::string& error)
{
    BrokerAddress address;
    std::string rest;
    if (url.rfind ("mqtt://", 0) == 0)
    {
        rest = url.substr (7);
        address.port = 1883;
    }
    else if (url.rfind ("mqtts://", 0) == 0)
    {
        rest = url.substr (8);
        address.tls = true;
        address.port = 8883;
    }
    else
    {
        error = "the broker's URL must start with mqtt:// or mqtts://: " + url;
        return std::nullopt;
    }
    if (! rest.empty() && rest.back() == '/')
        rest.pop_back();
    if (rest.find ('@') != std::string::npos)
    {
        error = "the broker's URL must not hold a user name or password; put them in the settings file (" + defaultCredentialsFile() + ")";
        return std::nullopt;
    }
    if (rest.find ('/') != std::string::npos || rest.find ('?') != std::string::npos)
    {
        error = "the broker's URL takes a host and a port only: " + url;
        return std::nullopt;
    }
    std::string portText;
    bool portGiven = false;
    if (! rest.empty() && rest.front() == '[')
    {
        const auto close = rest.find (']');
        if (close == std::string::npos)
        {
            error = "the broker's URL has an unclosed '[': " + url;
            return std::nullopt;
        }
        address.host = rest.substr (1, close - 1);
        const auto after = rest.substr (close + 1);
        if (! after.empty())
        {
            if (after.front() != ':')
            {
                error = "the broker's URL has text after its host: " + url;
                return std::nullopt;
            }
            portText = after.substr (1);
            portGiven = true;
        }
    }
    else
    {
        const auto colon = rest.find (':');
        address.host = rest.substr (0, colon);
        if (colon != std::string::npos)
        {
            portText = rest.substr (colon + 1);
            portGiven = true;
        }
    }
    if (address.host.empty())
    {
        error = "the broker's URL names no host: " + url;
        return std::nullopt;
    }
    if (portGiven)
    {
        const bool digits = ! portText.empty() && portText.size() <= 5 && portText.find_first_not_of ("0123456789") == std::string::npos;
        const int port = digits ? std::stoi (portText) : 0;
        if (port < 1 || port > 65535)
        {
            error = "the broker's port must be a number from 1 to 65535: " + url;
            return std::nullopt;
        }
        address.port = port;
    }
    return address;
}

std::string defaultCredentialsFile()
{
    const auto folder = zet::userSettingsFolder();
    return folder.empty() ? std::string() : (std::filesystem::u8path (folder) / "mqtt.json").u8string();
}

std::optional<Credentials> readCredentials (const std::string& path, bool required, std::string& error)
{
    const auto where = " (" + path + ")";
#ifndef _WIN32
    struct stat status
    {
    };
    if (::lstat (path.c_str(), &status) != 0)
    {
        if (errno == ENOENT && ! required)
            return Credentials {};
        error = std::string ("the MQTT settings file cannot be read: ") + std::strerror (errno) + where;
        return std::nullopt;
    }
    if (! S_ISREG (status.st_mode))
    {
        error = "the MQTT settings file is not a regular file" + where;
        return std::nullopt;
    }
    if (status.st_uid != ::geteuid())
    {
        error = "the MQTT settings file belongs to another user; it must be the gateway's user's own" + where;
        return std::nullopt;
    }
    if ((status.st_mode & 077) != 0)
    {
        char mode[8];
        std::snprintf (mode, sizeof mode, "%04o", unsigned (status.st_mode & 07777));
        error = std::string ("the MQTT settings file may be read by other users (mode ") + mode + "); make it its owner's only: chmod 600 " + path;
        return std::nullopt;
    }
#else
    std::error_code missing;
    if (! required && ! std::filesystem::exists (std::filesystem::u8path (path), missing))
        return Credentials {};
#endif
    const auto text = zet::readSmallFile (path, 4096);
    if (! text)
    {
        error = "the MQTT settings file cannot be read (a regular file of at most 4096 bytes)" + where;
        return std::nullopt;
    }
    const auto json = nlohmann::json::parse (*text, nullptr, false);
    if (! json.is_object())
    {
        error = "the MQTT settings file is not a JSON object" + where;
        return std::nullopt;
    }
    Credentials credentials;
    for (const auto& [key, value] : json.items())
    {
        if (key != "username" && key != "password")
        {
            error = "the MQTT settings file has an unknown member \"" + key + "\" (it takes \"username\" and \"password\")" + where;
            return std::nullopt;
        }
        if (! value.is_string())
        {
            error = "the MQTT settings file's \"" + key + "\" must be a text" + where;
            return std::nullopt;
        }
        (key == "username" ? credentials.username : credentials.password) = value.get<std::string>();
    }
    if (credentials.username.empty() && ! credentials.password.empty())
    {
        error = "the MQTT settings file gives a password without a user name" + where;
        return std::nullopt;
    }
    return credentials;
}
} // namespace gateway
