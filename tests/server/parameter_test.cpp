// SPDX-License-Identifier: Apache-2.0
#include "tests/server/server_fixture.h"

#include "platform/rtl/exception.h"

#include <cmath>
#include <limits>

using namespace orvane;
using namespace orvane::server;

namespace orvane::test {
namespace {

using ParameterTest = ServerTest;

// What a database holds for one parameter value: SQLite keeps the storage class it
// was bound as (shown with its own text of the value), PostgreSQL the text it was sent.
struct Stored {
    QVariant value;
    const char* sqliteType;
    const char* sqliteText; // nullptr: null
    const char* postgresText;
};

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

std::vector<Stored> storedCases()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    return {
        {42, "integer", "42", "42"},
        {QVariant::fromValue<short>(-7), "integer", "-7", "-7"},
        {QVariant::fromValue<qlonglong>(qlonglong(1) << 40), "integer", "1099511627776", "1099511627776"},
        {QVariant::fromValue<uint>(4000000000u), "integer", "4000000000", "4000000000"},
        {QVariant::fromValue<ushort>(65535), "integer", "65535", "65535"},
        {true, "integer", "1", "1"},
        {QVariant::fromValue<qulonglong>(12), "text", "12", "12"},
        {0.1, "real", "0.1", "0.10000000000000001"},
        {1e16, "real", "1.0e+16", "10000000000000000"},
        {-2.5, "real", "-2.5", "-2.5"},
        {QVariant::fromValue<float>(1.5f), "real", "1.5", "1.5"},
        {inf, "real", "Inf", "inf"},
        {nan, "null", nullptr, "nan"},
        {QStringLiteral("CAPTURA NOVEDADES RAPIDAS"), "text", "CAPTURA NOVEDADES RAPIDAS", "CAPTURA NOVEDADES RAPIDAS"},
        {QStringLiteral("MUÑOZ ñ €"), "text", "MUÑOZ ñ €", "MUÑOZ ñ €"},
        {QStringLiteral(""), "text", "", ""},
        {QStringLiteral("a\tb\\"), "text", "a\tb\\", "a\tb\\"},
        {QStringLiteral("\\N"), "text", "\\N", "\\N"},
        {utc(2026, 3, 15), "text", "2026-03-15 00:00:00.000", "2026-03-15 00:00:00.000"},
        {utc(1969, 12, 31, 23, 59, 59, 999), "text", "1969-12-31 23:59:59.999", "1969-12-31 23:59:59.999"},
        {utc(1600, 2, 29, 12, 0, 0, 1), "text", "1600-02-29 12:00:00.001", "1600-02-29 12:00:00.001"},
        {utc(9999, 12, 31, 23, 59, 59, 999), "text", "9999-12-31 23:59:59.999", "9999-12-31 23:59:59.999"},
        {utc(12000, 1, 1), "text", "12000-01-01 00:00:00.000", "12000-01-01 00:00:00.000"},
        {utc(-1, 1, 1, 8), "text", "-001-01-01 08:00:00.000", "-001-01-01 08:00:00.000"},
        // The wall clock is written, whatever the zone.
        {QDateTime(QDate(2026, 3, 15), QTime(23, 30), Qt::OffsetFromUTC, 5 * 3600), "text", "2026-03-15 23:30:00.000",
         "2026-03-15 23:30:00.000"},
        {QDate(2026, 1, 31), "text", "2026-01-31 00:00:00.000", "2026-01-31 00:00:00.000"},
        {QVariant(), "null", nullptr, nullptr},
    };
}

// Each case's value as the database holds it, by row id, in one string per row.
QStringList storedRows(Backend& backend, const QString& table, bool sqlite)
{
    const QString sql = sqlite ? QStringLiteral("select id, typeof(v), cast(v as text) from %1 order by id").arg(table)
                               : QStringLiteral("select id, v from %1 order by id").arg(table);
    const DataPacket packet = backend.query(sql, {});
    QStringList rows;
    for (qsizetype r = 0; r < packet.rowCount(); ++r) {
        QString row = packet.value(r, 0).toString();
        for (int c = 1; c < packet.columns.size(); ++c)
            row += QLatin1Char('|')
                + (packet.value(r, c).isNull() ? QStringLiteral("<null>") : packet.value(r, c).toString());
        rows << row;
    }
    return rows;
}

QString expectedRow(int id, const Stored& c, bool sqlite)
{
    const auto text = [](const char* t) { return t ? QString::fromUtf8(t) : QStringLiteral("<null>"); };
    return sqlite ? QStringLiteral("%1|%2|%3").arg(id).arg(QLatin1String(c.sqliteType), text(c.sqliteText))
                  : QStringLiteral("%1|%2").arg(id).arg(text(c.postgresText));
}

// One statement at a time, two statements of the same length taking turns, and in
// batches (on PostgreSQL a short one of single statements and a long one by COPY),
// with the cases in a different order in each round, so that a value's text never
// leaks into the next row, the next parameter or the other statement.
TEST_P(ParameterTest, EveryTypeIsStoredAsItIsSentWhicheverWayItGoes)
{
    const bool sqlite = GetParam() == "sqlite";
    backend().executeScript(
        sqlite ? QStringLiteral("create table t_par (id integer, v); create table t_pas (id integer, v)")
               : QStringLiteral("create table t_par (id integer, v text); create table t_pas (id integer, v text)"));
    const std::vector<Stored> cases = storedCases();
    const int n = int(cases.size());
    // Every case once a round: backwards in odd rounds, turned by a few in even ones.
    const auto caseOf = [&](int id) -> const Stored& {
        const int round = id / n;
        return cases[std::size_t(round % 2 ? n - 1 - id % n : (id % n + 3 * round) % n)];
    };

    QStringList expectedPar, expectedPas;
    for (int id = 0; id < 2 * n; ++id) {
        const QString table = id % 2 ? QStringLiteral("t_pas") : QStringLiteral("t_par");
        backend().execute(QStringLiteral("insert into %1 (id, v) values (:id, :v)").arg(table), {id, caseOf(id).value});
        (id % 2 ? expectedPas : expectedPar) << expectedRow(id, caseOf(id), sqlite);
    }
    struct Batch {
        int first;
        int rows;
    };
    for (const Batch b : {Batch{2 * n, 5}, Batch{3 * n, 4 * n}}) {
        std::vector<QVariantList> rows;
        for (int id = b.first; id < b.first + b.rows; ++id) {
            rows.push_back({id, caseOf(id).value});
            expectedPar << expectedRow(id, caseOf(id), sqlite);
        }
        Transaction transaction(backend());
        backend().insertRows(QStringLiteral("t_par"), {QStringLiteral("id"), QStringLiteral("v")}, rows, {});
        transaction.commit();
    }
    EXPECT_EQ(storedRows(backend(), QStringLiteral("t_par"), sqlite).join(QLatin1Char('\n')),
              expectedPar.join(QLatin1Char('\n')));
    EXPECT_EQ(storedRows(backend(), QStringLiteral("t_pas"), sqlite).join(QLatin1Char('\n')),
              expectedPas.join(QLatin1Char('\n')));
}

// Insertions whose self-numbering key is given for some rows and left to the
// database for others go out in runs of the same columns: every row is written
// once, and a refusal names its own row whichever run it falls in.
TEST_P(ParameterTest, InsertionsWithAndWithoutTheirKeyAreEachWrittenAndNamed)
{
    insertContract(1, 1001, QStringLiteral("C-1"));
    const auto withKeys = [](std::initializer_list<QVariant> keys) {
        Delta delta = noveltyDelta(int(keys.size()));
        delta.columns.prepend(QStringLiteral("ide_nove"));
        delta.keyColumns.push_back(false);
        auto key = keys.begin();
        for (RowChange& change : delta.changes)
            change.newValues.insert(change.newValues.begin(), *key++);
        return delta;
    };
    appServer().applyUpdates({withKeys({QVariant(), QVariant(), 1000, QVariant(), 2000, 2001})});
    EXPECT_EQ(count(QStringLiteral("nm_noved")), 6);
    EXPECT_EQ(count(QStringLiteral("nm_noved"), QStringLiteral("where ide_nove in (1000, 2000, 2001)")), 3);
    EXPECT_EQ(count(QStringLiteral("(select distinct val_cuot from nm_noved) v")), 6);

    backend().execute(QStringLiteral("delete from nm_noved"), {});
    try {
        appServer().applyUpdates({withKeys({QVariant(), 900, QVariant(), 900, QVariant()})});
        FAIL() << "a key written twice was saved";
    } catch (const ApplyError& e) {
        EXPECT_EQ(e.changeIndex(), 3);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Saving row 4 of nm_noved (insert: ide_nove=900) failed: ")))
            << e.what();
    }
    EXPECT_EQ(count(QStringLiteral("nm_noved")), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, ParameterTest, allEngines(), engineName);

} // namespace
} // namespace orvane::test
