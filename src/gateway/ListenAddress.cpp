/*
 * Parses a listening address written as a port, as host and port, or as a bracketed host and port.
 * The text is split by its form first; the port and the host's characters are then checked in one
 * place for all three forms. Whether the host exists is not looked up.
 */
#include "gateway/ListenAddress.h"

#include <algorithm>
#include <cctype>

namespace gateway
{
namespace
{
std::optional<int> portOf (const std::string& digits)
{
    // Five digits at most keep std::stoi far from overflow. Signs and spaces fail the digit test,
    // while leading zeros pass: "00502" is 502.
    if (digits.empty() || digits.size() > 5 || ! std::all_of (digits.begin(), digits.end(), [] (unsigned char c) { return std::isdigit (c); }))
        return std::nullopt;
    const int port = std::stoi (digits);
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

bool isHostText (const std::string& host)
{
    return ! host.empty() && std::all_of (host.begin(), host.end(), [] (unsigned char c) { return std::isalnum (c) || c == '.' || c == '-' || c == ':' || c == '_'; });
}
} // namespace

std::optional<ListenAddress> parseListenAddress (const std::string& text, std::string& why)
{
    // Set before any check, so each refusal below can simply return; success clears it.
    why = "адрес «" + text + "» не понят: нужен вид АДРЕС:ПОРТ, например 127.0.0.1:502, с портом от 1 до 65535";
    ListenAddress address;
    std::string portText;
    if (text.find (':') == std::string::npos)
        portText = text;
    else if (! text.empty() && text.front() == '[')
    {
        const auto close = text.find ("]:");
        if (close == std::string::npos)
            return std::nullopt;
        // For "[::1]:502" the bracket is found at index 4: the host is the 3 characters from index
        // 1, the port starts at index 6.
        address.host = text.substr (1, close - 1);
        portText = text.substr (close + 2);
    }
    else
    {
        const auto colon = text.rfind (':');
        address.host = text.substr (0, colon);
        portText = text.substr (colon + 1);
        if (address.host.find (':') != std::string::npos)
            return std::nullopt; // an IPv6 address goes in brackets
    }
    const auto port = portOf (portText);
    if (! port || ! isHostText (address.host))
        return std::nullopt;
    address.port = *port;
    why.clear();
    return address;
}
} // namespace gateway
