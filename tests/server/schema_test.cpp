// SPDX-License-Identifier: Apache-2.0
#include "tests/server/server_fixture.h"

#include "server/password.h"
#include "server/schema/demo_data.h"

using namespace orvane;
using namespace orvane::server;

namespace orvane::test {
namespace {

using SchemaTest = ServerTest;

// Checks the database against schemaTables(), both the list of tables and each column. The test
// creates nothing itself, so the fixture's database must hold the schema already.
TEST_P(SchemaTest, CreatesEveryTableWithEveryColumn)
{
    QStringList expected;
    for (const TableDef& table : schemaTables())
        expected << table.name;
    // The lists are compared element by element, so the expected names are put in the sorted order
    // that tableNames() must return. A table in the database that schemaTables() lacks fails here
    // too.
    expected.sort();
    EXPECT_EQ(backend().tableNames(), expected);

    for (const TableDef& table : schemaTables()) {
        const DataPacket packet = backend().query(QStringLiteral("select * from %1").arg(table.name), {});
        // An assertion, because the loop below indexes packet.columns by the definition's
        // positions and would run past the end of a shorter packet. Columns are matched by
        // position, so their order counts as well.
        ASSERT_EQ(packet.columns.size(), qsizetype(table.columns.size())) << table.name.toStdString();
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const ColumnDesc& got = packet.columns[qsizetype(i)];
            const ColumnDef& want = table.columns[i];
            EXPECT_EQ(got.name.toLower(), want.name.toLower()) << table.name.toStdString();
            EXPECT_EQ(int(got.type), int(want.type)) << table.name.toStdString() << "." << want.name.toStdString();
            // Only strings carry a size in the packet. A column of another type must report 0,
            // whatever its definition says.
            EXPECT_EQ(got.size, want.type == FieldType::String ? want.size : 0) << want.name.toStdString();
        }
    }
    // The loop above takes its expectations from schemaTables(), so a column lost from both the
    // definition and the database would pass it. These fixed counts catch that, and must be
    // changed along with the definition.
    EXPECT_EQ(findTable(u"NM_CONTR")->columns.size(), 96u);
    EXPECT_EQ(findTable(u"gn_usuar")->columns.size(), 50u);
    // The capture module's 27 columns plus the key that finds a saved novelty again.
    EXPECT_EQ(findTable(u"nm_noved")->columns.size(), 28u);
    for (const TableDef& table : schemaTables())
        for (const char* audit : {"act_usua", "act_hora", "act_esta"})
            EXPECT_NE(table.column(QString::fromLatin1(audit)), nullptr) << table.name.toStdString() << " " << audit;
}

// Lower bounds leave room to add demo rows. The exact counts mark cases that must stay single, so
// a second contract without a cost centre, for example, fails the test.
TEST_P(SchemaTest, DemoHoldsBothCompaniesAndACaseForEveryRefusal)
{
    seedDemo(backend(), {{"SUPERV", "Supervisora", "D", "clave-uno"}, {"NOMINA", "Auxiliar", "N", "clave-dos"}});
    EXPECT_EQ(count("gn_empre"), 2);
    EXPECT_GE(count("nm_contr"), 36);
    EXPECT_GE(count("nm_conce", "where cod_empr = 1"), 12);
    EXPECT_GE(count("nm_conce", "where res_sald <> 'N'"), 2);
    EXPECT_GE(count("nm_conce", "where cap_como = 'V'"), 1);
    EXPECT_GE(count("nm_conce", "where cap_como = 'C'"), 1);
    EXPECT_GE(count("nm_conce", "where exi_ccos = 'S'"), 1);
    EXPECT_GE(count("nm_conce", "where tip_conc = 'E'"), 1);
    EXPECT_GE(count("nm_conce", "where val_maxi > 0"), 1);
    EXPECT_GE(count("nm_conce", "where val_mini > 0"), 1);
    EXPECT_EQ(count("nm_perio", "where blo_nove = 'S'"), 1);
    EXPECT_GT(count("nm_uconc", "where cod_usua = 'NOMINA'"), 0);
    EXPECT_EQ(count("nm_uconc", "where cod_usua = 'SUPERV'"), 0);

    // Job level missing (no level, undefined job), concept not applicable, no cost
    // centre, no group, undefined group, no period.
    const DataPacket jobs = appServer().getRecords(QStringLiteral("DtsPCargos"), {}, {1});
    // Counted through the server's DtsPCargos records, with 1 as the parameter, so the test sees a
    // missing level as a client of the server would.
    int withoutLevel = 0;
    for (qsizetype r = 0; r < jobs.rowCount(); ++r)
        withoutLevel += jobs.value(r, jobs.indexOf(u"cod_nive")).isNull() ? 1 : 0;
    EXPECT_EQ(withoutLevel, 2);
    EXPECT_GE(count("nm_contr", "where cod_carg = 'OPE04'"), 1);
    EXPECT_EQ(count("nm_nconc", "where cod_conc = 20 and cod_nive = '04'"), 0);
    EXPECT_EQ(count("nm_contr", "where cod_ccos is null"), 1);
    EXPECT_EQ(count("nm_contr", "where cod_gpro is null"), 1);
    // The last condition leaves out the contract with a null group, counted just above. A null
    // matches no group, so "not exists" holds for it too, and the count would be 2 instead of 1.
    EXPECT_EQ(count("nm_contr c",
                    "where not exists (select 1 from nm_gprot g where g.cod_empr = c.cod_empr and "
                    "g.cod_gpro = c.cod_gpro) and c.cod_gpro is not null"),
              1);
    EXPECT_EQ(count("nm_gprot g",
                    "where not exists (select 1 from nm_perio p where p.cod_empr = g.cod_empr and "
                    "p.cod_pare = g.cod_pare)"),
              1);
    EXPECT_EQ(count("nm_contr", "where ind_acti = 'I'"), 1);

    const DataPacket users =
        backend().query(QStringLiteral("select cod_usua, pas_usua from gn_usuar order by cod_usua"), {});
    // The loop below reads rows 0 and 1 without asking again whether they are there.
    ASSERT_EQ(users.rowCount(), 2);
    for (qsizetype r = 0; r < 2; ++r) {
        const QString hash = users.value(r, 1).toString();
        EXPECT_TRUE(hash.startsWith(QLatin1String("$argon2id$"))) << hash.toStdString();
        EXPECT_LE(hash.size(), 100);
        EXPECT_FALSE(hash.contains(QLatin1String("clave")));
    }
    EXPECT_TRUE(appServer().checkLogin(QStringLiteral("NOMINA"), QStringLiteral("clave-dos")));
}

// The second database is of the same engine but separate, and its user has another password, so
// the contracts compared cannot depend on the password or on anything the first run left behind.
TEST_P(SchemaTest, GeneratedCompanyIsTheSameForTheSameSize)
{
    generateCompany(backend(), 30, {{"SUPERV", "Supervisora", "D", "x"}});
    EXPECT_EQ(count("nm_contr"), 30);
    EXPECT_EQ(count("bi_emple"), 30);
    const QString sql = QStringLiteral("select cod_empl, nro_cont, cod_ccos, cod_gpro from nm_contr order by nro_cont");
    const DataPacket first = backend().query(sql, {});

    TestDatabase other(QString::fromStdString(GetParam()));
    auto otherBackend = other.open();
    createSchema(*otherBackend);
    generateCompany(*otherBackend, 30, {{"SUPERV", "Supervisora", "D", "y"}});
    EXPECT_EQ(otherBackend->query(sql, {}).values(), first.values());
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaTest, allEngines(), engineName);

} // namespace
} // namespace orvane::test
