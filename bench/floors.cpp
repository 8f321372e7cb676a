// SPDX-License-Identifier: Apache-2.0
#include "bench/floors.h"

#include "platform/rtl/conversions.h"
#include "server/sql_values.h"

#include <QByteArray>
#include <QDate>
#include <QElapsedTimer>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane::bench {

namespace {

// Every contract of company 1 with the period code of its prototype group: what the
// capture holds in memory before its walk (the contracts and the groups) and so what
// no floor times.
struct Contract {
    // The values stay in the text the database gave. The SQLite floors convert the numbers when
    // they bind them; the PostgreSQL ones pass the text on as parameters or COPY fields.
    QByteArray codEmpl;
    QByteArray nroCont;
    QByteArray codPare;
};

// The inner join drops a contract whose prototype group is missing. The floors that use this list
// compare its size with the expected count, so such a gap ends in an error and not in a faster
// time.
const char* const kContractsWithPeriodCode =
    "select c.cod_empl, c.nro_cont, g.cod_pare from nm_contr c "
    "join nm_gprot g on g.cod_empr = c.cod_empr and g.cod_gpro = c.cod_gpro "
    "where c.cod_empr = 1 and c.ind_acti <> 'I' order by c.cod_empl, c.nro_cont";

// The refresh's query, every column of every contract.
const char* const kAllContracts = "select * from nm_contr where ind_acti <> 'I'";

// The 27 columns in the order that both the values lists and kSetBasedSelect follow. The trailing
// space lets either be appended directly.
const char* const kInsertColumns =
    "insert into nm_noved (cod_empr, rmt_nove, cod_empl, nro_cont, cod_conc, sec_conc, fec_pago, fec_real, tip_nove, "
    "can_nove, val_cuot, num_cuot, val_tota, sal_nove, for_vaca, for_pri1, for_pri2, for_cesa, cod_ccos, cod_terc, "
    "abr_apli, sec_apli, obs_erva, est_nove, act_usua, act_hora, act_esta) ";

// The same 27 columns in the same order as kInsertColumns, in the form COPY wants. A column added
// to one has to be added to the other, and to the tab-separated line postgresCopy builds.
const char* const kCopyColumns =
    "(cod_empr, rmt_nove, cod_empl, nro_cont, cod_conc, sec_conc, fec_pago, fec_real, tip_nove, "
    "can_nove, val_cuot, num_cuot, val_tota, sal_nove, for_vaca, for_pri1, for_pri2, for_cesa, "
    "cod_ccos, cod_terc, abr_apli, sec_apli, obs_erva, est_nove, act_usua, act_hora, act_esta)";

// The same day that capture_bench types into the window as 15/03/2026, so floors and capture look
// for the same periods. The generated company needs a period covering it for each group in use.
QByteArray paymentDate()
{
    return server::dateTimeToSqlText(makeDateTime(QDate(2026, 3, 15)));
}

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// Ends a floor at the first thing that is not as expected. capture_bench catches the FloorError,
// prints its text and exits with 1, so no time is reported for work that was not done in full.
[[noreturn]] void fail(const std::string& what)
{
    throw FloorError(what);
}

// Read includes the closing read of the contracts in the measured time. The raw insert and the
// COPY floors pass Nothing, so that their figures hold the write without it.
enum class Then { Read, Nothing };

// Times |write| and then, unless told not to, the closing read of every contract;
// what the write committed is removed again, untimed.
template<typename Db, typename Write> double timed(Db& db, int expected, Then then, Write&& write)
{
    QElapsedTimer t;
    t.start();
    // The callable has to commit its own transaction: the cleanup below runs outside it, and
    // VACUUM is refused inside a transaction block. Db may be any class with readContracts and
    // emptyNovelties, which is how both engines share this timing.
    write();
    if (then == Then::Read)
        db.readContracts(expected);
    // Taken before the cleanup, whose cost would otherwise count. An exception from the write or
    // the read leaves before this point, and then the novelties are not emptied here.
    const double elapsed = seconds(t);
    db.emptyNovelties();
    return elapsed;
}

template<typename Db, typename Write> double timed(Db& db, int expected, Write&& write)
{
    return timed(db, expected, Then::Read, std::forward<Write>(write));
}

// ---- SQLite ----

class Sqlite {
public:
    explicit Sqlite(const QString& path)
    {
        // Without SQLITE_OPEN_CREATE a wrong path is an error and not a new empty database.
        // NOMUTEX leaves out SQLite's own locking, so one connection must not be used by two
        // threads at once.
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK)
            fail("cannot open " + path.toStdString());
        // As the application opens it.
        exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL");
    }
    ~Sqlite() { sqlite3_close(m_db); }

    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(std::string(sql) + ": " + sqlite3_errmsg(m_db));
    }
    // The success code depends on the call: SQLITE_OK for prepare and bind, SQLITE_ROW for a step
    // that must find a row, SQLITE_DONE for one that must finish. The caller therefore names the
    // one it needs.
    void check(int rc, int expected, const char* what)
    {
        if (rc != expected)
            fail(std::string(what) + ": " + sqlite3_errmsg(m_db));
    }
    // The object owns the statement and the caller gets a bare pointer, which it must not
    // finalize.
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* stmt = nullptr;
        check(sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr), SQLITE_OK, sql);
        m_statements.emplace_back(stmt, &sqlite3_finalize);
        return stmt;
    }
    // Counts the rows of the latest finished insert, update or delete, so it has to be read before
    // the next one runs.
    int changes() const { return sqlite3_changes(m_db); }

    // The column text is valid just until the next step, so each value is copied into a
    // QByteArray. The loop ends on any code but SQLITE_ROW, and the check after it tells the
    // normal end from an error.
    std::vector<Contract> contracts()
    {
        sqlite3_stmt* stmt = prepare(kContractsWithPeriodCode);
        std::vector<Contract> list;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            list.push_back({QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))),
                            QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))),
                            QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)))});
        check(rc, SQLITE_DONE, kContractsWithPeriodCode);
        return list;
    }

    // Reads every value of every contract; fails unless there are |expected| of them.
    void readContracts(int expected)
    {
        sqlite3_stmt* stmt = prepare(kAllContracts);
        const int columns = sqlite3_column_count(stmt);
        int rows = 0;
        // Adds up something from the values so that fetching them is real work with a used result.
        // A sum of zero fails the read, so at least one contract with data is needed.
        std::size_t touched = 0;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    touched += std::size_t(sqlite3_column_int64(stmt, c) & 1);
                    break;
                case SQLITE_FLOAT:
                    touched += sqlite3_column_double(stmt, c) > 0 ? 1 : 0;
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    // The text is asked for first because that call may convert the value; the
                    // byte count then refers to the converted UTF-8 text.
                    sqlite3_column_text(stmt, c);
                    touched += std::size_t(sqlite3_column_bytes(stmt, c));
                }
            }
        }
        check(rc, SQLITE_DONE, kAllContracts);
        if (rows != expected || touched == 0)
            fail("the closing read gave " + std::to_string(rows) + " contracts, not " + std::to_string(expected));
    }

    // Untimed: what a floor committed goes again, and the log with it.
    void emptyNovelties()
    {
        exec("delete from nm_noved");
        // Moves the log into the database file and cuts it to zero length, so the next floor does
        // not start with the pages this one wrote.
        exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }

    void bindText(sqlite3_stmt* stmt, int at, const QByteArray& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. Callers rely on it when
        // they pass a temporary, such as the text of now().
        check(sqlite3_bind_text(stmt, at, text.constData(), int(text.size()), SQLITE_TRANSIENT), SQLITE_OK, "bind");
    }

