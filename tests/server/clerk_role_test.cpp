// SPDX-License-Identifier: Apache-2.0
// The PostgreSQL roles as the README sets them up: a database owned by an owner role,
// which creates the schema and grants the server's role, which logs in, captures and
// saves, and can change nothing else; a clerks' role given grant's rights can read no
// password hash and write no failed login, so no login goes through it.

#include "tests/server/schema_fixture.h"

#include "platform/rtl/exception.h"

#include <QAtomicInt>

#include <unistd.h>

using namespace orvane;
using namespace orvane::server;

namespace orvane::test {
namespace {

QString adminConnInfo()
{
    return QString::fromLocal8Bit(qgetenv("ORVANE_TEST_PG"));
}

QAtomicInt counter;

// Roles live in the cluster, not in a database: each test makes its own and drops
// them at the end, after its database.
class ClerkRoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ORVANE_REQUIRE_ENGINE("postgresql");
        m_prefix = QStringLiteral("orvane_t%1_%2").arg(getpid()).arg(counter.fetchAndAddRelaxed(1));
        admin().executeScript(
            QStringLiteral("CREATE ROLE %1_owner LOGIN; CREATE ROLE %1_captura NOLOGIN; "
                           "CREATE ROLE %1_clerk LOGIN IN ROLE %1_captura; CREATE ROLE %1_servidor LOGIN")
                .arg(m_prefix));
        m_db = std::make_unique<TestDatabase>(QStringLiteral("postgresql"));
        const QString name =
            m_db->open()->query(QStringLiteral("select current_database()"), {}).value(0, 0).toString();
        admin().executeScript(QStringLiteral("ALTER DATABASE %1 OWNER TO %2_owner").arg(name, m_prefix));
        m_owner = as(QStringLiteral("owner"));
        createSchema(*m_owner);
        insertOlderRows(*m_owner);
    }

    void TearDown() override
    {
        m_owner.reset();
        m_db.reset();
        if (m_prefix.isEmpty())
            return;
        try {
            admin().executeScript(QStringLiteral("DROP ROLE IF EXISTS %1_clerk; DROP ROLE IF EXISTS %1_captura; "
                                                 "DROP ROLE IF EXISTS %1_servidor; DROP ROLE IF EXISTS %1_owner")
                                      .arg(m_prefix));
        } catch (const EDatabaseError&) {
            // The cluster is thrown away at the end of the run anyway.
        }
    }

    static Backend& admin()
    {
        static const std::unique_ptr<Backend> backend =
            Backend::open({QStringLiteral("postgresql"), adminConnInfo(), {}, false});
        return *backend;
    }

    QString role(const char* which) const { return m_prefix + QLatin1Char('_') + QLatin1String(which); }

    std::unique_ptr<Backend> as(const QString& which) const
    {
        ConnectionParams params = m_db->params();
        params.alias += QStringLiteral(" user=") + m_prefix + QLatin1Char('_') + which;
        return Backend::open(params);
    }

    // What the role was given, table by table and column by column, as one text; read
    // in the test's database, as information_schema shows only its own.
    std::string grantsOf(const QString& grantee)
    {
        const auto here = m_db->open();
        const DataPacket tables = here->query(
            QStringLiteral("select table_name || ' ' || string_agg(privilege_type, ',' order by privilege_type) "
                           "from information_schema.role_table_grants where grantee = :prole "
                           "group by table_name order by table_name"),
            {grantee});
        const DataPacket columns =
            here->query(QStringLiteral("select c.table_name || '.' || c.column_name || ' ' || c.privilege_type "
                                       "from information_schema.column_privileges c where c.grantee = :prole "
                                       "and not exists (select 1 from information_schema.role_table_grants t "
                                       "where t.grantee = c.grantee and t.table_name = c.table_name "
                                       "and t.privilege_type = c.privilege_type) order by 1"),
                        {grantee});
        QStringList lines;
        for (const QVariant& v : tables.values())
            lines << v.toString();
        for (const QVariant& v : columns.values())
            lines << v.toString();
        return lines.join(QLatin1Char('\n')).toStdString();
    }

