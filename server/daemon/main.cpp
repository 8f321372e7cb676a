// SPDX-License-Identifier: Apache-2.0
// orvane-server: the application server as a process of its own. It serves the
// clerks' modules over gRPC (TLS when given a certificate) from a pool of connections
// to one database, so that no clerk's workstation needs a database account.

#include "platform/rtl/exception.h"
#include "platform/rtl/identity.h"
#include "platform/rtl/translations.h"
#include "server/backend.h"
#include "server/remote/app_service.h"
#include "server/remote/remote_transport.h"

#include <grpcpp/grpcpp.h>
#include <grpcpp/impl/codegen/service_type.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <csignal>
#include <cstdio>
#include <mutex>

namespace {

// Held over the write and the flush of one line: logLine is also handed to the service as
// options.log, so calls may come from gRPC's threads as well as from main.
std::mutex gLogMutex;

void logLine(const QString& line)
{
    // Built before the lock is taken, so that only the output waits. Two threads' lines can
    // therefore come out slightly out of timestamp order.
    const QByteArray text =
        (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + line).toUtf8();
    std::lock_guard lock(gLogMutex);
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
}

// Ends the process with status 2 for a bad option, setting or file, apart from the 1 that main
// returns when the service or the port fails. std::exit does not unwind main, so its local objects
// are not destroyed.
[[noreturn]] void usage(const QString& message)
{
    std::fprintf(stderr, "orvane-server: %s\n", message.toLocal8Bit().constData());
    std::exit(2);
}

// DB as orvane-db reads it: a libpq connection string or URI is PostgreSQL, else a SQLite file.
orvane::server::ConnectionParams databaseOf(const QString& db)
{
    orvane::server::ConnectionParams params;
    // "host=db dbname=x" is known by its equals sign; a URI can do without one, so its prefix is
    // tested too.
    const bool postgres = db.contains(QLatin1Char('=')) || db.startsWith(QLatin1String("postgresql://"))
        || db.startsWith(QLatin1String("postgres://"));
    params.protocol = postgres ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
    params.alias = db;
    // SQLite's plain open creates a missing file, so a mistyped path is stopped here. A PostgreSQL
    // database is not looked for at this point.
    if (!postgres && !QFileInfo::exists(db))
        usage(QCoreApplication::translate("orvane-server", "There is no SQLite file %1").arg(db));
    return params;
}

// The bytes go to gRPC as they are, with no text conversion. main calls this after the service is
// made, so an unreadable PEM file is reported only then.
std::string readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        usage(QCoreApplication::translate("orvane-server", "%1 cannot be read: %2").arg(path, file.errorString()));
    return file.readAll().toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // What a clerk is told (a refusal, an error in a call's answer) in the clerks'
    // language, by the host's rule: Spanish unless the messages locale says English.
    // The log's own lines stay in English, for the administrator.
    const orvane::Translations translations(
        {QStringLiteral("orvane-rtl"), QStringLiteral("orvane-appserver"), QStringLiteral("orvane-remote")},
        orvane::systemUiLanguage());
    QCoreApplication::setApplicationName(QStringLiteral("orvane-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));

    QCommandLineParser cli;
    cli.setApplicationDescription(QCoreApplication::translate(
        "orvane-server", "Serves the capture's application server to the clerks' modules over the network."));
    cli.addHelpOption();
    cli.addVersionOption();
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("The database, as orvane-db reads it."), QStringLiteral("DB"));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Where to listen: HOST:PORT."),
                                    QStringLiteral("HOST:PORT"));
    const QCommandLineOption cert(QStringLiteral("tls-cert"), QStringLiteral("The server's certificate (PEM)."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption key(QStringLiteral("tls-key"), QStringLiteral("The certificate's private key (PEM)."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption config(
        QStringLiteral("config"),
        QStringLiteral("Settings (database, listen, tls-cert, tls-key, connections) under [server]; "
                       "the command line wins."),
        QStringLiteral("FILE"));
    const QCommandLineOption connections(QStringLiteral("connections"),
                                         QStringLiteral("Database connections in the pool (default 4; 1 for SQLite)."),
                                         QStringLiteral("N"));
    for (const QCommandLineOption* option : {&database, &listen, &cert, &key, &config, &connections})
        cli.addOption(*option);
    // Ends the program itself for --help, --version and an unknown option.
    cli.process(app);
    if (!cli.positionalArguments().isEmpty())
        usage(QStringLiteral("unexpected argument %1").arg(cli.positionalArguments().first()));

    // Stays null without --config, which the lambda below takes as no settings.
    std::unique_ptr<QSettings> settings;
    if (cli.isSet(config)) {
        // QSettings on a missing file is simply empty, so a wrong path would otherwise show up
        // only as missing settings.
        if (!QFileInfo(cli.value(config)).isReadable())
            usage(QStringLiteral("%1 cannot be read").arg(cli.value(config)));
        settings = std::make_unique<QSettings>(cli.value(config), QSettings::IniFormat);
    }
    // The command line, then the file's [server] key, else empty text. An option given with an
    // empty value still counts as set and hides the file's.
    const auto value = [&](const QCommandLineOption& option, const QString& name) {
        if (cli.isSet(option))
            return cli.value(option);
        return settings ? settings->value(QStringLiteral("server/") + name).toString() : QString();
    };
    const QString db = value(database, QStringLiteral("database"));
    const QString address = value(listen, QStringLiteral("listen"));
    const QString certFile = value(cert, QStringLiteral("tls-cert"));
    const QString keyFile = value(key, QStringLiteral("tls-key"));
    if (db.isEmpty() || address.isEmpty())
        usage(QStringLiteral("--database DB and --listen HOST:PORT are needed"));
    // Differing emptiness means that exactly one of the two was given.
    if (certFile.isEmpty() != keyFile.isEmpty())
        usage(QStringLiteral("--tls-cert and --tls-key go together"));
    // The last colon, because an IPv6 host has its own: [::1]:50051 splits into [::1] and 50051.
    // For :50051 the colon is at 0, host stays empty and the address is refused below.
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    const QString host = colon > 0 ? address.left(colon) : QString();
    bool portOk = false;
    if (colon > 0)
        address.mid(colon + 1).toUShort(&portOk);
    if (!portOk || host.isEmpty())
        usage(QStringLiteral("--listen takes HOST:PORT, not \"%1\"").arg(address));
    const bool tls = !certFile.isEmpty();
    if (!tls && !orvane::server::remote::isLoopbackHost(host))
        usage(QStringLiteral("without --tls-cert and --tls-key the server listens on a loopback address only "
                             "(127.0.0.1, ::1): passwords would cross the network in the clear"));

    orvane::server::remote::ServiceOptions options;
    options.database = databaseOf(db);
    const QString poolSize = value(connections, QStringLiteral("connections"));
    // The default follows the protocol that databaseOf chose. toInt gives 0 for text that is no
    // number, so the test below refuses "abc" together with 0 and negatives.
    options.connections = !poolSize.isEmpty()                  ? poolSize.toInt()
        : options.database.protocol == QLatin1String("sqlite") ? 1
                                                               : 4;
    if (options.connections < 1)
        usage(QStringLiteral("--connections takes a number from 1"));
    options.log = logLine;

    // Taken by the thread below only: gRPC's own threads never see them.
    sigset_t stops;
    // A thread inherits the signal mask of the one that creates it, so this must come before the
    // service and the gRPC server are made. A signal that arrives during the start stays pending
    // until sigwait takes it.
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    // Declared before server and so destroyed after it: RegisterService takes a bare pointer, and
    // the service must outlive the server that calls it.
    std::unique_ptr<grpc::Service> service;
    try {
        service = orvane::server::remote::makeAppService(options);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("error: %1").arg(orvane::messageOf(e)));
        return 1;
    }
    std::shared_ptr<grpc::ServerCredentials> credentials;
    if (tls) {
        grpc::SslServerCredentialsOptions ssl;
        // The private key comes first in the pair, then the certificate. Both are strings, so
        // swapping them would still compile.
        ssl.pem_key_cert_pairs.push_back({readFile(keyFile), readFile(certFile)});
        credentials = grpc::SslServerCredentials(ssl);
    } else {
        credentials = grpc::InsecureServerCredentials();
    }
    grpc::ServerBuilder builder;
    int port = 0;
    // port is filled in by BuildAndStart, not by this call, so it must stay in scope until then.
    builder.AddListeningPort(address.toStdString(), credentials, &port);
    // 1 << 30 bytes is 1 GiB. gRPC's default limit for a received message is 4 MiB, which a large
    // request could pass.
    builder.SetMaxReceiveMessageSize(1 << 30);
    builder.SetMaxSendMessageSize(1 << 30);
    builder.RegisterService(service.get());
    std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    // A failed start gives a null server, and port is still 0 when the address could not be bound.
    if (!server || port == 0) {
        logLine(QStringLiteral("error: cannot listen on %1").arg(address));
        return 1;
    }
    logLine(tls ? QStringLiteral("listening on %1 over TLS, database %2").arg(address, options.database.protocol)
                : QStringLiteral("listening on %1, loopback only and without TLS, database %2")
                      .arg(address, options.database.protocol));

    int signal = 0;
    // main sleeps here while gRPC's threads serve the calls. Either signal stops the server in the
    // same way, so which one came is not looked at.
    sigwait(&stops, &signal);
    logLine(QStringLiteral("stopping: the calls in progress are finished first"));
    // New calls are refused from now on; those running get their time to finish.
    server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(60));
    // Calls still running when the 60 seconds are over are cancelled. Waiting for the shutdown to
    // end keeps the service alive until its handlers have returned.
    server->Wait();
    logLine(QStringLiteral("stopped"));
    return 0;
}
