// SPDX-License-Identifier: Apache-2.0
#include "tests/capture/capture_fixture.h"

#include "module/framework/dataset/dcom_connection.h"
#include "module/framework/db_grid.h"
#include "tests/support/pg_relay.h"
#include "tests/support/relayed_test.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <algorithm>

using namespace orvane;

namespace orvane::test {
namespace {

// The include walks with their period questions asked ahead of them (the connection's
// own window) and one by one (a window of 0): the clerk must see the same either way.
class AskAheadWalkTest : public CaptureTest {
protected:
    // Adds 400 contracts to the fixture's own, M000 to M399 for employees 5000 to 5399, written
    // straight to the database before run() loads the window. Some walks select these contracts by
    // number, so a change to the count or the numbering has to be carried into their selections.
    void SetUp() override
    {
        CaptureTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to stop by
        // itself before it touches the database.
        if (IsSkipped())
            return;
        // More contracts than a window and than the progress threshold, of groups
        // whose periods pass (1), are blocked (2) and are missing (3).
        server::RowWriter w(database(), makeDateTime(QDate(2026, 1, 1)));
        for (int i = 0; i < 400; ++i) {
            const double id = 5000 + i;
            const QString number = QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0'));
            w.insert("bi_emple",
                     {{"cod_empr", 1},
                      {"cod_empl", id},
                      {"ape_empl", QStringLiteral("APELLIDO")},
                      {"nom_empl", QStringLiteral("NOMBRE")},
                      {"cod_inte", number}});
            // The first test that holds decides the group: i = 3 gives 2 (3 % 7 = 3), i = 5 gives
            // 3 (5 % 11 = 5), and i = 38, which meets both, gives 2. Over the 400 contracts that
            // makes 57 of group 2, 31 of group 3 and 312 of group 1.
            w.insert("nm_contr",
                     {{"cod_empr", 1},
                      {"cod_empl", id},
                      {"nro_cont", number},
                      {"cod_carg", QStringLiteral("J1")},
                      {"cod_ccos", 5},
                      {"cod_gpro",
                       i % 7 == 3        ? 2
                           : i % 11 == 5 ? 3
                                         : 1},
                      {"ind_acti", QStringLiteral("A")},
                      {"CAS_CONT", 0}});
        }
    }

    // One scenario, run twice by expectSameEitherWay. The button is a pointer to member because
    // the scenario is built before run() loads the window it is clicked on. With an empty
    // selection run() selects nothing.
    struct Walk {
        const char* name;
        QToolButton* TFrmNmNovRL::*button;
        QStringList selected;
        const char* paymentDate = "15/01/2026";
        int stopAfter = -1;
        bool boxFails = false;
        // While box |n| (from 0) is shown; then what puts the database back.
        std::function<void(int n)> atBox = [](int) {};
        std::function<void()> undo = [] {};
    };

    // What the clerk saw and what the walk left, as one text. Clicks the command on
    // the shown window, with at most |window| period questions ahead.
    std::string run(
        const Walk& walk, int window, const std::function<void()>& connect = [] {})
    {
        load();
        chooseConcept(10);
        form().EdtVal_tota->setText(QStringLiteral("50"));
        form().Edtfec_pago->setText(QString::fromLatin1(walk.paymentDate));
        form().Edtfec_real->setText(QStringLiteral("10/01/2026"));
        // connect() may reopen the connection of the window just loaded, so it comes after load(),
        // and the ahead window is set after it, on the connection as the walk will use it.
        connect();
        form().DCOMCnction->setAheadWindow(window);
        if (!walk.selected.isEmpty())
            selectContracts(walk.selected);
        m_dialogs->clear();
        int box = 0;
        // The handler runs while the walk waits on the message, so whatever atBox does to the
        // database or the relay falls between two contracts. The first box is number 0.
        m_dialogs->onMessage([&](const QString&) { walk.atBox(box++); });
        m_dialogs->setStopAfter(walk.stopAfter);
        if (walk.boxFails)
            m_dialogs->setMessageError(QStringLiteral("no se pudo mostrar el mensaje"));
        form().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form()));
        QTest::mouseClick(form().*walk.button, Qt::LeftButton);
        m_dialogs->onMessage({});
        m_dialogs->setMessageError({});
        // A run of equal boxes as one line with its count, so that a difference shows.
        QStringList seen;
        QString last;
        int times = 0;
        // Writes out the run of equal lines gathered so far, and nothing before the first one. The
        // boxes A, A, B become "A x2" and "B x1"; the loop writes only when the text changes, so
        // the last run needs the flush after it.
        const auto flush = [&] {
            if (times > 0)
                seen << QStringLiteral("%1 x%2").arg(last).arg(times);
        };
        for (const RecordingDialogService::Entry& e : m_dialogs->entries()) {
            const QString line = e.kind + QLatin1String(": ") + e.text;
            if (line != last) {
                flush();
                QStringList reported;
                for (const TCaptureReport::Line& l : form().Informe->lines())
                    reported << QStringLiteral("%1:%2:%3").arg(l.nroCont).arg(int(l.outcome)).arg(l.message.left(20));
                last = line;
                times = 0;
            }
            ++times;
        }
        flush();
        QStringList reported;
        for (const TCaptureReport::Line& l : form().Informe->lines())
            reported << QStringLiteral("%1:%2:%3").arg(l.nroCont).arg(int(l.outcome)).arg(l.message.left(20));
        // The comparison rests on this text alone: the boxes in order, the contracts generated,
        // the size of gLstEmpleados and the report with its totals. An effect of the walk that is
        // not written here can differ without failing a test.
        const std::string result =
            (seen.join(QLatin1Char('\n')) + QLatin1String("\n=> ") + noveltyContracts().join(u' ')
             + QLatin1String("\nlist ") + QString::number(form().gLstEmpleados->count()) + QLatin1String("\nreport ")
             + form().Informe->totals() + QLatin1Char(' ') + reported.join(u' '))
                .toStdString();
        // The result is already text, so the window can go before the database is put back. undo
        // has to restore all that atBox changed, because the next run reads the same database.
        OvOpUnLoadDll();
        walk.undo();
        return result;
    }