    QString m_prefix;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Backend> m_owner;
};

TEST_F(ClerkRoleTest, TheServersRoleCapturesAndSavesButChangesNothingElse)
{
    m_owner->grantAccess(role("servidor"), serverGrants());
    AppServer clerk(as(QStringLiteral("servidor")));
    // What the save's check of C-1's novelties reads, and holds, as the clerk's role.
    RowWriter w(*m_owner, makeDateTime(QDate(2026, 1, 1)));
    m_owner->execute(QStringLiteral("update nm_contr set ind_acti = 'A', cod_carg = 'J1', cod_gpro = 1"), {});
    w.insert(QStringLiteral("nm_cargo"),
             {{"cod_empr", 1}, {"cod_carg", QStringLiteral("J1")}, {"cod_nive", QStringLiteral("01")}});
    w.insert(QStringLiteral("nm_gprot"), {{"cod_empr", 1}, {"cod_gpro", 1}, {"cod_pare", 10}});
    w.insert(QStringLiteral("nm_perio"),
             {{"cod_empr", 1},
              {"cod_pare", 10},
              {"num_peri", 1},
              {"fec_desd", makeDateTime(QDate(2026, 1, 1))},
              {"fec_hast", makeDateTime(QDate(2026, 1, 31))},
              {"blo_nove", QStringLiteral("N")}});
    w.insert(QStringLiteral("nm_conce"),
             {{"cod_empr", 1}, {"cod_conc", 20}, {"res_sald", QStringLiteral("N")}, {"cap_como", QStringLiteral("V")}});
    w.insert(QStringLiteral("nm_nconc"), {{"cod_empr", 1}, {"cod_conc", 20}, {"cod_nive", QStringLiteral("01")}});
    w.insert(QStringLiteral("nm_uconc"), {{"cod_empr", 1}, {"cod_usua", QStringLiteral("NOMINA")}, {"cod_conc", 20}});

    // The login's own writes: a failure counted, then cleared and ult_entr stamped.
    EXPECT_EQ(clerk.login(QStringLiteral("NOMINA"), QStringLiteral("mala")), LoginOutcome::Refused);
    EXPECT_EQ(loginFailures(clerk.backend(), QStringLiteral("NOMINA")), 1);
    EXPECT_EQ(clerk.login(QStringLiteral("NOMINA"), QStringLiteral("buena")), LoginOutcome::Accepted);
    EXPECT_EQ(loginFailures(clerk.backend(), QStringLiteral("NOMINA")), 0);
    EXPECT_FALSE(m_owner->query(QStringLiteral("select ult_entr from gn_usuar"), {}).value(0, 0).isNull());

    // Every provider the capture reads.
    for (const char* provider : {"DtsPGnEmpre", "DtsPCargos", "DtsPNmGprot", "DtsPNmNovGuarLis"}) {
        const QVariantList params = QLatin1String(provider) == QLatin1String("DtsPGnEmpre") ? QVariantList()
            : QLatin1String(provider) == QLatin1String("DtsPNmNovGuarLis")
            ? QVariantList{1, 20, makeDateTime(QDate(2026, 1, 31)), makeDateTime(QDate(2026, 2, 1))}
            : QVariantList{1};
        EXPECT_NO_THROW(clerk.getRecords(QString::fromLatin1(provider), {}, params)) << provider;
    }
    // A save of new novelties (numbered by the table's identity), then a correction
    // and a withdrawal of saved ones.
    // C-1 has a saved novelty of the day: saved all the same, as the clerk would choose.
    EXPECT_THROW(clerk.applyUpdates({noveltyDelta(3)}), DuplicateNovelties);
    clerk.applyUpdates({noveltyDelta(3)}, {.duplicates = DuplicatePolicy::Save});
    EXPECT_EQ(clerk.backend().execute(QStringLiteral("update nm_noved set val_cuot = 7 where val_cuot = 1"), {}), 1);
    EXPECT_EQ(clerk.backend().execute(QStringLiteral("delete from nm_noved where val_cuot = 2"), {}), 1);
    EXPECT_EQ(describeRows(*m_owner, false),
              "gn_empre:1 gn_usuar:1 bi_emple:0 nm_cargo:1 nm_gprot:1 nm_perio:1 nm_conce:1 nm_nconc:1 nm_uconc:1 "
              "nm_contr:1 nm_noved:3 "
              "1 1001 C-1 20 2026-01-31 150000 D ORVANEDB "
              "1 1001 C-1 20 2026-01-31 0 D NOMINA "
              "1 1001 C-1 20 2026-01-31 7 D NOMINA");

    const std::string schemaBefore = describeSchema(*m_owner);
    const char* const refused[] = {
        "DROP TABLE nm_noved",
        "ALTER TABLE nm_noved ADD COLUMN otra INTEGER",
        "CREATE TABLE orv_otra (x INTEGER)",
        "CREATE INDEX orv_otro ON nm_noved (val_cuot)",
        "TRUNCATE nm_noved",
        "INSERT INTO gn_empre (cod_empr, nom_empr) VALUES (9, 'Otra')",
        "UPDATE nm_conce SET val_mini = 0",
        "UPDATE nm_contr SET cod_ccos = 1",
        "UPDATE gn_usuar SET tip_usua = 'D'",
        "UPDATE gn_usuar SET pas_usua = NULL",
        "DELETE FROM nm_contr",
        "DELETE FROM orv_esquema",
        "INSERT INTO orv_esquema (num_vers) VALUES (3)",
        // A save given up may never be turned into one made, nor a made one forgotten.
        "UPDATE orv_grabacion SET est_grab = 'G'",
        "DELETE FROM orv_grabacion",
    };
    for (const char* sql : refused) {
        try {
            clerk.backend().executeScript(QString::fromLatin1(sql));
            ADD_FAILURE() << "the server's role could: " << sql;
        } catch (const EDatabaseError& e) {
            const bool denied = e.message().contains(QLatin1String("permission denied"))
                || e.message().contains(QLatin1String("must be owner"));
            EXPECT_TRUE(denied) << sql << ": " << e.what();
        }
    }
    EXPECT_EQ(describeSchema(*m_owner), schemaBefore);
    EXPECT_EQ(m_owner->query(QStringLiteral("select count(*) from nm_noved"), {}).value(0, 0).toInt(), 3);
}

