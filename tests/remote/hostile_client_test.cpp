// orvane-server's service as a client that does not play by the rules would find it:
// the test speaks the protocol itself, from the .proto, with no module in between.
// Every hostile call is refused, writes nothing, and leaves a line in the log.

#include "platform/rtl/conversions.h"
#include "server/login.h"
#include "server/remote/app_service.h"
#include "server/remote/orvane.grpc.pb.h"
#include "server/remote/remote_transport.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/translations.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"
#include "server/sessions.h"
#include "server/remote/codec.h"
#include "tests/support/test_database.h"

#include <grpcpp/grpcpp.h>
#include <grpcpp/impl/codegen/service_type.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane::test {
namespace {

namespace wire = orvane::server::remote;

// The odd spacing and line ends are part of the value. The service compares texts closely enough
// to refuse one with a single space added, so tidying these strings would turn accepted reads into
// refusals.
const QString kContractsBase = QStringLiteral("select  *  from nm_contr where  ind_acti  <> 'I' \r\n");
const QString kEmployees = QStringLiteral("select  cod_empr,cod_empl,ape_empl,nom_empl,cod_inte\r\n           from     bi_emple \r\n"
                                          "where  cod_empr  =  :pCodEmpr\r\n");

// The master's text as the form writes it, around |condition| ("" for none).
QString masterText(const QString& condition)
{
    // With no condition the " and " goes too, or the where clause would end in a dangling
    // operator. The company filter stands outside the inner select, which is why conditions name
    // their columns through m.
    return QStringLiteral("select * from (\r\n") + kContractsBase + QStringLiteral("\r\n) m\r\nwhere m.cod_empr = :pEmpresaFrm") +
           (condition.isEmpty() ? QString() : QStringLiteral(" and ") + condition) +
           QStringLiteral("\r\norder by m.cod_empr, m.cod_empl, m.nro_cont\r\n");
}

// Runs the service inside the test process, over a database for the engine that the parameter
// names. The helpers send raw protocol calls, while count() and m_db->open() look at the tables
// without passing through the service. After SetUp, m_session belongs to NOMINA with company 1
// chosen, so a test can start at once with a read or a save.
class HostileClientTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        ORVANE_REQUIRE_ENGINE(GetParam());
        m_db = std::make_unique<TestDatabase>(QString::fromStdString(GetParam()));
        {
            // The block ends this connection before the service opens its own. The tables and
            // users have to be there before the login further down can succeed.
            auto backend = m_db->open();
            server::createSchema(*backend);
            server::seedDemo(*backend, {{"SUPERV", "Supervisora", "D", "clave-superv"}, {"NOMINA", "Auxiliar", "N", "clave-nomina"}});
        }
        wire::ServiceOptions options;
        options.database = m_db->params();
        options.connections = 2;
        // gRPC runs the handlers on its own threads while the test thread reads the log, so both
        // sides take m_logMutex. The callback holds this, so the fixture must outlive every call
        // in progress.
        options.log = [this](const QString& line) {
            std::lock_guard lock(m_logMutex);
            m_log << line;
        };
        m_service = wire::makeAppService(options);
        grpc::ServerBuilder builder;
        int port = 0;
        // Port 0 lets the system choose a free one, so test runs side by side do not collide. The
        // number is written to port only by BuildAndStart, so it must not be read earlier.
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
        builder.RegisterService(m_service.get());
        m_server = builder.BuildAndStart();
        ASSERT_TRUE(m_server && port > 0);
        m_port = port;
        m_stub = wire::AppService::NewStub(grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
        m_session = login("NOMINA", "clave-nomina");
        ASSERT_FALSE(m_session.empty());
        // The login alone fixes only the user. The company chosen here is the one that later reads
        // and saves are judged against.
        ASSERT_TRUE(selectCompany(m_session, 1).ok());
    }

    void TearDown() override
    {
        // TearDown runs even when SetUp stopped at a failed assertion, so there may be no server.
        // Shutdown waits for calls in progress, and it has to come before the members are
        // destroyed: m_log and its mutex, declared last, go first, and a handler still running
        // would write to them.
        if (m_server)
            m_server->Shutdown();
    }

    std::string login(const char* user, const char* password)
    {
        wire::LoginRequest request;
        request.set_user(user);
        request.set_password(password);
        wire::LoginReply reply;
        grpc::ClientContext context;
        // The status is expected to be OK for a wrong password too: that refusal is an ordinary
        // reply with an empty session, so callers judge the login by the returned string.
        EXPECT_TRUE(m_stub->Login(&context, request, &reply).ok());
        return reply.session();
    }

    grpc::Status selectCompany(const std::string& session, int company)
    {
        wire::CompanyRequest request;
        request.set_session(session);
        request.set_company(company);
        wire::Empty reply;
        // A ClientContext serves a single call, so each helper makes its own.
        grpc::ClientContext context;
        return m_stub->SelectCompany(&context, request, &reply);
    }

    grpc::Status read(const std::string& session, const char* provider, const QString& text, const QVariantList& params,
                      wire::Packet* reply)
    {
        wire::RecordsRequest request;
        request.set_session(session);
        request.set_provider(provider);
        request.set_command_text(text.toStdString());
        // Parameters travel without names, in the order in which the text uses them, so a name
        // used twice needs its value twice.
        for (const QVariant& p : params)
            wire::toWire(p, request.add_params());
        grpc::ClientContext context;
        return m_stub->GetRecords(&context, request, reply);
    }

    grpc::Status save(const std::string& session, const server::Delta& delta, wire::ApplyReply* reply)
    {
        wire::ApplyRequest request;
        request.set_session(session);
        wire::toWire(delta, request.add_deltas());
        grpc::ClientContext context;
        // An OK status says only that the request was admitted. Whether the rows were written is
        // in reply->result(), which can be REFUSED under an OK status.
        return m_stub->ApplyUpdates(&context, request, reply);
    }

    // One novelty as the capture inserts it, of |company|'s first contract.
    server::Delta novelty(int company, int conceptCode, const QString& user)
    {
        // Reads a real contract past the service, also for a company the session may not use, so a
        // refusal is not owed to an employee or contract that does not exist.
        const server::DataPacket contract =
            m_db->open()->query(QStringLiteral("select cod_empl, nro_cont from nm_contr where cod_empr = :e order by nro_cont"), {company});
        server::Delta delta;
        delta.providerName = QStringLiteral("DtsPNmNoved");
        delta.columns = {"cod_empr", "cod_empl", "nro_cont", "cod_conc", "fec_pago", "fec_real", "tip_nove", "can_nove",
                         "val_cuot", "est_nove", "obs_erva", "act_usua", "act_hora", "act_esta"};
        // Sized from the column list, so the flags stay in step when a column is added.
        delta.keyColumns.assign(std::size_t(delta.columns.size()), false);
        server::RowChange change;
        change.kind = server::ChangeKind::Insert;
        // The values follow the order of delta.columns, fourteen of each. The ninth, 150000.0,
        // goes to val_cuot, and a later test looks for that amount to prove a row untouched.
        change.newValues = {company, contract.value(0, 0), contract.value(0, 1), conceptCode, makeDateTime(QDate(2026, 1, 31)),
                            makeDateTime(QDate(2026, 1, 15)), QStringLiteral("V"), 0.0, 150000.0, QStringLiteral("D"),
                            QStringLiteral("CAPTURA NOVEDADES RAPIDAS"), user, makeDateTime(QDate(2026, 1, 2)), QStringLiteral("A")};
        delta.changes.push_back(change);
        return delta;
    }

