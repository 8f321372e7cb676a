#include "server/server_address.h"

#include "platform/rtl/exception.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::server;

namespace {

TEST(ServerAddress, SplitsHostAndPortAndKeepsIPv6Whole)
{
    const struct {
        const char* text;
        const char* host;
        const char* port;
    } cases[] = {
        {"", "", ""},
        {"   ", "", ""},
        {"db.example", "db.example", ""},
        {" db.example:5433 ", "db.example", "5433"},
        {"1.2.3.4:5432", "1.2.3.4", "5432"},
        {"::1", "::1", ""},
        {"fe80::1%eth0", "fe80::1%eth0", ""},
        {"2001:db8::10", "2001:db8::10", ""},
        {"[::1]:5432", "::1", "5432"},
        {"[::1]", "::1", ""},
        {"[2001:db8::10]:6432", "2001:db8::10", "6432"},
        {"/var/run/postgresql", "/var/run/postgresql", ""},
    };
    for (const auto& c : cases) {
        const ServerAddress address = parseServerAddress(QString::fromUtf8(c.text));
        EXPECT_EQ(address.host.toStdString() + "|" + address.port.toStdString(), std::string(c.host) + "|" + c.port)
            << c.text;
    }
}

TEST(ServerAddress, RefusesABracketLeftOpenOrFollowedByOtherThanAPort)
{
    for (const char* text : {"[::1", "[::1]5432", "[::1]x:5432"}) {
        try {
            parseServerAddress(QString::fromUtf8(text));
            ADD_FAILURE() << text << " accepted";
        } catch (const EDatabaseError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("The server %1 is not host[:port] or [IPv6 address][:port]").arg(QString::fromUtf8(text)));
        }
    }
}

} // namespace
