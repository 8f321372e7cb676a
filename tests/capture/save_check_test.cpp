// The save decides where the data is: a block or a second clerk's save that came after
// the include is met by the save's own check, a repeated novelty is asked about, a day
// is a day whatever time was typed, and a contract's number is never cut.

#include "tests/capture/capture_fixture.h"

#include "forms/capture_report.h"
#include "module/framework/db_grid.h"
#include "server/app_server.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <thread>

using namespace orvane;

namespace orvane::test {
namespace {

// Drives novelty saves by two routes and then reads nm_noved back to see which rows were written.
// The first route works the capture window through its own controls: ready() loads the module and
// fills the fields, includeByClick() makes novelties pending and saveByKeys() saves them. The
// second skips the window and hands deltas to a server::AppServer, so the server's checks answer
// alone. Other clerks and administrators act on connections of their own, some from a thread timed
// by a before-statement hook. Dialogs land in a shared recorder, so a test that counts messages
// needs it cleared just before the step it measures.
class SaveCheckTest : public CaptureTest {
protected:
    // Logged in as SUPERV, BONO (10) at 50, the window shown and active.
    void ready(const QString& payment = QStringLiteral("15/01/2026"))
    {
        load();
        chooseConcept(10);
        form().EdtVal_tota->setText(QStringLiteral("50"));
        form().Edtfec_pago->setText(payment);
        form().Edtfec_real->setText(QStringLiteral("10/01/2026"));
        // Focus and keyboard shortcuts in Qt depend on the active window, and the tests press
        // Ctrl+S and Tab on this form, so ready() waits for activation before it returns.
        form().show();
        QApplication::setActiveWindow(&form());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
        m_dialogs->clear();
    }
    // Dialogs raised by the include stay in the recorder. KeyTextTest reads one of them; the tests
    // that count the save's messages clear the recorder first.
    void includeByClick(const QStringList& contracts)
    {
        selectContracts(contracts);
        QTest::mouseClick(form().IncludeBtn, Qt::LeftButton);
    }
    void saveByKeys()
    {
        QTest::keyClick(form().DBGrdNovedad, Qt::Key_S, Qt::ControlModifier);
        // Lets events queued by the key press run before the test looks at the window or the
        // database.
        QApplication::processEvents();
    }
    // The saved novelties of BONO on |day| as "contract user", in order.
    QString savedOn(QDate day)
    {
        // The range runs from midnight up to, but not including, the next midnight, so a payment
        // date stored with a time would still count for its day. Contract numbers sort as text,
        // which puts C11 before C3 in the expected strings.
        const server::DataPacket rows = database().query(
            QStringLiteral("select nro_cont, act_usua from nm_noved where cod_conc = 10 and fec_pago >= :d and fec_pago < :n "
                           "order by 1, 2"),
            {makeDateTime(day), makeDateTime(day.addDays(1))});
        QStringList out;
        for (qsizetype r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, 0).toString() + QLatin1Char(' ') + rows.value(r, 1).toString();
        return out.join(QStringLiteral(", "));
    }
};

// The period is open when the novelties are included and blocked only afterwards, so the refusal
// has to come from the save. Both rows must stay pending for the retry to write them.
TEST_P(SaveCheckTest, APeriodBlockedAfterTheIncludeRefusesTheSaveAndWritesNothing)
{
    ready();
    includeByClick({QStringLiteral("C3"), QStringLiteral("C11")});
    ASSERT_EQ(form().pendingChanges(), 2);
    m_dialogs->clear();
    // An administrator blocks January from a connection of their own.
    const std::unique_ptr<server::Backend> admin = m_db->open();
    // Exactly one period row has to change; with none, January would still be open and the save
    // would have nothing to refuse.
    ASSERT_EQ(admin->execute(QStringLiteral("update nm_perio set blo_nove = 'S' where cod_empr = 1 and cod_pare = 10 and num_peri = 1"), {}), 1);
    saveByKeys();
    EXPECT_EQ(count(QStringLiteral("select count(*) from nm_noved")), 1); // the fixture's own
    EXPECT_EQ(form().pendingChanges(), 2);
    // Both novelties fall in the blocked period, yet the whole save gives a single message.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].contains(
        QStringLiteral("Contrato C11 (identificación 1001): Periodo de Pago se encuentra bloqueado!!.Consulte al Administrador del Sistema!!!")))
        << messages()[0].toStdString();
    // Opened again, the same save goes through once.
    admin->execute(QStringLiteral("update nm_perio set blo_nove = 'N' where cod_empr = 1 and cod_pare = 10 and num_peri = 1"), {});
    saveByKeys();
    EXPECT_EQ(savedOn(QDate(2026, 1, 15)), QStringLiteral("C1 ORVANEDB, C11 SUPERV, C3 SUPERV"));
    EXPECT_EQ(form().pendingChanges(), 0);
}