private:
    sqlite3* m_db = nullptr;
    std::vector<std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>> m_statements;
};

// Does the work one contract at a time: look up the period, check it, insert one row, all in a
// single transaction. The contracts are loaded before the clock starts, while preparing the two
// statements is part of the measured time.
double sqliteRowByRow(const QString& path, int expected)
{
    Sqlite db(path);
    const std::vector<Contract> contracts = db.contracts();
    if (int(contracts.size()) != expected)
        fail("the company has " + std::to_string(contracts.size()) + " contracts");
    const QByteArray date = paymentDate();
    return timed(db, expected, [&] {
        // IMMEDIATE takes the write lock at the start, so a competing writer shows up here and not
        // at the first insert.
        db.exec("BEGIN IMMEDIATE");
        sqlite3_stmt* period =
            db.prepare("select num_peri,fec_desd,fec_hast,blo_nove,per_cier from nm_perio where cod_empr = ? "
                       "and cod_pare = ? and fec_desd <= ? and fec_hast >= ?");
        sqlite3_stmt* insert = db.prepare((std::string(kInsertColumns)
                                           + "values (1,0,?,?,20,0,?,?,'V',0,1000,0,0,0,'','','','',0,0,'US',0,"
                                             "'CAPTURA NOVEDADES RAPIDAS','D','SUPERV',?,'A')")
                                              .c_str());
        for (const Contract& c : contracts) {
            db.check(sqlite3_bind_int(period, 1, 1), SQLITE_OK, "bind");
            db.check(sqlite3_bind_int(period, 2, c.codPare.toInt()), SQLITE_OK, "bind");
            db.bindText(period, 3, date);
            db.bindText(period, 4, date);
            db.check(sqlite3_step(period), SQLITE_ROW, "no period covers the payment date");
            // Column 3 is blo_nove, of the first period found. A null there counts as not blocked,
            // like the coalesce to 'N' in the set-based query. The text is compared before the
            // next step, which would invalidate the pointer.
            const char* blocked = reinterpret_cast<const char*>(sqlite3_column_text(period, 3));
            if (blocked && std::strcmp(blocked, "S") == 0)
                fail("the period is blocked");
            int rc;
            // Steps through any further periods, so the whole result is paid for, as it is with
            // PostgreSQL, and an error after the first row is still noticed.
            while ((rc = sqlite3_step(period)) == SQLITE_ROW) { }
            db.check(rc, SQLITE_DONE, "period query");
            // A statement must be reset before it is bound again; without this the bind for the
            // next contract would fail.
            sqlite3_reset(period);

            db.check(sqlite3_bind_double(insert, 1, c.codEmpl.toDouble()), SQLITE_OK, "bind");
            db.bindText(insert, 2, c.nroCont);
            db.bindText(insert, 3, date);
            db.bindText(insert, 4, date);
            // A new time stamp per contract, so its formatting is part of the row-by-row cost.
            db.bindText(insert, 5, server::dateTimeToSqlText(now()));
            db.check(sqlite3_step(insert), SQLITE_DONE, "insert");
            if (db.changes() != 1)
                fail("an insert wrote " + std::to_string(db.changes()) + " rows");
            sqlite3_reset(insert);
        }
        db.exec("COMMIT");
    });
}

