// SPDX-License-Identifier: Apache-2.0
#include "tests/server/server_fixture.h"

#include "platform/rtl/exception.h"

using namespace orvane;
using namespace orvane::server;

namespace orvane::test {
namespace {

using ProviderTest = ServerTest;

TEST_P(ProviderTest, NoveltyQueryNeverBringsSavedRows)
{
    insertContract(1, 1001, QStringLiteral("C-1"));
    appServer().applyUpdates({noveltyDelta(2)});
    ASSERT_EQ(count("nm_noved", "where cod_empr = 1"), 2);

    const QString text = commandText({"select * from Nm_Noved", " where 1= 0 ", " and     cod_empr = :pCodEmpr"});
    const DataPacket packet = appServer().getRecords(QStringLiteral("DtsPNmNoved"), text, {1});
    EXPECT_EQ(packet.rowCount(), 0);
    EXPECT_EQ(packet.columns.size(), 28); // described all the same, for the dataset's fields
}

TEST_P(ProviderTest, SavedValuesReadBackAsWritten)
{
    insertContract(1, 1001, QStringLiteral("C-1"));
    appServer().applyUpdates({noveltyDelta(1)});
    const DataPacket packet = appServer().getRecords(
        QStringLiteral("DtsPNmNoved"),
        QStringLiteral(
            "select cod_empr, cod_empl, nro_cont, fec_pago, val_cuot, act_hora, obs_erva, cod_ccos from nm_noved"),
        {});
    ASSERT_EQ(packet.rowCount(), 1);
    EXPECT_EQ(packet.value(0, 0), QVariant(1));
    EXPECT_EQ(packet.value(0, 1), QVariant(1001.0));
    EXPECT_EQ(packet.value(0, 2), QVariant(QStringLiteral("C-1")));
    EXPECT_EQ(packet.value(0, 3), QVariant(makeDateTime(QDate(2026, 1, 31))));
    EXPECT_EQ(packet.value(0, 4), QVariant(0.0));
    EXPECT_EQ(packet.value(0, 5), QVariant(makeDateTime(QDate(2026, 1, 2), QTime(9, 30, 15, 250))));
    EXPECT_EQ(packet.value(0, 6), QVariant(QStringLiteral("CAPTURA NOVEDADES RAPIDAS")));
    EXPECT_TRUE(packet.value(0, 7).isNull());
    EXPECT_EQ(int(packet.columns[0].type), int(FieldType::Smallint));
    EXPECT_EQ(int(packet.columns[1].type), int(FieldType::Float));
    EXPECT_EQ(int(packet.columns[3].type), int(FieldType::DateTime));
    EXPECT_EQ(packet.columns[2].size, 12);
}

TEST_P(ProviderTest, PeriodQueryIncludesBothBoundaryDays)
{
    const auto period = [&](int number, QDate from, QDate to, const char* blocked) {
        insert(QStringLiteral("nm_perio"),
               {{"cod_empr", 1},
                {"cod_pare", 10},
                {"num_peri", number},
                {"fec_desd", makeDateTime(from)},
                {"fec_hast", makeDateTime(to)},
                {"blo_nove", QString::fromLatin1(blocked)},
                {"per_cier", QStringLiteral("N")}});
    };
    period(1, QDate(2026, 1, 1), QDate(2026, 1, 31), "N");
    period(2, QDate(2026, 2, 1), QDate(2026, 2, 28), "S");
    insert(QStringLiteral("nm_perio"),
           {{"cod_empr", 2},
            {"cod_pare", 10},
            {"num_peri", 1},
            {"fec_desd", makeDateTime(QDate(2026, 1, 1))},
            {"fec_hast", makeDateTime(QDate(2026, 12, 31))}});

    const QString text = commandText({"select num_peri,fec_desd,fec_hast,blo_nove,per_cier ", "from nm_perio  ",
                                      "where cod_empr =  :pCodEmpr  ", "and cod_pare     =  :pCodPare  ",
                                      "and fec_desd   <=   :pFecPago  ", "and fec_hast    >=   :pFecPago  "});
    struct Case {
        QDate date;
        int period; // 0: none
    };
    const Case cases[] = {{QDate(2026, 1, 1), 1},  {QDate(2026, 1, 31), 1},  {QDate(2026, 2, 1), 2},
                          {QDate(2026, 2, 28), 2}, {QDate(2025, 12, 31), 0}, {QDate(2026, 3, 1), 0}};
    for (const Case& c : cases) {
        const QDateTime date = makeDateTime(c.date);
        const DataPacket packet = appServer().getRecords(QStringLiteral("DtsPnmPerio"), text, {1, 10, date, date});
        if (c.period == 0) {
            EXPECT_EQ(packet.rowCount(), 0) << c.date.toString().toStdString();
        } else {
            ASSERT_EQ(packet.rowCount(), 1) << c.date.toString().toStdString();
            EXPECT_EQ(packet.value(0, 0).toInt(), c.period);
            EXPECT_EQ(packet.value(0, 3).toString(), c.period == 2 ? QStringLiteral("S") : QStringLiteral("N"));
        }
    }
}

TEST_P(ProviderTest, UserCodeWithAQuoteIsMatchedLiterally)
{
    const auto user = [&](const QString& code) {
        insert(QStringLiteral("gn_usuar"),
               {{"cod_usua", code},
                {"nom_usua", QStringLiteral("Usuario")},
                {"tip_usua", QStringLiteral("N")},
                {"fec_acti", makeDateTime(QDate(2026, 1, 1))},
                {"fec_expi", makeDateTime(QDate(2027, 1, 1))},
                {"cod_gusu", 1},
                {"ver_actu", QStringLiteral("S")}});
    };
    user(QStringLiteral("O'NEIL"));
    user(QStringLiteral("OTRO"));
    const QString text = commandText({"select  * from gn_usuar ", "where cod_usua = :pcodusua"});
    const auto rows = [&](const QString& code) {
        return appServer().getRecords(QStringLiteral("DtsPGnUsuar1"), text, {code}).rowCount();
    };
    EXPECT_EQ(rows(QStringLiteral("O'NEIL")), 1);
    EXPECT_EQ(rows(QStringLiteral("x' or '1'='1")), 0);
    EXPECT_EQ(rows(QStringLiteral("OTRO'; delete from gn_usuar; --")), 0);
    EXPECT_EQ(count("gn_usuar"), 2);
}

TEST_P(ProviderTest, ApplyIsAllOrNothingAndNamesTheRefusedRow)
{
    insertContract(1, 1001, QStringLiteral("C-1"));
    // Insertions go out in batches of a thousand rows: a refusal in the first batch,
    // in a later one, and in the very last row.
    struct Case {
        int rows;
        int refused;
    };
    for (const Case& c : {Case{1000, 499}, Case{2500, 1500}, Case{2500, 2499}}) {
        SCOPED_TRACE(c.refused);
        appServer().backend().execute(QStringLiteral("delete from nm_noved"), {});
        Delta delta = noveltyDelta(c.rows);
        delta.changes[std::size_t(c.refused)].newValues[3] = QVariant(); // cod_conc is required
        try {
            appServer().applyUpdates({delta});
            FAIL() << "the refused row was saved";
        } catch (const ApplyError& e) {
            EXPECT_EQ(e.changeIndex(), c.refused);
            EXPECT_EQ(e.deltaIndex(), 0);
            EXPECT_TRUE(e.message().contains(QStringLiteral("row %1 of nm_noved").arg(c.refused + 1))) << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String("cod_conc"))) << e.what();
        }
        EXPECT_EQ(count("nm_noved"), 0);

