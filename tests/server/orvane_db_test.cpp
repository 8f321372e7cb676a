// SPDX-License-Identifier: Apache-2.0
// Runs the built orvane-db as a user would.

#include "tests/server/schema_fixture.h"
#include "tests/support/damaged_file.h"
#include "tests/support/test_database.h"

#include "platform/rtl/identity.h"
#include "server/app_server.h"
#include "server/password.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"
#include "server/schema/schema_version.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace orvane::server;
using namespace orvane::test;

namespace {

// Starts the tool as a separate process through orvaneDb() and judges it by its exit status, its
// two output streams and what it leaves on disk or in the database. The starting state comes from
// an earlier run of the tool or from the server library, and results are often read back over a
// connection of the test's own. The statuses expected are 0 for success, 1 for a command that
// could not be carried out and 2 for wrong usage. Most texts are expected in Spanish, so a run
// that inherits the environment needs a messages locale other than English. OrvaneDbEngines
// repeats its tests for each engine.
struct ToolRun {
    int exitCode;
    QString out;
    QString err;
};

// The input becomes the tool's standard input, where add-user reads the password. An empty dir
// keeps the test's own working directory; tests that pass relative file names give one.
ToolRun orvaneDb(const QStringList& args, const QByteArray& input = {},
                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), const QString& dir = {})
{
    QProcess process;
    process.setProcessEnvironment(env);
    if (!dir.isEmpty())
        process.setWorkingDirectory(dir);
    process.start(QStringLiteral(ORVANE_DB_PATH), args);
    // QProcess buffers this and sends it while waitForFinished runs, so no event loop is needed.
    process.write(input);
    // Without the end of input, a tool still reading would wait for more; with it, an empty input
    // is seen as no line at all.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    // Decoded as UTF-8, since the messages compared hold accents and Spanish quotes.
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
    // The codes entry names the users, and each has a section of its own with the remaining
    // fields.
    file.write("[users]\ncodes=JEFE\n[JEFE]\nname=Jefe\ntype=D\npassword=Jefe#Clave1\n");
    // Closed before the tool runs, so that the buffered text is in the file by then.
    file.close();

    ToolRun r = orvaneDb({QStringLiteral("create"), db});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QLatin1String("Se crearon 16 tablas en SQLite "))) << r.out.toStdString();
    // A second create on the same file is refused because tables exist; the steps below go on with
    // the database the first one made.
    r = orvaneDb({QStringLiteral("create"), db});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("La base de datos ya tiene tablas"))) << r.err.toStdString();

    r = orvaneDb({QStringLiteral("seed-demo"), db, QStringLiteral("--settings"), settings});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("gn_empre: 2"))) << r.out.toStdString();

    // The password travels on standard input, not among the arguments, which other processes of
    // the machine could list.
    r = orvaneDb(
        {QStringLiteral("add-user"), db, QStringLiteral("CLERK2"), QStringLiteral("Nueva"), QStringLiteral("N")},
        "Otra#Clave2\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    AppServer server(Backend::open({QStringLiteral("sqlite"), db, {}, false}));
    EXPECT_TRUE(server.checkLogin(QStringLiteral("JEFE"), QStringLiteral("Jefe#Clave1")));
    EXPECT_TRUE(server.checkLogin(QStringLiteral("CLERK2"), QStringLiteral("Otra#Clave2")));
    // Reads every column of every user, so a password written in clear to any column is found, not
    // just one in the password's own.
    const DataPacket rows = server.backend().query(QStringLiteral("select * from gn_usuar"), {});
    for (const QVariant& value : rows.values()) {
        EXPECT_NE(value.toString(), QStringLiteral("Jefe#Clave1"));
        EXPECT_NE(value.toString(), QStringLiteral("Otra#Clave2"));
    }

    r = orvaneDb({QStringLiteral("info"), db});
    EXPECT_EQ(r.exitCode, 0);
    // JEFE from the settings file and CLERK2 from add-user.
    EXPECT_TRUE(r.out.contains(QLatin1String("gn_usuar: 2"))) << r.out.toStdString();
    // An unknown command is wrong usage, hence 2 and not the 1 of the refused create.
    EXPECT_EQ(orvaneDb({QStringLiteral("bogus"), db}).exitCode, 2);
}

