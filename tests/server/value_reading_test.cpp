// SPDX-License-Identifier: Apache-2.0
#include "tests/server/server_fixture.h"

#include "platform/rtl/exception.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace orvane;
using namespace orvane::server;

namespace orvane::test {
namespace {

using ValueReadingTest = ServerTest;

// A value either reads back as itself or is refused, naming its column and row.
TEST_P(ValueReadingTest, AValueOutsideItsColumnsTypeIsAnErrorNamingColumnAndRow)
{
    struct Case {
        const char* engine; // nullptr: both
        const char* column;
        QVariant stored;
        QVariant read; // null: refused
        // Used for refused values only: the text the message must quote. It is the value as the
        // engine gives it, so PostgreSQL's "10000-01-01" is expected with " 00:00:00" after it.
        const char* shown;
    };
    // SQLite's column types are affinities, not limits: it stores 40000 in a smallint or "doce" in
    // an integer column. PostgreSQL refuses those at the insert, so such cases name sqlite alone.
    backend().executeScript(
        QStringLiteral("create table t_vals (id integer, s smallint, n integer, b bigint, d timestamp)"));
    // The low 32 bits of 2^32 are all zero, so a reader that merely cut the value to an int would
    // return 0 instead of failing.
    const qint64 two32 = qint64(1) << 32;
    // The bigint cases mark the edges of a signed 32-bit int: -2147483648 reads back, while
    // 2147483648, one past the top, is refused even though the column can hold it.
    const Case cases[] = {
        {nullptr, "s", 32767, 32767, ""},
        {nullptr, "s", -32768, -32768, ""},
        {nullptr, "n", 2147483647, 2147483647, ""},
        {nullptr, "b", qint64(-2147483648LL), -2147483647 - 1, ""},
        {nullptr, "d", QStringLiteral("2026-02-28 23:59:59.999"),
         makeDateTime(QDate(2026, 2, 28), QTime(23, 59, 59, 999)), ""},
        {nullptr, "b", two32, {}, "4294967296"},
        {nullptr, "b", -two32, {}, "-4294967296"},
        {nullptr, "b", qint64(2147483648LL), {}, "2147483648"},
        {"sqlite", "s", 40000, {}, "40000"},
        {"sqlite", "n", two32 * 2, {}, "8589934592"},
        {"sqlite", "n", QStringLiteral("doce"), {}, "doce"},
        {"sqlite", "n", 2.5, {}, "2.5"},
        {"sqlite", "d", QStringLiteral("31/02/2026"), {}, "31/02/2026"},
        {"sqlite", "d", QStringLiteral("2026-02-31"), {}, "2026-02-31"},
        // The calendar's edges: leap days, the suite's day zero, the last day of year 9999.
        {nullptr, "d", QStringLiteral("2024-02-29 00:00:00.000"), makeDateTime(QDate(2024, 2, 29)), ""},
        {nullptr, "d", QStringLiteral("2000-02-29 12:30:00.000"), makeDateTime(QDate(2000, 2, 29), QTime(12, 30)), ""},
        {nullptr, "d", QStringLiteral("1899-12-30 00:00:00.000"), makeDateTime(QDate(1899, 12, 30)), ""},
        {nullptr, "d", QStringLiteral("9999-12-31 23:59:59.999"),
         makeDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)), ""},
        {"sqlite", "d", QStringLiteral("2100-02-29"), {}, "2100-02-29"},
        {"sqlite", "d", QStringLiteral("0000-01-01"), {}, "0000-01-01"},
        {"sqlite", "d", QStringLiteral("2026-13-01"), {}, "2026-13-01"},
        {"sqlite", "d", QStringLiteral("2026-01-00"), {}, "2026-01-00"},
        {"sqlite", "d", QStringLiteral("2026-01-01 24:00:00"), {}, "2026-01-01 24:00:00"},
        {"sqlite", "d", QStringLiteral("2026-01-01 23:60:00"), {}, "2026-01-01 23:60:00"},
        {"sqlite", "d", QStringLiteral("2026-01-01 23:59:60"), {}, "2026-01-01 23:59:60"},
        {"postgresql", "d", QStringLiteral("infinity"), {}, "infinity"},
        {"postgresql", "d", QStringLiteral("10000-01-01"), {}, "10000-01-01 00:00:00"},
    };
    for (const Case& c : cases) {
        // A case that names an engine runs on that one only; the others run on each.
        if (c.engine && GetParam() != c.engine)
            continue;
        const QString column = QString::fromLatin1(c.column);
        const std::string label = GetParam() + " " + c.column + " " + c.stored.toString().toStdString();
        // Emptying the table leaves each case with exactly two rows, whatever the case before it
        // stored.
        backend().execute(QStringLiteral("delete from t_vals"), {});
        // Row 1 holds a readable value in every column, so a refused value has to be reported as
        // row 2 and not simply as the first row.
        backend().execute(QStringLiteral("insert into t_vals (id, s, n, b, d) values (1, 1, 1, 1, :d)"),
                          {makeDateTime(QDate(2026, 1, 1))});
        // Only the column under test is filled; the rest of row 2 stays null.
        backend().execute(QStringLiteral("insert into t_vals (id, %1) values (2, :v)").arg(column), {c.stored});
        // The query takes the id and the column under test alone, and sorts by id, so the value in
        // question is at row index 1, column index 1.
        const QString sql = QStringLiteral("select id, %1 from t_vals order by id").arg(column);
        // A null expected value stands for a refusal and goes on to the second block.
        if (!c.read.isNull()) {
            try {
                const DataPacket packet = backend().query(sql, {});
                ASSERT_EQ(packet.rowCount(), 2) << label;
                EXPECT_EQ(packet.value(1, 1), c.read) << label;
            } catch (const EDatabaseError& e) {
                // Catching the error here reports the case by its label and lets the loop go on to
                // the remaining ones.
                ADD_FAILURE() << label << ": " << e.message().toStdString();
            }
            continue;
        }
        try {
            const DataPacket packet = backend().query(sql, {});
            // Reached only when a value that should be refused was read; what it was read as helps
            // to find the conversion at fault.
            ADD_FAILURE() << label << " read as " << packet.value(1, 1).toString().toStdString();
        } catch (const EDatabaseError& e) {
            const QString message = e.message();
            // For 40000 in the smallint column, the message must contain: row 2, column s holds
            // "40000". Rows are counted from 1 there, unlike the packet's indexes.
            EXPECT_TRUE(
                message.contains(QStringLiteral("row 2, column %1 holds \"%2\"").arg(column, QLatin1String(c.shown))))
                << label << ": " << message.toStdString();
            // The table's name must appear as well, so that the message leads back to the query
            // that failed.
            EXPECT_TRUE(message.contains(QLatin1String("t_vals"))) << label << ": " << message.toStdString();
        }
    }
}

