// SPDX-License-Identifier: Apache-2.0
// The capture at scale: include all through the shown window with the product's
// progress display and again without either, save, the database's own floors for the
// same work, a refresh with every contract marked (in turns with the raw read of the
// same rows), start-up and memory. One engine and one size per run, so that the peak
// memory is this run's (the selection commands, withdrawals included, are
// selection_bench's):
//
//   capture_bench sqlite N
//   capture_bench postgresql N CONNINFO-OF-AN-EMPTY-DATABASE [--network[=MS]] [--no-row-floor]
//
// --network puts a relay between client and server that delays each round trip by MS
// milliseconds (1 when not given). --no-row-floor leaves out the row-by-row floor
// (floor=-1), which waits out a round trip per query: 200 s at 100,000 and 1 ms.
// Prints one line of "name=value" pairs (seconds, bytes); fails when a floor's check
// or any part of the capture did not come out whole.

#include "bench/bench_window.h"
#include "bench/floors.h"
#include "data/data_module.h"
#include "forms/capture_form.h"
#include "module/framework/dialogs.h"
#include "module/include/duzozaru.h"
#include "server/backend.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"
#include "tests/support/pg_relay.h"
#include "tests/support/recording_dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <libpq-fe.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace orvane;

namespace {

double seconds(QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

constexpr int kRefreshTurns = 5;

long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Bytes the heap holds in use, freed blocks not counted (unlike the resident size,
// which keeps what malloc has not given back).
long heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return long(info.uordblks + info.hblkhd);
}

long peakBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

using bench::WindowDialogs;

// --network[=MS]: the round trip to put between client and PostgreSQL, in
// milliseconds; 0 without the option, -1 for an option that is not one.
double roundTripOption(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--network")
            return 1.0;
        if (!arg.startsWith("--") || arg == "--no-row-floor")
            continue;
        if (!arg.startsWith("--network="))
            return -1;
        bool ok = false;
        const double ms = arg.mid(10).toDouble(&ok);
        return ok && ms > 0 ? ms : -1;
    }
    return 0;
}

// The conninfo's host and port, as libpq reads them.
std::pair<QString, int> serverOf(const QString& conninfo)
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 5432;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    for (PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (o->val && std::strcmp(o->keyword, "host") == 0)
            host = QString::fromUtf8(o->val);
        if (o->val && std::strcmp(o->keyword, "port") == 0)
            port = std::atoi(o->val);
    }
    PQconninfoFree(options);
    PQfreemem(error);
    return {host, port};
}