// The opposite order to the test above: the block arrives when the save is already under way. The
// save must finish as if January were open, and the administrator's update must go through only
// after it.
TEST_P(SaveCheckTest, ABlockArrivingWhileTheSaveHoldsItsReadsWaitsForIt)
{
    ready();
    includeByClick({QStringLiteral("C3"), QStringLiteral("C11")});
    m_dialogs->clear();
    std::atomic<bool> blocked = false;
    std::thread administrator;
    // Once the check has read the period, before the first row is written.
    form().DCOMCnction->setBeforeStatement([&](int statement) {
        // The hook is called for later rows too. Starting the thread again would assign over one
        // that is still joinable, which ends the program.
        if (statement != 0)
            return;
        // The connection parameters are copied on the test's thread, and the administrator opens a
        // separate connection, so the two threads share only the atomic flag.
        administrator = std::thread([&, params = m_db->params()] {
            const std::unique_ptr<server::Backend> admin = server::Backend::open(params);
            admin->execute(QStringLiteral("update nm_perio set blo_nove = 'S' where cod_empr = 1 and cod_pare = 10 and num_peri = 1"), {});
            blocked = true;
        });
        // Holds the save open for 400 ms while the administrator tries the update. If the update
        // got through in that time, blocked would already be true here.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_FALSE(blocked) << "the block did not wait for the save";
    });
    saveByKeys();
    // The join comes after the save has returned, when the update is free to finish, and before
    // blocked is read for the last time.
    administrator.join();
    // The hook refers to local variables of this test, so it is removed before they go out of
    // scope.
    form().DCOMCnction->setBeforeStatement(nullptr);
    EXPECT_TRUE(blocked);
    EXPECT_EQ(savedOn(QDate(2026, 1, 15)), QStringLiteral("C1 ORVANEDB, C11 SUPERV, C3 SUPERV"));
    EXPECT_EQ(form().pendingChanges(), 0);
    EXPECT_EQ(messages().join(QLatin1Char('|')).toStdString(), "");
}