// Every check the capture makes of a contract, as the database would best make them
// all at once: the job's level allows the concept (settled once per job), the
// contract has a cost centre where the concept needs one, and its prototype group
// leads to a period that covers the payment date and whose first such period is not
// blocked (settled once per group, so that no contract walks the group's periods).
// Materialized, so that neither engine folds a settled answer back into the walk.
const char* const kSetBasedSelect =
    "with allowed_jobs as materialized ("
    "  select j.cod_carg from nm_cargo j join nm_nconc a on a.cod_empr = j.cod_empr and a.cod_nive = j.cod_nive "
    "  where j.cod_empr = 1 and a.cod_conc = 20), "
    "open_groups as materialized ("
    "  select g.cod_gpro from nm_gprot g where g.cod_empr = 1 and "
    "  (select coalesce(p.blo_nove, 'N') from nm_perio p where p.cod_empr = g.cod_empr and p.cod_pare = g.cod_pare "
    "   and p.fec_desd <= %1 and p.fec_hast >= %1 limit 1) <> 'S'), "
    "concept as materialized (select coalesce(exi_ccos, '') as exi_ccos from nm_conce where cod_empr = 1 and cod_conc = 20) "
    "select 1,0,c.cod_empl,c.nro_cont,20,0,%1,%1,'V',0,1000,0,0,0,'','','','',"
    "case when k.exi_ccos = 'S' then c.cod_ccos else 0 end,0,'US',0,'CAPTURA NOVEDADES RAPIDAS','D','SUPERV',%2,'A' "
    "from nm_contr c cross join concept k "
    "where c.cod_empr = 1 and c.ind_acti <> 'I' "
    "and c.cod_carg in (select cod_carg from allowed_jobs) "
    "and c.cod_gpro in (select cod_gpro from open_groups) "
    "and (k.exi_ccos <> 'S' or c.cod_ccos is not null)";

