// The capture at scale: include all and save through the real window and data
// module, the database's own floor for the same work, a refresh with every contract
// marked, an exclude of 1,000 rows, and memory. One engine and one size per run, so
// that the peak memory is this run's:
//
//   capture_bench sqlite|postgresql N [conninfo of an empty PostgreSQL database]
//
// prints one line of "name=value" pairs (seconds, bytes).

#include "tests/support/test_database.h"

#include "data/data_module.h"
#include "module/include/duzozaru.h"
#include "forms/capture_form.h"
#include "module/framework/db_grid.h"
#include "module/framework/dialogs.h"
#include "tests/support/recording_dialogs.h"
#include "platform/rtl/conversions.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"
#include "server/sql_values.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace orvane;

namespace {

double seconds(QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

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

// The floor on SQLite: N period queries and N inserts, prepared, one transaction.
double sqliteFloor(const QString& path, int n)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* period = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "select num_peri,fec_desd,fec_hast,blo_nove,per_cier from nm_perio where cod_empr = ? and cod_pare = ? "
                           "and fec_desd <= ? and fec_hast >= ?", -1, &period, nullptr);
    sqlite3_prepare_v2(db, "insert into nm_noved (cod_empr, rmt_nove, cod_empl, nro_cont, cod_conc, sec_conc, fec_pago, fec_real, "
                           "tip_nove, can_nove, val_cuot, num_cuot, val_tota, sal_nove, for_vaca, for_pri1, for_pri2, for_cesa, "
                           "cod_ccos, cod_terc, abr_apli, sec_apli, obs_erva, est_nove, act_usua, act_hora, act_esta) values "
                           "(1,0,?,?,20,0,?,?,'V',0,1000,0,0,0,'','','','',0,0,'US',0,'CAPTURA NOVEDADES RAPIDAS','D','SUPERV',?,'A')",
                       -1, &insert, nullptr);
    const QByteArray date = server::dateTimeToSqlText(makeDateTime(QDate(2026, 3, 15)));
    for (int i = 0; i < n; ++i) {
        sqlite3_bind_int(period, 1, 1);
        sqlite3_bind_int(period, 2, 10);
        sqlite3_bind_text(period, 3, date.constData(), int(date.size()), SQLITE_STATIC);
        sqlite3_bind_text(period, 4, date.constData(), int(date.size()), SQLITE_STATIC);
        while (sqlite3_step(period) == SQLITE_ROW) {
        }
        sqlite3_reset(period);
        const QByteArray number = QStringLiteral("G%1").arg(i + 1, 7, 10, QLatin1Char('0')).toUtf8();
        const QByteArray stamp = server::dateTimeToSqlText(now());
        sqlite3_bind_double(insert, 1, 1000000.0 + i);
        sqlite3_bind_text(insert, 2, number.constData(), int(number.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, date.constData(), int(date.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, date.constData(), int(date.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, stamp.constData(), int(stamp.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(period);
    sqlite3_finalize(insert);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); // measured, not kept
    const double elapsed = seconds(t);
    sqlite3_close(db);
    return elapsed;
}

// Reading every contract with every column straight from the C library: what the
// contract refresh cannot go below.
const char* const kContractsQuery = "select * from nm_contr where ind_acti <> 'I'";

double sqliteReadFloor(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, kContractsQuery, -1, &stmt, nullptr);
    const int columns = sqlite3_column_count(stmt);
    std::size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER: bytes += std::size_t(sqlite3_column_int64(stmt, c) & 1); break;
            case SQLITE_FLOAT: bytes += sqlite3_column_double(stmt, c) > 0 ? 1 : 0; break;
            case SQLITE_NULL: break;
            default:
                sqlite3_column_text(stmt, c);
                bytes += std::size_t(sqlite3_column_bytes(stmt, c));
            }
        }
    }
    sqlite3_finalize(stmt);
    const double elapsed = seconds(t);
    sqlite3_close(db);
    return bytes > 0 ? elapsed : -1;
}

double postgresReadFloor(const QString& conninfo)
{
    PGconn* c = PQconnectdb(conninfo.toUtf8().constData());
    QElapsedTimer t;
    t.start();
    PGresult* r = PQexec(c, kContractsQuery);
    std::size_t bytes = 0;
    for (int row = 0; row < PQntuples(r); ++row)
        for (int col = 0; col < PQnfields(r); ++col)
            bytes += std::size_t(PQgetlength(r, row, col));
    PQclear(r);
    const double elapsed = seconds(t);
    PQfinish(c);
    return bytes > 0 ? elapsed : -1;
}

// The floors on PostgreSQL: one round trip per period query and per insert; and the
// inserts alone through COPY.
std::pair<double, double> postgresFloor(const QString& conninfo, int n)
{
    PGconn* c = PQconnectdb(conninfo.toUtf8().constData());
    const auto exec = [c](const char* sql) { PQclear(PQexec(c, sql)); };
    QElapsedTimer t;
    t.start();
    exec("BEGIN");
    PQclear(PQprepare(c, "p", "select num_peri,fec_desd,fec_hast,blo_nove,per_cier from nm_perio where cod_empr = $1 and "
                              "cod_pare = $2 and fec_desd <= $3 and fec_hast >= $4", 0, nullptr));
    PQclear(PQprepare(c, "i", "insert into nm_noved (cod_empr, rmt_nove, cod_empl, nro_cont, cod_conc, sec_conc, fec_pago, fec_real, "
                              "tip_nove, can_nove, val_cuot, num_cuot, val_tota, sal_nove, for_vaca, for_pri1, for_pri2, for_cesa, "
                              "cod_ccos, cod_terc, abr_apli, sec_apli, obs_erva, est_nove, act_usua, act_hora, act_esta) values "
                              "(1,0,$1,$2,20,0,$3,$3,'V',0,1000,0,0,0,'','','','',0,0,'US',0,'CAPTURA NOVEDADES RAPIDAS','D','SUPERV',$4,'A')",
                      0, nullptr));
    const QByteArray date = server::dateTimeToSqlText(makeDateTime(QDate(2026, 3, 15)));
    for (int i = 0; i < n; ++i) {
        const char* periodArgs[] = {"1", "10", date.constData(), date.constData()};
        PQclear(PQexecPrepared(c, "p", 4, periodArgs, nullptr, nullptr, 0));
        const QByteArray id = QByteArray::number(1000000 + i);
        const QByteArray number = QStringLiteral("G%1").arg(i + 1, 7, 10, QLatin1Char('0')).toUtf8();
        const QByteArray stamp = server::dateTimeToSqlText(now());
        const char* insertArgs[] = {id.constData(), number.constData(), date.constData(), stamp.constData()};
        PQclear(PQexecPrepared(c, "i", 4, insertArgs, nullptr, nullptr, 0));
    }
    exec("ROLLBACK");
    const double roundTrips = seconds(t);
    t.restart();
    exec("BEGIN");
    exec("COPY nm_noved (cod_empr, cod_empl, nro_cont, cod_conc, fec_pago, fec_real, tip_nove, val_cuot, obs_erva, est_nove, "
         "act_usua, act_hora, act_esta) FROM STDIN");
    QByteArray rows;
    for (int i = 0; i < n; ++i) {
        rows += "1\t" + QByteArray::number(1000000 + i) + "\tG" + QByteArray::number(i + 1).rightJustified(7, '0') + "\t20\t" + date
            + "\t" + date + "\tV\t1000\tCAPTURA NOVEDADES RAPIDAS\tD\tSUPERV\t" + server::dateTimeToSqlText(now()) + "\tA\n";
        if (rows.size() > (1 << 20)) {
            PQputCopyData(c, rows.constData(), int(rows.size()));
            rows.clear();
        }
    }
    PQputCopyData(c, rows.constData(), int(rows.size()));
    PQputCopyEnd(c, nullptr);
    PQclear(PQgetResult(c));
    exec("ROLLBACK");
    const double copy = seconds(t);
    PQfinish(c);
    return {roundTrips, copy};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: capture_bench sqlite|postgresql N [conninfo]\n");
        return 2;
    }
    QLocale::setDefault(QLocale(QStringLiteral("es_CO")));
    const QString engine = QString::fromLatin1(argv[1]);
    const int n = std::atoi(argv[2]);
    QTemporaryDir dir;
    const QString alias = engine == QLatin1String("sqlite") ? dir.filePath(QStringLiteral("bench.db")) : QString::fromLocal8Bit(argv[3]);
    {
        auto backend = server::Backend::open({engine, alias, {}, engine == QLatin1String("sqlite")});
        server::createSchema(*backend);
        server::generateCompany(*backend, n, {{"SUPERV", "Supervisora", "D", "bench"}});
    }
    double floor = 0, floorCopy = 0, readFloor = 0;
    if (engine == QLatin1String("sqlite")) {
        floor = sqliteFloor(alias, n);
        readFloor = sqliteReadFloor(alias);
    } else {
        std::tie(floor, floorCopy) = postgresFloor(alias, n);
        readFloor = postgresReadFloor(alias);
    }