// Size and digest of a file's bytes, short enough for a failure message.
std::string digest(const QByteArray& bytes)
{
    return std::to_string(bytes.size()) + " bytes "
        + QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toStdString();
}

// A file that can't be opened gives a word that no digest of bytes can equal, so it fails the
// comparison with one.
std::string fileDigest(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? digest(file.readAll()) : "unreadable";
}

// Each refusal is checked twice: by its message, and by the digest of the whole file, which would
// show any byte written before the refusal.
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
    // The cases sit on both sides of each limit: 41 characters of name against 40, and 9 of code
    // against 8. An input of one line break is an empty password, while no input at all is a
    // password not given, and the messages differ. The last case, at both limits at once, is the
    // one that gets in.
    const Case cases[] = {
        {"VACIA", QStringLiteral("Sin clave"), "N", "\n", "La contraseña de VACIA está vacía"},
        {"VACIA", QStringLiteral("Sin clave"), "N", "", "No se dio ninguna contraseña"},
        {"DOS", QStringLiteral("Tipo largo"), "NN", "Clave#1\n", "El tipo de usuario es un solo carácter: \"NN\""},
        {"NINGUNO", QStringLiteral("Sin tipo"), "", "Clave#1\n", "El tipo de usuario es un solo carácter: \"\""},
        {"LARGO", fullName + QLatin1Char('y'), "N", "Clave#1\n",
         "El nombre de usuario tiene como máximo 40 caracteres"},
        {"NUEVECAR9", QStringLiteral("Código largo"), "N", "Clave#1\n",
         "El código de usuario tiene de 1 a 8 caracteres: \"NUEVECAR9\""},
        {"OCHOCAR8", fullName, "D", "Clave#1\n", ""},
    };
    for (const Case& c : cases) {
        // Taken again for each case, so a change is pinned on the run that made it.
        const std::string before = fileDigest(db);
        const ToolRun r = orvaneDb(
            {QStringLiteral("add-user"), db, QString::fromUtf8(c.code), c.name, QString::fromUtf8(c.type)}, c.input);
        const std::string what = std::string(c.code) + " " + c.type + ": " + r.err.toStdString();
        if (*c.error) {
            EXPECT_EQ(r.exitCode, 1) << what;
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.error))) << what;
            EXPECT_EQ(fileDigest(db), before) << what;
        } else {
            EXPECT_EQ(r.exitCode, 0) << what;
        }
    }
    // Opened after the last digest, so that this connection has no part in what the digests
    // compare.
    AppServer server(Backend::open({QStringLiteral("sqlite"), db, {}, false}));
    const DataPacket rows =
        server.backend().query(QStringLiteral("select cod_usua, nom_usua, tip_usua from gn_usuar"), {});
    // One row in all, so none of the refused users got in; the joined text shows that the 40
    // characters were kept whole.
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0, 0).toString() + QLatin1Char('|') + rows.value(0, 1).toString() + QLatin1Char('|')
                  + rows.value(0, 2).toString(),
              QStringLiteral("OCHOCAR8|") + fullName + QStringLiteral("|D"));
}