// The round trip as a client sees it, relay and server included: the median of
// a few hundred empty queries.
double measuredRoundTripMs(const QString& conninfo)
{
    PGconn* c = PQconnectdb(conninfo.toUtf8().constData());
    std::vector<double> times;
    for (int i = 0; i < 300 && PQstatus(c) == CONNECTION_OK; ++i) {
        QElapsedTimer t;
        t.start();
        PGresult* r = PQexec(c, "select 1");
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        if (!ok)
            break;
        times.push_back(seconds(t) * 1000);
    }
    PQfinish(c);
    if (times.empty())
        return -1;
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList positional;
    for (int i = 1; i < argc; ++i)
        if (!QByteArray(argv[i]).startsWith("--"))
            positional << QString::fromLocal8Bit(argv[i]);
    const double roundTripMs = roundTripOption(argc, argv);
    bool rowFloor = true;
    for (int i = 1; i < argc; ++i)
        rowFloor = rowFloor && QByteArray(argv[i]) != "--no-row-floor";
    if (positional.size() < 2 || (positional[0] == QLatin1String("postgresql") && positional.size() < 3)
        || roundTripMs < 0 || (roundTripMs > 0 && positional[0] != QLatin1String("postgresql"))) {
        std::fprintf(stderr,
                     "usage: capture_bench sqlite N [--no-row-floor]\n"
                     "       capture_bench postgresql N CONNINFO [--network[=MS]] [--no-row-floor]\n");
        return 2;
    }
    QLocale::setDefault(QLocale(QStringLiteral("es_CO")));
    const QString engine = positional[0];
    const int n = positional[1].toInt();
    QTemporaryDir dir;
    QString alias = engine == QLatin1String("sqlite") ? dir.filePath(QStringLiteral("bench.db")) : positional[2];
    bench::makeBenchCompany(engine, alias, n);
    // Everything after the company's making, floors included, goes through the relay.
    std::unique_ptr<test::PgRelay> relay;
    if (roundTripMs > 0) {
        const auto [host, port] = serverOf(alias);
        relay = std::make_unique<test::PgRelay>(host, port, std::chrono::microseconds(qint64(roundTripMs * 1000)));
        alias += QStringLiteral(" host=127.0.0.1 port=%1 sslmode=disable gssencmode=disable").arg(relay->port());
    }
    const double measuredRoundTrip = engine == QLatin1String("postgresql") ? measuredRoundTripMs(alias) : 0;
    bench::Floors floors;
    try {
        floors = engine == QLatin1String("sqlite") ? bench::sqliteFloors(alias, n, rowFloor)
                                                   : bench::postgresFloors(alias, n, rowFloor);
    } catch (const bench::FloorError& e) {
        std::fprintf(stderr, "floor: %s\n", e.what());
        return 1;
    }

    auto service = std::make_unique<WindowDialogs>();
    WindowDialogs& dialogs = *service;
    setDialogService(std::move(service));
    const long beforeLoad = residentBytes();
    const long heapBeforeLoad = heapBytes();
    QElapsedTimer t;
    t.start();
    const std::u16string texts[] = {
        engine.toStdU16String(), alias.toStdU16String(), u"", u"SUPERV", u"bench", u"1", u"", u""};
    OvOpLoadDllW(0, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(), texts[4].c_str(),
                 texts[5].c_str(), texts[6].c_str(), texts[7].c_str());
    const double load = seconds(t);
    TFrmNmNovRL& form = *FrmNmNovRL;
    form.show();
    const bool exposed = QTest::qWaitForWindowExposed(&form);
    const double startup = seconds(t);
    const long afterLoad = residentBytes();
    const long heapAfterLoad = heapBytes();
    form.activateWindow();
    const bool active = QTest::qWaitForWindowActive(&form);
    bench::answerConceptSearch(dialogs);
    bench::fillCaptureHeader(form, QStringLiteral("15/03/2026"));
    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;

    // First as the clerk meets it: the button clicked on the shown window, the
    // product's progress display painting the window while the walk goes on.
    // How often the novelty grid hears of new rows during it: once per paint, not per row.
    int gridInsertions = 0;
    const QMetaObject::Connection counting = QObject::connect(
        form.DBGrdNovedad->model(), &QAbstractItemModel::rowsInserted, [&gridInsertions] { ++gridInsertions; });
    t.restart();
    QTest::mouseClick(form.IncAllBtn, Qt::LeftButton);
    const double includeWindow = seconds(t);
    QObject::disconnect(counting);
    const long afterInclude = residentBytes();
    const long heapAfterInclude = heapBytes();
    const int generatedWindow = novelties.recordCount();

    // Then the same walk as the benchmark measured it before: the window hidden and no
    // progress shown, so that their ratio is what showing costs.
    form.ExAllBtnClick(nullptr);
    const bool discarded = novelties.recordCount() == 0;
    form.hide();
    dialogs.setShowProgress(false);
    t.restart();
    form.IncAllBtnClick(nullptr);
    const double includeQuiet = seconds(t);
    dialogs.setShowProgress(true);
    form.show();
    const bool shownAgain = QTest::qWaitForWindowExposed(&form);
    const int generated = novelties.recordCount();

    t.restart();
    const bool savedAll = form.save() && form.pendingChanges() == 0;
    const double save = seconds(t);

    // The refresh against the raw read in turns, so that both meet the same moment of
    // a shared machine; the ratio is the median of each turn's own.
    std::vector<double> refreshes, reads, refreshPerRead;
    for (int turn = 0; turn < kRefreshTurns; ++turn) {
        double read = 0;
        try {
            read = bench::readFloor(engine, alias, n);
        } catch (const bench::FloorError& e) {
            std::fprintf(stderr, "floor: %s\n", e.what());
            return 1;
        }
        t.restart();
        form.RefrescarContratos();
        refreshes.push_back(seconds(t));
        reads.push_back(read);
        refreshPerRead.push_back(refreshes.back() / read);
    }
    const double refresh = median(refreshes);

    // What the rows alone hold: the heap each dataset gives back when it closes. A
    // dataset of a thousand rows or fewer keeps its arrays' room when it closes (it
    // may be opened again at once), so there the figure says nothing: -1.
    const auto rowBytes = [](SClientDataSet& ds) {
        const int rows = ds.recordCount();
        const long before = heapBytes();
        ds.close();
        return rows > 1024 ? double(before - heapBytes()) / rows : -1.0;
    };
    const double noveltyRowBytes = rowBytes(novelties);
    const double contractRowBytes = rowBytes(*DtmNmNoved->QryNmContr);

    const QStringList problems = dialogs.problems();
    std::printf(
        "engine=%s n=%d rtt_ms=%g rtt_measured_ms=%.3f generated=%d saved=%d floor=%.4f floor_set=%.4f floor_copy=%.4f floor_copy_nokeys=%.4f floor_raw=%.4f read_floor=%.4f "
        "refresh_per_read=%.4f load=%.4f startup=%.4f include_window=%.4f include_quiet=%.4f save=%.4f refresh=%.4f "
        "contract_bytes=%.0f novelty_bytes=%.0f contract_heap=%.0f novelty_heap=%.0f contract_row=%.0f "
        "novelty_row=%.0f peak_bytes=%ld grid_insertions=%d\n",
        qPrintable(engine), n, roundTripMs, measuredRoundTrip, generated, savedAll ? 1 : 0, floors.rowByRow,
        floors.setBased, floors.copy, floors.copyWithoutKeys, floors.rawInsert, median(reads), median(refreshPerRead),
        load, startup, includeWindow, includeQuiet, save, refresh, double(afterLoad - beforeLoad) / n,
        double(afterInclude - afterLoad) / std::max(1, generatedWindow), double(heapAfterLoad - heapBeforeLoad) / n,
        double(heapAfterInclude - heapAfterLoad) / std::max(1, generatedWindow), contractRowBytes, noveltyRowBytes,
        peakBytes(), gridInsertions);
    for (const QString& problem : problems)
        std::fprintf(stderr, "%s\n", qPrintable(problem));
    OvOpUnLoadDll();
    setDialogService(nullptr);
    const bool whole = exposed && active && shownAgain && discarded && savedAll && generatedWindow == n
        && generated == n && problems.isEmpty();
    if (!whole)
        std::fprintf(stderr, "the run is not whole: window %s, %d and %d of %d generated, %s\n",
                     exposed && active && shownAgain ? "shown" : "not shown", generatedWindow, generated, n,
                     savedAll ? "all saved" : "not all saved");
    return whole ? 0 : 1;
}