    auto recorder = std::make_unique<test::RecordingDialogService>();
    test::RecordingDialogService& dialogs = *recorder;
    setDialogService(std::move(recorder));
    const long beforeLoad = residentBytes();
    const long heapBeforeLoad = heapBytes();
    QElapsedTimer t;
    t.start();
    const std::u16string texts[] = {engine.toStdU16String(), alias.toStdU16String(), u"", u"SUPERV", u"bench", u"1", u"", u""};
    OvOpLoadDllW(0, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(), texts[4].c_str(), texts[5].c_str(),
                 texts[6].c_str(), texts[7].c_str());
    const double load = seconds(t);
    const long afterLoad = residentBytes();
    const long heapAfterLoad = heapBytes();
    TFrmNmNovRL& form = *FrmNmNovRL;
    dialogs.onModal(QStringLiteral("orvane::TFrmBuscar"), [](QDialog&) {
        DtmNmNoved->QryNmConce->locate(QStringLiteral("cod_conc"), {20});
        return int(mrOk);
    });
    form.SpeedButton5Click(nullptr);
    form.EdtVal_tota->setText(QStringLiteral("1000"));
    form.Edtfec_pago->setText(QStringLiteral("15/03/2026"));

    // BENCH_DETACH=1: the novelty grid off during the walk, to see what showing costs.
    if (qEnvironmentVariableIntValue("BENCH_DETACH") == 1)
        form.DBGrdNovedad->setDataSource(nullptr);
    t.restart();
    form.IncAllBtnClick(nullptr);
    const double includeAll = seconds(t);
    const long afterInclude = residentBytes();
    const long heapAfterInclude = heapBytes();
    const int generated = DtmNmNoved->QryNmNoved->recordCount();