        delta.changes[std::size_t(c.refused)].newValues[3] = 20;
        appServer().applyUpdates({delta});
        EXPECT_EQ(count("nm_noved"), c.rows);
        EXPECT_EQ(count("(select distinct val_cuot from nm_noved) v"), c.rows);
    }
}

TEST_P(ProviderTest, ManyInsertionsKeepEveryCharacterAndNull)
{
    // Enough rows for the bulk path, with the characters that delimit its fields and
    // rows, a backslash, a text that reads like its null mark, and a null.
    insertContract(1, 1001, QStringLiteral("C-1"));
    Delta delta = noveltyDelta(200);
    const QString awkward = QStringLiteral("a\tb\nc\\d\re ñ \\N");
    delta.changes[7].newValues[10] = awkward;
    delta.changes[8].newValues[10] = QStringLiteral("\\N");
    delta.changes[9].newValues[7] = QVariant(); // can_nove may be null
    appServer().applyUpdates({delta});
    const DataPacket saved = appServer().getRecords(
        QStringLiteral("DtsPNmNoved"),
        QStringLiteral("select obs_erva, can_nove, val_cuot from nm_noved order by val_cuot"), {});
    ASSERT_EQ(saved.rowCount(), 200);
    EXPECT_EQ(saved.value(7, 0).toString(), awkward);
    EXPECT_EQ(saved.value(8, 0).toString(), QStringLiteral("\\N"));
    EXPECT_TRUE(saved.value(9, 1).isNull());
    EXPECT_EQ(saved.value(10, 1).toDouble(), 0.0);
    EXPECT_EQ(saved.value(199, 2).toDouble(), 199.0);
}