    // Counts over a connection of its own, so the answer does not depend on the rules under test.
    qint64 count(const char* sql) { return m_db->open()->query(QString::fromLatin1(sql), {}).value(0, 0).toLongLong(); }

    qsizetype logLines(const char* containing)
    {
        std::lock_guard lock(m_logMutex);
        // Counts over the whole log since SetUp, so a test that is about one call takes the count
        // before it and looks at the growth.
        return m_log.filter(QLatin1String(containing)).size();
    }

    std::unique_ptr<TestDatabase> m_db;
    // Declared before m_server and so destroyed after it: the server is given only a raw pointer
    // to the service.
    std::unique_ptr<grpc::Service> m_service;
    std::unique_ptr<grpc::Server> m_server;
    std::unique_ptr<wire::AppService::Stub> m_stub;
    std::string m_session;
    int m_port = 0;
    std::mutex m_logMutex;
    QStringList m_log;
};

TEST_P(HostileClientTest, ReadsOnlyTheProvidersOwnTextsForTheSessionsCompanyAndUser)
{
    wire::Packet packet;
    // What the capture sends is answered: the registered text, the master with a condition.
    ASSERT_TRUE(read(m_session, "DtsPEmpleados", kEmployees, {1}, &packet).ok());
    // An empty packet would come with an OK status as well, so the rows are checked too.
    EXPECT_GT(packet.rows(), 0);
    ASSERT_TRUE(read(m_session, "DtsPNmContr", masterText(QStringLiteral("(m.cod_ccos = :pCondFrm0 OR m.tip_cont IN (:pCondFrm1))")),
                     {1, 101, QStringLiteral("I")}, &packet)
                    .ok());
    ASSERT_TRUE(read(m_session, "DtsPNmContr", masterText(QStringLiteral("m.nro_cont LIKE :pQbeFrm0 ESCAPE '\\'")),
                     {1, QStringLiteral("C%")}, &packet)
                    .ok());
    EXPECT_GT(packet.rows(), 0);
    // The user's own row, without its password hash.
    ASSERT_TRUE(read(m_session, "DtsPGnUsuar1", QStringLiteral("select  * from gn_usuar \r\nwhere cod_usua = :pcodusua\r\n"),
                     {QStringLiteral("NOMINA")}, &packet)
                    .ok());
    ASSERT_EQ(packet.rows(), 1);
    const server::DataPacket user = wire::fromWire(packet);
    // The text selects every column, so the service itself has to empty this one before it
    // answers.
    EXPECT_TRUE(user.value(0, user.indexOf(u"pas_usua")).isNull());

    // Many rows are close variants of the reads accepted above: one space more, a pair of
    // parentheses less, company 2 in place of 1. Keeping them close shows that the rule named in
    // the row is what refuses them, and not some other difference.
    const struct {
        const char* what;
        const char* provider;
        QString text;
        QVariantList params;
    } refused[] = {
        {"any SQL", "DtsPEmpleados", QStringLiteral("select cod_usua, pas_usua from gn_usuar"), {}},
        {"SQL with a statement after it", "DtsPNmNoved", QStringLiteral("update nm_noved set val_tota = -5"), {}},
        {"another provider's text", "DtsPEmpleados", QStringLiteral("select    *  from nm_nconc \r\nwhere   cod_empr = :pCodEmpr  \r\norder     by cod_nive\r\n"), {1}},
        {"a text altered by a space", "DtsPEmpleados", kEmployees + QLatin1Char(' '), {1}},
        {"a condition with a subquery", "DtsPNmContr",
         masterText(QStringLiteral("(m.cod_ccos IN (select cod_ccos from nm_contr))")), {1}},
        {"a condition over another table", "DtsPNmContr", masterText(QStringLiteral("(gn_usuar.pas_usua = :pCondFrm0)")),
         {1, QStringLiteral("x")}},
        {"a condition with a function", "DtsPNmContr", masterText(QStringLiteral("(m.cod_ccos = abs(:pCondFrm0))")), {1, 1}},
        {"a condition that escapes the company with OR", "DtsPNmContr",
         masterText(QStringLiteral("m.cod_ccos = :pCondFrm0 OR m.cod_empr = :pCondFrm1")), {1, 101, 2}},
        {"a comment after the condition", "DtsPNmContr", masterText(QStringLiteral("(m.cod_ccos = :pCondFrm0) --")), {1, 101}},
        {"the master without its company", "DtsPNmContr",
         QStringLiteral("select * from (\r\n") + kContractsBase + QStringLiteral("\r\n) m\r\n"), {}},
        {"another company", "DtsPEmpleados", kEmployees, {2}},
        {"another company through the master", "DtsPNmContr", masterText({}), {2}},
        {"another user's row", "DtsPGnUsuar1", QStringLiteral("select  * from gn_usuar \r\nwhere cod_usua = :pcodusua\r\n"),
         {QStringLiteral("SUPERV")}},
        {"a text to a provider that runs its own", "DtsPGnEmpre", QStringLiteral("select * from gn_usuar"), {}},
    };
    for (const auto& c : refused) {
        const qsizetype before = logLines("refused");
        const grpc::Status status = read(m_session, c.provider, c.text, c.params, &packet);
        EXPECT_EQ(status.error_code(), grpc::StatusCode::PERMISSION_DENIED) << c.what << ": " << status.error_message();
        // Exactly one more line: a refusal must not pass unlogged, nor be logged twice.
        EXPECT_EQ(logLines("refused"), before + 1) << c.what;
    }
    EXPECT_EQ(count("select count(*) from nm_noved"), 0);
}