TEST_F(ClerkRoleTest, AClerkNotGrantedIsToldWhatTheAdministratorMustRun)
{
    AppServer clerk(as(QStringLiteral("clerk")));
    try {
        clerk.login(QStringLiteral("NOMINA"), QStringLiteral("buena"));
        ADD_FAILURE() << "a clerk without rights logged in";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(
            e.message().toStdString(),
            "No se pudo leer la versión del esquema de la base de datos: ERROR:  permission denied for table orv_esquema. "
            "Si el usuario de la base de datos no tiene permiso, el administrador debe dárselo ejecutando "
            "\"orvane-db grant\" sobre esta base de datos.");
    }
    // Granted the clerks' rights, which check no password: told to go through the server.
    m_owner->grantAccess(role("captura"), captureGrants());
    try {
        clerk.login(QStringLiteral("NOMINA"), QStringLiteral("buena"));
        ADD_FAILURE() << "a login went through a role that cannot read the password hashes";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(
            e.message().toStdString(),
            "Este usuario de la base de datos no puede comprobar contraseñas. Conéctese a través del servidor de la "
            "aplicación (orvane-server) con el protocolo \"orvane\" y la dirección del servidor que le indique el "
            "administrador.");
    }
    m_owner->grantAccess(role("captura"), serverGrants());
    EXPECT_EQ(clerk.login(QStringLiteral("NOMINA"), QStringLiteral("buena")), LoginOutcome::Accepted);
}