// Puts the engine's own parameter notation into the shared query. %1 is the payment date and
// occurs several times, %2 is the time stamp; both engines let a numbered parameter be repeated,
// so two bound values are enough.
std::string setBasedInsert(const char* date, const char* stamp)
{
    return std::string(kInsertColumns)
        + QString::fromLatin1(kSetBasedSelect).arg(QLatin1String(date), QLatin1String(stamp)).toStdString();
}

double sqliteSetBased(const QString& path, int expected)
{
    Sqlite db(path);
    // No contract list is loaded here, since the database finds the rows itself. Building and
    // preparing the statement falls inside the measured time.
    return timed(db, expected, [&] {
        db.exec("BEGIN IMMEDIATE");
        sqlite3_stmt* insert = db.prepare(setBasedInsert("?1", "?2").c_str());
        db.bindText(insert, 1, paymentDate());
        db.bindText(insert, 2, server::dateTimeToSqlText(now()));
        db.check(sqlite3_step(insert), SQLITE_DONE, "insert ... select");
        // A contract that fails one of the query's conditions is left out silently. A group with
        // no covering period, for example, compares null with 'S' and is not selected. This count
        // is what turns such a loss into an error.
        if (db.changes() != expected)
            fail("insert ... select wrote " + std::to_string(db.changes()) + " rows");
        db.exec("COMMIT");
    });
}

// The same inserts as sqliteRowByRow without the period queries, the stamp per row and the closing
// read. What remains is the price of binding, stepping and committing.
double sqliteRawInsert(const QString& path, int expected)
{
    Sqlite db(path);
    const std::vector<Contract> contracts = db.contracts();
    if (int(contracts.size()) != expected)
        fail("the company has " + std::to_string(contracts.size()) + " contracts");
    const QByteArray date = paymentDate();
    // One stamp made ahead of the clock serves the whole run, unlike in the row-by-row floor.
    const QByteArray stamp = server::dateTimeToSqlText(now());
    return timed(db, expected, Then::Nothing, [&] {
        db.exec("BEGIN IMMEDIATE");
        sqlite3_stmt* insert = db.prepare((std::string(kInsertColumns)
                                           + "values (1,0,?,?,20,0,?,?,'V',0,1000,0,0,0,'','','','',0,0,'US',0,"
                                             "'CAPTURA NOVEDADES RAPIDAS','D','SUPERV',?,'A')")
                                              .c_str());
        for (const Contract& c : contracts) {
            db.check(sqlite3_bind_double(insert, 1, c.codEmpl.toDouble()), SQLITE_OK, "bind");
            db.bindText(insert, 2, c.nroCont);
            db.bindText(insert, 3, date);
            db.bindText(insert, 4, date);
            db.bindText(insert, 5, stamp);
            db.check(sqlite3_step(insert), SQLITE_DONE, "insert");
            sqlite3_reset(insert);
        }
        db.exec("COMMIT");
    });
}

double sqliteRead(const QString& path, int expected)
{
    Sqlite db(path);
    // The cleanup in timed still runs, so even this read empties nm_noved.
    return timed(db, expected, [] {}); // the closing read alone
}

// ---- PostgreSQL ----

using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;