TEST_P(HostileClientTest, WritesOnlyNoveltiesOfTheSessionsCompanyConceptsAndUser)
{
    // Taken before the refused saves and compared after them, so a contract deleted against the
    // rules would show as a lower count.
    const qint64 contracts = count("select count(*) from nm_contr");
    server::Delta dropContract;
    dropContract.providerName = QStringLiteral("DtsPNmContr");
    dropContract.columns = {"cod_empr", "cod_empl", "nro_cont"};
    // With all three columns as key and values read from a real row, the delete would hit an
    // existing contract if it were let through.
    dropContract.keyColumns = {true, true, true};
    {
        const server::DataPacket row = m_db->open()->query(QStringLiteral("select cod_empr, cod_empl, nro_cont from nm_contr where cod_empr = 1"), {});
        server::RowChange change;
        change.kind = server::ChangeKind::Delete;
        change.oldValues = {row.value(0, 0), row.value(0, 1), row.value(0, 2)};
        dropContract.changes.push_back(change);
    }
    // The same novelty is saved in other tests under DtsPNmNoved. Only the provider differs here,
    // so the provider is what gets it refused.
    server::Delta throughFilter = novelty(1, 20, QStringLiteral("NOMINA"));
    throughFilter.providerName = QStringLiteral("QrNovFilter");
    // The company checked, then named again with another.
    server::Delta twice = novelty(1, 20, QStringLiteral("NOMINA"));
    // SQL reads cod_empr and COD_EMPR as the same column. A check that compared names by letter
    // case would see company 1 and pass over the 2 that comes last.
    twice.columns << QStringLiteral("COD_EMPR");
    // Flags and values grow with the columns, so the delta stays well formed and is not refused
    // for uneven lengths.
    twice.keyColumns.push_back(false);
    twice.changes[0].newValues.push_back(2);

    const struct {
        const char* what;
        server::Delta delta;
    } refused[] = {
        {"a novelty of another company", novelty(2, 20, QStringLiteral("NOMINA"))},
        {"a novelty of a concept not granted", novelty(1, 12, QStringLiteral("NOMINA"))},
        {"a novelty with a forged act_usua", novelty(1, 20, QStringLiteral("SUPERV"))},
        {"a delete of nm_contr", dropContract},
        {"a novelty through a provider that takes none", throughFilter},
        {"a novelty that names its company twice", twice},
    };
    for (const auto& c : refused) {
        const qsizetype before = logLines("refused");
        wire::ApplyReply reply;
        const grpc::Status status = save(m_session, c.delta, &reply);
        EXPECT_EQ(status.error_code(), grpc::StatusCode::PERMISSION_DENIED) << c.what << ": " << status.error_message();
        EXPECT_EQ(logLines("refused"), before + 1) << c.what;
    }
    EXPECT_EQ(count("select count(*) from nm_noved"), 0);
    EXPECT_EQ(count("select count(*) from nm_contr"), contracts);

    // An honest novelty is saved, with the session's user, and logged with its rows.
    wire::ApplyReply reply;
    // The user is left empty, and the row is then counted under NOMINA: the service fills act_usua
    // from the session. A different name, as in the forged case above, is refused and not quietly
    // replaced.
    server::Delta honest = novelty(1, 20, QString());
    const grpc::Status honestStatus = save(m_session, honest, &reply);
    ASSERT_TRUE(honestStatus.ok()) << honestStatus.error_code() << " " << honestStatus.error_message();
    EXPECT_EQ(reply.result(), wire::ApplyReply::SAVED) << reply.message();
    EXPECT_EQ(count("select count(*) from nm_noved where act_usua = 'NOMINA' and cod_empr = 1"), 1);
    EXPECT_EQ(logLines("save user=NOMINA company=1 rows=1"), 1);

    // A change aimed, by its key, at another company's novelty finds nothing to change.
    const std::string supervisor = login("SUPERV", "clave-superv");
    // SUPERV may work in company 2, and writes there the row that NOMINA's session then aims at.
    ASSERT_TRUE(selectCompany(supervisor, 2).ok());
    ASSERT_TRUE(save(supervisor, novelty(2, 20, QStringLiteral("SUPERV")), &reply).ok());
    ASSERT_EQ(reply.result(), wire::ApplyReply::SAVED) << reply.message();
    const server::DataPacket other = m_db->open()->query(
        QStringLiteral("select ide_nove, cod_empl, nro_cont from nm_noved where cod_empr = 2"), {});
    ASSERT_EQ(other.rowCount(), 1);
    server::Delta aimed;
    aimed.providerName = QStringLiteral("DtsPNmNoved");
    aimed.columns = {"ide_nove", "cod_empr", "cod_empl", "nro_cont", "cod_conc", "val_cuot", "act_usua"};
    aimed.keyColumns.assign(std::size_t(aimed.columns.size()), false);
    for (const server::ChangeKind kind : {server::ChangeKind::Modify, server::ChangeKind::Delete}) {
        server::RowChange change;
        change.kind = kind;
        // The ide_nove is the real one, but the row claims company 1. That satisfies the check on
        // the session's company, so what stops the change is that no row has both this key and
        // company 1.
        change.oldValues = {other.value(0, 0), 1, other.value(0, 1), other.value(0, 2), 20, 1000.0, QStringLiteral("NOMINA")};
        if (kind == server::ChangeKind::Modify) {
            change.newValues = change.oldValues;
            // Index 5 is val_cuot, the same place as the single true flag in changed below; the
            // two have to move together if the columns change.
            change.newValues[5] = -5.0;
            change.changed = {false, false, false, false, false, true, false};
        }
        aimed.changes = {change};
        // The request keeps the rules, so the status is OK and the failure shows in the result,
        // unlike the PERMISSION_DENIED of the cases above.
        ASSERT_TRUE(save(m_session, aimed, &reply).ok());
        EXPECT_EQ(reply.result(), wire::ApplyReply::REFUSED) << int(kind);
    }
    // Still one row with the amount that novelty() wrote: neither deleted nor set to -5.
    EXPECT_EQ(count("select count(*) from nm_noved where cod_empr = 2 and val_cuot = 150000"), 1);
}

TEST_P(HostileClientTest, EveryCallNeedsALiveSessionOfItsOwn)
{
    // Sends one read and one save that would pass with a live session, so the session alone can be
    // the cause, and the log must grow by exactly two lines.
    const auto denied = [&](const std::string& session, const char* what) {
        const qsizetype before = logLines("no valid session");
        wire::Packet packet;
        const grpc::Status status = read(session, "DtsPEmpleados", kEmployees, {1}, &packet);
        EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAUTHENTICATED) << what;
        wire::ApplyReply reply;
        EXPECT_EQ(save(session, novelty(1, 20, QStringLiteral("NOMINA")), &reply).error_code(), grpc::StatusCode::UNAUTHENTICATED)
            << what;
        EXPECT_EQ(logLines("no valid session"), before + 2) << what;
    };
    denied("", "no session");
    std::string forged = m_session;
    // Picks a letter that surely differs from the present one: an a becomes b, anything else
    // becomes a. The length stays the same, so only the content is wrong.
    forged[0] = forged[0] == 'a' ? 'b' : 'a';
    denied(forged, "a forged session");
    denied(std::string(64, '0'), "a made-up session");

    // A second session is used up here, so that m_session stays alive for the check of the stored
    // token further down.
    const std::string expiring = login("NOMINA", "clave-nomina");
    // Moves the expiry into the past in the table instead of waiting for it. The row is found by
    // the hash of the token, and the refusal that follows shows that the expiry is read again
    // after the login.
    m_db->open()->execute(QStringLiteral("update orv_sesion set fec_expi = :t where has_sesi = :h"),
                          {makeDateTime(QDate(2020, 1, 1)), server::sessionHash(QString::fromStdString(expiring))});
    denied(expiring, "an expired session");

    const std::string ended = login("NOMINA", "clave-nomina");
    {
        wire::SessionRequest request;
        request.set_session(ended);
        wire::Empty reply;
        grpc::ClientContext context;
        ASSERT_TRUE(m_stub->Logout(&context, request, &reply).ok());
    }
    denied(ended, "a session that ended");

    // The token is stored only hashed.
    EXPECT_EQ(m_db->open()->query(QStringLiteral("select count(*) from orv_sesion where has_sesi = :t"), {QString::fromStdString(m_session)})
                  .value(0, 0)
                  .toInt(),
              0);
    EXPECT_EQ(count("select count(*) from nm_noved"), 0);
    // A wrong password gets no session, and is logged without the password.
    EXPECT_TRUE(login("NOMINA", "Adivina#123").empty());
    EXPECT_EQ(logLines("login refused user=NOMINA"), 1);
    EXPECT_EQ(logLines("Adivina#123"), 0);
}