// A query told which columns to keep describes every column and carries values only
// for those, named in any case; the others read as null, and a value there that would
// not read is not read at all.
TEST_P(ValueReadingTest, OnlyTheColumnsKeptCarryValues)
{
    backend().executeScript(QStringLiteral("create table t_keep (id integer, n integer, t varchar(10), d timestamp)"));
    const QDateTime date = makeDateTime(QDate(2026, 3, 15));
    backend().execute(
        QStringLiteral("insert into t_keep (id, n, t, d) values (1, 7, 'siete', :d1), (2, 8, 'ocho', :d2)"),
        {date, date});
    const QString sql = QStringLiteral("select * from t_keep order by id");
    const DataPacket all = backend().query(sql, {});
    // "T" differs in case from the column's name and must still match; "missing" matches no column
    // and must cause no error.
    const DataPacket some =
        backend().query(sql, {}, {QStringLiteral("T"), QStringLiteral("id"), QStringLiteral("missing")});
    // Leaving out values must not shift the columns: the count, names and types are the same as in
    // the full read, and so an index means the same column in both packets.
    ASSERT_EQ(some.columns.size(), all.columns.size());
    ASSERT_EQ(some.rowCount(), 2);
    for (qsizetype c = 0; c < all.columns.size(); ++c) {
        EXPECT_EQ(some.columns[c].name, all.columns[c].name);
        EXPECT_EQ(some.columns[c].type, all.columns[c].type);
        const bool kept = some.columns[c].name == QLatin1String("t") || some.columns[c].name == QLatin1String("id");
        EXPECT_EQ(some.kept(c), kept) << c;
        // A kept column must give what the full read gave, and any other a null QVariant, although
        // the table holds a value in every cell at this point.
        for (qsizetype r = 0; r < 2; ++r)
            EXPECT_EQ(some.value(r, c), kept ? all.value(r, c) : QVariant()) << r << " " << c;
    }
    // Only SQLite lets the word "doce" into an integer column, which is needed to have a value
    // that cannot be read.
    if (GetParam() == "sqlite") {
        backend().execute(QStringLiteral("insert into t_keep (id, n) values (3, 'doce')"), {});
        EXPECT_THROW(backend().query(sql, {}), EDatabaseError);
        // The same three rows read well once column n is left out, which shows that its values are
        // not converted first and dropped afterwards.
        EXPECT_EQ(backend().query(sql, {}, {QStringLiteral("id"), QStringLiteral("t")}).rowCount(), 3);
    }
}

