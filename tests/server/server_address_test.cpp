// SPDX-License-Identifier: Apache-2.0
#include "server/server_address.h"

#include "platform/rtl/exception.h"

#include <gtest/gtest.h>

#include <utility>

using namespace orvane;
using namespace orvane::server;

namespace {

// Checks how parseServerAddress splits a server text into host and port, and which texts it
// refuses. The first test runs a table of accepted texts; the second expects an EDatabaseError
// whose message quotes the text as given. The tests share no state and open no database.
TEST(ServerAddress, SplitsHostAndPortAndKeepsIPv6Whole)
{
    // The text, and the host and port it gives as "host|port".
    const std::pair<const char*, const char*> cases[] = {
        {"", "|"},
        {"   ", "|"},
        {"db.example", "db.example|"},
        {" db.example:5433 ", "db.example|5433"},
        {"1.2.3.4:5432", "1.2.3.4|5432"},
        // Bare IPv6: every colon is the address's own.
        {"::1", "::1|"},
        {"fe80::1%eth0", "fe80::1%eth0|"},
        {"2001:db8::10", "2001:db8::10|"},
        {"[::1]:5432", "::1|5432"},
        {"[::1]", "::1|"},
        {"[2001:db8::10]:6432", "2001:db8::10|6432"},
        {"/var/run/postgresql", "/var/run/postgresql|"}, // a socket directory, as libpq takes it
    };
    for (const auto& [text, expected] : cases) {
        const ServerAddress address = parseServerAddress(QString::fromUtf8(text));
        // Joining both parts with a bar checks them at once and shows which side a text fell on:
        // "[::1]" must give "::1|", with the port empty.
        EXPECT_EQ((address.host + QLatin1Char('|') + address.port).toStdString(), expected) << text;
    }
}

TEST(ServerAddress, RefusesABracketLeftOpenOrFollowedByOtherThanAPort)
{
    // The first text never closes its bracket; the other two close it but go on with something
    // other than a colon.
    for (const char* text : {"[::1", "[::1]5432", "[::1]x:5432"}) {
        try {
            parseServerAddress(QString::fromUtf8(text));
            ADD_FAILURE() << text << " accepted";
        } catch (const EDatabaseError& error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("The server %1 is not host[:port] or [IPv6 address][:port]")
                          .arg(QString::fromUtf8(text)));
        }
    }
}

} // namespace
