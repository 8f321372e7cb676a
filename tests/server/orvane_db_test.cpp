// Runs the built orvane-db as a user would.

#include "tests/support/damaged_file.h"
#include "tests/server/schema_fixture.h"
#include "tests/support/test_database.h"

#include "server/app_server.h"
#include "server/password.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"
#include "server/schema/schema_version.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvane::server;
using namespace orvane::test;

namespace {

struct ToolRun {
    int exitCode;
    QString out;
    QString err;
};

ToolRun orvaneDb(const QStringList& args, const QByteArray& input = {},
                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), const QString& dir = {})
{
    QProcess process;
    process.setProcessEnvironment(env);
    if (!dir.isEmpty())
        process.setWorkingDirectory(dir);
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
    EXPECT_TRUE(r.out.contains(QLatin1String("Created 13 tables"))) << r.out.toStdString();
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

TEST(OrvaneDb, UsageGoesToStandardOutputAndBadUsageExitsTwo)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("nueva.db"));
    EXPECT_EQ(orvaneDb({QStringLiteral("--version")}).out.toStdString(), "orvane-db " ORVANE_VERSION "\n");
    for (const char* help : {"--help", "-h"}) {
        const ToolRun r = orvaneDb({QString::fromLatin1(help)});
        EXPECT_EQ(r.exitCode, 0) << help;
        EXPECT_EQ(r.err.toStdString(), "") << help;
        for (const char* line : {"Usage: ", "  upgrade DB\n", "  grant DB ROLE\n", "  info DB\n", "service=nomina", "--protocol"})
            EXPECT_TRUE(r.out.contains(QLatin1String(line))) << help << " lacks " << line;
    }
    const struct {
        QStringList args;
        const char* told;
    } bad[] = {
        {{}, "No command was given"},
        {{"frob", db}, "Unknown command \"frob\""},
        {{"create"}, "Usage: orvane-db create DB"},
        {{"grant", db}, "Usage: orvane-db grant DB ROLE"},
        {{"info", db, "de más"}, "Usage: orvane-db info DB"},
        {{"add-user", db, "CODIGO"}, "Usage: orvane-db add-user DB CODE NAME TYPE"},
        {{"--bogus", "info", db}, "Unknown option 'bogus'."},
        {{"info", db, "--settings"}, "Missing value after '--settings'."},
        {{"generate", db}, "generate needs --contracts N, a whole number of at least 1"},
        {{"generate", db, "--contracts", "0"}, "generate needs --contracts N, a whole number of at least 1"},
        {{"generate", db, "-c", "diez"}, "generate needs --contracts N, a whole number of at least 1"},
        {{"info", db, "--contracts", "5"}, "info takes no --contracts"},
        {{"create", db, "--settings", "x.ini"}, "create takes no --settings"},
        {{"info", "--protocol", "mysql", db}, "--protocol is sqlite or postgresql, not \"mysql\""},
    };
    for (const auto& c : bad) {
        const ToolRun r = orvaneDb(c.args);
        const std::string what = c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.exitCode, 2) << what;
        EXPECT_EQ(r.out.toStdString(), "") << what;
        EXPECT_EQ(r.err.toStdString(), "orvane-db: " + std::string(c.told) + "\nTry orvane-db --help.\n") << what;
    }
    EXPECT_FALSE(QFileInfo::exists(db));
}

class OrvaneDbEngines : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ORVANE_REQUIRE_ENGINE(GetParam()); }
};