// Whoever holds a clerks' role of the direct mode may not take the password hashes
// away for guessing, nor clear their own slow-down or slow the supervisor down; with
// libpq, as psql would.
TEST_F(ClerkRoleTest, AClerksRoleReadsNoPasswordHashAndWritesNoFailedLogin)
{
    m_owner->grantAccess(role("captura"), captureGrants());
    const auto clerk = as(QStringLiteral("clerk"));
    const char* const refused[] = {
        "select pas_usua from gn_usuar",
        "select cod_usua, pas_usua from gn_usuar",
        "select * from gn_usuar",
        "insert into orv_fallo_login (cod_usua, num_fall, fec_fall) values ('SUPERV', 99, current_timestamp)",
        "update orv_fallo_login set num_fall = 0",
        "delete from orv_fallo_login",
        "insert into orv_fallo_cliente (cod_usua, dir_clie, num_fall, fec_fall) values ('SUPERV', 'x', 99, current_timestamp)",
        "select * from orv_sesion",
        "delete from orv_sesion",
    };
    m_owner->execute(
        QStringLiteral("insert into orv_fallo_login (cod_usua, num_fall, fec_fall) values ('NOMINA', 2, :pahora)"),
        {makeDateTime(QDate(2026, 1, 1))});
    for (const char* sql : refused) {
        try {
            clerk->executeScript(QString::fromLatin1(sql));
            ADD_FAILURE() << "the clerk could: " << sql;
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("permission denied"))) << sql << ": " << e.what();
        }
    }
    EXPECT_EQ(loginFailures(*m_owner, QStringLiteral("NOMINA")), 2);
    EXPECT_EQ(m_owner->query(QStringLiteral("select count(*) from orv_fallo_login"), {}).value(0, 0).toInt(), 1);
    // What the capture reads of the users is still there, the hash aside.
    EXPECT_EQ(clerk->query(QStringLiteral("select cod_usua, tip_usua from gn_usuar"), {}).rowCount(), 1);
}

TEST_F(ClerkRoleTest, GrantGivesExactlyWhatTheCaptureNeedsEachTimeItRuns)
{
    // gn_usuar is read column by column: every column but the password hash.
    QStringList columns;
    for (const ColumnDef& column : findTable(QStringLiteral("gn_usuar"))->columns)
        if (column.name != QLatin1String("pas_usua"))
            columns << QStringLiteral("gn_usuar.%1 SELECT").arg(column.name.toLower());
    columns << QStringLiteral("gn_usuar.ult_entr UPDATE") << QStringLiteral("nm_conce.act_hora UPDATE")
            << QStringLiteral("nm_perio.act_hora UPDATE");
    columns.sort();
    const std::string expected =
        "bi_emple SELECT\ngn_empre SELECT\nnm_cargo SELECT\nnm_conce SELECT\nnm_contr SELECT\n"
        "nm_gprot SELECT\nnm_nconc SELECT\nnm_noved DELETE,INSERT,SELECT,UPDATE\nnm_perio SELECT\nnm_uconc SELECT\n"
        "orv_esquema SELECT\norv_fallo_login SELECT\norv_grabacion INSERT,SELECT\n"
        + columns.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(expected.find("pas_usua"), std::string::npos);
    m_owner->grantAccess(role("captura"), captureGrants());
    EXPECT_EQ(grantsOf(role("captura")), expected);
    m_owner->grantAccess(role("captura"), captureGrants());
    EXPECT_EQ(grantsOf(role("captura")), expected);
    // Rights given by hand beyond those are taken back by the next grant.
    m_owner->executeScript(
        QStringLiteral("GRANT UPDATE, TRUNCATE ON nm_conce TO %1; GRANT UPDATE (tip_usua) ON gn_usuar TO %1")
            .arg(role("captura")));
    m_owner->grantAccess(role("captura"), captureGrants());
    EXPECT_EQ(grantsOf(role("captura")), expected);
    // The login role has nothing of its own: all it may do comes through the group.
    EXPECT_EQ(grantsOf(role("clerk")), "");

    // The server's role gets the same and the password hashes, the failed logins, its
    // sessions and its count of failed logins per client address, which the clerks'
    // group never sees.
    m_owner->grantAccess(role("captura"), serverGrants());
    EXPECT_EQ(
        grantsOf(role("captura")),
        "bi_emple SELECT\ngn_empre SELECT\ngn_usuar SELECT\nnm_cargo SELECT\nnm_conce SELECT\nnm_contr SELECT\n"
        "nm_gprot SELECT\nnm_nconc SELECT\nnm_noved DELETE,INSERT,SELECT,UPDATE\nnm_perio SELECT\nnm_uconc SELECT\n"
        "orv_esquema SELECT\norv_fallo_cliente DELETE,INSERT,SELECT,UPDATE\norv_fallo_login DELETE,INSERT,SELECT,UPDATE\norv_grabacion INSERT,SELECT\n"
        "orv_sesion DELETE,INSERT,SELECT,UPDATE\ngn_usuar.ult_entr UPDATE\nnm_conce.act_hora UPDATE\nnm_perio.act_hora UPDATE");
    m_owner->grantAccess(role("captura"), captureGrants());
    EXPECT_EQ(grantsOf(role("captura")), expected);
}

