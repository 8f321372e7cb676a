// Runs the built orvane-db as a user would.

#include "tests/support/damaged_file.h"
#include "tests/support/test_database.h"

#include "server/app_server.h"
#include "server/password.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"

#include <QCryptographicHash>
#include <QDir>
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

// Size and digest of a file's bytes, short enough for a failure message.
std::string digest(const QByteArray& bytes)
{
    return std::to_string(bytes.size()) + " bytes " + QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toStdString();
}

std::string fileDigest(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? digest(file.readAll()) : "unreadable";
}

TEST(OrvaneDb, RefusesUsersThatDoNotFitAndWritesNothing)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("users.db"));
    ASSERT_EQ(orvaneDb({QStringLiteral("create"), db}).exitCode, 0);
    struct Case {
        const char* code;
        QString name;
        const char* type;
        QByteArray input;
        const char* error; // empty when the user is added
    };
    // 40 characters, two of them outside ASCII: it fits although it has 42 bytes.
    const QString fullName = QStringLiteral("Ñandú") + QString(35, QLatin1Char('x'));
    const Case cases[] = {
        {"VACIA", QStringLiteral("Sin clave"), "N", "\n", "The password of VACIA is empty"},
        {"VACIA", QStringLiteral("Sin clave"), "N", "", "No password was given"},
        {"DOS", QStringLiteral("Tipo largo"), "NN", "Clave#1\n", "A user type is one character: \"NN\""},
        {"NINGUNO", QStringLiteral("Sin tipo"), "", "Clave#1\n", "A user type is one character: \"\""},
        {"LARGO", fullName + QLatin1Char('y'), "N", "Clave#1\n", "A user name has at most 40 characters"},
        {"NUEVECAR9", QStringLiteral("Código largo"), "N", "Clave#1\n", "A user code has 1 to 8 characters: \"NUEVECAR9\""},
        {"OCHOCAR8", fullName, "D", "Clave#1\n", ""},
    };
    for (const Case& c : cases) {
        const std::string before = fileDigest(db);
        const ToolRun r = orvaneDb({QStringLiteral("add-user"), db, QString::fromUtf8(c.code), c.name, QString::fromUtf8(c.type)},
                                   c.input);
        const std::string what = std::string(c.code) + " " + c.type + ": " + r.err.toStdString();
        if (*c.error) {
            EXPECT_EQ(r.exitCode, 1) << what;
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.error))) << what;
            EXPECT_EQ(fileDigest(db), before) << what;
        } else {
            EXPECT_EQ(r.exitCode, 0) << what;
        }
    }
    AppServer server(Backend::open({QStringLiteral("sqlite"), db, {}, false}));
    const DataPacket rows = server.backend().query(QStringLiteral("select cod_usua, nom_usua, tip_usua from gn_usuar"), {});
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0, 0).toString() + QLatin1Char('|') + rows.value(0, 1).toString() + QLatin1Char('|') +
                  rows.value(0, 2).toString(),
              QStringLiteral("OCHOCAR8|") + fullName + QStringLiteral("|D"));
}

TEST(OrvaneDb, LeavesAFileThatIsNoDatabaseUntouched)
{
    const struct {
        const char* kind;
        QByteArray bytes;
    } files[] = {{"empty", {}}, {"text", "nomina de marzo\n"}, {"short header", QByteArray("SQLite format", 13)}};
    const char* const commands[] = {"create", "info", "seed-demo", "add-user"};
    for (const auto& f : files) {
        for (const char* command : commands) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("datos.db"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(f.bytes);
            file.close();
            QStringList args{QString::fromLatin1(command), path};
            if (QLatin1String(command) == QLatin1String("add-user"))
                args << QStringLiteral("NUEVO") << QStringLiteral("Nuevo") << QStringLiteral("N");
            const ToolRun r = orvaneDb(args, "Clave#1\n");
            const std::string what = std::string(f.kind) + ", " + command + ": " + r.err.toStdString();
            EXPECT_EQ(r.exitCode, 1) << what;
            EXPECT_TRUE(r.err.contains(QLatin1String("is not a SQLite database"))) << what;
            EXPECT_EQ(fileDigest(path), digest(f.bytes)) << what;
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("datos.db")}) << what;
        }
    }
}

TEST(OrvaneDb, InfoOnADamagedFileFailsWithTheDatabaseMessage)
{
    enum class Damage { PagesAfterTheFirst, UsersPages, HalfCutOff };
    const struct {
        const char* what;
        Damage damage;
    } cases[] = {{"every page after the first", Damage::PagesAfterTheFirst},
                 {"the users' pages", Damage::UsersPages},
                 {"half the file cut off", Damage::HalfCutOff}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("demo.db"));
        {
            auto backend = Backend::open({QStringLiteral("sqlite"), db, {}, true});
            createSchema(*backend);
            seedDemo(*backend, {{"JEFE", "Jefe", "D", "Jefe#Clave1"}});
            const qint64 pageSize = backend->query(QStringLiteral("PRAGMA page_size"), {}).value(0, 0).toLongLong();
            backend->executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            const bool damaged = c.damage == Damage::HalfCutOff ? orvane::test::truncateToHalf(db, pageSize)
                                 : c.damage == Damage::UsersPages
                                     ? orvane::test::overwritePages(db, orvane::test::pagesOf(*backend, QStringLiteral("gn_usuar")), pageSize)
                                     : orvane::test::overwritePages(db, orvane::test::pagesAfterTheFirst(*backend), pageSize);
            ASSERT_TRUE(damaged) << c.what;
        }
        const std::string before = fileDigest(db);
        const ToolRun r = orvaneDb({QStringLiteral("info"), db});
        const std::string what = std::string(c.what) + ": " + r.err.toStdString();
        EXPECT_EQ(r.exitCode, 1) << what << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("database disk image is malformed"))) << what;
        EXPECT_EQ(fileDigest(db), before) << what;
    }
}

} // namespace