TEST_P(SaveCheckTest, TheSecondOfTwoClerksIsAskedAndEachAnswerLeavesItsRows)
{
    struct Case {
        const char* name;
        int answer;
        const char* rows;
        int pending;
        const char* grid; // the novelties the window still shows, sorted
    };
    // The other clerk's C3 is in the table in all three cases. Yes adds both pending rows, giving
    // two for C3. No writes C11 and drops the window's own C3, so nothing is pending and the grid
    // shows C11 alone. Cancel writes nothing and keeps both pending.
    const Case cases[] = {
        {"save all the same", mrYes, "C11 SUPERV, C3 NOMINA, C3 SUPERV", 0, "C11 C3"},
        {"save only the others", mrNo, "C11 SUPERV, C3 NOMINA", 0, "C11"},
        {"go back", mrCancel, "C3 NOMINA", 2, "C11 C3"},
    };
    // Each case takes its own payment day, 20, 21 and 22 January, because rows saved by one case
    // stay in the database and would count as repeated novelties in the next.
    int day = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QDate payment(2026, 1, day++);
        ready(dateToStr(payment));
        includeByClick({QStringLiteral("C3"), QStringLiteral("C11")});
        m_dialogs->clear();
        m_dialogs->setAnswer(c.answer);
        // The other clerk saves C3 for the same day and holds the transaction open a while.
        std::atomic<bool> holding = false;
        std::thread other([&, params = m_db->params()] {
            server::AppServer clerk(server::Backend::open(params));
            ASSERT_EQ(clerk.login(QStringLiteral("NOMINA"), QStringLiteral("clave-n")), server::LoginOutcome::Accepted);
            // Runs inside applyUpdates before the row is written: it tells the test's thread that
            // the save is under way, then keeps it there for 300 ms so that the window's save
            // starts meanwhile.
            clerk.setBeforeStatement([&](int) {
                holding = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            });
            server::Delta delta;
            delta.providerName = QStringLiteral("DtsPNmNoved");
            delta.columns = {"cod_empr", "cod_empl", "nro_cont", "cod_conc", "fec_pago", "fec_real", "tip_nove",
                             "can_nove", "val_cuot", "est_nove", "act_usua", "act_hora", "act_esta"};
            // One flag for each column, none of them marked as a key.
            delta.keyColumns.assign(std::size_t(delta.columns.size()), false);
            server::RowChange change;
            // Values are matched to the columns by position, thirteen of each. The act_hora given
            // here, 2 January at 08:05, is the time the question quotes later.
            change.newValues = {1, 1003.0, QStringLiteral("C3"), 10, makeDateTime(payment), makeDateTime(payment),
                                QStringLiteral("V"), 0.0, 50.0, QStringLiteral("D"), QStringLiteral("NOMINA"),
                                makeDateTime(QDate(2026, 1, 2), QTime(8, 5)), QStringLiteral("A")};
            delta.changes.push_back(change);
            clerk.applyUpdates({delta});
        });
        // Without this wait the window could save first, find no novelty of the other clerk and
        // ask nothing.
        while (!holding)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        saveByKeys(); // waits for the other save, then sees its novelty
        other.join();
        ASSERT_EQ(messages().size(), 1u);
        // The count is 1 although two novelties are being saved: C11 has nothing saved for that
        // day.
        EXPECT_EQ(messages()[0].toStdString(),
                  "1 de las novedades a guardar ya tienen una novedad guardada del mismo concepto y fecha de pago:\n"
                  "  Contrato C3 (identificación 1003): guardada por NOMINA el 2/01/2026 08:05\n\n"
                  "¿Guardarlas de todos modos?\nSí: guardar todas. No: guardar solo las demás. Cancelar: volver sin guardar.");
        EXPECT_EQ(savedOn(payment).toStdString(), c.rows);
        EXPECT_EQ(form().pendingChanges(), c.pending);
        QStringList grid = noveltyContracts();
        grid.sort();
        EXPECT_EQ(grid.join(QLatin1Char(' ')).toStdString(), c.grid);
        // Saved again with the same answer, nothing changes: what the window holds as saved
        // is what the database holds.
        saveByKeys();
        EXPECT_EQ(savedOn(payment).toStdString(), c.rows);
        EXPECT_EQ(form().pendingChanges(), c.pending);
        m_dialogs->setAnswer(0);
        // The window is unloaded so that ready() loads a new one for the next case, with none of
        // this case's pending novelties.
        OvOpUnLoadDll();
    }
}

// The typed 10:30 must not hide the novelty saved at 00:00 of the same day: the saved list, the
// include's report and the save's question each have to find it.
TEST_P(SaveCheckTest, APaymentDateWithATimeIsItsDay)
{
    // The fixture's C1 has BONO saved on 15/01/2026 at 00:00.
    ready(QStringLiteral("15/01/2026 10:30"));
    // Tab leaves the field as a user would after typing, and the saved list is looked at only
    // after that.
    form().Edtfec_pago->setFocus();
    QTest::keyClick(form().Edtfec_pago, Qt::Key_Tab);
    EXPECT_EQ(form().pnlGuardadas->text(), QStringLiteral("Guardadas: 1"));
    EXPECT_EQ(form().DBGrdGuardadas->model()->rowCount(), 1);
    includeByClick({QStringLiteral("C1")});
    QStringList said;
    for (const TCaptureReport::Line& line : form().Informe->lines())
        said << line.nroCont + QLatin1Char(' ') + line.message;
    // The include reports the repeat but does not leave C1 out: the save below still has it to ask
    // about.
    EXPECT_EQ(said.join(QLatin1Char('|')), QStringLiteral("C1 ya existe una novedad guardada"));
    m_dialogs->clear();
    // Cancel keeps the table at the fixture's single row.
    m_dialogs->setAnswer(mrCancel);
    saveByKeys();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].contains(QStringLiteral("Contrato C1 (identificación 1001): guardada por ORVANEDB"))) << messages()[0].toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from nm_noved")), 1);
}

