// Runs the built orvane-db as a user would.

#include "tests/support/test_database.h"

#include "server/app_server.h"
#include "server/password.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvane::server;

namespace {

struct ToolRun {
    int exitCode;
    QString out;
    QString err;
};

ToolRun orvaneDb(const QStringList& args, const QByteArray& input = {})
{
    QProcess process;
    process.start(QStringLiteral(ORVANE_DB_PATH), args);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(OrvaneDb, CreatesSeedsAndAddsUsersWithoutStoringPasswords)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("demo.db"));
    const QString settings = dir.filePath(QStringLiteral("users.ini"));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[users]\ncodes=JEFE\n[JEFE]\nname=Jefe\ntype=D\npassword=Jefe#Clave1\n");
    file.close();

    ToolRun r = orvaneDb({QStringLiteral("create"), db});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("Created 12 tables"))) << r.out.toStdString();
    r = orvaneDb({QStringLiteral("create"), db});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("already holds tables"))) << r.err.toStdString();

    r = orvaneDb({QStringLiteral("seed-demo"), db, QStringLiteral("--settings"), settings});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("gn_empre: 2"))) << r.out.toStdString();

    r = orvaneDb({QStringLiteral("add-user"), db, QStringLiteral("CLERK2"), QStringLiteral("Nueva"), QStringLiteral("N")},
                 "Otra#Clave2\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    AppServer server(Backend::open({QStringLiteral("sqlite"), db, {}, false}));
    EXPECT_TRUE(server.checkLogin(QStringLiteral("JEFE"), QStringLiteral("Jefe#Clave1")));
    EXPECT_TRUE(server.checkLogin(QStringLiteral("CLERK2"), QStringLiteral("Otra#Clave2")));
    const DataPacket rows = server.backend().query(QStringLiteral("select * from gn_usuar"), {});
    for (const QVariant& value : rows.values()) {
        EXPECT_NE(value.toString(), QStringLiteral("Jefe#Clave1"));
        EXPECT_NE(value.toString(), QStringLiteral("Otra#Clave2"));
    }

    r = orvaneDb({QStringLiteral("info"), db});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QLatin1String("gn_usuar: 2"))) << r.out.toStdString();
    EXPECT_EQ(orvaneDb({QStringLiteral("bogus"), db}).exitCode, 2);
}

} // namespace
