// SPDX-License-Identifier: Apache-2.0
// A save whose answer is lost, on the shown window: the clerk saves with Ctrl+S, the
// answer to COMMIT never comes, the host is closed and started again (or crashes), and
// what the window then says and does matches what the database holds; each novelty is
// saved once. A row the database refuses is named by the grid's titles and selected.

#include "tests/capture/capture_fixture.h"

#include "module/framework/dataset/save_journal.h"
#include "module/framework/db_grid.h"
#include "tests/support/pg_relay.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <sys/stat.h>

using namespace orvane;

namespace orvane::test {
namespace {

QString journalFolder()
{
    return SaveJournal::defaultFolder();
}

// The journal files (not their locks) of the folder, by name.
QStringList journalFiles()
{
    return QDir(journalFolder()).entryList({QStringLiteral("*.journal")}, QDir::Files);
}

unsigned modeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0;
}

class SaveOutcomeTest : public CaptureTest {
protected:
    // Loaded, shown and active, BONO at 50 for January 2026; C3 and C6 included by the mouse.
    void capture()
    {
        showLoaded();
        chooseConcept(10);
        form().EdtVal_tota->setText(QStringLiteral("50"));
        form().Edtfec_pago->setText(QStringLiteral("15/01/2026"));
        form().Edtfec_real->setText(QStringLiteral("10/01/2026"));
        selectContracts({QStringLiteral("C3"), QStringLiteral("C6")});
        QTest::mouseClick(form().IncludeBtn, Qt::LeftButton);
        QApplication::processEvents(); // the journal follows once the command is over
        ASSERT_EQ(form().pendingChanges(), 2);
        m_dialogs->clear();
    }

    void showLoaded()
    {
        load();
        form().show();
        QApplication::setActiveWindow(&form());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    }