// Floats read back exactly, the special values included where the engine keeps them.
TEST_P(ValueReadingTest, FloatsReadBackExactly)
{
    backend().executeScript(QStringLiteral("create table t_reals (id integer, f double precision)"));
    const double inf = std::numeric_limits<double>::infinity();
    // Values that a short decimal text would spoil: 0.1 has no exact binary form, 5e-324 is the
    // smallest positive double, and 123456789.123456789 needs more than 15 digits to come back the
    // same.
    std::vector<double> values = {0.0, -0.5, 0.1, 1000000.0, 1e+300, 5e-324, 123456789.123456789, -1e-7};
    if (GetParam() == "postgresql")
        values.insert(values.end(), {inf, -inf});
    for (std::size_t i = 0; i < values.size(); ++i)
        backend().execute(QStringLiteral("insert into t_reals (id, f) values (:id, :f)"), {int(i), values[i]});
    // NaN stays out of the list because it equals nothing, itself included, and the equality check
    // below would fail. Id 100 sorts it after the others, whose ids run from 0 to 9.
    if (GetParam() == "postgresql")
        backend().executeScript(QStringLiteral("insert into t_reals (id, f) values (100, 'NaN')"));
    const DataPacket packet = backend().query(QStringLiteral("select f from t_reals order by id"), {});
    // Eight rows on SQLite; on PostgreSQL eleven, with the two infinities and the NaN.
    ASSERT_EQ(packet.rowCount(), qsizetype(values.size()) + (GetParam() == "postgresql" ? 1 : 0));
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(packet.value(qsizetype(i), 0).toDouble(), values[i]) << i;
    if (GetParam() == "postgresql") {
        EXPECT_TRUE(std::isnan(packet.value(qsizetype(values.size()), 0).toDouble()));
    }
}

// Of several values that do not read, the one named is the first as the rows come.
TEST_P(ValueReadingTest, TheFirstUnreadableValueInRowOrderIsNamed)
{
    backend().executeScript(QStringLiteral("create table t_wide (id integer, a bigint, b bigint)"));
    const qint64 two32 = qint64(1) << 32;
    // Row 2 is bad in column b and row 3 in column a. A reader that went down one column at a time
    // would meet row 3 first, as a stands before b; the error must still name row 2. Values bind
    // in the order the names appear, so :b takes 4294967298.
    backend().execute(QStringLiteral("insert into t_wide (id, a, b) values (1, 1, 1), (2, 1, :b), (3, :a, 1)"),
                      {two32 + 2, two32 + 3});
    try {
        const DataPacket packet = backend().query(QStringLiteral("select id, a, b from t_wide order by id"), {});
        ADD_FAILURE() << "read " << packet.rowCount() << " rows";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("row 2, column b holds \"4294967298\"")))
            << e.message().toStdString();
    }
}

// Short texts that repeat down a column are shared, long or distinct ones are not;
// either way each row reads back its own text, also when two differ only in their
// last bytes or in their length.
TEST_P(ValueReadingTest, RepeatedAndNearlyEqualTextsReadBackAsStored)
{
    backend().executeScript(QStringLiteral("create table t_texts (id integer, t varchar(40))"));
    // The lengths sit around 8 and 16 bytes: 8 and 9, then two of 16 that differ in the last
    // letter, then 17 and 18. The list also holds both a null and an empty text, which must not be
    // taken for each other.
    const QStringList texts = {QStringLiteral("ABCDEFGHIJKLMNOP"),
                               QStringLiteral("ABCDEFGHIJKLMNOQ"),
                               QStringLiteral("ABCDEFGH"),
                               QStringLiteral("ABCDEFGHI"),
                               QStringLiteral("ABCDEFGHIJKLMNOPQ"),
                               QString(),
                               QStringLiteral("ñandú"),
                               QStringLiteral("ABCDEFGHIJKLMNOPQR"),
                               QStringLiteral("")};
    QStringList stored;
    for (int row = 0; row < 600; ++row) {
        // First the texts in turn, so they are shared; then a distinct text on every
        // row, so that the column stops sharing half way.
        const QString text = row < 300 ? texts[row % texts.size()] : QStringLiteral("T%1").arg(row);
        // A null text is bound as a null QVariant, so the row stores an SQL null, while the empty
        // text is stored as an empty text.
        backend().execute(QStringLiteral("insert into t_texts (id, t) values (:id, :t)"),
                          {row, text.isNull() ? QVariant() : QVariant(text)});
        stored << text;
    }
    const DataPacket packet = backend().query(QStringLiteral("select id, t from t_texts order by id"), {});
    ASSERT_EQ(packet.rowCount(), stored.size());
    for (int row = 0; row < stored.size(); ++row) {
        const QVariant read = packet.value(row, 1);
        // Null is compared apart from the text, because a null QString and an empty one are equal
        // and toString gives an empty text for both.
        EXPECT_EQ(read.isNull(), stored[row].isNull()) << row;
        EXPECT_EQ(read.toString(), stored[row]) << row;
    }
}

