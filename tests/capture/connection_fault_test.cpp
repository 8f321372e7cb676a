// SPDX-License-Identifier: Apache-2.0
#include "tests/capture/capture_fixture.h"

#include "module/framework/dataset/dcom_connection.h"
#include "tests/support/pg_relay.h"
#include "tests/support/relayed_test.h"

#include <QLineEdit>

using namespace orvane;

namespace orvane::test {
namespace {

using Fault = PgRelay::Fault;

// The form saves through a relay that breaks its connection to PostgreSQL at a
// chosen point; the database is read directly, past the relay.
class ConnectionFaultTest : public RelayedTest<CaptureTest> {
protected:
    // Every novelty the capture may include is pending, the form connected through
    // the relay. extraContracts more contracts make the save go out as a COPY.
    void captureAll(int extraContracts = 0)
    {
        server::RowWriter w(database(), makeDateTime(QDate(2026, 1, 1)));
        for (int i = 0; i < extraContracts; ++i) {
            const double id = 5000 + i;
            const QString number = QStringLiteral("M%1").arg(i);
            w.insert("bi_emple",
                     {{"cod_empr", 1},
                      {"cod_empl", id},
                      {"ape_empl", QStringLiteral("APELLIDO")},
                      {"nom_empl", QStringLiteral("NOMBRE")},
                      {"cod_inte", number}});
            w.insert("nm_contr",
                     {{"cod_empr", 1},
                      {"cod_empl", id},
                      {"nro_cont", number},
                      {"cod_carg", QStringLiteral("J1")},
                      {"cod_ccos", 5},
                      {"cod_gpro", 1},
                      {"ind_acti", QStringLiteral("A")},
                      {"CAS_CONT", 0}});
        }
        load();
        chooseConcept(10);
        form().EdtVal_tota->setText(QStringLiteral("50"));
        form().Edtfec_pago->setText(QStringLiteral("15/01/2026"));
        form().IncAllBtnClick(form().IncAllBtn);
        m_dialogs->clear();
        form().DCOMCnction->open(QStringLiteral("postgresql"), relayedAlias(), {});
        m_captured = noveltyContracts();
    }

    // The contract of every saved novelty, sorted: a novelty saved twice shows twice.
    QStringList saved()
    {
        const server::DataPacket rows =
            database().query(QStringLiteral("select nro_cont from nm_noved order by 1"), {});
        QStringList out;
        for (qsizetype r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, 0).toString();
        return out;
    }

    QStringList plus(QStringList rows, const QStringList& more)
    {
        rows += more;
        rows.sort();
        return rows;
    }

    std::string shown() const { return messages().join(QLatin1Char('|')).toStdString(); }

    // Saving again writes what is pending, each novelty once, and then nothing; the
    // module is unloaded and its rows removed for the next case.
    void expectSavedOnceThenReset(const QStringList& before)
    {
        m_dialogs->clear();
        ASSERT_TRUE(form().save()) << shown();
        EXPECT_EQ(saved(), plus(before, m_captured));
        EXPECT_EQ(form().pendingChanges(), 0);
        ASSERT_TRUE(form().save()) << shown();
        EXPECT_EQ(saved(), plus(before, m_captured));
        OvOpUnLoadDll();
        database().execute(QStringLiteral("delete from nm_noved where val_cuot is not null"), {});
        database().execute(QStringLiteral("delete from nm_contr where nro_cont like 'M%'"), {});
        database().execute(QStringLiteral("delete from bi_emple where cod_empl >= 5000"), {});
    }

    QStringList m_captured;
};

// A connection broken during a save: either the save is done, each novelty once,
// or nothing of it is, everything pending and the lost connection named. A relay that
// holds every message back changes nothing of it: each one still arrives, in order.
TEST_P(ConnectionFaultTest, ASaveBrokenOffEndsDoneOrWithEverythingPending)
{
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        Fault fault;
        int extraContracts;
        bool done;
        milliseconds roundTrip{0};
    };
    const Case cases[] = {
        {"the answer to COMMIT lost after the server committed", Fault::DropCommitReply, 0, true},
        {"COMMIT lost before the server had it", Fault::DropCommit, 0, false},
        {"the connection closed while the rows go out", Fault::CloseAtFirstBind, 0, false},
        {"the connection closed in the middle of a COPY", Fault::CloseAtCopyData, 70, false},
        {"the answer to COMMIT lost, every message delayed", Fault::DropCommitReply, 0, true, milliseconds(4)},
        {"the connection closed in a COPY, every message delayed", Fault::CloseAtCopyData, 70, false, milliseconds(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_relay = std::make_unique<PgRelay>(testServerHost(), testServerPort(), c.roundTrip);
        captureAll(c.extraContracts);
        const QStringList before = saved();
        const int pending = form().pendingChanges();
        ASSERT_EQ(pending, m_captured.size());
        m_relay->arm(c.fault);
        EXPECT_EQ(form().save(), c.done) << shown();
        EXPECT_TRUE(m_relay->fired());
        EXPECT_EQ(saved(), c.done ? plus(before, m_captured) : before);
        EXPECT_EQ(form().pendingChanges(), c.done ? 0 : pending);
        if (c.done) {
            EXPECT_EQ(messages(), QStringList()) << shown();
        } else {
            ASSERT_EQ(messages().size(), 1u);
            const QString message = messages()[0];
            EXPECT_TRUE(message.startsWith(
                QStringLiteral("No se guardaron los cambios; siguen pendientes.\nSe perdió la conexión")))
                << shown();
            EXPECT_FALSE(message.contains(QLatin1String("Saving row"))) << shown();
        }
        expectSavedOnceThenReset(before);
    }
}

// The answer to COMMIT lost and the server unable to say then what became of the
// transaction: nothing is sent again until it can, and then it is settled once.
TEST_P(ConnectionFaultTest, ASaveOfUnknownOutcomeIsNotSentAgainUntilKnown)
{
    struct Case {
        const char* name;
        Fault fault;
        bool refuse; // the server unreachable after the fault
        bool committed;
    };
    const Case cases[] = {
        {"committed, then the server unreachable", Fault::DropCommitReply, true, true},
        {"the server's session keeps the transaction open", Fault::HoldCommit, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        captureAll();
        const QStringList before = saved();
        const int pending = form().pendingChanges();
        const QStringList inDatabase = c.committed ? plus(before, m_captured) : before;
        m_relay->arm(c.fault, c.refuse);
        EXPECT_FALSE(form().save());
        EXPECT_TRUE(m_relay->fired());
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_TRUE(messages()[0].startsWith(
            QStringLiteral("Se perdió la conexión al confirmar; no se sabe si los cambios se guardaron.")))
            << shown();
        EXPECT_EQ(form().pendingChanges(), pending);
        EXPECT_EQ(saved(), inDatabase);

        // Still unknown: asked again, and the rows are not sent.
        m_dialogs->clear();
        EXPECT_FALSE(form().save());
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Todavía no se sabe si se guardaron los cambios")))
            << shown();
        EXPECT_EQ(form().pendingChanges(), pending);
        EXPECT_EQ(saved(), inDatabase);

        // Reachable again: settled once, by what the server says.
        m_relay->setRefusing(false);
        m_relay->releaseHeld();
        expectSavedOnceThenReset(before);
    }
}

INSTANTIATE_TEST_SUITE_P(Postgresql, ConnectionFaultTest, ::testing::Values(std::string("postgresql")), protocolOf);

} // namespace
} // namespace orvane::test