// The database holds salaries and password hashes: created, with its log and every
// folder that was missing, for its owner alone, under the umask most accounts have
// and under none at all; info points at one that others may read.
TEST(OrvaneDb, CreatesAPrivateDatabaseInFoldersItMakesAndWarnsAboutAWiderOne)
{
    // Gives the permission bits in octal, as chmod writes them; the mask drops the file type that
    // st_mode also carries. A path that is not there gives "none", which matches no mode.
    const auto mode = [](const QString& path) {
        struct stat st { };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? QString::number(st.st_mode & 07777, 8)
                                                                     : QStringLiteral("none");
    };
    // Under 022 a folder made with the usual 0777 would end up as 755, and under 0 it would stay
    // 777, so the 700 and 600 expected below can't be the umask's doing.
    for (const mode_t umaskGiven : {mode_t(022), mode_t(0)}) {
        QTemporaryDir home;
        // The mask belongs to the whole process and is inherited by the tool. The guard puts it
        // back even when an ASSERT leaves the test early.
        const mode_t before = ::umask(umaskGiven);
        const auto restore = qScopeGuard([&] { ::umask(before); });
        const QString folder = home.filePath(QStringLiteral(".local/share/orvane"));
        const QString db = folder + QStringLiteral("/demo.db");
        ToolRun r = orvaneDb({QStringLiteral("create"), db});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // What SQLite leaves beside the file while a connection has it open, made as
        // a second connection holds it.
        AppServer holder(Backend::open({QStringLiteral("sqlite"), db, {}, false}));
        // SQLite removes the -wal file when the last connection closes. With holder still open,
        // the log that this run writes to stays there to be checked.
        r = orvaneDb({QStringLiteral("seed-demo"), db});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const std::string given = "umask " + QString::number(umaskGiven, 8).toStdString();
        // Each level the tool had to make is checked, not just the innermost folder.
        for (const QString& path :
             {home.filePath(QStringLiteral(".local")), home.filePath(QStringLiteral(".local/share")), folder})
            EXPECT_EQ(mode(path), QStringLiteral("700")) << given << ": " << path.toStdString();
        EXPECT_EQ(mode(db), QStringLiteral("600")) << given;
        EXPECT_EQ(mode(db + QStringLiteral("-wal")), QStringLiteral("600")) << given;

        r = orvaneDb({QStringLiteral("info"), db});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Silent while the file is 600; the same command speaks up once the group may read it.
        EXPECT_FALSE(r.err.contains(QStringLiteral("chmod"))) << r.err.toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(db).constData(), 0640), 0);
        r = orvaneDb({QStringLiteral("info"), db});
        // The wider mode is a warning: info still succeeds, and names both the mode found and the
        // command that narrows it.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("0640"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("chmod 600 ") + db)) << r.err.toStdString();
    }
}