TEST_F(ClerkRoleTest, GrantRefusesTheOwnerAndRolesThatDoNotExist)
{
    const std::string schemaBefore = describeSchema(*m_owner);
    const struct {
        QString role;
        std::string told;
    } cases[] = {
        {role("owner"),
         "The role \"" + role("owner").toStdString()
             + "\" owns the tables or is the role connected; give the rights to another role"},
        {QStringLiteral("nadie_%1").arg(m_prefix), "There is no role \"nadie_" + m_prefix.toStdString() + "\""},
        {QStringLiteral("x\"; DROP TABLE nm_noved; --"), "There is no role \"x\"; DROP TABLE nm_noved; --\""},
    };
    for (const auto& c : cases) {
        try {
            m_owner->grantAccess(c.role, captureGrants());
            ADD_FAILURE() << "granted to " << c.role.toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.message().toStdString(), c.told);
        }
    }
    EXPECT_EQ(describeSchema(*m_owner), schemaBefore);
    // The owner still owns and may do everything.
    EXPECT_EQ(m_owner->execute(QStringLiteral("update nm_noved set val_cuot = 1"), {}), 1);
}

TEST_F(ClerkRoleTest, ARoleNameIsQuotedNotPasted)
{
    const QString odd = QStringLiteral("Captura Nómina \"%1\"").arg(m_prefix);
    admin().executeScript(QStringLiteral("CREATE ROLE \"Captura Nómina \"\"%1\"\"\" NOLOGIN").arg(m_prefix));
    m_owner->grantAccess(odd, captureGrants());
    EXPECT_EQ(grantsOf(odd).substr(0, 16), "bi_emple SELECT\n");
    // Its rights go with the database; then the role may go.
    m_owner.reset();
    m_db.reset();
    admin().executeScript(QStringLiteral("DROP ROLE \"Captura Nómina \"\"%1\"\"\"").arg(m_prefix));
}

TEST(GrantOnSqlite, SaysThereAreNoRoles)
{
    TestDatabase db(QStringLiteral("sqlite"));
    auto backend = db.open();
    createSchema(*backend);
    try {
        backend->grantAccess(QStringLiteral("captura"), captureGrants());
        ADD_FAILURE() << "a SQLite database took a grant";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(
            e.message().endsWith(QLatin1String(" has no roles: who may read or write the database is decided by "
                                               "the permissions of its file")))
            << e.what();
    }
}

} // namespace
} // namespace orvane::test