// Holds one connection and turns each unexpected status into a FloorError. It offers readContracts
// and emptyNovelties like the SQLite class, which is what timed needs.
class Postgres {
public:
    explicit Postgres(const QString& conninfo)
        : m_conn(PQconnectdb(conninfo.toUtf8().constData()))
    {
        if (PQstatus(m_conn) != CONNECTION_OK)
            fail(std::string("cannot connect: ") + PQerrorMessage(m_conn));
    }
    ~Postgres() { PQfinish(m_conn); }

    Result checked(PGresult* r, ExecStatusType expected, const std::string& what)
    {
        // Ownership is taken before the status is looked at, so a result that fails the check is
        // cleared as well when the exception leaves.
        Result result(r, &PQclear);
        if (!r || PQresultStatus(r) != expected)
            fail(what + ": " + PQerrorMessage(m_conn));
        return result;
    }
    // Commands without rows use the default status; a select has to pass PGRES_TUPLES_OK and the
    // start of a COPY PGRES_COPY_IN.
    Result exec(const std::string& sql, ExecStatusType expected = PGRES_COMMAND_OK)
    {
        return checked(PQexec(m_conn, sql.c_str()), expected, sql);
    }
    // A failed transaction's COMMIT answers ROLLBACK, with the status of a success.
    void commit()
    {
        const Result r = exec("COMMIT");
        if (std::strcmp(PQcmdStatus(r.get()), "COMMIT") != 0)
            fail(std::string("COMMIT answered ") + PQcmdStatus(r.get()));
    }
    void prepare(const char* name, const std::string& sql)
    {
        // No parameter types are given, so the server infers them from the columns. The name
        // belongs to the session, and as each floor opens its own connection, short names do not
        // collide.
        checked(PQprepare(m_conn, name, sql.c_str(), 0, nullptr), PGRES_COMMAND_OK, sql);
    }
    Result execPrepared(const char* name, int count, const char* const* values, ExecStatusType expected)
    {
        // Null lengths and formats mean text parameters ended by a zero byte; the last 0 asks for
        // text results.
        return checked(PQexecPrepared(m_conn, name, count, values, nullptr, nullptr, 0), expected, name);
    }
    static void expectRows(const Result& r, int expected, const char* what)
    {
        // The count arrives as text, such as "1" for a single insert. A command that reports none
        // gives an empty string, which atoi turns into 0.
        const char* tuples = PQcmdTuples(r.get());
        if (std::atoi(tuples) != expected)
            fail(std::string(what) + " wrote " + tuples + " rows, not " + std::to_string(expected));
    }
    PGconn* connection() { return m_conn; }

    std::vector<Contract> contracts()
    {
        const Result r = exec(kContractsWithPeriodCode, PGRES_TUPLES_OK);
        std::vector<Contract> list;
        for (int row = 0; row < PQntuples(r.get()); ++row)
            list.push_back({PQgetvalue(r.get(), row, 0), PQgetvalue(r.get(), row, 1), PQgetvalue(r.get(), row, 2)});
        return list;
    }

    void readContracts(int expected)
    {
        // PQexec returns once the complete result is on the client, so the transfer is part of the
        // time before the loop looks at the values.
        const Result r = exec(kAllContracts, PGRES_TUPLES_OK);
        std::size_t touched = 0;
        // A null value has length 0 and PQgetvalue gives an empty string for it, so reading the
        // first character is valid for every cell.
        for (int row = 0; row < PQntuples(r.get()); ++row)
            for (int col = 0; col < PQnfields(r.get()); ++col)
                touched += std::size_t(PQgetlength(r.get(), row, col)) + (*PQgetvalue(r.get(), row, col) == '1');
        if (PQntuples(r.get()) != expected || touched == 0)
            fail("the closing read gave " + std::to_string(PQntuples(r.get())) + " contracts, not "
                 + std::to_string(expected));
    }

    void emptyNovelties()
    {
        exec("delete from nm_noved");
        // Makes the space of the deleted rows reusable before the next floor writes. It is a
        // command of its own because VACUUM cannot run in a transaction block.
        exec("vacuum nm_noved");
    }

private:
    PGconn* m_conn;
};

