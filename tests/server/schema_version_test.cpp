// SPDX-License-Identifier: Apache-2.0
// Schema versions: create records one, upgrade brings an older schema up keeping its
// rows, the login refuses a schema that is not the program's and says what to run.

#include "tests/server/schema_fixture.h"

#include "server/password.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema_version.h"

using namespace orvane;
using namespace orvane::server;

namespace orvane::test {
namespace {

// Gives each test a new database with no tables in it, so that each one builds the schema it
// starts from: none, an older one or the current one. The database is kept apart from the
// connection, which lets a test reconnect to the same data or hand another connection to an
// AppServer.
class SchemaVersionTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        ORVANE_REQUIRE_ENGINE(GetParam());
        m_db = std::make_unique<TestDatabase>(QString::fromStdString(GetParam()));
        m_backend = m_db->open();
    }

    Backend& backend() { return *m_backend; }
    std::string engine() const { return GetParam(); }

    // A new connection: PostgreSQL keeps the plans of a session's statements, and a
    // "select *" prepared before a column was added would not describe it.
    void reconnect() { m_backend = m_db->open(); }

    // Declared before the connection on purpose: members are destroyed in reverse order, so
    // m_backend closes before the database object goes.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Backend> m_backend;
};

TEST_P(SchemaVersionTest, CreateRecordsTheCurrentVersion)
{
    // Version 0 means that there is no schema at all. Tables without a recorded version read as 1,
    // as the older schema shows in the tests below.
    EXPECT_EQ(storedSchemaVersion(backend()), 0);
    createSchema(backend());
    EXPECT_EQ(storedSchemaVersion(backend()), kSchemaVersion);
    // upgradeSchema returns the version it found, not the one it reached. Here that is the current
    // one, so it has nothing to do and the table keeps its single row.
    EXPECT_EQ(upgradeSchema(backend()), kSchemaVersion);
    EXPECT_EQ(backend().query(QStringLiteral("select count(*) from orv_esquema"), {}).value(0, 0).toInt(), 1);
}

// Makes one database with create and another by upgrading the older schema, then compares their
// descriptions as strings. The rows are described before and after, so a step that rebuilt a table
// and lost or changed the novelty's values would show.
TEST_P(SchemaVersionTest, UpgradeBringsAnOlderSchemaToWhatCreateMakesKeepingItsRows)
{
    TestDatabase created(QString::fromStdString(engine()));
    createSchema(*created.open());
    // describeSchema sorts the columns by name. That is why obs_erva, which the upgrade adds at
    // the end of nm_noved, does not make the two schemas differ.
    const std::string wanted = describeSchema(*created.open());

    createOlderSchema(backend());
    insertOlderRows(backend());
    EXPECT_EQ(storedSchemaVersion(backend()), 1);
    // Described without observations, as the older nm_noved has no obs_erva to select. After the
    // upgrade the column is asked for, and the one older novelty must add exactly " obs_erva=null"
    // to this string.
    const std::string rowsBefore = describeRows(backend(), false);

    EXPECT_EQ(upgradeSchema(backend()), 1);
    reconnect();
    EXPECT_EQ(storedSchemaVersion(backend()), kSchemaVersion);
    EXPECT_EQ(describeSchema(backend()), wanted);
    EXPECT_EQ(describeRows(backend(), true), rowsBefore + " obs_erva=null");

    // Again: nothing to do, nothing changed, no second version row.
    EXPECT_EQ(upgradeSchema(backend()), kSchemaVersion);
    EXPECT_EQ(describeSchema(backend()), wanted);
    EXPECT_EQ(describeRows(backend(), true), rowsBefore + " obs_erva=null");
    // One row per version the upgrade went through, none twice.
    std::vector<QVariant> steps;
    // Starts at 2 because the older schema had nowhere to record version 1. With kSchemaVersion at
    // 3 the rows expected are 2 and 3, whereas a schema made by create holds just one row.
    for (int v = 2; v <= kSchemaVersion; ++v)
        steps.emplace_back(v);
    EXPECT_EQ(backend().query(QStringLiteral("select num_vers from orv_esquema order by num_vers"), {}).values(),
              steps);

    // The upgraded database takes the capture's save, observations and all, and its
    // login counts failures in the table the upgrade made.
    AppServer server(m_db->open());
    server.applyUpdates({noveltyDelta(1)});
    // The older novelty has a null obs_erva, so the text found here can only come from the save
    // just made.
    EXPECT_EQ(server.backend()
                  .query(QStringLiteral("select obs_erva from nm_noved where act_usua = 'NOMINA'"), {})
                  .value(0, 0)
                  .toString(),
              QStringLiteral("CAPTURA NOVEDADES RAPIDAS"));
    // The user was added before the upgrade, so the accepted login below also shows that the
    // stored password came through it. The single failure counted here must not keep the right
    // password out.
    EXPECT_EQ(server.login(QStringLiteral("NOMINA"), QStringLiteral("mala")), LoginOutcome::Refused);
    EXPECT_EQ(loginFailures(server.backend(), QStringLiteral("NOMINA")), 1);
    EXPECT_EQ(server.login(QStringLiteral("NOMINA"), QStringLiteral("buena")), LoginOutcome::Accepted);
}