    t.restart();
    const bool savedAll = form.save();
    const double save = seconds(t);

    t.restart();
    form.RefrescarContratos();
    const double refresh = seconds(t);

    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;
    QList<Bookmark> marks;
    for (int row = 0; row < std::min(1000, novelties.displayRowCount()); ++row)
        marks << novelties.bookmarkAt(row * std::max(1, novelties.displayRowCount() / 1000));
    form.DBGrdNovedad->selectBookmarks(marks);
    t.restart();
    form.ExcludeBtnClick(nullptr);
    const double exclude = seconds(t);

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

    std::printf("engine=%s n=%d generated=%d saved=%d floor=%.4f floor_copy=%.4f load=%.4f include_all=%.4f save=%.4f "
                "refresh=%.4f read_floor=%.4f exclude_1000=%.4f contract_bytes=%.0f novelty_bytes=%.0f contract_heap=%.0f "
                "novelty_heap=%.0f contract_row=%.0f novelty_row=%.0f peak_bytes=%ld\n",
                argv[1], n, generated, savedAll ? 1 : 0, floor, floorCopy, load, includeAll, save, refresh, readFloor, exclude,
                double(afterLoad - beforeLoad) / n, double(afterInclude - afterLoad) / std::max(1, generated),
                double(heapAfterLoad - heapBeforeLoad) / n, double(heapAfterInclude - heapAfterLoad) / std::max(1, generated),
                contractRowBytes, noveltyRowBytes, peakBytes());
    OvOpUnLoadDll();
    setDialogService(nullptr);
    return savedAll && generated == n ? 0 : 1;
}
