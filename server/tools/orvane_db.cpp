// orvane-db: creates, seeds and inspects the suite's database (SQLite or PostgreSQL).

#include "platform/rtl/exception.h"
#include "server/backend.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"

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

const char* kUsage =
    "usage: orvane-db COMMAND DB [ARGS]\n"
    "  create DB                          create every table\n"
    "  seed-demo DB [--settings FILE]     add the two demo companies and the demo users\n"
    "  add-user DB CODE NAME TYPE         add a user; the password is asked on the terminal\n"
    "                                     or read as one line from standard input\n"
    "  generate DB --contracts N [--settings FILE]\n"
    "                                     add a large company for benchmarks\n"
    "  info DB                            print how many rows each table holds\n"
    "DB is a SQLite file path, or a PostgreSQL connection string or URI\n"
    "(\"host=... dbname=...\", \"postgresql://...\"); credentials come from libpq's\n"
    "password or service file, never from the command line.\n";

ConnectionParams connectionFor(const QString& db, bool create)
{
    ConnectionParams params;
    const bool postgres = db.startsWith(QLatin1String("postgres")) || db.contains(QLatin1Char('='));
    params.protocol = postgres ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
    params.alias = db;
    params.create = create;
    return params;
}

QString settingsPath(const QStringList& args)
{
    const qsizetype at = args.indexOf(QStringLiteral("--settings"));
    if (at >= 0 && at + 1 < args.size())
        return args[at + 1];
    const QByteArray env = qgetenv("ORVANE_DEMO_SETTINGS");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    // Relative to the executable: the installed share/ copy, or the build tree's.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" ORVANE_DEMO_SETTINGS));
}

QVector<DemoUser> readUsers(const QString& path)
{
    if (!QFileInfo::exists(path))
        throw Exception(QStringLiteral("The settings file %1 does not exist").arg(path));
    QSettings settings(path, QSettings::IniFormat);
    QVector<DemoUser> users;
    const QStringList codes = settings.value(QStringLiteral("users/codes")).toStringList();
    for (const QString& raw : codes) {
        const QString code = raw.trimmed();
        settings.beginGroup(code);
        users.push_back({code, settings.value(QStringLiteral("name")).toString(), settings.value(QStringLiteral("type")).toString(),
                         settings.value(QStringLiteral("password")).toString()});
        settings.endGroup();
        if (users.back().password.isEmpty())
            throw Exception(QStringLiteral("The settings file %1 gives no password for %2").arg(path, code));
    }
    if (users.isEmpty())
        throw Exception(QStringLiteral("The settings file %1 names no users").arg(path));
    return users;
}

std::string readLine(bool echo)
{
    termios saved{};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal && !echo) {
        termios quiet = saved;
        quiet.c_lflag &= tcflag_t(~ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = bool(std::getline(std::cin, line));
    if (terminal && !echo) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!got)
        throw Exception(QStringLiteral("No password was given"));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

QString askPassword(const QString& code)
{
    if (!isatty(STDIN_FILENO))
        return QString::fromStdString(readLine(true));
    std::fprintf(stderr, "Password for %s: ", code.toLocal8Bit().constData());
    const std::string first = readLine(false);
    std::fputs("Again: ", stderr);
    if (readLine(false) != first)
        throw Exception(QStringLiteral("The two passwords differ"));
    return QString::fromStdString(first);
}

int run(const QStringList& args)
{
    if (args.size() < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString& command = args[0];
    const QString& db = args[1];
    QTextStream out(stdout);
    if (command == QLatin1String("create")) {
        auto backend = Backend::open(connectionFor(db, true));
        if (!backend->tableNames().isEmpty())
            throw Exception(QStringLiteral("%1 already holds tables; create needs an empty database").arg(db));
        createSchema(*backend);
        out << "Created " << schemaTables().size() << " tables in " << backend->engineName() << "\n";
    } else if (command == QLatin1String("seed-demo")) {
        auto backend = Backend::open(connectionFor(db, false));
        seedDemo(*backend, readUsers(settingsPath(args)));
        out << describeContents(*backend) << "\n";
    } else if (command == QLatin1String("add-user")) {
        if (args.size() != 5) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        auto backend = Backend::open(connectionFor(db, false));
        addUser(*backend, {args[2], args[3], args[4], askPassword(args[2])});
        out << "Added user " << args[2] << "\n";
    } else if (command == QLatin1String("generate")) {
        const qsizetype at = args.indexOf(QStringLiteral("--contracts"));
        bool ok = false;
        const int n = at >= 0 && at + 1 < args.size() ? args[at + 1].toInt(&ok) : 0;
        if (!ok || n < 1) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        auto backend = Backend::open(connectionFor(db, false));
        generateCompany(*backend, n, readUsers(settingsPath(args)));
        out << describeContents(*backend) << "\n";
    } else if (command == QLatin1String("info")) {
        auto backend = Backend::open(connectionFor(db, false));
        out << backend->engineName() << "\n" << describeContents(*backend) << "\n";
    } else {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    try {
        return run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-db: %s\n", e.what());
        return 1;
    }
}