TEST(OrvaneDb, LeavesAFileThatIsNoDatabaseUntouched)
{
    // A SQLite file starts with a 16-byte header. The third sample is its first 13 bytes, so a
    // check that compares only as much as the file holds would take it for a database; the empty
    // file is the extreme of the same case.
    const struct {
        const char* kind;
        QByteArray bytes;
    } files[] = {{"empty", {}}, {"text", "nomina de marzo\n"}, {"short header", QByteArray("SQLite format", 13)}};
    const char* const commands[] = {"create", "info", "seed-demo", "add-user"};
    for (const auto& f : files) {
        for (const char* command : commands) {
            // A fresh folder for each run, so that the listing at the end shows only what this
            // command left.
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("datos.db"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(f.bytes);
            file.close();
            QStringList args{QString::fromLatin1(command), path};
            // Without these three the run would end as wrong usage, with status 2, and never look
            // at the file.
            if (QLatin1String(command) == QLatin1String("add-user"))
                args << QStringLiteral("NUEVO") << QStringLiteral("Nuevo") << QStringLiteral("N");
            const ToolRun r = orvaneDb(args, "Clave#1\n");
            const std::string what = std::string(f.kind) + ", " + command + ": " + r.err.toStdString();
            EXPECT_EQ(r.exitCode, 1) << what;
            EXPECT_TRUE(r.err.contains(QStringLiteral("no es una base de datos SQLite; se dejó como estaba"))) << what;
            EXPECT_EQ(fileDigest(path), digest(f.bytes)) << what;
            // The folder must hold nothing else either, such as a journal or a log opened beside
            // the file.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("datos.db")}) << what;
        }
    }
}

TEST(OrvaneDb, InfoOnADamagedFileFailsWithTheDatabaseMessage)
{
    // The first page is spared in all three, so the file still has a valid header and gets past
    // the check for files that are no database.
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
            // The connection closes at the end of this block, before the digest is taken and the
            // tool runs.
            auto backend = Backend::open({QStringLiteral("sqlite"), db, {}, true});
            createSchema(*backend);
            seedDemo(*backend, {{"JEFE", "Jefe", "D", "Jefe#Clave1"}});
            const qint64 pageSize = backend->query(QStringLiteral("PRAGMA page_size"), {}).value(0, 0).toLongLong();
            // Moves what is still in the write-ahead log into the main file and empties the log.
            // Otherwise intact copies of the pages could be read from the log, and the damage to
            // the main file would not show.
            backend->executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            // The page numbers are asked of the open database before a byte is overwritten, since
            // the file can't be relied on to answer afterwards.
            const bool damaged = c.damage == Damage::HalfCutOff ? orvane::test::truncateToHalf(db, pageSize)
                : c.damage == Damage::UsersPages
                ? orvane::test::overwritePages(db, orvane::test::pagesOf(*backend, QStringLiteral("gn_usuar")),
                                               pageSize)
                : orvane::test::overwritePages(db, orvane::test::pagesAfterTheFirst(*backend), pageSize);
            ASSERT_TRUE(damaged) << c.what;
        }
        // Taken after the damage and after the connection closed, so the comparison below sees
        // only what info does.
        const std::string before = fileDigest(db);
        const ToolRun r = orvaneDb({QStringLiteral("info"), db});
        const std::string what = std::string(c.what) + ": " + r.err.toStdString();
        EXPECT_EQ(r.exitCode, 1) << what << r.out.toStdString();
        // This is SQLite's own text for a corrupt database, passed on as it is and hence in
        // English.
        EXPECT_TRUE(r.err.contains(QLatin1String("database disk image is malformed"))) << what;
        EXPECT_EQ(fileDigest(db), before) << what;
    }
}

TEST(OrvaneDb, UsageGoesToStandardOutputAndBadUsageExitsTwo)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("nueva.db"));
    // Compared whole: the version stands alone on the line, with nothing before the tool's name.
    EXPECT_EQ(orvaneDb({QStringLiteral("--version")}).out.toStdString(), "orvane-db " ORVANE_VERSION "\n");
    for (const char* help : {"--help", "-h"}) {
        const ToolRun r = orvaneDb({QString::fromLatin1(help)});
        EXPECT_EQ(r.exitCode, 0) << help;
        EXPECT_EQ(r.err.toStdString(), "") << help;
        for (const char* line : {"Uso: ", "Órdenes:\n", "  upgrade DB\n", "  grant DB ROLE [--server]\n", "  info DB\n",
                                 "service=nomina", "--protocol"})
            EXPECT_TRUE(r.out.contains(QString::fromUtf8(line))) << help << " lacks " << line;
    }
    // Each text is the message between the prefix and the hint. The --contracts cases show the
    // three ways it fails, being missing, below 1 or no number, and that its short form -c is held
    // to the same rule; others give an option to a command that doesn't take it.
    const struct {
        QStringList args;
        const char* told;
    } bad[] = {
        {{}, "No se dio ninguna orden"},
        {{"frob", db}, "Orden desconocida \"frob\""},
        {{"create"}, "Uso: orvane-db create DB"},
        {{"grant", db}, "Uso: orvane-db grant DB ROLE [--server]"},
        {{"info", db, "de más"}, "Uso: orvane-db info DB"},
        {{"add-user", db, "CODIGO"}, "Uso: orvane-db add-user DB CODE NAME TYPE"},
        {{"--bogus", "info", db}, "Opción desconocida «bogus»."},
        {{"info", db, "--settings"}, "Falta valor tras «--settings»."},
        {{"generate", db}, "generate necesita --contracts N, un número entero de 1 o más"},
        {{"generate", db, "--contracts", "0"}, "generate necesita --contracts N, un número entero de 1 o más"},
        {{"generate", db, "-c", "diez"}, "generate necesita --contracts N, un número entero de 1 o más"},
        {{"info", db, "--contracts", "5"}, "info no admite --contracts"},
        {{"create", db, "--settings", "x.ini"}, "create no admite --settings"},
        {{"info", "--protocol", "mysql", db}, "--protocol es sqlite o postgresql, no \"mysql\""},
    };
    for (const auto& c : bad) {
        const ToolRun r = orvaneDb(c.args);
        const std::string what = c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.exitCode, 2) << what;
        EXPECT_EQ(r.out.toStdString(), "") << what;
        // The whole of standard error is compared, so a second message or a missing hint fails as
        // well.
        EXPECT_EQ(r.err.toStdString(), "orvane-db: " + std::string(c.told) + "\nPruebe orvane-db --help.\n") << what;
    }
    // Several cases name this path, one of them with create. Wrong usage has to be noticed before
    // the database is touched, so the file must not have appeared.
    EXPECT_FALSE(QFileInfo::exists(db));
}