    void expectSameEitherWay(
        const Walk& walk, const std::function<void()>& connect = [] {})
    {
        SCOPED_TRACE(walk.name);
        // The run without questions ahead is the reference. The other asks for a window of 1000,
        // more than all the contracts of a walk, so the setting itself does not hold questions
        // back.
        const std::string oneByOne = run(walk, 0, connect);
        const std::string ahead = run(walk, 1000, connect);
        EXPECT_EQ(ahead, oneByOne);
        EXPECT_NE(oneByOne.find("=> "), std::string::npos);
    }

    void setBlocked(int pare, int number, const QVariant& blocked)
    {
        database().execute(
            QStringLiteral("update nm_perio set blo_nove = :b where cod_empr = 1 and cod_pare = :p and num_peri = :n"),
            {blocked, pare, number});
    }
};

TEST_P(AskAheadWalkTest, EveryWalkEndsAsItDoesAskingOneByOne)
{
    const Walk walks[] = {
        {.name = "include all: passes, blocked and missing periods, earlier refusals",
         .button = &TFrmNmNovRL::IncAllBtn},
        {.name = "include of a few, all passing",
         .button = &TFrmNmNovRL::IncludeBtn,
         .selected = {"C0", "C3", "M000", "M001", "M399"}},
        {.name = "include of many, some refused",
         .button = &TFrmNmNovRL::IncludeBtn,
         .selected = {"C1", "C4", "C9", "C10", "M003", "M005", "M100", "M200", "M398"}},
        {.name = "every period blocked or missing", .button = &TFrmNmNovRL::IncAllBtn, .paymentDate = "15/04/2026"},
        {.name = "stopped by the clerk mid-walk", .button = &TFrmNmNovRL::IncAllBtn, .stopAfter = 150},
        {.name = "the period blocked by another clerk while a box waits",
         .button = &TFrmNmNovRL::IncAllBtn,
         .atBox =
             [this](int n) {
                 // With questions ahead, the answers for later contracts may have been asked for
                 // before this update. The walk must still refuse the contracts that asking one by
                 // one refuses, so an answer from before the box may not decide them.
                 if (n == 2)
                     setBlocked(10, 1, QStringLiteral("S"));
             },
         .undo = [this] { setBlocked(10, 1, QStringLiteral("N")); }},
        {.name = "the period query failing from a box on",
         .button = &TFrmNmNovRL::IncAllBtn,
         .atBox =
             [this](int n) {
                 // Done at one box only, as a second rename would fail for want of the table.
                 // Questions already answered ahead must not let more contracts through than
                 // asking one by one does.
                 if (n == 1)
                     database().execute(QStringLiteral("alter table nm_perio rename to nm_perio_aparte"), {});
             },
         .undo = [this] { database().execute(QStringLiteral("alter table nm_perio_aparte rename to nm_perio"), {}); }},
        {.name = "a box that cannot be shown ends the walk", .button = &TFrmNmNovRL::IncAllBtn, .boxFails = true},
        {.name = "the verification, which shows no box", .button = &TFrmNmNovRL::VerificarBtn},
    };
    for (const Walk& walk : walks)
        expectSameEitherWay(walk);
}