// What an administrator meets, command by command, from an empty database through an
// older schema to a newer one: exit status and the one line that matters.
TEST_P(OrvaneDbEngines, CreateUpgradeInfoAndTheirRefusals)
{
    TestDatabase db(QString::fromStdString(GetParam()));
    db.open(); // a SQLite file without tables
    const QString alias = db.params().alias;
    const auto expect = [&](const QStringList& args, int exitCode, const char* line) {
        const ToolRun r = orvaneDb(QStringList{args.front(), alias} + args.mid(1));
        const QString& shown = exitCode == 0 ? r.out : r.err;
        const std::string what = args.join(QLatin1Char(' ')).toStdString() + ": " + r.out.toStdString() + r.err.toStdString();
        EXPECT_EQ(r.exitCode, exitCode) << what;
        EXPECT_TRUE(shown.contains(QString::fromUtf8(line))) << what;
    };
    expect({"info"}, 0, "No schema: make it with orvane-db create");
    expect({"upgrade"}, 1, "orvane-db: The database holds no schema to upgrade; make one with \"orvane-db create\"");
    expect({"add-user", "NUEVO", "Nuevo", "N"}, 1, "The database holds no schema: make it with orvane-db create");

    createOlderSchema(*db.open());
    insertOlderRows(*db.open());
    expect({"info"}, 0, "Schema version 1, older than 2: bring it up to date with orvane-db upgrade");
    expect({"info"}, 0, "nm_noved: 1");
    expect({"create"}, 1, "The database already holds tables; create needs an empty database");
    expect({"seed-demo"}, 1, "The database's schema is version 1; bring it to version 2 with orvane-db upgrade first");
    expect({"upgrade"}, 0, "Upgraded the schema from version 1 to version 2");
    expect({"upgrade"}, 0, "The schema is at version 2 already; nothing was changed");
    expect({"info"}, 0, "Schema version 2 (current)\ngn_empre: 1\n");
    expect({"seed-demo"}, 1, "The database holds company 1 (\"Empresa\") already: it has been seeded before");
    expect({"info"}, 0, "nm_noved: 1\n");

    db.open()->execute(QStringLiteral("insert into orv_esquema (num_vers) values (3)"), {});
    expect({"info"}, 0, "Schema version 3, newer than 2 that this orvane-db knows");
    expect({"upgrade"}, 1, "The database's schema is version 3, newer than version 2 that this program knows");
    expect({"add-user", "NUEVO", "Nuevo", "N"}, 1, "The database's schema is version 3, newer than version 2 that this "
                                                   "orvane-db knows");
}

INSTANTIATE_TEST_SUITE_P(Engines, OrvaneDbEngines, allEngines(), engineName);

TEST(OrvaneDb, GrantOnSqliteSaysThereAreNoRoles)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("demo.db"));
    ASSERT_EQ(orvaneDb({QStringLiteral("create"), db}).exitCode, 0);
    const ToolRun r = orvaneDb({QStringLiteral("grant"), db, QStringLiteral("captura")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(QLatin1String("orvane-db: SQLite "))) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith(QLatin1String(" has no roles: who may read or write the database is decided by the "
                                             "permissions of its file\n")))
        << r.err.toStdString();
}

// A service of libpq's service file is a PostgreSQL database wherever the tool takes
// one: written service=NAME, or as a bare name after --protocol postgresql. A bare name
// alone is a SQLite file, and one that does not exist is not made up.
TEST(OrvaneDb, AServiceNameNamesAPostgresqlDatabase)
{
    ORVANE_REQUIRE_ENGINE("postgresql");
    TestDatabase db(QStringLiteral("postgresql"));
    const QString name = db.open()->query(QStringLiteral("select current_database()"), {}).value(0, 0).toString();
    QTemporaryDir dir;
    const QString serviceFile = dir.filePath(QStringLiteral("pg_service.conf"));
    {
        QFile file(serviceFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray text = "[nomina_prueba]\n";
        for (const QString& pair : QString::fromLocal8Bit(qgetenv("ORVANE_TEST_PG")).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (!pair.startsWith(QLatin1String("dbname=")))
                text += pair.toUtf8() + '\n';
        text += "dbname=" + name.toUtf8() + '\n';
        file.write(text);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGSERVICEFILE"), serviceFile);
    const QString service = QStringLiteral("nomina_prueba");

    ToolRun r = orvaneDb({QStringLiteral("create"), QStringLiteral("service=") + service}, {}, env, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String(" in PostgreSQL "))) << r.out.toStdString();
    r = orvaneDb({QStringLiteral("info"), QStringLiteral("--protocol"), QStringLiteral("postgresql"), service}, {}, env, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QLatin1String("PostgreSQL "))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("Schema version 2 (current)"))) << r.out.toStdString();

    r = orvaneDb({QStringLiteral("info"), service}, {}, env, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.toStdString(), "orvane-db: There is no SQLite file nomina_prueba; for the PostgreSQL service "
                                   "nomina_prueba write service=nomina_prueba or add --protocol postgresql\n");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(service)));
}

} // namespace
