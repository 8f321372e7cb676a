// SPDX-License-Identifier: Apache-2.0
// What the clerk may change on the shown window, and what the window says of it: grids
// that delete only where the form lets them, the check that refuses what the include
// refuses, a refused correction that does not stand in the way, the report as a view of
// the pending novelties, the concept typed again, the panels after a refused company
// change, and messages in the clerk's words.

#include "tests/capture/capture_fixture.h"

#include "forms/capture_report.h"
#include "module/framework/db_edit.h"
#include "module/framework/db_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace orvane;

namespace orvane::test {
namespace {

const QString kAboveMaximum = QStringLiteral("Valor excede el Tope Maximo asignado a este Concepto");
const QString kBelowMinimum = QStringLiteral("Valor Menor Que el Tope Minimo asignado a este Concepto");

class ClerkChangesTest : public CaptureTest {
public:
    // The tables' steps act on the fixture through a reference to it.
    using CaptureTest::form;
    using CaptureTest::m_dialogs;
    using CaptureTest::selectContracts;
    using CaptureTest::selectNovelties;

    // Logged in, BONO (maximum 100, minimum 10) chosen at 50 for 15/01/2026, the
    // window shown and active.
    void ready()
    {
        loadWithBono();
        show();
    }

    void show()
    {
        form().resize(800, 760);
        form().show();
        QApplication::setActiveWindow(&form());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
        m_dialogs->clear();
    }

    static QWidget* focused() { return QApplication::focusWidget(); }

    static void type(QWidget* target, int key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    static void typeIn(QWidget* target, const QString& text)
    {
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(target, text);
    }

    static void click(QWidget* widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton);
        QApplication::processEvents();
    }

    static void clickCell(QTableView& grid, int row, int column)
    {
        const QModelIndex index = grid.model()->index(row, column);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(index).center());
        QApplication::processEvents();
    }

    void clickNoveltyCell(const QString& contract, const char* field)
    {
        const int row = int(noveltyContracts().indexOf(contract));
        ASSERT_GE(row, 0) << contract.toStdString();
        clickCell(*form().DBGrdNovedad, row, IndiceColumna(*form().DBGrdNovedad, QLatin1String(field)));
    }

    // A value typed over a novelty's cell and the cell left by Tab, as the clerk corrects it.
    void correct(const QString& contract, const char* value)
    {
        clickNoveltyCell(contract, "val_cuot");
        type(form().DBGrdNovedad, Qt::Key_F2);
        typeIn(focused(), QString::fromLatin1(value));
        type(focused(), Qt::Key_Tab);
        settle();
    }

    void includeByClick(const QStringList& contracts)
    {
        selectContracts(contracts);
        click(form().IncludeBtn);
        settle();
    }

    void clickTab(QTabWidget& tabs, int index)
    {
        QTabBar& bar = *tabs.tabBar();
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.tabRect(index).center());
        QApplication::processEvents();
        ASSERT_EQ(tabs.currentIndex(), index);
    }

    // A menu entry reached as the clerk does: Alt and the menu's letter, then the entry's.
    void fromMenu(int menuLetter, int entryLetter)
    {
        type(focused(), menuLetter, Qt::AltModifier);
        QApplication::processEvents();
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        type(popup, entryLetter);
        settle();
    }

    // The boxes only, not the modal dialogs or the progress, as "a | b".
    std::string boxes() const
    {
        QStringList out;
        for (const auto& e : m_dialogs->entries())
            if (e.kind != QLatin1String("modal") && e.kind != QLatin1String("progress"))
                out << e.text;
        return out.join(QStringLiteral(" | ")).toStdString();
    }

    // The contracts of the report's lines of one outcome, in order.
    QStringList reported(TCaptureReport::Outcome outcome)
    {
        QStringList out;
        for (const TCaptureReport::Line& l : form().Informe->lines())
            if (l.outcome == outcome)
                out << l.nroCont;
        return out;
    }