TEST_P(ProviderTest, OneTransactionAcrossDatasets)
{
    insertContract(1, 1001, QStringLiteral("C-1"));
    Delta contracts;
    contracts.providerName = QStringLiteral("DtsPNmContr");
    contracts.columns = {"cod_empr", "cod_empl", "nro_cont", "cod_ccos"};
    contracts.keyColumns = {true, true, true, false};
    contracts.changes.push_back({ChangeKind::Modify,
                                 {1, 1001.0, QStringLiteral("C-1"), QVariant()},
                                 {1, 1001.0, QStringLiteral("C-1"), 77},
                                 {false, false, false, true}});
    Delta novelties = noveltyDelta(1);
    novelties.changes[0].newValues[2] = QStringLiteral("NO-EXISTE"); // no such contract
    EXPECT_THROW(appServer().applyUpdates({contracts, novelties}), ApplyError);
    EXPECT_EQ(count("nm_contr", "where cod_ccos = 77"), 0);

    novelties.changes[0].newValues[2] = QStringLiteral("C-1");
    appServer().applyUpdates({contracts, novelties});
    EXPECT_EQ(count("nm_contr", "where cod_ccos = 77"), 1);
    EXPECT_EQ(count("nm_noved"), 1);
}

TEST_P(ProviderTest, ModifyAndDeleteFindExactlyTheirRow)
{
    insertContract(1, 1001, QStringLiteral("C-1"));
    appServer().applyUpdates({noveltyDelta(1), noveltyDelta(1)}); // two identical novelties
    const DataPacket saved = appServer().getRecords(QStringLiteral("DtsPNmNoved"),
                                                    QStringLiteral("select * from nm_noved order by ide_nove"), {});
    ASSERT_EQ(saved.rowCount(), 2);

    Delta remove;
    remove.providerName = QStringLiteral("DtsPNmNoved");
    for (const ColumnDesc& c : saved.columns)
        remove.columns << c.name;
    remove.keyColumns.assign(std::size_t(remove.columns.size()), false);
    RowChange change;
    change.kind = ChangeKind::Delete;
    const std::vector<QVariant> fetched = saved.values();
    change.oldValues.assign(fetched.begin(), fetched.begin() + saved.columns.size());
    remove.changes.push_back(change);
    appServer().applyUpdates({remove});
    EXPECT_EQ(count("nm_noved"), 1);

    // The same row again is gone: refused, and nothing else deleted.
    EXPECT_THROW(appServer().applyUpdates({remove}), ApplyError);
    EXPECT_EQ(count("nm_noved"), 1);
}