// What a client sends that no window of ours would: the server's own check answers.
TEST_P(SaveCheckTest, TheServerChecksChangedNoveltiesAndTextsToo)
{
    load(); // the module's catalogs, as a client in this process has them
    server::AppServer clerk(m_db->open());
    ASSERT_EQ(clerk.login(QStringLiteral("NOMINA"), QStringLiteral("clave-n")), server::LoginOutcome::Accepted);
    // The order of this select fixes the positions used below: 0 is ide_nove, 3 nro_cont, 4
    // cod_conc and 6 val_cuot. A column added in between would shift them.
    const server::DataPacket saved = clerk.getRecords(
        QStringLiteral("DtsPNmNoved"), QStringLiteral("select ide_nove, cod_empr, cod_empl, nro_cont, cod_conc, fec_pago, val_cuot from nm_noved"), {});
    ASSERT_EQ(saved.rowCount(), 1);
    const auto delta = [&](server::RowChange change) {
        server::Delta d;
        d.providerName = QStringLiteral("DtsPNmNoved");
        for (const server::ColumnDesc& c : saved.columns)
            d.columns << c.name;
        d.keyColumns.assign(std::size_t(d.columns.size()), false);
        d.changes.push_back(std::move(change));
        return d;
    };
    // Taken as one row of seven values, which holds because the packet was just checked to have a
    // single row.
    const std::vector<QVariant> fetched = saved.values();
    struct Case {
        const char* name;
        server::RowChange change;
        const char* message;
    };
    // A modification carries the old row, the new row and a flag for each column. Only val_cuot is
    // flagged, so the raised value is the one thing that changes.
    server::RowChange raised{server::ChangeKind::Modify, fetched, fetched, std::vector<bool>(fetched.size())};
    raised.newValues[6] = 500.0; // BONO takes at most 100
    raised.changed[6] = true;
    server::RowChange longNumber{server::ChangeKind::Insert, {}, fetched, {}};
    // A new row goes without an ide_nove; the copied one belongs to the fixture's novelty.
    longNumber.newValues[0] = QVariant();
    longNumber.newValues[3] = QStringLiteral("C1-1234567890"); // 13 characters
    // Starts from the insert above and puts the valid number C1 back, so that the concept is the
    // only thing left to refuse.
    server::RowChange otherConcept = longNumber;
    otherConcept.newValues[3] = QStringLiteral("C1");
    otherConcept.newValues[4] = 12; // granted to O'NEIL, not to NOMINA
    const Case cases[] = {
        {"a value raised past the maximum", raised,
         "Contrato C1 (identificación 1001): Valor excede el Tope Maximo asignado a este Concepto"},
        {"a contract number cut to its column would name another",
         longNumber, "el texto \"C1-1234567890\" tiene más de los 12 caracteres de la columna nro_cont"},
        {"a concept not granted to the session's user", otherConcept,
         "Contrato C1 (identificación 1001): Concepto no está Autorizado para Este Usuario!!!"},
    };
    for (const Case& c : cases) {
        try {
            // With Save, repeated novelties are accepted without a question, so a refusal here
            // comes from another check.
            clerk.applyUpdates({delta(c.change)}, {.duplicates = server::DuplicatePolicy::Save});
            ADD_FAILURE() << c.name << ": saved";
        } catch (const server::ApplyError& e) {
            EXPECT_EQ(e.message().toStdString(), c.message) << c.name;
            EXPECT_EQ(e.changeIndex(), 0) << c.name;
        }
        EXPECT_EQ(count(QStringLiteral("select count(*) from nm_noved")), 1) << c.name;
        // The fixture's novelty has no val_cuot, so a value found here would mean that the refused
        // 500 had been written.
        EXPECT_EQ(count(QStringLiteral("select count(*) from nm_noved where val_cuot is not null")), 0) << c.name;
    }
}