// With the clerks' catalogs installed, as orvane-server installs them, what a clerk is
// told comes in Spanish: the service's own refusals, the application server's errors
// and the transport's; the log's lines keep their English.
TEST_P(HostileClientTest, TheClerkIsToldInSpanishAndTheLogKeepsItsEnglish)
{
    // QCoreApplication keeps references to argc and argv, so both are locals declared before it
    // that live until it is gone.
    int argc = 1;
    char name[] = "remote_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const Translations catalogs({QStringLiteral("orvane-appserver"), QStringLiteral("orvane-remote")}, UiLanguage::Spanish);
    // Without a catalog the messages would stay in English and the comparisons below would fail
    // for a reason hard to see, so this stops the test first.
    ASSERT_TRUE(catalogs.missing().isEmpty()) << catalogs.missing().join(u' ').toStdString();

    wire::Packet packet;
    grpc::Status status = read("", "DtsPEmpleados", kEmployees, {1}, &packet);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAUTHENTICATED);
    EXPECT_EQ(status.error_message(), "No hay sesión, o la sesión terminó o venció: inicie sesión de nuevo");
    // The search words are English, so finding the line also proves that the log was not
    // translated along with the reply.
    EXPECT_EQ(logLines("no valid session"), 1);

    status = read(m_session, "DtsPNada", kEmployees, {1}, &packet);
    // Only a failure is required, whatever its code; what this step pins is the wording.
    EXPECT_NE(status.error_code(), grpc::StatusCode::OK);
    EXPECT_EQ(status.error_message(), "El servidor de aplicaciones no tiene un proveedor llamado \"DtsPNada\"");

    // The server's own judgement of a text, as the clerk is told it.
    status = read(m_session, "DtsPEmpleados", kEmployees + QLatin1Char(' '), {1}, &packet);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::PERMISSION_DENIED);
    EXPECT_EQ(status.error_message(), "El proveedor \"DtsPEmpleados\" no responde este texto");

    // A server that does not answer, as the transport tells it.
    int closedPort = 0;
    {
        // A port just given up: nothing listens there.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(probe, 0);
        // Zeroed, so the port is 0 and bind takes a free one. getsockname then reads back which it
        // was, and ntohs turns it from network byte order into the number written in the address
        // text.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), size), 0);
        ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size), 0);
        closedPort = ntohs(address.sin_port);
        ::close(probe);
    }
    // Stands outside the try block: making the transport is not expected to notice that nobody
    // listens. The error belongs to the login, the first call that needs an answer.
    const std::unique_ptr<server::Transport> transport = wire::connectRemote(QStringLiteral("127.0.0.1:%1").arg(closedPort), {});
    try {
        transport->login(QStringLiteral("NOMINA"), QStringLiteral("clave-nomina"));
        ADD_FAILURE() << "a login through a server that is gone";
    } catch (const EDatabaseError& e) {
        // Only the start of the message is compared, so further detail may follow it.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("El servidor de aplicaciones en 127.0.0.1:%1 no responde").arg(closedPort)))
            << e.message().toStdString();
    }
}

// The module's own transport against the same server: answers asked ahead come back
// in the order asked, one skipped or dropped is never taken for the next.
TEST_P(HostileClientTest, TheTransportAnswersWhatWasAskedAheadInOrder)
{
    const std::unique_ptr<server::Transport> transport = wire::connectRemote(QStringLiteral("127.0.0.1:%1").arg(m_port), {});
    ASSERT_EQ(transport->login(QStringLiteral("NOMINA"), QStringLiteral("clave-nomina")), server::LoginOutcome::Accepted);
    transport->selectCompany(1);
    const QString period = QStringLiteral("select num_peri,fec_desd,fec_hast,blo_nove,per_cier \r\nfrom nm_perio  \r\nwhere cod_empr =  :pCodEmpr  \r\n"
                                          "and cod_pare     =  :pCodPare  \r\nand fec_desd   <=   :pFecPago  \r\nand fec_hast    >=   :pFecPago  \r\n");
    ASSERT_GT(transport->aheadWindow(), 0);
    // A month each: one period each, so that answers out of order would show.
    const auto ask = [&](int month) {
        // The 10th falls inside that month's period. The date is passed twice because the text
        // uses :pFecPago twice, once against the start of the period and once against its end.
        const QDateTime at = makeDateTime(QDate(2026, month, 10));
        transport->sendAhead(QStringLiteral("DtsPnmPerio"), period, {1, 10, at, at});
    };
    const auto direct = [&](int month) {
        // Asks the same question with a plain read, as the measure for the answer taken ahead.
        const QDateTime at = makeDateTime(QDate(2026, month, 10));
        return transport->getRecords(QStringLiteral("DtsPnmPerio"), period, {1, 10, at, at}, {}).values();
    };
    // Guards the test itself: if February and March gave equal rows, answers in the wrong order
    // would go unseen.
    ASSERT_NE(direct(2), direct(3));
    // Four questions wait in line. The skip uses up January, the two takes get February and March,
    // and the drop clears April, so May asked afterwards is the next answer and not April.
    for (int month : {1, 2, 3, 4})
        ask(month);
    transport->skipAhead(); // January's
    EXPECT_EQ(transport->takeAhead().values(), direct(2));
    EXPECT_EQ(transport->takeAhead().values(), direct(3));
    transport->dropAhead(); // April's, never taken
    ask(5);
    EXPECT_EQ(transport->takeAhead().values(), direct(5));
    // Nothing is waiting any more, and taking then raises an error instead of blocking or
    // repeating the last answer.
    EXPECT_THROW(transport->takeAhead(), EDatabaseError);
    // A refused text sent ahead is refused when its answer is taken.
    transport->sendAhead(QStringLiteral("DtsPnmPerio"), QStringLiteral("select * from gn_usuar"), {});
    EXPECT_THROW(transport->takeAhead(), EDatabaseError);
    transport->logout();
}

