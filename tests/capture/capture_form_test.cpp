// SPDX-License-Identifier: Apache-2.0
#include "tests/capture/capture_fixture.h"

#include "module/framework/application.h"
#include "module/framework/db_edit.h"
#include "module/framework/db_grid.h"
#include "module/framework/radio_group.h"
#include "platform/rtl/exception.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace orvane;

namespace orvane::test {
namespace {

using CaptureFormTest = CaptureTest;

// Checks the capture form, its concept search dialog and the start-up load of the module on
// SQLite. A test loads the module through the fixture, sets edits, chooses a concept or calls a
// handler directly, and then reads the outcome from the widgets and from the datasets behind them.
// Form and dialog share the concept dataset, so a move of its cursor in one shows in the other.
// The fixture unloads the module after each test; one that loads several times has to unload in
// between.
QColor baseOf(const QLineEdit* edit)
{
    return edit->palette().color(QPalette::Disabled, QPalette::Base);
}

QStringList conceptNames(SClientDataSet& ds)
{
    QStringList names;
    // Reads by display row, so the names come in the order the user sees them.
    for (int row = 0; row < ds.displayRowCount(); ++row)
        names << ds.displayValue(row, ds.fieldByName(u"nom_conc")).toString();
    return names;
}

void saveShot(QWidget& widget, const QString& name)
{
    // Pictures are written only when the variable names a directory, so ordinary runs leave no
    // files. The directory must exist, since saving does not create it.
    const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOTS");
    if (!dir.isEmpty())
        widget.grab().save(QDir(dir).filePath(name));
}

TEST_P(CaptureFormTest, StartsReadyToCapture)
{
    load();
    TFrmNmNovRL& f = form();
    const QString today = dateToStr(QDate::currentDate());
    EXPECT_EQ(f.Edtfec_pago->text(), today);
    EXPECT_EQ(f.Edtfec_real->text(), today);
    // Asks for the year in full: a short date ending in two digits would not pass.
    EXPECT_TRUE(today.endsWith(QString::number(QDate::currentDate().year())));
    EXPECT_EQ(f.RdGrpTipo->itemIndex(), 1);
    EXPECT_EQ(f.RdGrpTipo->items().value(1), QStringLiteral("Variable"));
    EXPECT_EQ(f.RdGrpEstado->itemIndex(), 1);
    EXPECT_EQ(f.RdGrpEstado->items().value(1), QStringLiteral("Definitiva"));
    // Both edits start enabled although AUXILIO is captured by value; the mode takes effect when a
    // concept is chosen or the company changes.
    EXPECT_TRUE(f.EdtCan_nove->isEnabled());
    EXPECT_TRUE(f.EdtVal_tota->isEnabled());
    EXPECT_TRUE(f.EdtCan_nove->text().isEmpty());
    EXPECT_TRUE(f.EdtVal_tota->text().isEmpty());
    EXPECT_EQ(f.DBEnom_conc->text(), QStringLiteral("AUXILIO")); // the first by name
    EXPECT_EQ(f.DBEcod_conc->text(), QStringLiteral("12"));
    // The fixture holds one saved novelty of this company, so zero here shows that stored rows are
    // not brought in.
    EXPECT_EQ(dm().QryNmNoved->recordCount(), 0);
    EXPECT_EQ(gStNombProg, QStringLiteral("VeVaZaroz"));
    EXPECT_EQ(f.windowTitle(),
              QStringLiteral("GESTION ADMON REC HUMANOS - Nómina - Captura de Novedades Rapidas X Conceptos"));
    EXPECT_EQ(f.DCOMCnction->serverName(), QStringLiteral("VeVaZarOz.VeVaZarOzDmr"));
    // A GUID in text is 36 characters, and the braces make 38.
    EXPECT_EQ(f.DCOMCnction->serverGUID().size(), 38);
    EXPECT_FALSE(f.menuAction(QStringLiteral("mnuNuevo"))->isEnabled());
    EXPECT_TRUE(f.menuAction(QStringLiteral("mnuGuardar"))->isEnabled());
    EXPECT_EQ(f.DBGFrm->columnCountOfGrid(), 38);
    EXPECT_EQ(f.DBGrdNovedad->gridColumn(2).title, QStringLiteral("Nombres"));
    EXPECT_EQ(f.geometry().size(), QSize(800, 700));
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    saveShot(f, QStringLiteral("capture-start.png"));
}

// What the host may ask beyond what the contracts carry or the database takes is told
// in the reader's words: a real column of nm_contr that the rows lack, and more
// comparisons than one expression of the database may hold.
TEST_P(CaptureFormTest, HostConditionsTheReaderCannotServeAreToldSo)
{
    QStringList terms;
    for (int i = 0; i < 6000; ++i)
        terms << QStringLiteral("cod_ccos = %1").arg(i);
    const QString refusal = QStringLiteral("La condición de filtro no es válida: ");
    struct Case {
        QString condition;
        QString message;
    };
    // Positions count from 1 and point at the first letter of the column. "AND " takes four
    // characters, so sue_basi stands at 5; in the second condition "AND cod_ccos = 5 OR " takes
    // twenty, so ind_acti stands at 21.
    const Case cases[] = {
        {QStringLiteral("AND sue_basi > 0"),
         QStringLiteral("la columna 'sue_basi' no se puede usar en el filtro (posición 5)")},
        {QStringLiteral("AND cod_ccos = 5 OR ind_acti = 'A'"),
         QStringLiteral("la columna 'ind_acti' no se puede usar en el filtro (posición 21)")},
        {QStringLiteral("AND ") + terms.join(QLatin1String(" OR ")), QStringLiteral("más de 500 comparaciones")},
    };
    for (const Case& c : cases) {
        const QString error = loadError(QStringLiteral("SUPERV"), QStringLiteral("clave-s"), QStringLiteral("1"),
                                        QLatin1Char('"') + c.condition + QLatin1Char('"'));
        // Compares the beginning only, so further text may follow the message. The output is cut
        // to 200 characters because the last condition has 6000 terms.
        EXPECT_TRUE(error.startsWith(refusal + c.message)) << error.left(200).toStdString();
        // A refused load may or may not leave a form behind; if it does, it has to go before the
        // next case loads.
        if (FrmNmNovRL)
            OvOpUnLoadDll();
    }
    // As many comparisons as the reader takes, the database takes too.
    load();
    int expected = 0;
    SClientDataSet& contracts = *dm().QryNmContr;
    for (int row = 0; row < contracts.displayRowCount(); ++row) {
        const QVariant costCentre = contracts.displayValue(row, *dm().QryNmContrcod_ccos);
        // The expected count is worked out from the unfiltered rows, for cost centres 0 to 499.
        // The null test matters: toInt turns a null into 0, which would count as a match, while in
        // SQL a null never equals 0.
        expected += !costCentre.isNull() && costCentre.toInt() >= 0 && costCentre.toInt() < 500 ? 1 : 0;
    }
    OvOpUnLoadDll();
    // Without a matching contract the comparison below could pass on an empty result.
    ASSERT_GT(expected, 0);
    // The first 500 terms are cod_ccos = 0 to 499, exactly as many as the limit named in the
    // refusal above.
    load(QStringLiteral("SUPERV"), QStringLiteral("clave-s"), QStringLiteral("1"),
         QStringLiteral("\"AND ") + terms.mid(0, 500).join(QLatin1String(" OR ")) + QLatin1Char('"'));
    EXPECT_EQ(dm().QryNmContr->recordCount(), expected);
}

// The names of the contract current at start-up are worked out once the employees
// are open, not only when the cursor first moves.
TEST_P(CaptureFormTest, TheFirstContractHasItsNamesAtStartUp)
{
    load();
    SClientDataSet& contracts = *dm().QryNmContr;
    ASSERT_FALSE(contracts.isEmpty());
    const double employee = dm().QryNmContrcod_empl->asFloat();
    // Finds the same employee in the employee dataset to get the expected names from their source.
    ASSERT_TRUE(dm().QryEmpleados->locateKey(QStringLiteral("cod_empl"), {employee}));
    const QString names = dm().QryEmpleadosnom_empl->asString();
    // Rules out two empty strings agreeing with each other.
    ASSERT_FALSE(names.trimmed().isEmpty());
    EXPECT_EQ(dm().QryNmContrDtfNomEmpl->asString(), names);
    EXPECT_EQ(dm().QryNmContrDtfApeEmpl->asString(), dm().QryEmpleadosape_empl->asString());
    // The contract cursor is still on the first row, so the names were not filled in by a move.
    EXPECT_EQ(contracts.recNo(), 1);
}

TEST_P(CaptureFormTest, ConceptsFollowTheUsersType)
{
    struct Case {
        const char* user;
        const char* password;
        const char* concepts;
    };
    // Lists are in name order. SUPERV has no grants and sees every concept of company 1 except
    // SALDO INICIAL, whose res_sald is "S". SINPERM has no grants either, and its type N leaves
    // the list empty.
    const Case cases[] = {
        {"SUPERV", "clave-s", "AUXILIO,BONO,HORAS EXTRA,ZONA SIN MODO"},
        {"NOMINA", "clave-n", "BONO,HORAS EXTRA"}, // its grant of a concept with res_sald "S" does not show
        {"SINPERM", "clave-x", ""},
        {"O'NEIL", "clave-q", "AUXILIO"},
    };
    for (const Case& c : cases) {
        load(QString::fromLatin1(c.user), QString::fromLatin1(c.password));
        EXPECT_EQ(conceptNames(*dm().QryNmConce).join(QLatin1Char(',')).toStdString(), c.concepts) << c.user;
        if (!*c.concepts) {
            EXPECT_TRUE(form().DBEnom_conc->text().isEmpty());
        }
        // The next pass logs in as another user, which takes a fresh load.
        OvOpUnLoadDll();
    }
}

TEST_P(CaptureFormTest, CompanyChangeReplacesTheConceptAndKeepsTheHeader)
{
    load();
    TFrmNmNovRL& f = form();
    chooseConcept(10);
    f.EdtVal_tota->setText(QStringLiteral("50"));
    f.Edtfec_pago->setText(QStringLiteral("15/01/2026"));
    // The start value is 1, so 0 here lets the later check tell a kept choice from a reset one.
    f.RdGrpTipo->setItemIndex(0);
    const int second = f.cmbEmpresa->findData(2);
    f.cmbEmpresa->setCurrentIndex(second);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // sends it by hand to reach the company change.
    emit f.cmbEmpresa->activated(second);
    EXPECT_EQ(Application().Tag(), 2);
    EXPECT_EQ(f.DBEnom_conc->text(), QStringLiteral("PRIMA"));
    EXPECT_TRUE(f.EdtVal_tota->text().isEmpty());
    EXPECT_TRUE(f.EdtCan_nove->text().isEmpty());
    EXPECT_EQ(f.Edtfec_pago->text(), QStringLiteral("15/01/2026"));
    EXPECT_EQ(f.RdGrpTipo->itemIndex(), 0);
    EXPECT_EQ(f.RdGrpEstado->itemIndex(), 1);
    // Company 2 has the single contract D1.
    EXPECT_EQ(dm().QryNmContr->recordCount(), 1);
    // PRIMA is captured by quantity: the value edit goes grey.
    EXPECT_TRUE(f.EdtCan_nove->isEnabled());
    EXPECT_FALSE(f.EdtVal_tota->isEnabled());
}

TEST_P(CaptureFormTest, CaptureModeDecidesWhatIsTyped)
{
    load();
    TFrmNmNovRL& f = form();
    TOrvaneDBgrid& grid = *f.DBGrdNovedad;
    const QColor silver(192, 192, 192);
    // Looks the column up by field name on each call, so every check reads its present state
    // rather than an earlier copy.
    const auto column = [&](const char* name) { return grid.gridColumn(IndiceColumna(grid, QLatin1String(name))); };

    // Gives the choice something to clear; without it the check for an empty edit would prove
    // nothing.
    f.EdtCan_nove->setText(QStringLiteral("3"));
    chooseConcept(10); // by value
    EXPECT_FALSE(f.EdtCan_nove->isEnabled());
    EXPECT_TRUE(f.EdtVal_tota->isEnabled());
    EXPECT_EQ(baseOf(f.EdtCan_nove), QPalette().color(QPalette::Button));
    EXPECT_TRUE(f.EdtCan_nove->text().isEmpty());
    EXPECT_TRUE(column("can_nove").readOnly);
    EXPECT_EQ(column("can_nove").color, silver);
    EXPECT_FALSE(column("val_cuot").readOnly);

    // HORAS EXTRA has mode C, so the edits and the columns swap roles: quantity opens, value
    // closes.
    chooseConcept(11); // by quantity
    EXPECT_TRUE(f.EdtCan_nove->isEnabled());
    EXPECT_FALSE(f.EdtVal_tota->isEnabled());
    EXPECT_FALSE(column("can_nove").readOnly);
    EXPECT_EQ(column("can_nove").color, QPalette().color(QPalette::ToolTipBase));
    EXPECT_TRUE(column("val_cuot").readOnly);

    // A company change applies the mode alone: both columns stay read-only until the next choice.
    f.EdtVal_tota->setText(QStringLiteral("9"));
    // Mode X fits neither case, so the edits keep the state concept 11 left, quantity open and
    // value closed, while both grid columns become editable.
    chooseConcept(14); // neither mode
    EXPECT_TRUE(f.EdtCan_nove->isEnabled());
    EXPECT_FALSE(f.EdtVal_tota->isEnabled()); // unchanged
    EXPECT_TRUE(f.EdtVal_tota->text().isEmpty()); // emptied all the same
    EXPECT_FALSE(column("can_nove").readOnly);
    EXPECT_FALSE(column("val_cuot").readOnly);

    EXPECT_EQ(IndiceColumna(grid, QStringLiteral("can_nove")), 3);
    EXPECT_EQ(IndiceCampo(grid, QStringLiteral("val_cuot")), 4);
    EXPECT_THROW(IndiceColumna(grid, QStringLiteral("CAN_NOVE")), Exception); // exact, and then unknown
}

TEST_P(CaptureFormTest, ReadOnlyColumnsAreZeroedAndSkipped)
{
    load();
    TFrmNmNovRL& f = form();
    SClientDataSet& n = *dm().QryNmNoved;
    // The two rows have the same value, 40, and differ in quantity, 2 against 0. The quantity
    // decides below whether the value survives.
    dm().InsertaNovedad(1001, 2, 40, QStringLiteral("C1"), QStringLiteral("D"), QStringLiteral("V"), 12,
                        makeDateTime(QDate(2026, 1, 15)), makeDateTime(QDate(2026, 1, 15)), 0);
    dm().InsertaNovedad(1003, 0, 40, QStringLiteral("C3"), QStringLiteral("D"), QStringLiteral("V"), 12,
                        makeDateTime(QDate(2026, 1, 15)), makeDateTime(QDate(2026, 1, 15)), 0);

    // Descol writes 0 into the row being edited, and leaves a row in browse state alone.
    n.first();
    n.edit();
    n.fieldByName(u"val_cuot").setAsFloat(41);
    f.Descol(QStringLiteral("val_cuot"));
    EXPECT_EQ(n.fieldByName(u"val_cuot").asFloat(), 0);
    // Drops the edit, so the row has its value of 40 again for the grid checks and Descol finds it
    // in browse state.
    n.cancel();
    f.Descol(QStringLiteral("can_nove"));
    EXPECT_EQ(n.fieldByName(u"can_nove").asFloat(), 2);
    // Both columns were made read-only above; they are opened again so that the grid steps start
    // from writable columns.
    f.Habcol(QStringLiteral("can_nove"));
    f.Habcol(QStringLiteral("val_cuot"));

    TOrvaneDBgrid& grid = *f.DBGrdNovedad;
    // Entering the value column of a row with quantity 2 zeroes the value and moves on.
    grid.setSelectedIndex(3);
    grid.setSelectedIndex(4);
    EXPECT_EQ(n.fieldByName(u"val_cuot").asFloat(), 0);
    EXPECT_EQ(grid.selectedIndex(), 4); // the last column: nowhere further
    // Saves the zeroed value and ends the edit before the cursor moves to the second row.
    n.post();
    // A row whose quantity is 0 keeps its value.
    grid.setSelectedIndex(2);
    n.next();
    // The selection was set back to column 2 first, so this is a real entry into the value column,
    // now on the row with quantity 0.
    grid.setSelectedIndex(4);
    EXPECT_EQ(n.fieldByName(u"val_cuot").asFloat(), 40);
    // A read-only quantity column is stepped over onto the value column.
    grid.setSelectedIndex(2);
    // The dataset is in browse state, so this closes the column without touching the data.
    f.Descol(QStringLiteral("can_nove"));
    grid.setSelectedIndex(3);
    EXPECT_EQ(grid.selectedIndex(), 4);
}

TEST_P(CaptureFormTest, SearchDialogFindsByNameOrCode)
{
    load();
    TFrmBuscar& dialog = *FrmBuscar;
    SClientDataSet& concepts = *dm().QryNmConce;
    const auto current = [&] { return concepts.fieldByName(u"nom_conc").asString().toStdString(); };
    // Example for code mode: "1" begins the codes 10, 11, 12 and 14, and the first of these by
    // name is AUXILIO with 12. Text that matches nothing, such as "99", leaves the list where it
    // was. In name mode " bo " finds BONO, so outer spaces and letter case do not count.
    struct Step {
        int mode; // -1: leave as it is
        const char* text; // typed into the edit
        const char* after; // the concept the list stands on
    };
    // One showing per row group; the mode survives between showings. A code typed
    // so far finds the first concept, in name order, whose code begins with it.
    const std::vector<std::vector<Step>> showings = {
        {{-1, "b", "AUXILIO"},
         {-1, "10", "BONO"},
         {-1, "1", "AUXILIO"},
         {-1, "11", "HORAS EXTRA"},
         {-1, "", "HORAS EXTRA"},
         {-1, "  ", "HORAS EXTRA"},
         {-1, "abc", "HORAS EXTRA"},
         {-1, "99", "HORAS EXTRA"}},
        {{0, " bo ", "BONO"},
         {-1, "HoR", "HORAS EXTRA"},
         {-1, "zzz", "HORAS EXTRA"},
         {-1, "", "AUXILIO"},
         {-1, "zona", "ZONA SIN MODO"}},
        {{-1, "", "AUXILIO"}}, // showing again in name mode empties the text: the first concept
        {{1, "14", "ZONA SIN MODO"}},
        {{-1, "", "ZONA SIN MODO"}}, // in code mode the list stays
    };
    for (std::size_t s = 0; s < showings.size(); ++s) {
        // Capturing by reference is fine here, because the click below runs the handler within the
        // same pass of the loop.
        m_dialogs->onModal(QStringLiteral("orvane::TFrmBuscar"), [&](QDialog&) {
            EXPECT_TRUE(dialog.Edit1->text().isEmpty());
            EXPECT_EQ(dialog.DBGrid1->gridColumn(0).title, QStringLiteral("Nombre Concepto"));
            for (const Step& step : showings[s]) {
                if (step.mode >= 0)
                    dialog.RGBusqueda->setItemIndex(step.mode);
                dialog.Edit1->setText(QString::fromLatin1(step.text));
                EXPECT_EQ(current(), step.after) << "showing " << s << " text '" << step.text << "'";
            }
            return int(mrCancel);
        });
        form().SpeedButton5Click(form().SpeedButton5);
        EXPECT_EQ(current(), showings[s].back().after); // cancelled: the list stays where the search left it
    }
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Orvane -Buscar "));
    EXPECT_EQ(dialog.RGBusqueda->title(), QStringLiteral("Forma Busqueda "));
    EXPECT_EQ(dialog.RGBusqueda->items(),
              QStringList({QStringLiteral("ALFABETICA "), QStringLiteral("CODIGO ASOCIADO")}));
    EXPECT_EQ(dialog.BitBtn1->text(), QStringLiteral(" &Aceptar "));
    EXPECT_EQ(dialog.size(), QSize(519, 330));
}

TEST_P(CaptureFormTest, SearchDialogClosesWithEnterEscAndDoubleClick)
{
    load();
    TFrmBuscar& dialog = *FrmBuscar;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The dialog is shown without its modal loop, so the outcome is read from result(). The
    // expected outcomes alternate, so a value left from the step before cannot satisfy the next
    // check.
    QTest::keyClick(dialog.Edit1, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    dialog.show();
    QTest::keyClick(dialog.Edit1, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Row 2 counts from 0, so by name it is the third concept, HORAS EXTRA. The cell has a usable
    // position only once the window is laid out, hence the wait before it.
    const QRect cell = dialog.DBGrid1->visualRect(dialog.DBGrid1->model()->index(2, 0));
    QTest::mouseClick(dialog.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(dialog.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dm().QryNmConce->fieldByName(u"nom_conc").asString(), QStringLiteral("HORAS EXTRA"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    saveShot(dialog, QStringLiteral("search-dialog.png"));
    dialog.hide();
}

// TEST_P bodies run only through an instantiation. The parameter is the engine name the fixture
// opens its database with, and it also ends each test's name.
INSTANTIATE_TEST_SUITE_P(Sqlite, CaptureFormTest, ::testing::Values(std::string("sqlite")), protocolOf);

} // namespace
} // namespace orvane::test