// The contracts the server checks against are found by employee and number together,
// in the session's company, however many the save names.
TEST_P(SaveCheckTest, TheServerFindsEachContractByEmployeeAndNumberInItsCompany)
{
    // A second C1, inactive, of another employee; and more employees than one read
    // asks for, two of them with an inactive contract: one among the first few
    // batches' worth, one past them.
    const int few = 1100, many = 4200;
    const QDateTime stamp = makeDateTime(QDate(2026, 1, 1));
    {
        // The block closes this connection before the module is loaded. One transaction holds all
        // 8401 inserts, which spares a commit for each row.
        std::unique_ptr<server::Backend> w = m_db->open();
        w->begin();
        w->execute(QStringLiteral("insert into nm_contr (cod_empr, cod_empl, nro_cont, cod_carg, cod_ccos, cod_gpro, ind_acti, CAS_CONT, "
                                  "act_usua, act_hora, act_esta) values (1, 1002, 'C1', 'J1', 5, 1, 'I', 0, 'X', :h, 'A')"),
                   {stamp});
        for (int i = 0; i < many; ++i) {
            w->execute(QStringLiteral("insert into bi_emple (cod_empr, cod_empl, ape_empl, nom_empl, cod_inte, act_usua, act_hora, "
                                      "act_esta) values (1, :e, 'X', 'Y', :c, 'X', :h, 'A')"),
                       {5000.0 + i, QStringLiteral("M%1").arg(i), stamp});
            // All of these contracts share the number M, so only the employee tells them apart.
            // The inactive ones are at i = 1099 and i = 4199, that is, employees 6099 and 9199.
            w->execute(QStringLiteral("insert into nm_contr (cod_empr, cod_empl, nro_cont, cod_carg, cod_ccos, cod_gpro, ind_acti, CAS_CONT, "
                                      "act_usua, act_hora, act_esta) values (1, :e, 'M', 'J1', 5, 1, :a, 0, 'X', :h, 'A')"),
                       {5000.0 + i, QString::fromLatin1(i == few - 1 || i == many - 1 ? "I" : "A"), stamp});
        }
        w->commit();
    }
    load();
    server::AppServer clerk(m_db->open());
    ASSERT_EQ(clerk.login(QStringLiteral("NOMINA"), QStringLiteral("clave-n")), server::LoginOutcome::Accepted);
    const server::DataPacket saved = clerk.getRecords(
        QStringLiteral("DtsPNmNoved"), QStringLiteral("select ide_nove, cod_empr, cod_empl, nro_cont, cod_conc, fec_pago, val_cuot from nm_noved"), {});
    ASSERT_EQ(saved.rowCount(), 1);
    // Copies the fixture's novelty, keeping its company and concept, and moves it to 16 January, a
    // day on which the fixture's own row is no repeat. The value 50 stays within BONO's maximum of
    // 100.
    const auto insertOf = [&](double employee, const char* number) {
        std::vector<QVariant> values = saved.values();
        values[0] = QVariant();
        values[2] = employee;
        values[3] = QString::fromLatin1(number);
        values[5] = makeDateTime(QDate(2026, 1, 16));
        values[6] = 50.0;
        return server::RowChange{server::ChangeKind::Insert, {}, values, {}};
    };
    const auto delta = [&](std::vector<server::RowChange> changes) {
        server::Delta d;
        d.providerName = QStringLiteral("DtsPNmNoved");
        for (const server::ColumnDesc& c : saved.columns)
            d.columns << c.name;
        d.keyColumns.assign(std::size_t(d.columns.size()), false);
        d.changes = std::move(changes);
        return d;
    };
    // Leaving out one index moves the later changes down a place: 4200 employees without number
    // 1099 give 4199 changes, and the inactive employee 9199 sits at index 4198, which is many -
    // 2. The default of -1 leaves none out.
    const auto manyInserts = [&](int count, int without = -1) {
        std::vector<server::RowChange> changes;
        for (int i = 0; i < count; ++i)
            if (i != without)
                changes.push_back(insertOf(5000.0 + i, "M"));
        return changes;
    };
    const QString inactive = QStringLiteral("Contrato %1 (identificación %2): Contrato no se encuentra Activo en Esta Empresa!!!");
    struct Case {
        const char* name;
        std::vector<server::RowChange> changes;
        int refused; // the change refused, -1 for none
        QString message;
    };
    // In the first four cases looking up by number alone, by employee alone or across companies
    // would find a contract and let the row through. The long ones put the inactive contract last,
    // so that a check which stopped after its first reads would miss it.
    const Case cases[] = {
        {"the inactive C1 of another employee than the active one", {insertOf(1001, "C1"), insertOf(1002, "C1")}, 1,
         inactive.arg(QStringLiteral("C1"), QStringLiteral("1002"))},
        {"a contract of the other company", {insertOf(1001, "C1"), insertOf(2001, "D1")}, 1,
         inactive.arg(QStringLiteral("D1"), QStringLiteral("2001"))},
        {"the other company's number with this company's employee", {insertOf(1001, "D1")}, 0,
         inactive.arg(QStringLiteral("D1"), QStringLiteral("1001"))},
        {"an employee's contract under another employee's number", {insertOf(1001, "C2")}, 0,
         inactive.arg(QStringLiteral("C2"), QStringLiteral("1001"))},
        {"the last of more employees than one read takes", manyInserts(few), few - 1,
         inactive.arg(QStringLiteral("M"), QString::number(5000 + few - 1))},
        {"all but that last one", manyInserts(few - 1), -1, QString()},
        {"the last of more employees than a few reads take", manyInserts(many, few - 1), many - 2,
         inactive.arg(QStringLiteral("M"), QString::number(5000 + many - 1))},
    };
    for (const Case& c : cases) {
        // Counted anew for each case, because the case that succeeds leaves 1099 novelties behind.
        const qint64 before = count(QStringLiteral("select count(*) from nm_noved"));
        try {
            // The last case names again the 1099 employees already saved for the same concept and
            // day; with Save those repeats do not stop it.
            clerk.applyUpdates({delta(c.changes)}, {.duplicates = server::DuplicatePolicy::Save});
            EXPECT_EQ(c.refused, -1) << c.name << ": saved";
            EXPECT_EQ(count(QStringLiteral("select count(*) from nm_noved")), before + qint64(c.changes.size())) << c.name;
        } catch (const server::ApplyError& e) {
            // A case that should succeed has an empty message and -1, so an unexpected refusal
            // fails both comparisons.
            EXPECT_EQ(e.message().toStdString(), c.message.toStdString()) << c.name;
            EXPECT_EQ(e.changeIndex(), c.refused) << c.name;
            EXPECT_EQ(count(QStringLiteral("select count(*) from nm_noved")), before) << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SaveCheckTest, allEngines(), engineName);

using KeyTextTest = SaveCheckTest;

// Both contracts belong to employee 1003, and the longer number cut to 12 characters is exactly
// the shorter one. A cut would therefore name an existing contract and pass unnoticed, so the
// include itself has to refuse it.
TEST_P(KeyTextTest, AContractNumberLongerThanItsColumnIsRefusedNeverCut)
{
    // SQLite keeps a 13-character number in a 12-character column; cut, it would be C3's twin.
    for (const char* number : {"C3-DIAZ-EVA-A", "C3-DIAZ-EVA-"})
        database().execute(QStringLiteral("insert into nm_contr (cod_empr, cod_empl, nro_cont, cod_carg, cod_ccos, cod_gpro, "
                                          "ind_acti, CAS_CONT, act_usua, act_hora, act_esta) values (1, 1003, :n, 'J1', 7, 1, 'A', 0, 'X', :h, 'A')"),
                           {QString::fromLatin1(number), makeDateTime(QDate(2026, 1, 1))});
    ready();
    includeByClick({QStringLiteral("C3-DIAZ-EVA-A")});
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Problemas Insertando Registro en Novedades\r"))) << messages()[0].toStdString();
    EXPECT_TRUE(messages()[0].contains(QStringLiteral("Contrato"))) << messages()[0].toStdString();
    EXPECT_EQ(form().pendingChanges(), 0);
    saveByKeys();
    // The pattern matches the full number and the cut one, so neither form may have been saved.
    EXPECT_EQ(count(QStringLiteral("select count(*) from nm_noved where nro_cont like 'C3-DIAZ%'")), 0);
}

// KeyTextTest is another name for the same fixture class, but GoogleTest groups tests by the name
// written in TEST_P. These tests therefore need their own instantiation, and it runs them on
// SQLite only.
INSTANTIATE_TEST_SUITE_P(Sqlite, KeyTextTest, ::testing::Values(std::string("sqlite")), protocolOf);

} // namespace
} // namespace orvane::test
