/*
 * Turns the user's broker URL and the JSON settings file into checked values, or into a Russian
 * message for the user. Both parsers return nothing and fill `error` at the first fault, and leave
 * `error` alone on success. readCredentials() checks the file itself first (on POSIX its type,
 * owner and permissions), then its size, then its JSON, so the content is not read unless the
 * earlier checks passed. Nothing here opens a connection or looks at the TLS files that the paths
 * name.
 */
#include "gateway/MqttSettings.h"

#include "platform/SettingsFolder.h"
#include "platform/SmallFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <utility>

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
        error = "адрес брокера «" + url + "» должен начинаться с mqtt:// или mqtts://";
        return std::nullopt;
    }
    if (! rest.empty() && rest.back() == '/')
        rest.pop_back();
    // Tested before the '/' and '?' check because a password may contain those characters; this
    // message, unlike that one, does not quote the URL and so does not repeat the password.
    if (rest.find ('@') != std::string::npos)
    {
        error = "имя и пароль не пишутся в адресе брокера, их место в файле настроек MQTT " + defaultCredentialsFile();
        return std::nullopt;
    }
    if (rest.find ('/') != std::string::npos || rest.find ('?') != std::string::npos)
    {
        error = "в адресе брокера «" + url + "» допустимы только узел и порт";
        return std::nullopt;
    }
    std::string portText;
    bool portGiven = false;
    if (! rest.empty() && rest.front() == '[')
    {
        const auto close = rest.find (']');
        if (close == std::string::npos)
        {
            error = "в адресе брокера «" + url + "» не закрыта скобка [";
            return std::nullopt;
        }
        address.host = rest.substr (1, close - 1);
        const auto after = rest.substr (close + 1);
        if (! after.empty())
        {
            if (after.front() != ':')
            {
                error = "в адресе брокера «" + url + "» лишний текст после узла";
                return std::nullopt;
            }
            portText = after.substr (1);
            portGiven = true;
        }
    }
    else
    {
        // The first colon splits, so an IPv6 address without brackets does not get through:
        // "fe80::1" gives host "fe80" and port text ":1", which is not a number.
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
        error = "в адресе брокера «" + url + "» не указан узел";
        return std::nullopt;
    }
    // portGiven tells "host" from "host:": the first keeps the scheme's default port, the second
    // has an empty port text and is refused.
    if (portGiven)
    {
        // At most five digits reach std::stoi, so it cannot throw; anything else becomes 0 and
        // fails the range check, as does 99999.
        const bool digits = ! portText.empty() && portText.size() <= 5 && portText.find_first_not_of ("0123456789") == std::string::npos;
        const int port = digits ? std::stoi (portText) : 0;
        if (port < 1 || port > 65535)
        {
            error = "порт брокера в адресе «" + url + "» должен быть числом от 1 до 65535";
            return std::nullopt;
        }
        address.port = port;
    }
    return address;
}

std::string defaultCredentialsFile()
{
    const auto folder = zet::userSettingsFolder();
    // Without a settings folder the result stays empty instead of becoming a relative "mqtt.json"
    // in the working directory. The path is UTF-8 on both sides of the conversion.
    return folder.empty() ? std::string() : (std::filesystem::u8path (folder) / "mqtt.json").u8string();
}

std::optional<Credentials> readCredentials (const std::string& path, bool required, std::string& error)
{
    const auto file = "файл настроек MQTT «" + path + "»";
#ifndef _WIN32
    struct stat status
    {
    };
    // lstat does not follow a symbolic link, so a link fails the regular-file test below even when
    // its target would pass.
    if (::lstat (path.c_str(), &status) != 0)
    {
        // Only a file that does not exist counts as missing; another failure, such as a folder
        // that may not be searched, is an error even when the file is optional. The empty
        // Credentials means anonymous, which differs from the nullopt of a fault.
        if (errno == ENOENT && ! required)
            return Credentials {};
        error = file + " не читается: " + std::strerror (errno);
        return std::nullopt;
    }
    if (! S_ISREG (status.st_mode))
    {
        error = file + " не обычный файл";
        return std::nullopt;
    }
    if (status.st_uid != ::geteuid())
    {
        error = file + " принадлежит другому пользователю, а должен принадлежать пользователю шлюза";
        return std::nullopt;
    }
    // Any group or other bit refuses the file: 0640 leaves 040 and fails, while 0600 and 0400
    // leave 0 and pass.
    if ((status.st_mode & 077) != 0)
    {
        char mode[8];
        std::snprintf (mode, sizeof mode, "%04o", unsigned (status.st_mode & 07777));
        error = file + " доступен другим пользователям (права " + mode + "), оставьте доступ только владельцу: chmod 600 " + path;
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
        error = file + " не читается (нужен обычный файл не больше 4096 байт)";
        return std::nullopt;
    }
    // With exceptions off, a syntax error yields a discarded value, which is not an object, so
    // broken JSON and a top-level array both end in the message below.
    const auto json = nlohmann::json::parse (*text, nullptr, false);
    if (! json.is_object())
    {
        error = file + " не объект JSON";
        return std::nullopt;
    }
    Credentials credentials;
    for (const auto& [key, value] : json.items())
    {
        // Maps each permitted name to the field it fills. A new setting needs a row here and its
        // name in the message below; a misspelt name is reported instead of being silently
        // ignored.
        const std::pair<const char*, std::string*> members[] { { "username", &credentials.username }, { "password", &credentials.password }, { "caFile", &credentials.caFile }, { "certFile", &credentials.certFile }, { "keyFile", &credentials.keyFile } };
        // The init-capture is needed because C++17 lambdas cannot capture a structured binding
        // directly.
        const auto member = std::find_if (std::begin (members), std::end (members), [&key = key] (const auto& m) { return key == m.first; });
        if (member == std::end (members))
        {
            error = "в файле настроек MQTT «" + path + "» неизвестное поле «" + key + "» (допустимы «username», «password», «caFile», «certFile» и «keyFile»)";
            return std::nullopt;
        }
        if (! value.is_string())
        {
            error = "в файле настроек MQTT «" + path + "» поле «" + key + "» должно быть текстом";
            return std::nullopt;
        }
        *member->second = value.get<std::string>();
    }
    // MQTT 3.1.1 does not allow a password without a user name; a user name alone is accepted.
    if (credentials.username.empty() && ! credentials.password.empty())
    {
        error = "в файле настроек MQTT «" + path + "» пароль указан без имени пользователя";
        return std::nullopt;
    }
    return credentials;
}
} // namespace gateway