INSTANTIATE_TEST_SUITE_P(Engines, AskAheadWalkTest, allEngines(), engineName);

// Through a relay that sees each statement go by.
class AskAheadRelayTest : public RelayedTest<AskAheadWalkTest> {
protected:
    std::function<void()> throughRelay()
    {
        // open() runs on the window that is current when the lambda is called, not when it is
        // made. The count starts after it, so the statements of opening and of earlier runs are
        // left out.
        return [this] {
            form().DCOMCnction->open(QStringLiteral("postgresql"), relayedAlias(), {});
            m_start = m_relay->bindsPassed();
        };
    }

    int m_start = 0;
};

// The questions travel ahead: when the first refusal is shown, the walk has read the
// answers of the contracts before it, and more questions than those have gone by.
TEST_P(AskAheadRelayTest, QuestionsGoOutBeforeTheAnswersBeforeThemAreRead)
{
    // Index 0 holds the binds of the run with window 0, index 1 those of the run with window 1000,
    // both taken at the first box, where the two walks stand at the same contract.
    int binds[2] = {0, 0};
    for (int window : {0, 1000}) {
        Walk walk{.name = "include all", .button = &TFrmNmNovRL::IncAllBtn};
        walk.atBox = [&, window](int n) {
            if (n == 0)
                binds[window ? 1 : 0] = m_relay->bindsPassed() - m_start;
        };
        run(walk, window, throughRelay());
    }
    // One by one: the saved-novelty question and one per contract read so far.
    EXPECT_GE(binds[0], 2);
    EXPECT_GE(binds[1], binds[0] + 100);
}

TEST_P(AskAheadRelayTest, AConnectionLostMidWalkEndsAsItDoesAskingOneByOne)
{
    const Walk walks[] = {
        {.name = "lost, and found again at once",
         .button = &TFrmNmNovRL::IncAllBtn,
         .atBox =
             [this](int n) {
                 if (n == 1)
                     m_relay->arm(PgRelay::Fault::CloseAtFirstBind);
             }},
        {.name = "lost, and the server out of reach for two boxes",
         .button = &TFrmNmNovRL::IncAllBtn,
         .atBox =
             [this](int n) {
                 if (n == 1)
                     m_relay->arm(PgRelay::Fault::CloseAtFirstBind, true);
                 // The server is unreachable for boxes 1 and 2 and answers again from box 3. undo
                 // repeats the call for a walk that ends before it gets that far.
                 if (n == 3)
                     m_relay->setRefusing(false);
             },
         .undo = [this] { m_relay->setRefusing(false); }},
    };
    for (const Walk& walk : walks) {
        expectSameEitherWay(walk, throughRelay());
        // Equal results would prove nothing had the relay never cut the connection.
        EXPECT_TRUE(m_relay->fired()) << walk.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Postgresql, AskAheadRelayTest, ::testing::Values(std::string("postgresql")), protocolOf);

// SQLite answers a walk from one read transaction, which no box keeps open: while a
// box waits, another connection can checkpoint the whole log away.
class AskAheadSqliteTest : public AskAheadWalkTest { };

TEST_P(AskAheadSqliteTest, ABoxMidWalkHoldsNoReadOfTheDatabase)
{
    std::vector<qint64> busy;
    Walk walk{.name = "include all", .button = &TFrmNmNovRL::IncAllBtn};
    walk.atBox = [&](int n) {
        if (n >= 12)
            return;
        // The update changes no value but still writes to the log, so the checkpoint has something
        // to move. The first column of its answer is SQLite's busy flag: 0 when it ran to the end,
        // 1 when a reader or writer kept it from doing so.
        database().execute(QStringLiteral("update gn_empre set nom_empr = nom_empr where cod_empr = 2"), {});
        busy.push_back(
            database().query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}).value(0, 0).toLongLong());
    };
    run(walk, 1);
    // Fixes the number of samples first: with no box shown, the count below would compare 0 with 0
    // and pass.
    ASSERT_EQ(busy.size(), 12u);
    EXPECT_EQ(std::count(busy.begin(), busy.end(), 0), qsizetype(busy.size()));
}

INSTANTIATE_TEST_SUITE_P(Sqlite, AskAheadSqliteTest, ::testing::Values(std::string("sqlite")), protocolOf);

} // namespace
} // namespace orvane::test
