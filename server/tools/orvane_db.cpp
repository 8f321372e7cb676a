// SPDX-License-Identifier: Apache-2.0
// orvane-db: creates, upgrades, seeds and inspects the suite's database (SQLite or
// PostgreSQL) and gives the clerks' PostgreSQL role its rights.

#include "platform/rtl/exception.h"
#include "platform/rtl/identity.h"
#include "platform/rtl/private_files.h"
#include "platform/rtl/translations.h"
#include "server/backend.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"
#include "server/schema/schema_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

using namespace orvane;
using namespace orvane::server;

namespace {

// Bad usage: told on standard error, exit status 2.
class UsageError : public Exception {
public:
    using Exception::Exception;
};

// One row drives the help text, the lookup in commandNamed() and the checks in checkUsage(). The
// work itself is chosen by name in run(), so a new row needs its own branch there too.
struct Command {
    const char* name;
    int arguments; // words after DB
    const char* synopsis; // what follows the name
    // Long names without dashes. checkUsage() turns the short form -c into "contracts" before it
    // looks here.
    QStringList options; // the options it takes besides --protocol
    // Only marked for translation here and translated in description(). A line break in it starts
    // a new indented line of the help.
    const char* summary;
};

// The one table of commands, in the order in which the help prints them.
const std::vector<Command>& commands()
{
    // Built on the first call and kept until the program ends, so the reference that
    // commandNamed() returns into it stays valid. The summaries stay untranslated, so it does not
    // matter whether the translations are loaded by then.
    static const std::vector<Command> list = {
        {"create", 0, "DB", {}, QT_TRANSLATE_NOOP("orvane-db", "create every table, at the current schema version")},
        {"upgrade",
         0,
         "DB",
         {},
         QT_TRANSLATE_NOOP("orvane-db", "bring an older schema to the current version, keeping its rows")},
        {"grant",
         1,
         "DB ROLE [--server]",
         {QStringLiteral("server")},
         QT_TRANSLATE_NOOP("orvane-db",
                           "give a PostgreSQL role what the capture reads and writes, but not the\n"
                           "password hashes nor the failed logins (no login goes through it);\n"
                           "with --server, what orvane-server needs")},
        {"seed-demo",
         0,
         "DB [--settings FILE]",
         {QStringLiteral("settings")},
         QT_TRANSLATE_NOOP("orvane-db", "add the two demo companies and the demo users")},
        {"add-user",
         3,
         "DB CODE NAME TYPE",
         {},
         QT_TRANSLATE_NOOP("orvane-db",
                           "add a user; the password is asked on the terminal\n"
                           "or read as one line from standard input")},
        {"generate",
         0,
         "DB --contracts N [--settings FILE]",
         {QStringLiteral("contracts"), QStringLiteral("settings")},
         QT_TRANSLATE_NOOP("orvane-db", "add a large company for benchmarks")},
        {"info", 0, "DB", {}, QT_TRANSLATE_NOOP("orvane-db", "print the schema version and the rows of each table")},
    };
    return list;
}

// The usage line for an error message, for instance "orvane-db add-user DB CODE NAME TYPE". The
// words after DB must agree with the row's argument count, as nothing compares the two.
QString synopsis(const Command& command)
{
    return QStringLiteral("orvane-db %1 %2").arg(QLatin1String(command.name), QLatin1String(command.synopsis));
}

// Builds the help's description from commands(). It translates as it goes, so main() calls it
// after the translations are set up.
QString description()
{
    QString text =
        QCoreApplication::translate("orvane-db", "Creates, upgrades, seeds and inspects the capture's database.")
        + QStringLiteral("\n\n") + QCoreApplication::translate("orvane-db", "Commands:") + QLatin1Char('\n');
    for (const Command& c : commands()) {
        text += QStringLiteral("  %1 %2\n").arg(QLatin1String(c.name)).arg(QLatin1String(c.synopsis));
        // Split after translating, so a translation may have more or fewer lines than the English
        // text and each still gets the same indent.
        for (const QString& line : QCoreApplication::translate("orvane-db", c.summary).split(QLatin1Char('\n')))
            text += QStringLiteral("      %1\n").arg(line);
    }
    text += QLatin1Char('\n')
        + QCoreApplication::translate(
                "orvane-db",
                "DB is a PostgreSQL database when it is a libpq connection string\n"
                "(\"host=db.example dbname=nomina user=nomina_admin\"), a service of the\n"
                "service file written \"service=nomina\", a URI (\"postgresql://db.example/nomina\"),\n"
                "or any alias after --protocol postgresql (\"--protocol postgresql nomina\" is the\n"
                "service nomina, as the host's --alias takes it). Anything else is a SQLite file:\n"
                "a path, or a \"file:\" URI. Passwords come from libpq's password or service file,\n"
                "never from the command line.");
    return text;
}

// Judges by the form of the text alone and opens nothing: "host=db dbname=x" is PostgreSQL,
// "data/x.db" is SQLite. A path that holds an equals sign therefore counts as PostgreSQL unless
// --protocol sqlite is given.
bool looksLikePostgres(const QString& db)
{
    // Tested first because a file URI may carry an equals sign in its query, as
    // "file:x.db?mode=ro" does, and would otherwise be taken for a connection string.
    if (db.startsWith(QLatin1String("file:")))
        return false;
    return db.contains(QLatin1Char('=')) || db.startsWith(QLatin1String("postgresql://"))
        || db.startsWith(QLatin1String("postgres://"));
}

// Turns the DB word into connection parameters without connecting. With create set, a missing file
// is accepted, since it is about to be made; without it, a bare name such as "nomina" must exist
// as a file, while "./nomina" passes because of its slash.
ConnectionParams connectionFor(const QString& db, const QString& protocol, bool create)
{
    ConnectionParams params;
    // An explicit --protocol wins over the form of DB. That is how a bare word can name a
    // PostgreSQL service, as by its form it would be SQLite.
    params.protocol = protocol.isEmpty()
        ? (looksLikePostgres(db) ? QStringLiteral("postgresql") : QStringLiteral("sqlite"))
        : protocol;
    params.alias = db;
    params.create = create;
    // A bare name that is no file may have been meant as a service name.
    if (params.protocol == QLatin1String("sqlite") && !create && !db.startsWith(QLatin1String("file:"))
        && !db.contains(QLatin1Char('/')) && !QFileInfo::exists(db))
        throw Exception(QCoreApplication::translate("orvane-db",
                                                    "There is no SQLite file %1; for the PostgreSQL service %1 "
                                                    "write service=%1 or add --protocol postgresql")
                            .arg(db));
    return params;
}

// The commands that write rows or rights work on the schema this program knows.
void requireCurrent(Backend& backend)
{
    // The three tests below leave equality with kSchemaVersion as the only way through. Zero or
    // less stands for a database without a schema.
    const int stored = storedSchemaVersion(backend);
    if (stored <= 0)
        throw Exception(
            QCoreApplication::translate("orvane-db", "The database holds no schema: make it with orvane-db create"));
    if (stored < kSchemaVersion)
        throw Exception(QCoreApplication::translate("orvane-db",
                                                    "The database's schema is version %1; bring it to version %2 "
                                                    "with orvane-db upgrade first")
                            .arg(stored)
                            .arg(kSchemaVersion));
    // A newer schema is refused as well as an older one, and here upgrade is not suggested, since
    // it could not help.
    if (stored > kSchemaVersion)
        throw Exception(QCoreApplication::translate("orvane-db",
                                                    "The database's schema is version %1, newer than version %2 "
                                                    "that this orvane-db knows")
                            .arg(stored)
                            .arg(kSchemaVersion));
}

// Makes the same distinctions as requireCurrent() but returns a sentence instead of throwing, so
// that info can report on a database of any version. The two must be kept in step.
QString versionLine(int stored)
{
    if (stored <= 0)
        return QCoreApplication::translate("orvane-db", "No schema: make it with orvane-db create");
    if (stored < kSchemaVersion)
        return QCoreApplication::translate("orvane-db",
                                           "Schema version %1, older than %2: bring it up to date with orvane-db "
                                           "upgrade")
            .arg(stored)
            .arg(kSchemaVersion);
    if (stored > kSchemaVersion)
        return QCoreApplication::translate("orvane-db", "Schema version %1, newer than %2 that this orvane-db knows")
            .arg(stored)
            .arg(kSchemaVersion);
    return QCoreApplication::translate("orvane-db", "Schema version %1 (current)").arg(stored);
}

// The first match wins: --settings, then the environment variable, then the file found from the
// executable's folder, then the system one. The path may not exist; readUsers() checks that and
// names it in its error.
QString settingsPath(const QCommandLineParser& parser)
{
    if (parser.isSet(QStringLiteral("settings")))
        return parser.value(QStringLiteral("settings"));
    // A variable that is set but empty counts as not set.
    const QByteArray env = qgetenv("ORVANE_DEMO_SETTINGS");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    // Relative to the executable: the build tree's copy, or that of a tree installed
    // (and maybe moved) outside /usr; installed into /usr, the package's conffile.
    const QString beside =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" ORVANE_DEMO_SETTINGS));
    // Taken only when the program runs from exactly /usr/bin and the relative file is missing. Run
    // from elsewhere, the relative path is returned even if nothing is there, so the error names
    // the place that was looked at.
    const QString system = QStringLiteral("/etc/orvane/demo-users.ini");
    if (!QFileInfo::exists(beside)
        && QDir::cleanPath(QCoreApplication::applicationDirPath()) == QLatin1String("/usr/bin"))
        return system;
    return beside;
}

// Reads the list of codes, then one group per code with its name, type and password. It gives all
// the users or throws; a missing name or type is passed on as an empty string.
QVector<DemoUser> readUsers(const QString& path)
{
    // QSettings treats a missing file as an empty one, so without this test a mistyped path would
    // be reported as a file that names no users.
    if (!QFileInfo::exists(path))
        throw Exception(QCoreApplication::translate("orvane-db", "The settings file %1 does not exist").arg(path));
    QSettings settings(path, QSettings::IniFormat);
    QVector<DemoUser> users;
    // QSettings splits an unquoted value at its commas, so codes=A, B gives two entries. A single
    // code becomes a list of one, and a missing key an empty list, which the check after the loop
    // catches.
    const QStringList codes = settings.value(QStringLiteral("users/codes")).toStringList();
    for (const QString& raw : codes) {
        const QString code = raw.trimmed();
        // Groups nest, so each must be closed before the next code is read; left open, the second
        // code would be looked up inside the first one's group.
        settings.beginGroup(code);
        users.push_back({code, settings.value(QStringLiteral("name")).toString(),
                         settings.value(QStringLiteral("type")).toString(),
                         settings.value(QStringLiteral("password")).toString()});
        settings.endGroup();
        // Stops at the first user without a password. The callers read the users before they start
        // to write, so the database is not touched by then.
        if (users.back().password.isEmpty())
            throw Exception(QCoreApplication::translate("orvane-db", "The settings file %1 gives no password for %2")
                                .arg(path, code));
    }
    if (users.isEmpty())
        throw Exception(QCoreApplication::translate("orvane-db", "The settings file %1 names no users").arg(path));
    return users;
}

// Reads one line from standard input, hiding what is typed when echo is false and the input is a
// terminal. An empty line is returned as such; only the end of the input is an error.
std::string readLine(bool echo)
{
    termios saved{};
    // The settings must have been read successfully, because the same copy is written back
    // afterwards.
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal && !echo) {
        termios quiet = saved;
        quiet.c_lflag &= tcflag_t(~ECHO);
        // TCSAFLUSH also discards terminal input that was not read yet, so keys pressed before the
        // echo went off do not end up in the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    // The result is kept rather than acted on at once: throwing here would leave the user's
    // terminal without echo.
    const bool got = bool(std::getline(std::cin, line));
    if (terminal && !echo) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The Enter that ended the line was not shown either, so the line break is written here,
        // on standard error to keep standard output for results.
        std::fputs("\n", stderr);
    }
    // False only when the input ended before any character came. A last line without a line break
    // still counts as read.
    if (!got)
        throw Exception(QCoreApplication::translate("orvane-db", "No password was given"));
    // getline removes only the line feed, so a line piped in with Windows endings would keep a
    // carriage return as part of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// On a terminal it prompts and asks twice; otherwise it takes a single line with no prompt, so
// that a script can pipe the password in.
QString askPassword(const QString& code)
{
    if (!isatty(STDIN_FILENO))
        return QString::fromStdString(readLine(true));
    QTextStream err(stderr);
    // Flushed because QTextStream buffers, and the read that follows would wait before the prompt
    // had appeared.
    err << QCoreApplication::translate("orvane-db", "Password for %1: ").arg(code) << Qt::flush;
    const std::string first = readLine(false);
    err << QCoreApplication::translate("orvane-db", "Again: ") << Qt::flush;
    // What was typed could not be seen, so a slip shows only as a difference between the two
    // entries. There is no second try: the command ends with an error.
    if (readLine(false) != first)
        throw Exception(QCoreApplication::translate("orvane-db", "The two passwords differ"));
    // The bytes are taken as UTF-8, as in the piped case above.
    return QString::fromStdString(first);
}

// The match is exact, including upper and lower case. The reference points into the table of
// commands() and need not be copied.
const Command& commandNamed(const QString& name)
{
    for (const Command& c : commands())
        if (name == QLatin1String(c.name))
            return c;
    throw UsageError(QCoreApplication::translate("orvane-db", "Unknown command \"%1\"").arg(name));
}

// Checks the words and options given against what the command takes.
void checkUsage(const QCommandLineParser& parser, const Command& command, const QStringList& words)
{
    // The two extra words are the command and DB: grant takes one argument, so it needs exactly
    // three words, and add-user five. run() relies on this when it indexes the words.
    if (words.size() != 2 + command.arguments)
        throw UsageError(QCoreApplication::translate("orvane-db", "Usage: %1").arg(synopsis(command)));
    for (const QString& option : parser.optionNames()) {
        // The parser reports an option under the name that was typed, so -c arrives as "c" while
        // the table lists "contracts".
        const QString longName = option == QLatin1String("c") ? QStringLiteral("contracts") : option;
        if (longName != QLatin1String("protocol") && !command.options.contains(longName))
            throw UsageError(QCoreApplication::translate("orvane-db", "%1 takes no --%2")
                                 .arg(QLatin1String(command.name), longName));
    }
    // For a command that takes it, this option is also required. When it is absent the value is
    // empty and toInt fails, just as it does for "2.5" or a number too large for an int; 0
    // converts but is below 1.
    if (command.options.contains(QStringLiteral("contracts"))) {
        bool ok = false;
        const int n = parser.value(QStringLiteral("contracts")).toInt(&ok);
        if (!ok || n < 1)
            throw UsageError(
                QCoreApplication::translate("orvane-db", "%1 needs --contracts N, a whole number of at least 1")
                    .arg(QLatin1String(command.name)));
    }
    // Empty means not given, and the form of DB then decides. Other values must match exactly, as
    // connectionFor() passes them on unchanged.
    const QString protocol = parser.value(QStringLiteral("protocol"));
    if (!protocol.isEmpty() && protocol != QLatin1String("sqlite") && protocol != QLatin1String("postgresql"))
        throw UsageError(
            QCoreApplication::translate("orvane-db", "--protocol is sqlite or postgresql, not \"%1\"").arg(protocol));
}

// Carries out one command and returns 0. Failures leave as exceptions, which main() turns into a
// message and an exit status. The command line is checked in full before a database is opened.
int run(const QCommandLineParser& parser)
{
    const QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        throw UsageError(QCoreApplication::translate("orvane-db", "No command was given"));
    const Command& command = commandNamed(words[0]);
    checkUsage(parser, command, words);
    const QString name = words[0];
    const QString& db = words[1];
    const QString protocol = parser.value(QStringLiteral("protocol"));
    QTextStream out(stdout);
    // True only for a plain path, where the folder and the file mode can be looked at. Passing
    // create as true here keeps connectionFor() from refusing a missing file; only the protocol is
    // used from its result.
    const bool sqliteFile =
        connectionFor(db, protocol, true).protocol == QLatin1String("sqlite") && !db.startsWith(QLatin1String("file:"));
    // Handled apart from the rest because it alone opens the database with create set and expects
    // no schema in it.
    if (name == QLatin1String("create")) {
        // A fresh account has no ~/.local/share/orvane yet: made here, for the owner alone.
        QString folderError;
        if (sqliteFile && !makePrivateFolders(QFileInfo(db).absolutePath(), &folderError))
            throw Exception(
                QCoreApplication::translate("orvane-db", "Cannot make the folder for %1: %2").arg(db, folderError));
        auto backend = Backend::open(connectionFor(db, protocol, true));
        // Tables of any kind stop the command, not just those of this suite, so nothing is created
        // among existing data.
        if (!backend->tableNames().isEmpty())
            throw Exception(QCoreApplication::translate("orvane-db",
                                                        "The database already holds tables; create needs an empty "
                                                        "database (an older schema is brought up to date by "
                                                        "orvane-db upgrade)"));
        createSchema(*backend);
        out << QCoreApplication::translate("orvane-db", "Created %1 tables in %2, schema version %3")
                   .arg(schemaTables().size())
                   .arg(backend->engineName())
                   .arg(kSchemaVersion)
            << "\n";
        return 0;
    }
    // From here on the database must exist already, so a mistyped bare file name is refused
    // instead of starting a new database.
    auto backend = Backend::open(connectionFor(db, protocol, false));
    if (name == QLatin1String("upgrade")) {
        // Returns the version met before the upgrade, so a result equal to kSchemaVersion means
        // there was nothing to do.
        const int found = upgradeSchema(*backend);
        if (found == kSchemaVersion)
            out << QCoreApplication::translate("orvane-db", "The schema is at version %1 already; nothing was changed")
                       .arg(kSchemaVersion)
                << "\n";
        else
            out << QCoreApplication::translate("orvane-db", "Upgraded the schema from version %1 to version %2")
                       .arg(found)
                       .arg(kSchemaVersion)
                << "\n";
    } else if (name == QLatin1String("info")) {
        // Skips requireCurrent() on purpose of its output: an old, newer or missing schema is
        // something to report here, not an error.
        const int stored = storedSchemaVersion(*backend);
        out << backend->engineName() << "\n" << versionLine(stored) << "\n";
        // An empty mode means there is nothing to warn about. A PostgreSQL database or a "file:"
        // URI gets no such check.
        const QString mode = sqliteFile ? widerModeThanPrivate(db) : QString();
        if (!mode.isEmpty())
            QTextStream(stderr) << "orvane-db: "
                                << QCoreApplication::translate("orvane-db",
                                                               "warning: %1 has mode %2, so other users of this "
                                                               "machine may read its salaries and password hashes; "
                                                               "make it private with chmod 600 %1")
                                       .arg(db, mode)
                                << "\n";
        // Without a schema there are no tables whose rows could be counted.
        if (stored > 0)
            out << describeContents(*backend) << "\n";
    } else {
        // One check for the four commands below; a command that must work on another schema
        // version belongs above it.
        requireCurrent(*backend);
        if (name == QLatin1String("grant")) {
            // The same flag picks the rights and the message, so what is printed matches what was
            // granted.
            const bool server = parser.isSet(QStringLiteral("server"));
            backend->grantAccess(words[2], server ? serverGrants() : captureGrants());
            out << (server ? QCoreApplication::translate("orvane-db",
                                                         "The role %1 may now do what orvane-server does: read the "
                                                         "capture's tables, write its novelties and keep its sessions")
                           : QCoreApplication::translate("orvane-db",
                                                         "The role %1 may now read the capture's tables and write its "
                                                         "novelties"))
                       .arg(words[2])
                << "\n";
        } else if (name == QLatin1String("seed-demo")) {
            // The users are read before seedDemo() starts, so a faulty settings file ends the
            // command with nothing written.
            seedDemo(*backend, readUsers(settingsPath(parser)));
            out << describeContents(*backend) << "\n";
        } else if (name == QLatin1String("add-user")) {
            // The password is asked only after the schema was found current, so nobody types it
            // for a database that would be refused.
            addUser(*backend, {words[2], words[3], words[4], askPassword(words[2])});
            out << QCoreApplication::translate("orvane-db", "Added user %1").arg(words[2]) << "\n";
        } else if (name == QLatin1String("generate")) {
            // Converted without a check because checkUsage() has already made sure of a whole
            // number of at least 1.
            generateCompany(*backend, parser.value(QStringLiteral("contracts")).toInt(),
                            readUsers(settingsPath(parser)));
            out << describeContents(*backend) << "\n";
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Comes first so that it holds for whatever file the rest of the program creates.
    keepCreatedFilesPrivate();
    QCoreApplication app(argc, argv);
    // The host's language rule, so that an administrator reads what the clerks read:
    // Spanish unless the messages locale says English.
    const Translations translations({Translations::qtCatalog(), QStringLiteral("orvane-rtl"),
                                     QStringLiteral("orvane-appserver"), QStringLiteral("orvane-db")},
                                    systemUiLanguage());
    QCoreApplication::setApplicationName(QStringLiteral("orvane-db"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    QCommandLineParser parser;
    // The description and the option texts below are translated at the moment they are added, so
    // the translations must be loaded before this point.
    parser.setApplicationDescription(description());
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption(
        {QStringLiteral("protocol"),
         QCoreApplication::translate("orvane-db", "sqlite or postgresql: how DB is read (else from its form)"),
         QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("settings"),
                      QCoreApplication::translate("orvane-db", "the demo users' settings file (seed-demo, generate)"),
                      QStringLiteral("FILE")});
    // Has no value name, so it is a plain switch, unlike the options around it, which take a
    // value.
    parser.addOption({QStringLiteral("server"),
                      QCoreApplication::translate("orvane-db", "grant: the rights of orvane-server's role")});
    parser.addOption({{QStringLiteral("c"), QStringLiteral("contracts")},
                      QCoreApplication::translate("orvane-db", "how many contracts generate makes"),
                      QStringLiteral("N")});
    // These two entries only feed the help text. The parser does not enforce them; run() and
    // checkUsage() do.
    parser.addPositionalArgument(QCoreApplication::translate("orvane-db", "command"),
                                 QCoreApplication::translate("orvane-db", "what to do (see Commands above)"));
    parser.addPositionalArgument(QStringLiteral("DB"), QCoreApplication::translate("orvane-db", "the database"),
                                 QStringLiteral("DB [ARGS...]"));
    QTextStream err(stderr);
    const QString hint = QCoreApplication::translate("orvane-db", "Try orvane-db --help.");
    // parse() is used rather than process(), which would end the program by itself on an error,
    // with status 1 and without the hint. In return, help and version have to be handled below.
    if (!parser.parse(app.arguments())) {
        err << "orvane-db: " << parser.errorText() << "\n" << hint << "\n";
        return 2;
    }
    // showHelp() ends the program, as does showVersion(), so both work without a command or a
    // database.
    if (parser.isSet(help))
        parser.showHelp(0); // on standard output
    if (parser.isSet(version))
        parser.showVersion();
    try {
        return run(parser);
    } catch (const UsageError& e) {
        // Wrong usage gets the hint and status 2, the same as a parse error. This handler has to
        // stay ahead of the general one, which would report status 1.
        err << "orvane-db: " << e.message() << "\n" << hint << "\n";
        return 2;
    } catch (const std::exception& e) {
        // Any other failure, such as a refused schema or a missing settings file: the message
        // alone, since the help would not explain it.
        err << "orvane-db: " << messageOf(e) << "\n";
        return 1;
    }
}
