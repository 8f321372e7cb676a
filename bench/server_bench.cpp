// SPDX-License-Identifier: Apache-2.0
// The capture through orvane-server, driven as a clerk drives it: the module loaded,
// its window shown, include all clicked with the product's progress, then saved. One
// clerk per process, so that scripts/bench can set clerks side by side, directly on
// PostgreSQL or through a server, and read each server's memory from outside:
//
//   server_bench company CONNINFO-OF-AN-EMPTY-DATABASE N
//       the schema and a generated company of N contracts (user SUPERV, password bench)
//   server_bench clerk postgresql CONNINFO N DD/MM/YYYY
//   server_bench clerk orvane HOST:PORT N DD/MM/YYYY [--network[=MS]]
//       one capture of every contract, payment date DD/MM/YYYY; through orvane-server,
//       --network puts a relay that delays each round trip by MS milliseconds (1 when
//       not given) between the clerk and the server
//   server_bench idle HOST:PORT
//       a clerk who logs in, opens the window and then waits: prints "ready", and
//       leaves when its standard input closes
//
// A clerk prints one line of "name=value" pairs (seconds) and fails when any part of
// the capture did not come out whole.

#include "bench/bench_window.h"
#include "bench/delay_relay.h"
#include "data/data_module.h"
#include "forms/capture_form.h"
#include "module/framework/dialogs.h"
#include "module/include/duzozaru.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

using namespace orvane;

namespace {

double seconds(QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// --network[=MS]: 0 without it, -1 for an option that is not one.
double roundTripOption(const QStringList& options)
{
    double ms = 0;
    for (const QString& option : options) {
        if (option == QLatin1String("--network")) {
            ms = 1;
        } else if (option.startsWith(QLatin1String("--network="))) {
            bool ok = false;
            ms = option.mid(10).toDouble(&ok);
            if (!ok || ms <= 0)
                return -1;
        } else {
            return -1;
        }
    }
    return ms;
}

bool load(const QString& protocol, const QString& where)
{
    const bool remote = protocol == QLatin1String("orvane");
    const std::u16string texts[] = {protocol.toStdU16String(),
                                    remote ? u"" : where.toStdU16String(),
                                    remote ? where.toStdU16String() : u"",
                                    u"SUPERV",
                                    u"bench",
                                    u"1",
                                    u"",
                                    u""};
    OvOpLoadDllW(0, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(), texts[4].c_str(),
                 texts[5].c_str(), texts[6].c_str(), texts[7].c_str());
    if (!FrmNmNovRL)
        return false;
    FrmNmNovRL->show();
    if (!QTest::qWaitForWindowExposed(FrmNmNovRL))
        return false;
    FrmNmNovRL->activateWindow();
    return QTest::qWaitForWindowActive(FrmNmNovRL);
}

int clerk(const QString& protocol, QString where, int n, const QString& date, double roundTripMs,
          bench::WindowDialogs& dialogs)
{
    std::unique_ptr<bench::DelayRelay> relay;
    if (roundTripMs > 0) {
        const qsizetype colon = where.lastIndexOf(QLatin1Char(':'));
        relay = std::make_unique<bench::DelayRelay>(where.left(colon), where.mid(colon + 1).toInt(),
                                                    std::chrono::microseconds(qint64(roundTripMs * 1000)));
        where = QStringLiteral("127.0.0.1:%1").arg(relay->port());
    }
    QElapsedTimer t;
    t.start();
    const bool shown = load(protocol, where);
    const double startup = seconds(t);
    if (!shown) {
        std::fprintf(stderr, "the window did not open: %s\n", qPrintable(dialogs.problems().join(QLatin1String("; "))));
        return 1;
    }
    TFrmNmNovRL& form = *FrmNmNovRL;
    bench::answerConceptSearch(dialogs);
    bench::fillCaptureHeader(form, date);
    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;

    t.restart();
    QTest::mouseClick(form.IncAllBtn, Qt::LeftButton);
    const double include = seconds(t);
    const int generated = novelties.recordCount();
    t.restart();
    const bool saved = form.save() && form.pendingChanges() == 0;
    const double save = seconds(t);
    const QStringList problems = dialogs.problems();
    std::printf("protocol=%s n=%d rtt_ms=%g startup=%.4f include_window=%.4f save=%.4f generated=%d saved=%d\n",
                qPrintable(protocol), n, roundTripMs, startup, include, save, generated, saved ? 1 : 0);
    std::fflush(stdout);
    for (const QString& problem : problems)
        std::fprintf(stderr, "%s\n", qPrintable(problem));
    OvOpUnLoadDll();
    const bool whole = generated == n && saved && problems.isEmpty();
    if (!whole)
        std::fprintf(stderr, "the run is not whole: %d of %d generated, %s\n", generated, n,
                     saved ? "all saved" : "not all saved");
    return whole ? 0 : 1;
}

int idle(const QString& address, bench::WindowDialogs& dialogs)
{
    if (!load(QStringLiteral("orvane"), address)) {
        std::fprintf(stderr, "the window did not open: %s\n", qPrintable(dialogs.problems().join(QLatin1String("; "))));
        return 1;
    }
    QCoreApplication::processEvents();
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) { }
    OvOpUnLoadDll();
    return 0;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: server_bench company CONNINFO N\n"
                 "       server_bench clerk postgresql CONNINFO N DD/MM/YYYY\n"
                 "       server_bench clerk orvane HOST:PORT N DD/MM/YYYY [--network[=MS]]\n"
                 "       server_bench idle HOST:PORT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QStringList options;
    for (qsizetype i = args.size() - 1; i >= 0; --i)
        if (args[i].startsWith(QLatin1String("--")))
            options.prepend(args.takeAt(i));
    QLocale::setDefault(QLocale(QStringLiteral("es_CO")));
    if (args.isEmpty())
        return usage();
    const QString mode = args[0];
    try {
        if (mode == QLatin1String("company") && args.size() == 3 && options.isEmpty()) {
            bench::makeBenchCompany(QStringLiteral("postgresql"), args[1], args[2].toInt());
            return 0;
        }
        auto service = std::make_unique<bench::WindowDialogs>();
        bench::WindowDialogs& dialogs = *service;
        setDialogService(std::move(service));
        int rc = 2;
        if (mode == QLatin1String("clerk") && args.size() == 5
            && (args[1] == QLatin1String("orvane") || (args[1] == QLatin1String("postgresql") && options.isEmpty()))) {
            const double roundTripMs = roundTripOption(options);
            rc = roundTripMs < 0 ? usage() : clerk(args[1], args[2], args[3].toInt(), args[4], roundTripMs, dialogs);
        } else if (mode == QLatin1String("idle") && args.size() == 2 && options.isEmpty()) {
            rc = idle(args[1], dialogs);
        } else {
            rc = usage();
        }
        setDialogService(nullptr);
        return rc;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