std::vector<Contract> postgresContracts(Postgres& db, int expected)
{
    std::vector<Contract> contracts = db.contracts();
    if (int(contracts.size()) != expected)
        fail("the company has " + std::to_string(contracts.size()) + " contracts");
    return contracts;
}

// The same steps as sqliteRowByRow, but each contract costs two round trips, one for the period
// and one for the insert. With 10,000 contracts and 1 ms per trip, that is 20 s of waiting before
// any database work.
double postgresRowByRow(const QString& conninfo, int expected)
{
    Postgres db(conninfo);
    const std::vector<Contract> contracts = postgresContracts(db, expected);
    const QByteArray date = paymentDate();
    return timed(db, expected, [&] {
        db.exec("BEGIN");
        db.prepare("p",
                   "select num_peri,fec_desd,fec_hast,blo_nove,per_cier from nm_perio where cod_empr = $1 and "
                   "cod_pare = $2 and fec_desd <= $3 and fec_hast >= $4");
        db.prepare(
            "i",
            std::string(kInsertColumns)
                + "values (1,0,$1,$2,20,0,$3,$3,'V',0,1000,0,0,0,'','','','',0,0,'US',0,'CAPTURA NOVEDADES RAPIDAS',"
                  "'D','SUPERV',$4,'A')");
        for (const Contract& c : contracts) {
            const char* periodArgs[] = {"1", c.codPare.constData(), date.constData(), date.constData()};
            const Result period = db.execPrepared("p", 4, periodArgs, PGRES_TUPLES_OK);
            // A select without rows is still a success for libpq, so the missing period has to be
            // found by counting.
            if (PQntuples(period.get()) < 1)
                fail("no period covers the payment date");
            if (std::strcmp(PQgetvalue(period.get(), 0, 3), "S") == 0)
                fail("the period is blocked");
            // Kept in a named variable because insertArgs holds just the pointer; a temporary
            // would be gone before execPrepared reads it.
            const QByteArray stamp = server::dateTimeToSqlText(now());
            const char* insertArgs[] = {c.codEmpl.constData(), c.nroCont.constData(), date.constData(),
                                        stamp.constData()};
            // $3 fills both date columns, so four values are enough where the SQLite statement
            // binds five.
            Postgres::expectRows(db.execPrepared("i", 4, insertArgs, PGRES_COMMAND_OK), 1, "an insert");
        }
        db.commit();
    });
}

double postgresSetBased(const QString& conninfo, int expected)
{
    Postgres db(conninfo);
    const QByteArray date = paymentDate();
    return timed(db, expected, [&] {
        db.exec("BEGIN");
        const QByteArray stamp = server::dateTimeToSqlText(now());
        const char* args[] = {date.constData(), stamp.constData()};
        // The casts settle the type of both parameters, as PQexecParams is given none below.
        const std::string sql = setBasedInsert("cast($1 as timestamp(3))", "cast($2 as timestamp(3))");
        const Result inserted = db.checked(
            PQexecParams(db.connection(), sql.c_str(), 2, nullptr, args, nullptr, nullptr, 0), PGRES_COMMAND_OK, sql);
        Postgres::expectRows(inserted, expected, "insert ... select");
        db.commit();
    });
}

// The copy of nm_noved without its foreign keys, made and dropped untimed.
const char* const kTableWithoutKeys = "orv_bench_noved";

