/*
 * Runs a table of typed addresses through the parser, which gives a host and port or else nothing
 * and a reason. A bare port gets the loopback host, and an IPv6 host needs brackets, which are
 * stripped from the result.
 */
#include "gateway/ListenAddress.h"

#include <gtest/gtest.h>

TEST (ListenAddress, TheFormsUsersWriteAndThoseRefused)
{
    const struct
    {
        const char* text;
        const char* host; // nullptr: refused
        int port;
    } cases[] {
        { "127.0.0.1:502", "127.0.0.1", 502 },
        { "0.0.0.0:1502", "0.0.0.0", 1502 },
        { "[::1]:5020", "::1", 5020 },
        { "1502", "127.0.0.1", 1502 },
        { "scada-gw.local:502", "scada-gw.local", 502 },
        { "", nullptr, 0 },
        { ":502", nullptr, 0 },
        { "127.0.0.1:", nullptr, 0 },
        { "127.0.0.1:0", nullptr, 0 },
        { "127.0.0.1:65536", nullptr, 0 },
        { "127.0.0.1:502x", nullptr, 0 },
        { "::1:502", nullptr, 0 },
        { "[::1]502", nullptr, 0 },
        { "host name:502", nullptr, 0 },
        { "127.0.0.1:-5", nullptr, 0 },
    };
    for (const auto& c : cases)
    {
        std::string why;
        const auto address = gateway::parseListenAddress (c.text, why);
        // Stops at the first row whose outcome is wrong, because the branches below rely on it: a
        // row with a null host must give no address.
        ASSERT_EQ (address.has_value(), c.host != nullptr) << c.text;
        if (address)
        {
            EXPECT_EQ (address->host, c.host) << c.text;
            EXPECT_EQ (address->port, c.port) << c.text;
            EXPECT_TRUE (why.empty());
        }
        else
            EXPECT_NE (why.find (c.text), std::string::npos) << "the message names what was typed: " << why;
    }
}