// Runs every test of this suite once for each engine that allEngines() lists.
INSTANTIATE_TEST_SUITE_P(Engines, ValueReadingTest, allEngines(), engineName);

using SessionSettingsTest = ServerTest;

// A database whose own date style is not ISO, and a session the server ended: the
// dates read are the same, before and after the connection is made again.
TEST_P(SessionSettingsTest, DatesReadTheSameWhateverTheDatabasesDateStyle)
{
    // ALTER DATABASE takes a name and not a parameter, so the name of this test's database is
    // asked for and placed in the statement.
    const QString name = backend().query(QStringLiteral("select current_database()"), {}).value(0, 0).toString();
    // PostgreSQL applies a database's setting to sessions begun afterwards, so the connection
    // already open keeps its style and a new one is needed below.
    backend().executeScript(QStringLiteral("ALTER DATABASE %1 SET datestyle = 'SQL, DMY'").arg(name));
    backend().executeScript(QStringLiteral("create table t_dates (id integer, d timestamp(3), z timestamptz)"));
    // The fractions .999 and .500 show whether milliseconds survive, and 1 March whether day and
    // month are swapped: 01/03 could also be read as 3 January.
    const QDateTime dates[] = {
        makeDateTime(QDate(2026, 1, 31)), makeDateTime(QDate(2026, 2, 28), QTime(23, 59, 59, 999)),
        makeDateTime(QDate(1999, 12, 31), QTime(12, 0, 0, 500)), makeDateTime(QDate(2026, 3, 1))};
    for (int i = 0; i < int(std::size(dates)); ++i)
        backend().execute(QStringLiteral("insert into t_dates (id, d, z) values (:i, :d, :z)"),
                          {i, dates[i], dates[i]});

    std::unique_ptr<Backend> session = m_db->open(); // takes the database's setting
    const QString setting = session
                                ->query(QStringLiteral("select array_to_string(setconfig, ',') from pg_db_role_setting "
                                                       "where setdatabase = (select oid from pg_database "
                                                       "where datname = current_database())"),
                                        {})
                                .value(0, 0)
                                .toString();
    // Without the setting in place the rest would pass and prove nothing, so the test stops here.
    ASSERT_EQ(setting.toStdString(), "DateStyle=SQL, DMY");
    // The server itself turns the date into text, which shows the style in force: under the
    // database's setting it would be 31/01/2026, so an ISO answer means the connection chose its
    // own.
    const QString styled =
        session->query(QStringLiteral("select cast(cast('2026-01-31' as date) as text)"), {}).value(0, 0).toString();
    EXPECT_EQ(styled.toStdString(), "2026-01-31") << "the session's date style is not ISO";
    const auto readAll = [&] {
        QStringList out;
        const DataPacket packet = session->query(QStringLiteral("select d, z from t_dates order by id"), {});
        for (qsizetype r = 0; r < packet.rowCount(); ++r)
            out << packet.value(r, 0).toDateTime().toString(Qt::ISODateWithMs) + QLatin1Char('|')
                    + packet.value(r, 1).toDateTime().toString(Qt::ISODateWithMs);
        return out.join(QLatin1Char(' ')).toStdString();
    };
    QStringList expected;
    for (const QDateTime& d : dates)
        expected << d.toString(Qt::ISODateWithMs) + QLatin1Char('|') + d.toString(Qt::ISODateWithMs);
    try {
        EXPECT_EQ(readAll(), expected.join(QLatin1Char(' ')).toStdString());
        // The process id identifies the server's end of the session, both to end it and to
        // recognise a new one later.
        const QVariant pid = session->query(QStringLiteral("select pg_backend_pid()"), {}).value(0, 0);
        // The other connection ends this one, so the session learns of it only at its next query.
        // A true result is read as "S"; anything else stops the test, since no session would have
        // been lost.
        ASSERT_EQ(backend().query(QStringLiteral("select pg_terminate_backend(:p)"), {pid}).value(0, 0),
                  QVariant(QStringLiteral("S")));
        // This first query after the loss must succeed by itself, on a connection that has its
        // date style set again.
        EXPECT_EQ(readAll(), expected.join(QLatin1Char(' ')).toStdString()) << "after the server ended the session";
        // A different process id proves that the dates came through a new session and not through
        // the old one still alive.
        EXPECT_NE(session->query(QStringLiteral("select pg_backend_pid()"), {}).value(0, 0), pid);
    } catch (const EDatabaseError& e) {
        FAIL() << e.message().toStdString();
    }
}

// PostgreSQL alone, as the test rests on its database settings and its pg_ functions.
INSTANTIATE_TEST_SUITE_P(Postgresql, SessionSettingsTest, ::testing::Values(std::string("postgresql")), engineName);

} // namespace
} // namespace orvane::test