// The period query of the walk, as the novelty dataset sends it, and its parameters for
// a payment date: one period each month.
const QString kPeriod = QStringLiteral("select num_peri,fec_desd,fec_hast,blo_nove,per_cier \r\nfrom nm_perio  \r\nwhere cod_empr =  :pCodEmpr  \r\n"
                                       "and cod_pare     =  :pCodPare  \r\nand fec_desd   <=   :pFecPago  \r\nand fec_hast    >=   :pFecPago  \r\n");

QVariantList periodOf(int company, int month)
{
    // Months run on from January 2025 past the end of the year: 1 gives 10 January 2025; 13 gives
    // a year offset of 12 / 12 = 1 and month 12 % 12 + 1 = 1, so 10 January 2026.
    const QDateTime at = makeDateTime(QDate(2025 + (month - 1) / 12, (month - 1) % 12 + 1, 10));
    return {company, 10, at, at};
}

// Keeps one question so that it can be sent alone and again in the batch with the same text and
// parameters.
struct Asked {
    const char* provider;
    QString text;
    QVariantList params;
};

// Each question of a batch is answered as it would be alone: the same rows, byte for
// byte, or the same refusal with the same message, logged as often; and answers come
// in the order asked, past the database connection's own window.
TEST_P(HostileClientTest, ABatchAnswersEachQuestionAsItWouldBeAnsweredAlone)
{
    std::vector<Asked> questions;
    // Scatters questions that must fail among the good ones, so failures have answered neighbours.
    // Forged texts fall on 5, 42, 79 and so on, the other company on 7, 60, 113, the altered text
    // on 9, 80, 151. The good ones walk through 24 months, so neighbours differ.
    for (int i = 0; i < 300; ++i) {
        if (i % 37 == 5)
            questions.push_back({"DtsPnmPerio", QStringLiteral("select * from gn_usuar"), {}}); // a forged text
        else if (i % 53 == 7)
            questions.push_back({"DtsPnmPerio", kPeriod, periodOf(2, 3)}); // another company's periods
        else if (i % 71 == 9)
            questions.push_back({"DtsPnmPerio", kPeriod + QLatin1Char(' '), periodOf(1, 3)}); // altered by a space
        else if (i == 11)
            questions.push_back({"NoSuchProvider", kPeriod, periodOf(1, 3)});
        else if (i == 12)
            questions.push_back({"DtsPEmpleados", kEmployees, {1}}); // another provider's own text
        else
            questions.push_back({"DtsPnmPerio", kPeriod, periodOf(1, 1 + i % 24)});
    }
    int refusedAlone = 0;
    std::vector<std::pair<grpc::Status, std::string>> alone;
    for (const Asked& q : questions) {
        const qsizetype before = logLines("refused");
        wire::Packet packet;
        const grpc::Status status = read(m_session, q.provider, q.text, q.params, &packet);
        // Adds up the lines each read really caused instead of assuming one for each failure,
        // because the unknown provider need not be logged in the same words.
        refusedAlone += int(logLines("refused") - before);
        // A failed read is kept as an empty string, which is also what an empty packet serialises
        // to, so the comparison below requires a refused answer to carry no rows.
        alone.emplace_back(status, status.ok() ? packet.SerializeAsString() : std::string());
    }
    // Without refusals in the mix, the comparison of codes and messages would prove little.
    ASSERT_GT(refusedAlone, 5);

    wire::QuestionsRequest request;
    request.set_session(m_session);
    for (const Asked& q : questions) {
        wire::Question* question = request.add_questions();
        question->set_provider(q.provider);
        question->set_command_text(q.text.toStdString());
        for (const QVariant& p : q.params)
            wire::toWire(p, question->add_params());
    }
    const qsizetype before = logLines("refused");
    wire::AnswersReply reply;
    grpc::ClientContext context;
    ASSERT_TRUE(m_stub->GetRecordsAhead(&context, request, &reply).ok());
    EXPECT_EQ(logLines("refused") - before, refusedAlone);
    ASSERT_EQ(reply.answers_size(), int(questions.size()));
    int differentPackets = 0;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        const wire::Answer& answer = reply.answers(int(i));
        // The answer carries its status as a plain number, so the code of the single read is
        // converted before comparing.
        EXPECT_EQ(answer.code(), int(alone[i].first.error_code())) << i;
        EXPECT_EQ(answer.message(), alone[i].first.error_message()) << i;
        EXPECT_EQ(answer.packet().SerializeAsString(), alone[i].second) << i;
        // Counts neighbours whose packets differ. If nearly all were alike, answers shifted by one
        // place would still match.
        if (i > 0 && alone[i].second != alone[i - 1].second)
            ++differentPackets;
    }
    EXPECT_GT(differentPackets, 100); // answers out of order would show
    EXPECT_EQ(count("select count(*) from nm_noved"), 0);

    // Without a valid session the batch is refused whole, as a single read is.
    request.set_session("forged");
    grpc::ClientContext forged;
    wire::AnswersReply none;
    EXPECT_EQ(m_stub->GetRecordsAhead(&forged, request, &none).error_code(), grpc::StatusCode::UNAUTHENTICATED);
    // The good questions in the batch are not answered either: the session is judged once, before
    // any of them.
    EXPECT_EQ(none.answers_size(), 0);
}

// Through the client's transport: a refused question among those asked ahead fails
// alone, with the message a read alone gives, and the others are answered.
TEST_P(HostileClientTest, ARefusedQuestionAskedAheadFailsAloneAmongTheOthers)
{
    const std::unique_ptr<server::Transport> transport = wire::connectRemote(QStringLiteral("127.0.0.1:%1").arg(m_port), {});
    ASSERT_EQ(transport->login(QStringLiteral("NOMINA"), QStringLiteral("clave-nomina")), server::LoginOutcome::Accepted);
    transport->selectCompany(1);
    const auto direct = [&](int month) { return transport->getRecords(QStringLiteral("DtsPnmPerio"), kPeriod, periodOf(1, month), {}).values(); };
    QString aloneMessage;
    try {
        transport->getRecords(QStringLiteral("DtsPnmPerio"), kPeriod, periodOf(2, 1), {});
    } catch (const EDatabaseError& e) {
        aloneMessage = e.message();
    }
    // Stays empty if the read was answered instead of refused, so this also checks the refusal
    // itself.
    ASSERT_FALSE(aloneMessage.isEmpty());
    // The refused question stands between two good ones, which shows whether its failure reaches
    // the answer before it or the one after it.
    for (const QVariantList& params : {periodOf(1, 1), periodOf(2, 1), periodOf(1, 2)})
        transport->sendAhead(QStringLiteral("DtsPnmPerio"), kPeriod, params);
    transport->flushAhead();
    // The plain read inside direct() runs while other answers are still outstanding, so this also
    // shows that such a read does not use one of them up.
    EXPECT_EQ(transport->takeAhead().values(), direct(1));
    try {
        transport->takeAhead();
        ADD_FAILURE() << "another company's periods were answered";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), aloneMessage);
    }
    EXPECT_EQ(transport->takeAhead().values(), direct(2));
    // The refused question used up its own place: three were asked and three taken, so a fourth
    // take finds nothing.
    EXPECT_THROW(transport->takeAhead(), EDatabaseError);
}

