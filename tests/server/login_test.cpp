#include "tests/server/server_fixture.h"

#include "server/password.h"
#include "server/schema/demo_data.h"

using namespace orvane::server;

namespace orvane::test {
namespace {

TEST(Password, HashVerifiesOnlyItsPassword)
{
    const QString hash = hashPassword(QStringLiteral("Nómina 2026"));
    EXPECT_TRUE(hash.startsWith(QLatin1String("$argon2id$")));
    EXPECT_FALSE(hash.contains(QLatin1String("2026")));
    EXPECT_TRUE(verifyPassword(hash, QStringLiteral("Nómina 2026")));
    EXPECT_FALSE(verifyPassword(hash, QStringLiteral("nómina 2026")));
    EXPECT_NE(hashPassword(QStringLiteral("Nómina 2026")), hash); // salted
    // A clear text in the column is never taken for a hash.
    EXPECT_FALSE(verifyPassword(QStringLiteral("Nómina 2026"), QStringLiteral("Nómina 2026")));
    EXPECT_FALSE(verifyPassword(QString(), QString()));
}

using LoginTest = ServerTest;

TEST_P(LoginTest, ChecksUserAndPasswordTogether)
{
    addUser(backend(), {QStringLiteral("NOMINA"), QStringLiteral("Auxiliar"), QStringLiteral("N"), QStringLiteral("buena")});
    addUser(backend(), {QStringLiteral("D'ANGELO"), QStringLiteral("Otro"), QStringLiteral("D"), QStringLiteral("otra")});
    EXPECT_TRUE(appServer().checkLogin(QStringLiteral("NOMINA"), QStringLiteral("buena")));
    EXPECT_TRUE(appServer().checkLogin(QStringLiteral("D'ANGELO"), QStringLiteral("otra")));
    EXPECT_FALSE(appServer().checkLogin(QStringLiteral("NOMINA"), QStringLiteral("mala")));
    EXPECT_FALSE(appServer().checkLogin(QStringLiteral("NADIE"), QStringLiteral("buena")));
    EXPECT_FALSE(appServer().checkLogin(QStringLiteral("' or '1'='1"), QStringLiteral("buena")));
}

INSTANTIATE_TEST_SUITE_P(Engines, LoginTest, allEngines(), engineName);

} // namespace
} // namespace orvane::test