// The host's rule for the language: Spanish unless the messages locale says English,
// so a machine left at "C" speaks Spanish too. Each case shows a text of the tool's own
// catalog, of the application server's and of Qt's.
TEST(OrvaneDb, SpeaksSpanishUnlessTheMessagesLocaleIsEnglish)
{
    // Working directory of the runs in the table, which name their files relatively: notas.db is
    // there as plain text, and nomina is not there at all.
    QTemporaryDir dir;
    {
        QFile file(dir.filePath(QStringLiteral("notas.db")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("nomina de marzo\n");
    }
    const char* const spanishNoFile =
        "orvane-db: No existe el archivo SQLite nomina; para el servicio de PostgreSQL nomina "
        "escriba service=nomina o agregue --protocol postgresql\n";
    const char* const englishNoFile =
        "orvane-db: There is no SQLite file nomina; for the PostgreSQL service nomina write "
        "service=nomina or add --protocol postgresql\n";
    // LANGUAGE goes before LANG, even when LANG is "C". Only its first entry counts: "fr:en" gives
    // Spanish, although English comes second. With LANGUAGE unset, LANG decides, and en_US.UTF-8
    // gives English.
    const struct {
        const char* language; // LANGUAGE, unset when empty
        const char* lang;
        QStringList args;
        int exitCode;
        const char* told;
    } cases[] = {
        {"es", "C", {"info", "nomina"}, 1, spanishNoFile},
        {"en", "C", {"info", "nomina"}, 1, englishNoFile},
        {"", "C", {"info", "nomina"}, 1, spanishNoFile},
        {"", "en_US.UTF-8", {"info", "nomina"}, 1, englishNoFile},
        {"fr:en", "C", {"info", "nomina"}, 1, spanishNoFile},
        {"es",
         "C",
         {"info", "notas.db"},
         1,
         "orvane-db: notas.db no es una base de datos SQLite; se dejó como estaba\n"},
        {"en", "C", {"info", "notas.db"}, 1, "orvane-db: notas.db is not a SQLite database; it was left untouched\n"},
        {"", "C", {"--bogus"}, 2, "orvane-db: Opción desconocida «bogus».\nPruebe orvane-db --help.\n"},
        {"", "en_US.UTF-8", {"--bogus"}, 2, "orvane-db: Unknown option 'bogus'.\nTry orvane-db --help.\n"},
    };
    for (const auto& c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // All four can choose the language of messages, so the machine's own settings are cleared
        // before a case puts in its own.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            env.remove(QString::fromLatin1(name));
        // Left unset rather than set to an empty text when the case gives none.
        if (*c.language)
            env.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(c.language));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
        const ToolRun r = orvaneDb(c.args, {}, env, dir.path());
        const std::string what = std::string("LANGUAGE=") + c.language + " LANG=" + c.lang + " "
            + c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.exitCode, c.exitCode) << what;
        EXPECT_EQ(r.err.toStdString(), c.told) << what;
    }
    // Adds LANGUAGE alone to the inherited environment, which is enough for English as the second
    // case of the table shows.
    QProcessEnvironment english = QProcessEnvironment::systemEnvironment();
    english.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    const ToolRun englishHelp = orvaneDb({QStringLiteral("--help")}, {}, english);
    // The last text is Qt's description of the help option; the others belong to the tool.
    for (const char* line : {"Usage: ", "Commands:\n", "      create every table, at the current schema version\n",
                             "  -h, --help           Displays help on commandline options.\n"})
        EXPECT_TRUE(englishHelp.out.contains(QLatin1String(line)))
            << "English help lacks " << line << englishHelp.out.toStdString();
    // Runs in the environment of the test process as it is, so it relies on that not asking for
    // English.
    const ToolRun spanishHelp = orvaneDb({QStringLiteral("--help")});
    for (const char* line : {"Uso: ", "[opciones] orden DB", "Órdenes:\n",
                             "      crea todas las tablas, en la versión actual del esquema\n",
                             "  -h, --help           Muestra la ayuda de las opciones de la línea de órdenes.\n"})
        EXPECT_TRUE(spanishHelp.out.contains(QString::fromUtf8(line)))
            << "Spanish help lacks " << line << spanishHelp.out.toStdString();
}