// Cancelar while a walk waits on questions asked ahead: the wait ends at once, the
// server stops the batch at the question it has reached, and the connection serves on.
TEST_P(HostileClientTest, ACancelledBatchEndsOnBothSides)
{
    if (GetParam() != "postgresql")
        GTEST_SKIP() << "holds the period table with another session's lock, as only PostgreSQL can";
    const std::unique_ptr<server::Transport> transport = wire::connectRemote(QStringLiteral("127.0.0.1:%1").arg(m_port), {});
    ASSERT_EQ(transport->login(QStringLiteral("NOMINA"), QStringLiteral("clave-nomina")), server::LoginOutcome::Accepted);
    transport->selectCompany(1);
    // Read before the table is locked; afterwards this same read would wait behind the lock.
    const server::DataPacket expected = transport->getRecords(QStringLiteral("DtsPnmPerio"), kPeriod, periodOf(1, 4), {});
    std::unique_ptr<server::Backend> locker = m_db->open();
    // PostgreSQL holds a table lock until its transaction ends, so begin comes first and the
    // rollback further down is what releases it. ACCESS EXCLUSIVE is the mode that makes plain
    // selects wait as well.
    locker->begin();
    locker->executeScript(QStringLiteral("LOCK TABLE nm_perio IN ACCESS EXCLUSIVE MODE"));

    constexpr int kQuestions = 200;
    for (int i = 0; i < kQuestions; ++i)
        transport->sendAhead(QStringLiteral("DtsPnmPerio"), kPeriod, periodOf(1, 1 + i % 24));
    transport->flushAhead();
    // The future lets this thread wait for the walk with a time limit, which join cannot do.
    std::promise<bool> ended;
    std::future<bool> endedFuture = ended.get_future();
    // takeAhead blocks on the locked table, so it needs a thread of its own while this one calls
    // cancel. It reports false if an answer came and true if the wait ended in an error.
    std::thread walk([&] {
        try {
            transport->takeAhead();
            ended.set_value(false);
        } catch (const EDatabaseError&) {
            ended.set_value(true);
        }
    });
    // The server's reading waits on the lock.
    std::unique_ptr<server::Backend> watcher = m_db->open();
    bool waiting = false;
    // Looks up to 200 times with 50 ms between, about ten seconds. A cancel sent before the
    // server's read had reached the lock would not test a batch that is already running.
    for (int i = 0; i < 200 && !waiting; ++i) {
        // pg_stat_activity lists the sessions of the whole PostgreSQL server, so the query keeps
        // to the current database and to sessions that wait on a lock.
        waiting = watcher->query(QStringLiteral("select count(*) from pg_stat_activity where wait_event_type = 'Lock' and datname = current_database()"), {})
                      .value(0, 0)
                      .toLongLong() > 0;
        if (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(waiting);
    transport->cancel();
    // Ended by the cancel: the lock is still held.
    const bool endedInTime = endedFuture.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // An ASSERT would return from here with the thread still joinable, and destroying such a
    // thread ends the whole process. EXPECT notes the failure and goes on to the rollback and the
    // join.
    EXPECT_TRUE(endedInTime);
    // Comes before the join: if the cancel did not end the wait, releasing the lock lets the read
    // go on, and join is not left waiting for ever.
    locker->rollback();
    walk.join();
    EXPECT_TRUE(endedFuture.get()); // raised, not answered
    // Clears the questions not yet taken, so that the one asked at the end of the test is the next
    // in line.
    transport->dropAhead();

    QString line;
    // The server notes the cancel in its own time, after the client has already been freed, so the
    // line is waited for, again for about ten seconds at most.
    for (int i = 0; i < 200 && line.isEmpty(); ++i) {
        {
            // Held only for the search. Sleeping with the mutex taken would keep the handler from
            // writing the very line awaited.
            std::lock_guard lock(m_logMutex);
            const QStringList found = m_log.filter(QLatin1String("read ahead cancelled by the client after"));
            if (!found.isEmpty())
                line = found.first();
        }
        if (line.isEmpty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(line.isEmpty());
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("after (\\d+) of (\\d+)")).match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    // Fewer than 200 means that the server stopped on the way; 200 would mean it worked through
    // the batch for nobody.
    EXPECT_LT(match.captured(1).toInt(), kQuestions);
    EXPECT_EQ(match.captured(2).toInt(), kQuestions);
    // The same transport and server answer the next walk.
    transport->sendAhead(QStringLiteral("DtsPnmPerio"), kPeriod, periodOf(1, 4));
    EXPECT_EQ(transport->takeAhead().values(), expected.values());
}

// Two servers in front of one database: a client given both moves to the second when
// the first goes, and its session goes with it (it lives in the database).
// A save the client stops waiting for (Cancelar) may still commit on the server: its
// outcome is unknown and asked by its token, never taken for "nothing saved".
TEST_P(HostileClientTest, ACancelledSaveIsAskedAboutByItsTokenNotTakenForUnsaved)
{
    if (GetParam() != "postgresql")
        GTEST_SKIP() << "holds the novelty table with another session's lock, as only PostgreSQL can";
    const std::unique_ptr<server::Transport> transport = wire::connectRemote(QStringLiteral("127.0.0.1:%1").arg(m_port), {});
    ASSERT_EQ(transport->login(QStringLiteral("NOMINA"), QStringLiteral("clave-nomina")), server::LoginOutcome::Accepted);
    transport->selectCompany(1);
    std::unique_ptr<server::Backend> locker = m_db->open();
    locker->begin();
    // In PostgreSQL this mode lets plain reads of the table go on and makes writes wait, so the
    // save is held up when it comes to insert its row.
    locker->executeScript(QStringLiteral("LOCK TABLE nm_noved IN EXCLUSIVE MODE"));

    const QString token = QStringLiteral("00112233445566778899aabbccddeeff");
    // An exception that left the thread's function would end the process, so it is carried over
    // here and raised again on the test's thread.
    std::exception_ptr raised;
    std::thread saving([&] {
        try {
            transport->applyUpdates({novelty(1, 20, QStringLiteral("NOMINA"))}, {.saveToken = token});
        } catch (...) {
            raised = std::current_exception();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the save waits on the lock
    transport->cancel();
    // The join orders the two threads, so raised can be read afterwards without a lock.
    saving.join();
    ASSERT_TRUE(raised);
    EXPECT_THROW(std::rethrow_exception(raised), server::CommitInDoubt);

    // Frees the table before the outcome is asked for, so neither the question nor the abandoned
    // save is held up by this test.
    locker->rollback();
    locker.reset();
    // Aborted is a lasting answer: once given, the save must not be written under this token. The
    // pause, the row count and the second question below check that a late server side does not
    // overturn it.
    EXPECT_EQ(transport->saveOutcome(token), server::CommitOutcome::Aborted);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the server's side of the save ends
    EXPECT_EQ(count("select count(*) from nm_noved"), 0);
    EXPECT_EQ(transport->saveOutcome(token), server::CommitOutcome::Aborted);
}

TEST_P(HostileClientTest, AClientMovesToTheOtherServerAndKeepsItsSession)
{
    wire::ServiceOptions options;
    options.database = m_db->params();
    options.connections = 1;
    const std::unique_ptr<grpc::Service> firstService = wire::makeAppService(options);
    grpc::ServerBuilder builder;
    int firstPort = 0;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &firstPort);
    builder.RegisterService(firstService.get());
    std::unique_ptr<grpc::Server> first = builder.BuildAndStart();
    ASSERT_TRUE(first && firstPort > 0);

    // One string names both servers, parted by a comma. They are tried from the left, as the login
    // count below shows: the second server has not seen this client yet.
    const std::unique_ptr<server::Transport> transport =
        wire::connectRemote(QStringLiteral("127.0.0.1:%1,127.0.0.1:%2").arg(firstPort).arg(m_port), {});
    ASSERT_EQ(transport->login(QStringLiteral("NOMINA"), QStringLiteral("clave-nomina")), server::LoginOutcome::Accepted);
    transport->selectCompany(1);
    const qsizetype before = logLines("login user=NOMINA"); // the second server's log only
    EXPECT_EQ(before, 1); // the fixture's own login; this one went to the first server
    first->Shutdown();
    first.reset();

    // The first call after the first server is gone. No new login or choice of company is made, so
    // both must come from the session kept in the database.
    const server::DataPacket employees = transport->getRecords(QStringLiteral("DtsPEmpleados"), kEmployees, {1}, {});
    EXPECT_GT(employees.rowCount(), 0);
    // The second server took the session as it was, company and all.
    EXPECT_THROW(transport->getRecords(QStringLiteral("DtsPEmpleados"), kEmployees, {2}, {}), EDatabaseError);
    transport->applyUpdates({novelty(1, 20, QStringLiteral("NOMINA"))}, {});
    EXPECT_EQ(count("select count(*) from nm_noved where act_usua = 'NOMINA'"), 1);
    EXPECT_EQ(logLines("save user=NOMINA company=1 rows=1"), 1);
    // The same novelty again: the server finds the repeat and does what the client chose.
    EXPECT_THROW(transport->applyUpdates({novelty(1, 20, QStringLiteral("NOMINA"))}, {}), server::DuplicateNovelties);
    // Skip writes nothing for a repeat but reports who saved the earlier one and when. From here
    // the rows go 1 after Skip, 2 after Save, 3 after the save with a token, and stay at 3 when
    // the token given up is refused.
    const server::SaveResult leftOut =
        transport->applyUpdates({novelty(1, 20, QStringLiteral("NOMINA"))}, {.duplicates = server::DuplicatePolicy::Skip});
    ASSERT_EQ(leftOut.skipped.size(), 1u);
    EXPECT_EQ(leftOut.skipped[0].savedBy, QStringLiteral("NOMINA"));
    EXPECT_TRUE(leftOut.skipped[0].savedAt.isValid());
    EXPECT_EQ(count("select count(*) from nm_noved where act_usua = 'NOMINA'"), 1);
    transport->applyUpdates({novelty(1, 20, QStringLiteral("NOMINA"))}, {.duplicates = server::DuplicatePolicy::Save});
    EXPECT_EQ(count("select count(*) from nm_noved where act_usua = 'NOMINA'"), 2);
    // A save's token is asked about on whichever server answers; one never sent is
    // given up there, so it can never be written afterwards.
    const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
    // Repeats are allowed here because the same novelty is already stored; otherwise the save
    // would stop at the duplicate and the token would never be put to use.
    transport->applyUpdates({novelty(1, 20, QStringLiteral("NOMINA"))},
                            {.duplicates = server::DuplicatePolicy::Save, .saveToken = token});
    EXPECT_EQ(transport->saveOutcome(token), server::CommitOutcome::Committed);
    const QString neverSent = QStringLiteral("fedcba9876543210fedcba9876543210");
    EXPECT_EQ(transport->saveOutcome(neverSent), server::CommitOutcome::Aborted);
    // Repeats are allowed, so the error does not come from the duplicate. It comes from the token,
    // which the question just before has closed.
    EXPECT_THROW(transport->applyUpdates({novelty(1, 20, QStringLiteral("NOMINA"))},
                                         {.duplicates = server::DuplicatePolicy::Save, .saveToken = neverSent}),
                 EDatabaseError);
    EXPECT_EQ(count("select count(*) from nm_noved where act_usua = 'NOMINA'"), 3);
    EXPECT_FALSE(transport->databaseIdentity().isEmpty());
}

// Runs each HostileClientTest case once for each engine. A parameterised test with no such line
// has no values and does not run.
INSTANTIATE_TEST_SUITE_P(Engines, HostileClientTest, allEngines(), engineName);

// The failures kept for codes that are no user's stay within their bound however many
// are tried, while a user's own count is kept.
class FailedLoginTableTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FailedLoginTableTest, AFloodOfUnknownCodesLeavesTheTableBounded)
{
    ORVANE_REQUIRE_ENGINE(GetParam());
    TestDatabase db(QString::fromStdString(GetParam()));
    auto backend = db.open();
    server::createSchema(*backend);
    server::seedDemo(*backend, {{"NOMINA", "Auxiliar", "N", "clave-nomina"}});
    QDateTime now = makeDateTime(QDate(2026, 6, 15), QTime(12, 0));
    // The first function reads now through a reference, so changing the variable moves the clock.
    // The second returns at once, so no slow-down costs real time.
    const server::LoginClock clock{[&] { return now; }, [](std::chrono::milliseconds) {}};
    constexpr int bound = 4;
    // This failure is the oldest in the table. A clean-up that dropped the oldest rows whoever
    // they belong to would lose it, and the count for NOMINA below would be 0.
    EXPECT_EQ(server::checkUserLogin(*backend, QStringLiteral("NOMINA"), QStringLiteral("mala"), clock, {}, bound), server::LoginOutcome::Refused);
    // Twelve unknown codes, X0 to X11, against a bound of four. They come a second apart, so there
    // is no tie over which are newest.
    for (int i = 0; i < 3 * bound; ++i) {
        now = now.addSecs(1);
        EXPECT_EQ(server::checkUserLogin(*backend, QStringLiteral("X%1").arg(i), QStringLiteral("x"), clock, {}, bound),
                  server::LoginOutcome::Refused);
    }
    const auto rows = [&](const char* where) {
        return backend->query(QStringLiteral("select count(*) from orv_fallo_login where ") + QLatin1String(where), {}).value(0, 0).toInt();
    };
    EXPECT_EQ(rows("cod_usua <> 'NOMINA'"), bound);
    EXPECT_EQ(rows("cod_usua = 'NOMINA'"), 1);
    // The newest are the ones kept.
    EXPECT_EQ(rows(QStringLiteral("cod_usua = 'X%1'").arg(3 * bound - 1).toLatin1().constData()), 1);

    // An hour later the failures no longer count, and are gone at the next failure.
    now = now.addSecs(3601);
    // 3601 seconds is one past the hour. The call does two things: it starts NOMINA's count again
    // and clears the other codes' old rows.
    EXPECT_EQ(server::checkUserLogin(*backend, QStringLiteral("NOMINA"), QStringLiteral("mala"), clock, {}, bound), server::LoginOutcome::Refused);
    // 1 and not 2: the failure from more than an hour ago is not added to.
    EXPECT_EQ(backend->query(QStringLiteral("select num_fall from orv_fallo_login where cod_usua = 'NOMINA'"), {}).value(0, 0).toInt(), 1);
    EXPECT_EQ(rows("cod_usua <> 'NOMINA'"), 0);
}

TEST_P(FailedLoginTableTest, GuessesFromOneMachineDoNotSlowTheClerkAtAnother)
{
    ORVANE_REQUIRE_ENGINE(GetParam());
    TestDatabase db(QString::fromStdString(GetParam()));
    auto backend = db.open();
    server::createSchema(*backend);
    server::seedDemo(*backend, {{"NOMINA", "Auxiliar", "N", "clave-nomina"}});
    QDateTime now = makeDateTime(QDate(2026, 6, 15), QTime(12, 0));
    std::vector<qint64> waits;
    // Notes each wait instead of sleeping, so the test can compare the exact delays and still runs
    // at once.
    const server::LoginClock clock{[&] { return now; }, [&](std::chrono::milliseconds ms) { waits.push_back(ms.count()); }};
    const QString attacker = QStringLiteral("10.0.0.66");
    const QString clerk = QStringLiteral("10.0.0.7");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(server::checkUserLogin(*backend, QStringLiteral("NOMINA"), QStringLiteral("mala"), clock, attacker),
                  server::LoginOutcome::Refused);
    // Five tries gave two waits, so the first three passed without one; the fourth waited 1000 ms
    // and the fifth 2000 ms.
    EXPECT_EQ(waits, (std::vector<qint64>{1000, 2000})); // the attacker is slowed down
    // Emptied so that the next check speaks of the clerk's login alone.
    waits.clear();
    EXPECT_EQ(server::checkUserLogin(*backend, QStringLiteral("NOMINA"), QStringLiteral("clave-nomina"), clock, clerk),
              server::LoginOutcome::Accepted);
    EXPECT_TRUE(waits.empty()); // the clerk is not
    // The attacker's count stays, and the count per code of the direct logins is untouched.
    EXPECT_EQ(server::checkUserLogin(*backend, QStringLiteral("NOMINA"), QStringLiteral("mala"), clock, attacker),
              server::LoginOutcome::Refused);
    // The doubling goes on from 2000 to 4000 ms, so the accepted login from the other machine did
    // not reset this one's count.
    EXPECT_EQ(waits, (std::vector<qint64>{4000}));
    EXPECT_EQ(server::loginFailures(*backend, QStringLiteral("NOMINA")), 0);
}

// A guesser made to wait out its slow-down holds none of the server's database
// connections meanwhile: a clerk's login through a pool of one is answered while the
// guesser still waits.
TEST_P(FailedLoginTableTest, AGuesserWaitingOutItsSlowDownKeepsNoConnectionFromTheClerks)
{
    ORVANE_REQUIRE_ENGINE(GetParam());
    TestDatabase db(QString::fromStdString(GetParam()));
    {
        auto backend = db.open();
        server::createSchema(*backend);
        server::seedDemo(*backend, {{"SUPERV", "Supervisora", "D", "clave-superv"}, {"NOMINA", "Auxiliar", "N", "clave-nomina"}});
        // Five failures just now from this machine: the next attempt waits 4 s.
        backend->execute(QStringLiteral("insert into orv_fallo_cliente (cod_usua, dir_clie, num_fall, fec_fall) "
                                        "values ('NOMINA', '127.0.0.1', 5, :t)"),
                         {orvane::now()});
        // Checks that the row written by hand is really read as a delay of 4 s. Otherwise the
        // guesser would not wait at all, and the clerk's quick login would prove nothing.
        ASSERT_EQ(server::loginDelay(*backend, QStringLiteral("NOMINA"), QStringLiteral("127.0.0.1"), orvane::now()).count(), 4000);
    }
    wire::ServiceOptions options;
    options.database = db.params();
    // With a single connection the test is strict: if the waiting call kept it, the clerk's login
    // could not be checked until the wait was over.
    options.connections = 1;
    const std::unique_ptr<grpc::Service> service = wire::makeAppService(options);
    grpc::ServerBuilder builder;
    int port = 0;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(service.get());
    const std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    ASSERT_TRUE(server && port > 0);
    const auto stub = wire::AppService::NewStub(grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
    const auto login = [&](const char* user, const char* password, wire::LoginReply* reply) {
        wire::LoginRequest request;
        request.set_user(user);
        request.set_password(password);
        grpc::ClientContext context;
        // Sixty seconds is far more than the 4 s slow-down, so only a call that is really stuck
        // runs into it, and then the test fails instead of hanging.
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(60));
        return stub->Login(&context, request, reply);
    };

    // Atomic because this thread reads it while the guesser may still be running. The other
    // results are plain variables, read only after the join.
    std::atomic<bool> guesserAnswered{false};
    wire::LoginReply guess;
    grpc::Status guessStatus;
    std::chrono::steady_clock::duration guessTook{};
    std::thread guesser([&] {
        // A steady clock does not jump when the system time is set, so the measured wait can be
        // compared with the 4 s.
        const auto began = std::chrono::steady_clock::now();
        guessStatus = login("NOMINA", "adivina", &guess);
        guessTook = std::chrono::steady_clock::now() - began;
        guesserAnswered = true;
    });
    // Half a second is enough for the call to reach the server and leaves most of the 4 s for the
    // clerk's login to fit into.
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the guesser is in its wait
    wire::LoginReply clerk;
    ASSERT_TRUE(login("SUPERV", "clave-superv", &clerk).ok());
    EXPECT_EQ(clerk.outcome(), wire::LoginReply::ACCEPTED);
    EXPECT_FALSE(guesserAnswered) << "the clerk's login waited for the guesser's slow-down";
    guesser.join();
    ASSERT_TRUE(guessStatus.ok());
    EXPECT_EQ(guess.outcome(), wire::LoginReply::REFUSED);
    EXPECT_TRUE(guess.session().empty());
    EXPECT_GE(guessTook, std::chrono::milliseconds(4000)); // the guesser's slow-down is kept
    server->Shutdown();
}

INSTANTIATE_TEST_SUITE_P(Engines, FailedLoginTableTest, allEngines(), engineName);

} // namespace
} // namespace orvane::test