// Starts from the older schema, whose indexes createOlderSchema clears, so an index named in a
// plan was made by the upgrade.
TEST_P(SchemaVersionTest, TheCapturesQuestionsAreAnsweredThroughTheirIndexes)
{
    createOlderSchema(backend());
    upgradeSchema(backend());
    reconnect();
    const struct {
        const char* question;
        const char* index;
    } cases[] = {
        {"select cod_empl from nm_noved where cod_empr = 1 and cod_conc = 20 and fec_pago = '2026-01-31 00:00:00'",
         "nm_noved_conc_pago"},
        // The period check's own text, as the data module sends it.
        {"select num_peri,fec_desd,fec_hast,blo_nove,per_cier from nm_perio where cod_empr = 1 and cod_pare = 2 "
         "and fec_desd <= '2026-03-15 00:00:00' and fec_hast >= '2026-03-15 00:00:00'",
         "nm_perio_pare_fech"},
    };
    for (const auto& c : cases) {
        const QString question = QString::fromUtf8(c.question);
        QString plan;
        if (engine() == "sqlite") {
            const DataPacket rows = backend().query(QStringLiteral("EXPLAIN QUERY PLAN ") + question, {});
            // SQLite gives each step of the plan as a row whose last column is the readable text,
            // the one that names the index. PostgreSQL gives its plan as a single text column,
            // read at 0 below.
            for (qsizetype r = 0; r < rows.rowCount(); ++r)
                plan += rows.value(r, rows.columns.size() - 1).toString() + QLatin1Char('\n');
        } else {
            // An empty table is read whole whatever its indexes, unless scans are off.
            backend().executeScript(QStringLiteral("SET enable_seqscan = off"));
            const DataPacket rows = backend().query(QStringLiteral("EXPLAIN ") + question, {});
            for (qsizetype r = 0; r < rows.rowCount(); ++r)
                plan += rows.value(r, 0).toString() + QLatin1Char('\n');
        }
        EXPECT_TRUE(plan.contains(QLatin1String(c.index))) << c.question << "\n" << plan.toStdString();
    }
}

// Covers both ends: a database with no schema, and one newer than the program. Each must be
// refused with its own message, and the database must be as it was afterwards.
TEST_P(SchemaVersionTest, UpgradeRefusesWhatItCannotBringUpAndChangesNothing)
{
    try {
        upgradeSchema(backend());
        ADD_FAILURE() << "an empty database was upgraded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message().toStdString(),
                  "The database holds no schema to upgrade; make one with \"orvane-db create\"");
    }
    // Not even the version table may be left behind, or the database would no longer count as
    // empty.
    EXPECT_EQ(backend().tableNames(), QStringList());

    createSchema(backend());
    // Added beside the row that create recorded, so the table holds 3 and 4. The stored version is
    // the highest, which makes this schema a newer one.
    backend().execute(QStringLiteral("insert into orv_esquema (num_vers) values (:v)"), {kSchemaVersion + 1});
    const std::string before = describeSchema(backend());
    try {
        upgradeSchema(backend());
        ADD_FAILURE() << "a newer schema was upgraded";
    } catch (const Exception& e) {
        // The numbers are written out, so this text has to be changed whenever kSchemaVersion is
        // raised.
        EXPECT_EQ(e.message().toStdString(),
                  "The database's schema is version 4, newer than version 3 that this program "
                  "knows, which cannot upgrade it: use the program of that version");
    }
    EXPECT_EQ(describeSchema(backend()), before);
    EXPECT_EQ(storedSchemaVersion(backend()), kSchemaVersion + 1);
}