// Streams the contracts as COPY text in one command, with the period checks left out. The table is
// a parameter so that the same code can fill the copy without foreign keys; the cleanup in timed
// empties nm_noved whichever table was filled.
double postgresCopy(const QString& conninfo, int expected, const char* table = "nm_noved")
{
    Postgres db(conninfo);
    const std::vector<Contract> contracts = postgresContracts(db, expected);
    const QByteArray date = paymentDate();
    return timed(db, expected, Then::Nothing, [&] {
        db.exec("BEGIN");
        db.exec(std::string("COPY ") + table + ' ' + kCopyColumns + " FROM STDIN", PGRES_COPY_IN);
        QByteArray rows;
        const auto send = [&] {
            if (PQputCopyData(db.connection(), rows.constData(), int(rows.size())) != 1)
                fail(std::string("COPY data: ") + PQerrorMessage(db.connection()));
            rows.clear();
        };
        for (const Contract& c : contracts) {
            // One line has 27 tab-separated fields. The five tabs after the last 0 of the amounts
            // enclose the four empty for_ columns, which COPY reads as empty strings, since null
            // would be written \N.
            rows += "1\t0\t" + c.codEmpl + '\t' + c.nroCont + "\t20\t0\t" + date + '\t' + date
                + "\tV\t0\t1000\t0\t0\t0\t\t\t\t\t0\t0\tUS\t0\tCAPTURA NOVEDADES RAPIDAS\tD\tSUPERV\t"
                + server::dateTimeToSqlText(now()) + "\tA\n";
            // Sends whenever more than 1,048,576 bytes have gathered, so the buffer exceeds that
            // by one line at most and memory does not grow with the number of contracts.
            if (rows.size() > (1 << 20))
                send();
        }
        // The remainder, which has not reached the limit; leaving it out would lose the last rows.
        send();
        if (PQputCopyEnd(db.connection(), nullptr) != 1)
            fail(std::string("COPY end: ") + PQerrorMessage(db.connection()));
        // Errors the server finds in the rows, such as a broken constraint, arrive with this
        // result and not with the calls that sent the data.
        Postgres::expectRows(db.checked(PQgetResult(db.connection()), PGRES_COMMAND_OK, "COPY"), expected, "COPY");
        while (PGresult* rest = PQgetResult(db.connection())) // none; read until the null that ends the command
            PQclear(rest);
        db.commit();
    });
}

double postgresRead(const QString& conninfo, int expected)
{
    Postgres db(conninfo);
    return timed(db, expected, [] {}); // the closing read alone
}

} // namespace

// The floors run one after another, each on a connection of its own and each emptying nm_noved at
// its end, so they start from the same tables. -1 marks a row-by-row floor that was not run; the
// COPY figures are not set here.
Floors sqliteFloors(const QString& alias, int contracts, bool rowByRow)
{
    Floors f;
    f.rowByRow = rowByRow ? sqliteRowByRow(alias, contracts) : -1;
    f.setBased = sqliteSetBased(alias, contracts);
    f.rawInsert = sqliteRawInsert(alias, contracts);
    return f;
}

double postgresCopyWithoutKeys(const QString& conninfo, int expected)
{
    {
        Postgres db(conninfo);
        // Indexes, defaults and checks as nm_noved has them; LIKE copies no foreign key.
        db.exec(std::string("CREATE TABLE ") + kTableWithoutKeys + " (LIKE nm_noved INCLUDING ALL)");
    }
    // The table was created outside a transaction and is therefore already visible to the new
    // connection postgresCopy opens. Compared with the COPY into nm_noved, this time shows what
    // checking the foreign keys costs.
    const double elapsed = postgresCopy(conninfo, expected, kTableWithoutKeys);
    Postgres db(conninfo);
    db.exec(std::string("DROP TABLE ") + kTableWithoutKeys);
    return elapsed;
}

Floors postgresFloors(const QString& conninfo, int contracts, bool rowByRow)
{
    Floors f;
    // Here -1 also stands for a floor left out, and it is rawInsert that is not set, as just
    // SQLite measures it.
    f.rowByRow = rowByRow ? postgresRowByRow(conninfo, contracts) : -1;
    f.setBased = postgresSetBased(conninfo, contracts);
    f.copy = postgresCopy(conninfo, contracts);
    f.copyWithoutKeys = postgresCopyWithoutKeys(conninfo, contracts);
    return f;
}

double readFloor(const QString& engine, const QString& alias, int contracts)
{
    // Any engine name other than "sqlite" is taken as PostgreSQL. Both reads delete the rows of
    // nm_noved afterwards, so a caller must be done with the saved novelties before it asks for
    // this floor.
    return engine == QLatin1String("sqlite") ? sqliteRead(alias, contracts) : postgresRead(alias, contracts);
}

} // namespace orvane::bench