    // Ctrl+S where the focus is, as the clerk saves.
    void saveByKeys()
    {
        // The search dialog, a window of its own, may have kept the activation.
        form().activateWindow();
        QApplication::setActiveWindow(&form());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
        QTest::mouseClick(form().DBGrdNovedad->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_TRUE(form().isAncestorOf(focus))
            << focus->metaObject()->className() << " " << focus->objectName().toStdString() << " in "
            << focus->window()->objectName().toStdString();
        QTest::keyClick(focus, Qt::Key_S, Qt::ControlModifier);
        QApplication::processEvents();
    }

    // Every novelty of BONO as "contract value", sorted: one saved twice shows twice.
    QString bono()
    {
        const server::DataPacket rows = database().query(
            QStringLiteral(
                "select nro_cont, val_cuot from nm_noved where cod_conc = 10 and val_cuot is not null order by 1"),
            {});
        QStringList out;
        for (qsizetype r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, 0).toString() + QLatin1Char(' ') + QString::number(rows.value(r, 1).toDouble());
        return out.join(QStringLiteral(", "));
    }

    std::string shown() const { return m_dialogs->texts().join(QLatin1Char('|')).toStdString(); }
};

// The answer to COMMIT lost, the host closed while the window said it did not know,
// and started again: the start settles the save before anything else.
TEST_P(SaveOutcomeTest, AfterALostCommitTheNextStartSaysWhatTheDatabaseHolds)
{
    struct Case {
        const char* what;
        bool committed; // what the lost commit did
        int answer; // to the offer of the novelties back
        const char* startBox; // the kind of box the start shows
        int pendingAfterStart;
    };
    const Case cases[] = {
        {"committed", true, mrYes, "information", 0},
        {"not committed, taken back", false, mrYes, "confirmation", 2},
        {"not committed, dropped", false, mrNo, "confirmation", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database().execute(QStringLiteral("delete from nm_noved where val_cuot is not null"), {});
        const mode_t umaskBefore = ::umask(0); // the journal's rights do not depend on it
        capture();
        form().DCOMCnction->loseNextCommitReply(c.committed);
        saveByKeys();
        ASSERT_EQ(m_dialogs->entries().size(), 1u) << shown();
        EXPECT_TRUE(m_dialogs->entries()[0].text.startsWith(
            QStringLiteral("Se perdió la conexión al confirmar; no se sabe si los cambios se guardaron.")))
            << shown();
        EXPECT_EQ(form().pendingChanges(), 2);
        EXPECT_EQ(bono(), c.committed ? QStringLiteral("C3 50, C6 50") : QString());
        ASSERT_EQ(journalFiles().size(), 1);
        EXPECT_EQ(modeOf(journalFolder()), 0700u);
        EXPECT_EQ(modeOf(journalFolder() + QLatin1Char('/') + journalFiles()[0]), 0600u);
        ::umask(umaskBefore);

        // The host closes; whether the save is in is still not known.
        OvOpUnLoadDll();
        EXPECT_EQ(journalFiles().size(), 1);

        m_dialogs->clear();
        m_dialogs->setAnswer(c.answer);
        showLoaded();
        m_dialogs->setAnswer(0);
        ASSERT_EQ(m_dialogs->entries().size(), 1u) << shown();
        EXPECT_EQ(m_dialogs->entries()[0].kind.toStdString(), c.startBox) << shown();
        EXPECT_EQ(form().pendingChanges(), c.pendingAfterStart);
        EXPECT_EQ(noveltyContracts(),
                  c.pendingAfterStart ? QStringList({QStringLiteral("C3"), QStringLiteral("C6")}) : QStringList());
        EXPECT_EQ(bono(), c.committed ? QStringLiteral("C3 50, C6 50") : QString());

        // Saved now by the clerk: each novelty once, whatever came before.
        m_dialogs->clear();
        if (c.pendingAfterStart > 0) {
            saveByKeys();
            EXPECT_EQ(shown(), "");
        }
        EXPECT_EQ(form().pendingChanges(), 0);
        const bool inDatabase = c.committed || c.answer == mrYes;
        EXPECT_EQ(bono(), inDatabase ? QStringLiteral("C3 50, C6 50") : QString());
        saveByKeys();
        EXPECT_EQ(bono(), inDatabase ? QStringLiteral("C3 50, C6 50") : QString());
        OvOpUnLoadDll();
        EXPECT_EQ(journalFiles(), QStringList()) << "settled, nothing is left to offer";
    }
    // Every save drew a token of its own.
    EXPECT_EQ(count(QStringLiteral("select count(distinct tok_grab) - count(*) from orv_grabacion")), 0);
}

// A window that crashes loses no captured work: what its journal held is offered at
// the next start. (A crash is the journal left as the process left it: copied aside
// before the orderly unload, which empties it, and put back.)
TEST_P(SaveOutcomeTest, AfterACrashTheCapturedNoveltiesAreOfferedBack)
{
    capture();
    ASSERT_EQ(journalFiles().size(), 1);
    const QString journal = journalFolder() + QLatin1Char('/') + journalFiles()[0];
    const QString aside = journal + QStringLiteral(".aside");
    ASSERT_TRUE(QFile::copy(journal, aside));
    OvOpUnLoadDll();
    EXPECT_EQ(journalFiles(), QStringList());
    ASSERT_TRUE(QFile::rename(aside, journal));

    m_dialogs->clear();
    showLoaded();
    ASSERT_EQ(m_dialogs->entries().size(), 1u) << shown();
    EXPECT_EQ(m_dialogs->entries()[0].kind, QStringLiteral("confirmation"));
    EXPECT_TRUE(
        m_dialogs->entries()[0].text.startsWith(QStringLiteral("Quedaron 2 cambios sin guardar de la vez anterior")))
        << shown();
    EXPECT_EQ(noveltyContracts(), QStringList({QStringLiteral("C3"), QStringLiteral("C6")}));
    EXPECT_EQ(bono(), QString());
    m_dialogs->clear();
    saveByKeys();
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(bono(), QStringLiteral("C3 50, C6 50"));
}

// A row the database refuses is named as the novelty grid shows it, why in the
// clerk's words, and selected there; an identification prints as an integer.
TEST_P(SaveOutcomeTest, ARefusedRowIsNamedByTheGridAndSelected)
{
    server::RowWriter(database(), makeDateTime(QDate(2026, 1, 1)))
        .insert("bi_emple",
                {{"cod_empr", 1},
                 {"cod_empl", 80765432.0},
                 {"ape_empl", QStringLiteral("ROJAS")},
                 {"nom_empl", QStringLiteral("ANA")},
                 {"cod_inte", QStringLiteral("X1")}});
    server::RowWriter(database(), makeDateTime(QDate(2026, 1, 1)))
        .insert("nm_contr",
                {{"cod_empr", 1},
                 {"cod_empl", 80765432.0},
                 {"nro_cont", QStringLiteral("C80")},
                 {"cod_carg", QStringLiteral("J1")},
                 {"cod_ccos", 5},
                 {"cod_gpro", 1},
                 {"ind_acti", QStringLiteral("A")},
                 {"CAS_CONT", 0}});
    showLoaded();
    chooseConcept(10);
    form().EdtVal_tota->setText(QStringLiteral("50"));
    form().Edtfec_pago->setText(QStringLiteral("15/01/2026"));
    form().Edtfec_real->setText(QStringLiteral("10/01/2026"));
    selectContracts({QStringLiteral("C3"), QStringLiteral("C6"), QStringLiteral("C80")});
    QTest::mouseClick(form().IncludeBtn, Qt::LeftButton);
    ASSERT_EQ(form().pendingChanges(), 3);
    // Another user removes the contract meanwhile: the save's own check refuses it.
    database().execute(QStringLiteral("delete from nm_contr where nro_cont = 'C80'"), {});
    dm().QryNmNoved->first(); // the clerk is elsewhere
    m_dialogs->clear();
    saveByKeys();
    ASSERT_EQ(m_dialogs->entries().size(), 1u) << shown();
    EXPECT_EQ(
        m_dialogs->entries()[0].text.toStdString(),
        "No se guardaron los cambios; siguen pendientes.\nNo se pudo guardar la fila de Contrato C80, Identificación "
        "80765432, Nombres ROJAS  ANA: Contrato C80 (identificación 80765432): Contrato no se encuentra Activo en Esta "
        "Empresa!!!.");
    EXPECT_EQ(dm().QryNmNoved->fieldByName(u"nro_cont").asString(), QStringLiteral("C80"));
    EXPECT_EQ(form().DBGrdNovedad->selectedRows(), QList<Bookmark>{dm().QryNmNoved->bookmark()});
    EXPECT_EQ(form().pendingChanges(), 3);
    EXPECT_EQ(bono(), QString());
}

INSTANTIATE_TEST_SUITE_P(Engines, SaveOutcomeTest, allEngines(), engineName);

// The same through a real network fault, a relay in front of PostgreSQL: the answer to
// COMMIT lost with the server unreachable after it, or the server's session keeping the
// transaction open; the host closed and started again on a working connection.
class LostReplyRestartTest : public SaveOutcomeTest { };

TEST_P(LostReplyRestartTest, TheStartAfterALostReplySettlesItOnce)
{
    using Fault = PgRelay::Fault;
    struct Case {
        const char* what;
        Fault fault;
        bool refuse;
        const char* startBox;
        const char* afterStart; // in the database once the start is over
    };
    const Case cases[] = {
        {"committed, then unreachable", Fault::DropCommitReply, true, "information", "C3 50, C6 50"},
        {"COMMIT lost on the way, then unreachable", Fault::DropCommit, true, "confirmation", ""},
        {"the server's session keeps the transaction open", Fault::HoldCommit, false, "warning", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database().execute(QStringLiteral("delete from nm_noved where val_cuot is not null"), {});
        PgRelay relay(testServerHost(), testServerPort());
        capture();
        form().DCOMCnction->open(QStringLiteral("postgresql"), aliasThrough(relay, m_db->params().alias), {});
        relay.arm(c.fault, c.refuse);
        saveByKeys();
        EXPECT_TRUE(relay.fired());
        ASSERT_EQ(m_dialogs->entries().size(), 1u) << shown();
        EXPECT_TRUE(m_dialogs->entries()[0].text.startsWith(QStringLiteral("Se perdió la conexión al confirmar")))
            << shown();
        OvOpUnLoadDll();

        m_dialogs->clear();
        showLoaded(); // past the relay, straight to the server
        ASSERT_EQ(m_dialogs->entries().size(), 1u) << shown();
        EXPECT_EQ(m_dialogs->entries()[0].kind.toStdString(), c.startBox) << shown();
        EXPECT_EQ(bono().toStdString(), c.afterStart);

        relay.releaseHeld(); // the held session ends; its transaction with it
        m_dialogs->clear();
        saveByKeys();
        EXPECT_EQ(form().pendingChanges(), 0) << shown();
        EXPECT_EQ(bono(), QStringLiteral("C3 50, C6 50"));
        saveByKeys();
        EXPECT_EQ(bono(), QStringLiteral("C3 50, C6 50"));
        OvOpUnLoadDll();
        EXPECT_EQ(journalFiles(), QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(Postgresql, LostReplyRestartTest, ::testing::Values(std::string("postgresql")), protocolOf);

} // namespace
} // namespace orvane::test
