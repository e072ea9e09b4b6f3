#pragma once

#include <optional>
#include <string>

namespace gateway
{
// Where a server listens, as a user writes it: "127.0.0.1:502", "0.0.0.0:1502",
// "[::1]:502", or a port alone ("1502", on 127.0.0.1: nothing is offered beyond
// the computer unless an address is given).
struct ListenAddress
{
    std::string host = "127.0.0.1";
    int port = 502;
};

// The address, or nothing for anything else (an empty host, a port outside
// 1..65535, text after the port, a name with spaces); `why` then says what is wrong.
std::optional<ListenAddress> parseListenAddress (const std::string& text, std::string& why);
} // namespace gateway