TEST_P(SchemaVersionTest, AnUpgradeThatFailsAtItsLastStatementLeavesTheOlderSchema)
{
    // A version table made by hand, without the columns the upgrade writes: every step
    // runs, then recording the version fails.
    createOlderSchema(backend());
    insertOlderRows(backend());
    backend().executeScript(QStringLiteral("CREATE TABLE orv_esquema (num_vers INTEGER, otra INTEGER NOT NULL)"));
    // Taken after the version table is made by hand, since that table is part of what the failed
    // upgrade must leave alone.
    const std::string schemaBefore = describeSchema(backend());
    const std::string rowsBefore = describeRows(backend(), false);
    EXPECT_THROW(upgradeSchema(backend()), EDatabaseError);
    // A new connection reads what the database really holds, so any step that outlived the failure
    // would show in the comparisons below.
    reconnect();
    EXPECT_EQ(describeSchema(backend()), schemaBefore);
    EXPECT_EQ(describeRows(backend(), false), rowsBefore);
    // The version table exists but is empty, and the schema still reads as version 1, so a later
    // upgrade would start from the first step again.
    EXPECT_EQ(storedSchemaVersion(backend()), 1);
}

TEST_P(SchemaVersionTest, TheLoginSaysInSpanishWhatTheAdministratorMustRun)
{
    // Wherever there is a table for it, the user exists with the right password. A login that
    // skipped the version check would therefore be accepted, and the case would fail for want of
    // its message.
    const auto withUser = [](Backend& b) {
        addUser(b,
                {QStringLiteral("NOMINA"), QStringLiteral("Auxiliar"), QStringLiteral("N"), QStringLiteral("buena")});
    };
    const struct {
        const char* what;
        std::function<void(Backend&)> make;
        const char* told; // empty: the login goes on to the password
    } cases[] = {
        {"no tables", [](Backend&) {},
         "La base de datos no tiene las tablas de la nómina. El administrador debe crearlas ejecutando "
         "\"orvane-db create\" sobre esta base de datos."},
        {"older",
         [&](Backend& b) {
             createOlderSchema(b);
             withUser(b);
         },
         "La base de datos tiene el esquema de la versión 1 y este programa necesita la versión 3. El administrador "
         "debe actualizarla ejecutando \"orvane-db upgrade\" sobre esta base de datos."},
        {"newer",
         [&](Backend& b) {
             createSchema(b);
             withUser(b);
             b.execute(QStringLiteral("insert into orv_esquema (num_vers) values (4)"), {});
         },
         "La base de datos tiene el esquema de la versión 4, más nueva que la versión 3 de este programa. Instale la "
         "versión del programa que corresponde a esta base de datos."},
        {"current",
         [&](Backend& b) {
             createSchema(b);
             withUser(b);
         },
         ""},
    };
    for (const auto& c : cases) {
        // Each case has a database of its own, because the schema one case makes would change the
        // version the next one finds.
        TestDatabase db(QString::fromStdString(engine()));
        c.make(*db.open());
        AppServer server(db.open());
        // The counter is not reset between cases, so only the difference counts. The last check
        // tests the first character of the expected message: an empty message means one
        // verification, any other means none.
        const std::uint64_t verified = passwordVerifications();
        QString told;
        try {
            EXPECT_EQ(server.login(QStringLiteral("NOMINA"), QStringLiteral("buena")), LoginOutcome::Accepted)
                << c.what;
        } catch (const EDatabaseError& e) {
            told = e.message();
        }
        EXPECT_EQ(told.toStdString(), c.told) << c.what;
        // Refused before the password: nothing verified, nothing counted.
        EXPECT_EQ(passwordVerifications() - verified, *c.told ? 0u : 1u) << c.what;
    }
}

// Runs three refused commands one after another on the same seeded database and compares its rows
// with the same description each time. As that description counts gn_usuar and nm_contr, a user or
// contract written before the refusal would show.
TEST_P(SchemaVersionTest, SeedingASeededDatabaseSaysSoAndWritesNothing)
{
    createSchema(backend());
    const QVector<DemoUser> users{{"SUPERV", "Supervisora", "D", "clave-uno"}};
    seedDemo(backend(), users);
    const std::string before = describeRows(backend(), false);
    const struct {
        const char* what;
        std::function<void()> run;
        const char* told;
    } cases[] = {
        {"seed again",
         [&] {
             // Another user than the first, so the refusal has to come from the company already
             // there and not from a repeated user name.
             seedDemo(backend(), {{"OTRA", "Otra", "N", "clave"}});
         },
         "The database holds company 1 (\"Industrias Andinas S.A.\") already: it has been seeded before"},
        {"generate on it", [&] { generateCompany(backend(), 5, {}); },
         "The database holds company 1 (\"Industrias Andinas S.A.\") already: it has been seeded before"},
        {"a user twice", [&] { addUser(backend(), users[0]); }, "The user SUPERV exists already"},
    };
    for (const auto& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << c.what << " went through";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message().toStdString(), c.told) << c.what;
        }
        EXPECT_EQ(describeRows(backend(), false), before) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaVersionTest, allEngines(), engineName);

} // namespace
} // namespace orvane::test