TEST_P(ProviderTest, ServerQueriesForJobsAndGroups)
{
    insert(QStringLiteral("nm_cargo"),
           {{"cod_empr", 1}, {"cod_carg", QStringLiteral("J1")}, {"cod_nive", QStringLiteral("01")}});
    insert(QStringLiteral("nm_cargo"), {{"cod_empr", 1}, {"cod_carg", QStringLiteral("J2")}});
    insert(QStringLiteral("nm_cargo"),
           {{"cod_empr", 2}, {"cod_carg", QStringLiteral("J3")}, {"cod_nive", QStringLiteral("09")}});
    insertContract(1, 1, QStringLiteral("A"), QStringLiteral("J1"));
    insertContract(1, 2, QStringLiteral("B"), QStringLiteral("J2"));
    insertContract(1, 3, QStringLiteral("C"), QStringLiteral("J3")); // the job of another company
    insertContract(2, 4, QStringLiteral("D"), QStringLiteral("J3"));
    insert(QStringLiteral("nm_gprot"), {{"cod_empr", 1}, {"cod_gpro", 5}, {"cod_pare", 50}});
    insert(QStringLiteral("nm_gprot"), {{"cod_empr", 2}, {"cod_gpro", 6}, {"cod_pare", 60}});

    // The client sends no query text for these two.
    const DataPacket jobs = appServer().getRecords(QStringLiteral("DtsPCargos"), QString(), {1});
    QStringList columns;
    for (const ColumnDesc& c : jobs.columns)
        columns << c.name.toLower();
    EXPECT_EQ(columns.join(QLatin1Char(',')), QStringLiteral("cod_empl,nro_cont,cod_empr,cod_ccos,cod_carg,cod_nive"));
    ASSERT_EQ(jobs.rowCount(), 3);
    EXPECT_EQ(jobs.value(0, 5), QVariant(QStringLiteral("01")));
    EXPECT_TRUE(jobs.value(1, 5).isNull());
    EXPECT_TRUE(jobs.value(2, 5).isNull());
    EXPECT_EQ(jobs.columns[5].size, 2);

    const DataPacket groups = appServer().getRecords(QStringLiteral("DtsPNmGprot"), QString(), {1});
    ASSERT_EQ(groups.rowCount(), 1);
    EXPECT_EQ(groups.value(0, 0).toInt(), 5);
    EXPECT_EQ(groups.value(0, 1).toInt(), 50);
}

TEST_P(ProviderTest, RefusalsRaiseTheDatabaseError)
{
    const auto message = [&](auto&& call) -> std::string {
        try {
            call();
        } catch (const EDatabaseError& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_NE(message([&] {
                  appServer().getRecords(QStringLiteral("DtsPNada"), QStringLiteral("select 1"), {});
              }).find("DtsPNada"),
              std::string::npos);
    EXPECT_NE(message([&] {
                  appServer().getRecords(QStringLiteral("DtsPEmpleados"), QStringLiteral("selec * frm x"), {});
              }).find("DtsPEmpleados"),
              std::string::npos);
    EXPECT_NE(message([&] {
                  appServer().getRecords(QStringLiteral("DtsPEmpleados"),
                                         QStringLiteral("select * from bi_emple; "
                                                        "delete from bi_emple"),
                                         {});
              }),
              "no error");
    EXPECT_NE(
        message([&] { appServer().getRecords(QStringLiteral("DtsPEmpleados"), QString(), {}); }).find("No query text"),
        std::string::npos);
    Delta readOnly = noveltyDelta(1);
    readOnly.providerName = QStringLiteral("DtsPNmConce");
    EXPECT_NE(message([&] { appServer().applyUpdates({readOnly}); }).find("does not take updates"), std::string::npos);
    Delta unknownColumn = noveltyDelta(1);
    unknownColumn.columns[1] = QStringLiteral("cod_empl; drop table nm_noved");
    EXPECT_NE(message([&] { appServer().applyUpdates({unknownColumn}); }).find("has no column"), std::string::npos);
    EXPECT_EQ(count("nm_noved"), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, ProviderTest, allEngines(), engineName);

TEST(Connection, RefusesUnknownProtocolsAndMissingDatabases)
{
    try {
        Backend::open({QStringLiteral("oracle"), QStringLiteral("x"), {}, false});
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("\"oracle\""))) << e.what();
    }
    EXPECT_THROW(Backend::open({QStringLiteral("sqlite"), QStringLiteral("/nonexistent/dir/x.db"), {}, false}),
                 EDatabaseError);
}

TEST(Connection, PostgresErrorsNeverShowThePassword)
{
    try {
        Backend::open(
            {QStringLiteral("postgresql"),
             QStringLiteral("host=127.0.0.1 port=1 user=nomina password=Secreto#99 dbname=nomina connect_timeout=2"),
             {},
             false});
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()).find("Secreto#99"), std::string::npos) << e.what();
        EXPECT_TRUE(e.message().startsWith(QLatin1String("Cannot connect to PostgreSQL"))) << e.what();
    }
}

} // namespace
} // namespace orvane::test