// The parameter is the engine's name, the same text that TestDatabase takes.
class OrvaneDbEngines : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ORVANE_REQUIRE_ENGINE(GetParam()); }
};

// What an administrator meets, command by command, from an empty database through an
// older schema to a newer one: exit status and the one line that matters.
TEST_P(OrvaneDbEngines, CreateUpgradeInfoAndTheirRefusals)
{
    // One database goes through the whole test, from no schema to version 1, to 3 and then to 4,
    // so each expectation depends on the steps before it.
    TestDatabase db(QString::fromStdString(GetParam()));
    db.open(); // a SQLite file without tables
    const QString alias = db.params().alias;
    // Puts the database right after the command: {"add-user", "NUEVO", "Nuevo", "N"} runs as
    // add-user, alias, NUEVO, Nuevo, N. The line is looked for on standard output when the run
    // should succeed and on standard error otherwise, so a message on the wrong stream fails.
    const auto expect = [&](const QStringList& args, int exitCode, const char* line) {
        const ToolRun r = orvaneDb(QStringList{args.front(), alias} + args.mid(1));
        const QString& shown = exitCode == 0 ? r.out : r.err;
        const std::string what =
            args.join(QLatin1Char(' ')).toStdString() + ": " + r.out.toStdString() + r.err.toStdString();
        EXPECT_EQ(r.exitCode, exitCode) << what;
        EXPECT_TRUE(shown.contains(QString::fromUtf8(line))) << what;
    };
    expect({"info"}, 0, "Sin esquema: créelo con orvane-db create");
    expect({"upgrade"}, 1,
           "orvane-db: La base de datos no tiene un esquema que actualizar; créelo con \"orvane-db create\"");
    expect({"add-user", "NUEVO", "Nuevo", "N"}, 1, "La base de datos no tiene esquema: créelo con orvane-db create");

    // Version 1 with rows in it, so that the upgrade has something to carry over.
    createOlderSchema(*db.open());
    insertOlderRows(*db.open());
    expect({"info"}, 0, "Esquema de la versión 1, anterior a la 3: actualícelo con orvane-db upgrade");
    // An older schema doesn't keep info from counting the rows.
    expect({"info"}, 0, "nm_noved: 1");
    expect({"create"}, 1, "La base de datos ya tiene tablas; create necesita una base de datos vacía");
    expect({"seed-demo"}, 1,
           "El esquema de la base de datos es de la versión 1; llévelo primero a la versión 3 con orvane-db upgrade");
    expect({"upgrade"}, 0, "Se actualizó el esquema de la versión 1 a la versión 3");
    // Nothing left to do is a success, so the command can be repeated without harm to a script.
    expect({"upgrade"}, 0, "El esquema ya está en la versión 3; no se cambió nada");
    expect({"info"}, 0, "Esquema de la versión 3 (la actual)\ngn_empre: 1\n");
    // Company 1 came with the older rows, not from a former seed-demo. The check goes by the
    // company's number and stops the command before it adds to real data.
    expect({"seed-demo"}, 1,
           "La base de datos ya tiene la empresa 1 (\"Empresa\"): ya se le cargaron los datos de demostración");
    // The row counted before the upgrade is still the only one, after both the upgrade and the
    // refused seed-demo.
    expect({"info"}, 0, "nm_noved: 1\n");

    // Stands in for a database that a newer program has upgraded: number 4 joins the version 3
    // already recorded, and the tool goes by the 4.
    db.open()->execute(QStringLiteral("insert into orv_esquema (num_vers) values (4)"), {});
    expect({"info"}, 0, "Esquema de la versión 4, más nueva que la 3 que conoce este orvane-db");
    // A newer schema is only reported: info still succeeds, while upgrade and add-user, which
    // would write, refuse.
    expect({"upgrade"}, 1,
           "El esquema de la base de datos es de la versión 4, más nueva que la versión 3 que conoce este programa");
    expect({"add-user", "NUEVO", "Nuevo", "N"}, 1,
           "El esquema de la base de datos es de la versión 4, más nueva que la "
           "versión 3 que conoce este orvane-db");
}