    // The CSV as the report's save writes it: "contract=cantidad|valor" of its
    // generated lines, in the report's order.
    std::string csvAmounts()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("informe.csv"));
        EXPECT_TRUE(form().Informe->saveCsv(path));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList rows =
            QString::fromUtf8(file.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QStringList out;
        for (const QString& row : rows.mid(1)) {
            const QStringList cells = row.split(u';');
            if (cells.value(0) == QLatin1String("generada"))
                out << cells.value(2) + QLatin1Char('=') + cells.value(9) + QLatin1Char('|') + cells.value(10);
        }
        return out.join(u' ').toStdString();
    }
};

// Ctrl+Del, then Ctrl+S, on every grid of data the clerk does not change, and typing
// over their cells: nothing is asked, deleted or changed, in the window or the database.
TEST_P(ClerkChangesTest, GridsOfDataTheClerkDoesNotChangeRefuseDeletingAndTyping)
{
    ready();
    // The saved novelty of the payment date is listed once the date is left.
    form().Edtfec_pago->setFocus();
    type(form().Edtfec_pago, Qt::Key_Tab);
    // Not C1: its saved novelty of the day would be asked about at the save.
    includeByClick({QStringLiteral("C6"), QStringLiteral("C3")});
    ASSERT_EQ(reported(TCaptureReport::Outcome::Generated).size(), 2);
    const qint64 contractsSaved = count(QStringLiteral("select count(*) from nm_contr"));
    struct Case {
        const char* name;
        int tab; // of the form's page control
        std::function<QTableView*(TFrmNmNovRL&)> grid;
    };
    const Case cases[] = {
        {"contracts of Captura", 0, [](TFrmNmNovRL& f) -> QTableView* { return f.DBGrdEmpleado; }},
        {"contracts of Consulta", 1, [](TFrmNmNovRL& f) -> QTableView* { return f.DBGFrm; }},
        {"Guardadas", 2, [](TFrmNmNovRL& f) -> QTableView* { return f.DBGrdGuardadas; }},
        {"report", 0, [](TFrmNmNovRL& f) -> QTableView* { return f.Informe->table(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clickTab(*form().pgcFrm, c.tab);
        QTableView& grid = *c.grid(form());
        const int rows = grid.model()->rowCount();
        ASSERT_GT(rows, 0);
        const QString firstCell = grid.model()->data(grid.model()->index(0, 1)).toString();
        const std::size_t lines = form().Informe->lines().size();
        const int pending = form().pendingChanges();
        m_dialogs->clear();
        clickCell(grid, 0, 1);
        ASSERT_EQ(focused(), &grid);
        type(&grid, Qt::Key_Delete, Qt::ControlModifier);
        type(&grid, Qt::Key_F2);
        QTest::keyClicks(focused(), QStringLiteral("9"));
        type(focused(), Qt::Key_Return);
        type(focused(), Qt::Key_S, Qt::ControlModifier);
        settle();
        EXPECT_EQ(boxes(), "");
        EXPECT_EQ(grid.model()->rowCount(), rows);
        EXPECT_EQ(grid.model()->data(grid.model()->index(0, 1)).toString(), firstCell);
        EXPECT_EQ(form().Informe->lines().size(), lines);
        EXPECT_EQ(count(QStringLiteral("select count(*) from nm_contr")), contractsSaved);
        EXPECT_EQ(dm().QryNmContr->changeCount(), 0);
        EXPECT_EQ(dm().QryNmContr->state(), DataSetState::Browse);
        // The include's novelties were pending and are saved by the Ctrl+S; nothing else.
        EXPECT_LE(form().pendingChanges(), pending);
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from nm_noved")), 3);
    // The novelty grid still withdraws, once confirmed, as "<" does.
    m_dialogs->setAnswer(mrYes);
    clickTab(*form().pgcFrm, 0);
    includeByClick({QStringLiteral("C11")});
    selectNovelties({QStringLiteral("C11")});
    form().DBGrdNovedad->setFocus(Qt::MouseFocusReason);
    type(form().DBGrdNovedad, Qt::Key_Delete, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(noveltyContracts().contains(QStringLiteral("C11")));
    EXPECT_LT(BuscarEmpleado(*form().gLstEmpleados, QStringLiteral("C11"), 1001), 0);
}

// The check ("?") clicked with the focus still in the edit, as the include: a header
// the include refuses is refused the same way, and no contract is approved.
TEST_P(ClerkChangesTest, TheCheckRefusesWhatTheIncludeRefuses)
{
    struct Case {
        const char* name;
        QLineEdit* TFrmNmNovRL::*edit;
        const char* typed;
        QString said;
    };
    const Case cases[] = {
        {"below the minimum", &TFrmNmNovRL::EdtVal_tota, "5", kBelowMinimum},
        {"above the maximum", &TFrmNmNovRL::EdtVal_tota, "150", kAboveMaximum},
        {"not a number", &TFrmNmNovRL::EdtVal_tota, "cinco", QStringLiteral("Valor de Novedad es Invalido!!!")},
        {"not a date", &TFrmNmNovRL::Edtfec_pago, "32/01/2026",
         QStringLiteral("Fecha de Pago de la Novedad es Invalida!!!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (QToolButton* TFrmNmNovRL::*button : {&TFrmNmNovRL::VerificarBtn, &TFrmNmNovRL::IncludeBtn}) {
            ready();
            selectContracts({QStringLiteral("C1"), QStringLiteral("C3")});
            QLineEdit* edit = form().*c.edit;
            click(edit);
            typeIn(edit, QString::fromLatin1(c.typed));
            m_dialogs->clear();
            click(form().*button);
            settle();
            EXPECT_EQ(boxes(), c.said.toStdString()) << (form().*button)->objectName().toStdString();
            EXPECT_EQ(focused(), edit);
            EXPECT_EQ(reported(TCaptureReport::Outcome::Passed), QStringList());
            EXPECT_EQ(noveltyContracts(), QStringList());
            OvOpUnLoadDll();
        }
    }
}

// A correction refused and left in edit, then an include: the correction is undone and
// said once, naming its contract; the include generates as if it had not been there.
TEST_P(ClerkChangesTest, ARefusedCorrectionLeftInEditDoesNotFailTheNextInclude)
{
    struct Path {
        const char* name;
        std::function<void(ClerkChangesTest&)> include;
    };
    const Path paths[] = {
        {"> click",
         [](ClerkChangesTest& t) {
             t.selectContracts({QStringLiteral("C3"), QStringLiteral("C11")});
             click(t.form().IncludeBtn);
         }},
        {"Ctrl+Shift+Right",
         [](ClerkChangesTest&) { type(focused(), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier); }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        ready();
        includeByClick({QStringLiteral("C1")});
        correct(QStringLiteral("C1"), "400");
        ASSERT_EQ(boxes(), kAboveMaximum.toStdString());
        ASSERT_EQ(dm().QryNmNoved->state(), DataSetState::Edit);
        m_dialogs->clear();
        path.include(*this);
        settle();
        const QStringList said = m_dialogs->texts();
        ASSERT_FALSE(said.isEmpty());
        EXPECT_TRUE(said[0].contains(QStringLiteral("contrato C1 (identificación 1001)"))) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(kAboveMaximum)) << said[0].toStdString();
        EXPECT_FALSE(said.join(u'\n').contains(QStringLiteral("Problemas Insertando"))) << boxes();
        EXPECT_TRUE(noveltyContracts().contains(QStringLiteral("C3"))) << boxes();
        EXPECT_TRUE(noveltyContracts().contains(QStringLiteral("C11"))) << boxes();
        EXPECT_EQ(dm().QryNmNoved->state(), DataSetState::Browse);
        ASSERT_TRUE(dm().QryNmNoved->locate(QStringLiteral("nro_cont"), {QStringLiteral("C1")}));
        EXPECT_EQ(dm().QryNmNoved->fieldByName(u"val_cuot").asFloat(), 50);
        type(form().DBGrdNovedad, Qt::Key_S, Qt::ControlModifier);
        settle();
        EXPECT_EQ(count(QStringLiteral("select count(*) from nm_noved where val_cuot = 400")), 0);
        EXPECT_GE(count(QStringLiteral("select count(*) from nm_noved where nro_cont in ('C3', 'C11')")), 2);
        OvOpUnLoadDll();
    }
}

// The report follows what the clerk does to the novelties after the include: withdrawn
// by "<" or Ctrl+Del, corrected in the grid, discarded by Cancelar cambios or by a
// company change answered No. Refusals stay; the CSV writes each row's own amount.
TEST_P(ClerkChangesTest, TheReportIsAViewOfThePendingNovelties)
{
    struct Step {
        const char* name;
        std::function<void(ClerkChangesTest&)> act;
        const char* generated; // the report's generated contracts afterwards
        const char* amounts; // of those in the CSV
    };
    const auto withdraw = [](const char* contract, bool byKey) {
        return [contract, byKey](ClerkChangesTest& t) {
            t.selectNovelties({QString::fromLatin1(contract)});
            if (byKey) {
                t.m_dialogs->setAnswer(mrYes);
                t.form().DBGrdNovedad->setFocus(Qt::MouseFocusReason);
                type(t.form().DBGrdNovedad, Qt::Key_Delete, Qt::ControlModifier);
            } else {
                click(t.form().ExcludeBtn);
            }
            settle();
        };
    };
    const Step steps[] = {
        {"included", [](ClerkChangesTest&) {}, "C0 C1 C11 C2 C3 C6", "C0=|50 C1=|50 C11=|50 C2=|50 C3=|50 C6=|50"},
        {"C3 withdrawn by <", withdraw("C3", false), "C0 C1 C11 C2 C6", "C0=|50 C1=|50 C11=|50 C2=|50 C6=|50"},
        {"C0 withdrawn by Ctrl+Del", withdraw("C0", true), "C1 C11 C2 C6", "C1=|50 C11=|50 C2=|50 C6=|50"},
        {"C11 corrected to 48", [](ClerkChangesTest& t) { t.correct(QStringLiteral("C11"), "48"); }, "C1 C11 C2 C6",
         "C1=|50 C11=|48 C2=|50 C6=|50"},
        {"the row left", [](ClerkChangesTest& t) { t.clickNoveltyCell(QStringLiteral("C1"), "nro_cont"); },
         "C1 C11 C2 C6", "C1=|50 C11=|48 C2=|50 C6=|50"},
        {"Cancelar cambios", [](ClerkChangesTest& t) { t.fromMenu(Qt::Key_A, Qt::Key_C); }, "", ""},
    };
    ready();
    click(form().IncAllBtn);
    settle();
    const QStringList refused = reported(TCaptureReport::Outcome::Refused);
    ASSERT_FALSE(refused.isEmpty());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(*this);
        EXPECT_EQ(reported(TCaptureReport::Outcome::Generated).join(u' ').toStdString(), step.generated);
        EXPECT_EQ(reported(TCaptureReport::Outcome::Refused), refused);
        EXPECT_EQ(csvAmounts(), step.amounts);
        const int generated = int(QString::fromLatin1(step.generated).split(u' ', Qt::SkipEmptyParts).size());
        EXPECT_TRUE(
            form().Informe->summary()->text().contains(QStringLiteral(": %1 novedades generadas").arg(generated)))
            << form().Informe->summary()->text().toStdString();
        EXPECT_EQ(form().Informe->table()->model()->rowCount(), int(form().Informe->lines().size()));
    }

    // A company change answered No discards the novelties: the report has none of them.
    includeByClick({QStringLiteral("C1"), QStringLiteral("C3")});
    ASSERT_EQ(reported(TCaptureReport::Outcome::Generated).size(), 2);
    m_dialogs->setAnswer(mrNo);
    type(focused(), Qt::Key_M, Qt::AltModifier);
    ASSERT_EQ(focused(), form().cmbEmpresa);
    type(form().cmbEmpresa, Qt::Key_Down);
    settle();
    ASSERT_EQ(Application().Tag(), 2);
    EXPECT_EQ(reported(TCaptureReport::Outcome::Generated), QStringList());
    EXPECT_EQ(form().Informe->table()->model()->rowCount(), 0);
}

// The concept shown at start-up, its code typed again: its capture mode applies, and the
// check then asks for the value, not for a quantity. Tab through it changes nothing.
TEST_P(ClerkChangesTest, TypingTheShownConceptCodeAppliesItsMode)
{
    load();
    show();
    // AUXILIO (12), by value, is the first of the list; both edits start enabled.
    ASSERT_EQ(dm().QryNmConcecod_conc->asInteger(), 12);
    ASSERT_TRUE(form().EdtCan_nove->isEnabled());
    ASSERT_TRUE(form().EdtVal_tota->isEnabled());
    click(form().DBEcod_conc);
    typeIn(form().DBEcod_conc, QStringLiteral("12"));
    type(form().DBEcod_conc, Qt::Key_Tab);
    settle();
    EXPECT_FALSE(form().EdtCan_nove->isEnabled());
    EXPECT_TRUE(form().EdtVal_tota->isEnabled());
    EXPECT_TRUE(
        form().DBGrdNovedad->gridColumn(IndiceColumna(*form().DBGrdNovedad, QStringLiteral("can_nove"))).readOnly);
    form().Edtfec_real->setText(QStringLiteral("10/01/2026"));
    form().Edtfec_pago->setText(QStringLiteral("15/01/2026"));
    click(form().EdtVal_tota);
    typeIn(form().EdtVal_tota, QStringLiteral("30"));
    // Through the code edit without typing: the value typed stays.
    click(form().DBEcod_conc);
    type(form().DBEcod_conc, Qt::Key_Tab);
    settle();
    EXPECT_EQ(form().EdtVal_tota->text(), QStringLiteral("30"));
    m_dialogs->clear();
    selectContracts({QStringLiteral("C1")});
    click(form().VerificarBtn);
    settle();
    EXPECT_EQ(boxes(), "");
    EXPECT_EQ(reported(TCaptureReport::Outcome::Passed), QStringList({QStringLiteral("C1")}));
}

// A company change whose save is refused, or cancelled: the panels say the company the
// data is still in.
TEST_P(ClerkChangesTest, ThePanelsShowTheCompanyTheDataIsIn)
{
    for (const int answer : {int(mrYes), int(mrCancel)}) {
        SCOPED_TRACE(answer);
        ready();
        includeByClick({QStringLiteral("C1")});
        correct(QStringLiteral("C1"), "400"); // refused, left in edit: a save refuses it again
        m_dialogs->clear();
        m_dialogs->setAnswer(answer);
        type(focused(), Qt::Key_M, Qt::AltModifier);
        ASSERT_EQ(focused(), form().cmbEmpresa);
        type(form().cmbEmpresa, Qt::Key_Down);
        settle();
        EXPECT_EQ(Application().Tag(), 1);
        EXPECT_EQ(form().cmbEmpresa->currentText(), QStringLiteral("1 - Uno S.A."));
        EXPECT_EQ(form().pnlEmpresa->text(), QStringLiteral("1 - Uno S.A."));
        EXPECT_EQ(m_dialogs->entries().front().kind, QStringLiteral("confirmation"));
        OvOpUnLoadDll();
    }
}

// "Pendientes" counts a row once while a cell of it is typed into and once the cell is
// confirmed, whether the row is a novelty not yet saved or a saved one.
TEST_P(ClerkChangesTest, PendingCountsARowBeingEditedOnce)
{
    struct Case {
        const char* name;
        int confirm; // the key that ends the typing; 0: still typing
    };
    for (const bool savedFirst : {false, true}) {
        for (const Case& c : {Case{"typing", 0}, Case{"Enter", Qt::Key_Return}, Case{"Tab", Qt::Key_Tab}}) {
            SCOPED_TRACE(std::string(savedFirst ? "saved, " : "not yet saved, ") + c.name);
            ready();
            includeByClick({QStringLiteral("C1"), QStringLiteral("C3")});
            int expected = 2;
            if (savedFirst) {
                type(form().DBGrdNovedad, Qt::Key_S, Qt::ControlModifier);
                settle();
                ASSERT_EQ(form().Panel4->text(), QStringLiteral("Sin cambios"));
                expected = 1;
            } else {
                ASSERT_EQ(form().Panel4->text(), QStringLiteral("Pendientes: 2"));
            }
            clickNoveltyCell(QStringLiteral("C1"), "val_cuot");
            type(form().DBGrdNovedad, Qt::Key_F2);
            typeIn(focused(), QStringLiteral("80"));
            if (c.confirm != 0)
                type(focused(), c.confirm);
            settle();
            EXPECT_EQ(form().pendingChanges(), expected);
            if (c.confirm != 0) {
                EXPECT_EQ(form().Panel4->text(), QStringLiteral("Pendientes: %1").arg(expected));
            }
            OvOpUnLoadDll();
        }
    }
}

// A refused query names the label the clerk typed it against, no dataset, and says the
// query in force stays; the Consulta tab shows whether one is in force.
TEST_P(ClerkChangesTest, AQueryIsRefusedInTheClerksWordsAndShownWhileInForce)
{
    ready();
    const int all = form().DBGrdEmpleado->model()->rowCount();
    const auto query = [this](const char* identification) {
        ASSERT_NE(focused(), nullptr);
        m_dialogs->onModal(QStringLiteral("orvane::TQZDBQbeDialog"), [identification](QDialog& dialog) {
            QLineEdit* edit = dialog.findChild<QLineEdit*>(QStringLiteral("cod_empl"));
            EXPECT_NE(edit, nullptr);
            if (edit)
                typeIn(edit, QString::fromLatin1(identification));
            return int(mrOk);
        });
        form().DBGrdEmpleado->setFocus(Qt::MouseFocusReason);
        type(focused(), Qt::Key_F, Qt::ControlModifier);
        settle();
        // The recorded dialog was shown and hidden; the form is active again, as once
        // a modal dialog closes.
        QApplication::setActiveWindow(&form());
        QApplication::processEvents();
    };
    const int consulta = form().pgcFrm->indexOf(form().DBGFrm);
    EXPECT_EQ(form().pgcFrm->tabText(consulta), QStringLiteral("C&onsulta"));
    struct Case {
        const char* typed;
        const char* said;
        int rows;
        bool inForce;
    };
    const Case cases[] = {
        {"abc", "'abc' no es un valor válido para 'Identificación'", all, false},
        {"1001", "", 2, true},
        {"xyz", "'xyz' no es un valor válido para 'Identificación'. Sigue aplicada la consulta anterior.", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        m_dialogs->clear();
        query(c.typed);
        EXPECT_EQ(boxes(), c.said);
        EXPECT_EQ(form().DBGrdEmpleado->model()->rowCount(), c.rows);
        EXPECT_EQ(form().pgcFrm->tabText(consulta),
                  c.inForce ? QStringLiteral("C&onsulta (filtrada)") : QStringLiteral("C&onsulta"));
        EXPECT_EQ(form().pgcFrm->tabToolTip(consulta).contains(QStringLiteral("Identificación: 1001")), c.inForce);
    }
    // Quitar consulta, from the menu.
    fromMenu(Qt::Key_R, Qt::Key_Q);
    EXPECT_EQ(form().DBGrdEmpleado->model()->rowCount(), all);
    EXPECT_EQ(form().pgcFrm->tabText(consulta), QStringLiteral("C&onsulta"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ClerkChangesTest, allEngines(), engineName);

} // namespace
} // namespace orvane::test