// A database of the previous version, with a company in it, brought up by the tool:
// every row kept, the schema as create makes it; a second upgrade changes nothing.
TEST_P(OrvaneDbEngines, UpgradeFromThePreviousVersionKeepsEveryRowAndTwiceChangesNothing)
{
    const QString engine = QString::fromStdString(GetParam());
    TestDatabase created(engine);
    createSchema(*created.open());
    // The description of a freshly created schema is the measure for the upgraded one, so the two
    // ways to reach a version can't drift apart unnoticed.
    const std::string wanted = describeSchema(*created.open());

    TestDatabase db(engine);
    {
        // The connection is closed at the end of the block, so the tool doesn't run against one
        // still held by the test.
        const std::unique_ptr<Backend> backend = db.open();
        createSchema(*backend);
        generateCompany(*backend, 40, {});
        // Taken back to the older version after the company is in, so the upgrade meets tables
        // with rows.
        makePreviousVersion(*backend);
    }
    // Opens a connection for each call, since the tool changes the database between calls.
    const auto rows = [&] {
        const std::unique_ptr<Backend> backend = db.open();
        return describeRows(*backend, true) + "\n" + describePeriods(*backend);
    };
    const auto versions = [&] {
        return db.open()->query(QStringLiteral("select num_vers from orv_esquema order by num_vers"), {}).values();
    };
    const std::string rowsBefore = rows();
    // Without periods, the comparison of them before and after would hold trivially.
    ASSERT_NE(describePeriods(*db.open()), "");
    // The starting schema has to differ from the wanted one, or the upgrade could do nothing and
    // still pass.
    ASSERT_NE(describeSchema(*db.open()), wanted);

    // Built from kSchemaVersion, so it follows the next version by itself; at 3 it reads from
    // version 2 to version 3.
    const QString upgraded = QStringLiteral("Se actualizó el esquema de la versión %1 a la versión %2")
                                 .arg(kSchemaVersion - 1)
                                 .arg(kSchemaVersion);
    const QString already =
        QStringLiteral("El esquema ya está en la versión %1; no se cambió nada").arg(kSchemaVersion);
    // The first pass upgrades and the second finds nothing to do. Only the message differs:
    // schema, rows and versions must be the same after both.
    for (const QString& told : {upgraded, already}) {
        const ToolRun r = orvaneDb({QStringLiteral("upgrade"), db.params().alias});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(told)) << r.out.toStdString();
        EXPECT_EQ(describeSchema(*db.open()), wanted);
        EXPECT_EQ(rows(), rowsBefore);
        // The older number stays and the new one is added after it; a second upgrade that recorded
        // itself again would make a third entry.
        EXPECT_EQ(versions(), (std::vector<QVariant>{QVariant(kSchemaVersion - 1), QVariant(kSchemaVersion)}));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, OrvaneDbEngines, allEngines(), engineName);

TEST(OrvaneDb, GrantOnSqliteSaysThereAreNoRoles)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("demo.db"));
    // The refusal below is then about the engine, not about a file that is missing.
    ASSERT_EQ(orvaneDb({QStringLiteral("create"), db}).exitCode, 0);
    const ToolRun r = orvaneDb({QStringLiteral("grant"), db, QStringLiteral("captura")});
    // The command is well formed and fails because of the engine, hence 1 and not the 2 of wrong
    // usage.
    EXPECT_EQ(r.exitCode, 1);
    // Start and end are checked apart, leaving what stands between them free to vary.
    EXPECT_TRUE(r.err.startsWith(QLatin1String("orvane-db: SQLite "))) << r.err.toStdString();
    EXPECT_TRUE(
        r.err.endsWith(QStringLiteral(" no tiene roles: quién puede leer o escribir la base de datos lo deciden "
                                      "los permisos de su archivo\n")))
        << r.err.toStdString();
}

// A service of libpq's service file is a PostgreSQL database wherever the tool takes
// one: written service=NAME, or as a bare name after --protocol postgresql. A bare name
// alone is a SQLite file, and one that does not exist is not made up.
TEST(OrvaneDb, AServiceNameNamesAPostgresqlDatabase)
{
    // Named outright because this is not a parameterised test and makes sense for PostgreSQL
    // alone.
    ORVANE_REQUIRE_ENGINE("postgresql");
    TestDatabase db(QStringLiteral("postgresql"));
    // Asked of the server itself, since the service entry has to lead to this test's own database.
    const QString name = db.open()->query(QStringLiteral("select current_database()"), {}).value(0, 0).toString();
    QTemporaryDir dir;
    const QString serviceFile = dir.filePath(QStringLiteral("pg_service.conf"));
    {
        QFile file(serviceFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray text = "[nomina_prueba]\n";
        // Turns the space-separated pairs of the test connection into the one-per-line form of a
        // service file. "host=h dbname=d user=u" gives the lines host=h and user=u; dbname is left
        // out and the test database's name is added below. A value may not contain a space, as the
        // split would cut it in two.
        for (const QString& pair :
             QString::fromLocal8Bit(qgetenv("ORVANE_TEST_PG")).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (!pair.startsWith(QLatin1String("dbname=")))
                text += pair.toUtf8() + '\n';
        text += "dbname=" + name.toUtf8() + '\n';
        file.write(text);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // libpq reads this variable to find its service file, so the user's own file is not consulted.
    env.insert(QStringLiteral("PGSERVICEFILE"), serviceFile);
    const QString service = QStringLiteral("nomina_prueba");

    // This creates the tables that the info run after it reports on, by way of the other spelling
    // of the same service.
    ToolRun r = orvaneDb({QStringLiteral("create"), QStringLiteral("service=") + service}, {}, env, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String(" en PostgreSQL "))) << r.out.toStdString();
    r = orvaneDb({QStringLiteral("info"), QStringLiteral("--protocol"), QStringLiteral("postgresql"), service}, {}, env,
                 dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QLatin1String("PostgreSQL "))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Esquema de la versión 3 (la actual)"))) << r.out.toStdString();

    // The same bare name without --protocol, and still with the service file in the environment:
    // the existing service doesn't change how the name is taken.
    r = orvaneDb({QStringLiteral("info"), service}, {}, env, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.toStdString(),
              "orvane-db: No existe el archivo SQLite nomina_prueba; para el servicio de PostgreSQL "
              "nomina_prueba escriba service=nomina_prueba o agregue --protocol postgresql\n");
    // SQLite makes a missing file when it is opened for writing, so this shows that the name was
    // turned down before that. The runs work inside dir, which is where such a file would be.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(service)));
}

} // namespace
