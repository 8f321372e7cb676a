// SPDX-License-Identifier: Apache-2.0
// The window as the clerk reads it: texts that fit their columns in the layout's font,
// the report of every contract a walk visited and the CSV made of it, the saved
// novelties' tab, the calendar, Ctrl+Del in the novelty grid and the hints.

#include "tests/capture/capture_fixture.h"

#include "forms/capture_report.h"
#include "module/framework/date_button.h"
#include "module/framework/db_edit.h"
#include "module/framework/db_grid.h"
#include "module/framework/radio_group.h"
#include "server/schema/demo_data.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace orvane;

namespace orvane::test {
namespace {

// Works the shown window with mouse and key events and reads back what its widgets display. Small
// helpers turn that into comparable values: shownRows() for a view, readCsv() for the exported
// file, fits() for a cell's text. saveShot() writes an image only when ORVANE_SCREENSHOTS names a
// directory, so otherwise the tests rest on their assertions alone. The WindowTest cases call
// ready() before their first click, because focus and key handling need an active window. Modal
// dialogs are answered by handlers registered on m_dialogs before the click that opens them.
// DemoWindowTest swaps the fixture's database for the demo company before loading the form.
void saveShot(QWidget& widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOTS");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name))) << name.toStdString();
    }
}

// A grid's rows as the view shows them, "a|b|c" each.
QStringList shownRows(const QAbstractItemView& view)
{
    QStringList rows;
    // Goes through the model's display texts, so a column hidden in the view has its place between
    // the bars too.
    const QAbstractItemModel& m = *view.model();
    for (int r = 0; r < m.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m.columnCount(); ++c)
            cells << m.data(m.index(r, c)).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// RFC 4180 with ';' between fields: quoted fields may hold ';', '"' doubled and line breaks.
std::vector<QStringList> readCsv(const QString& text)
{
    // A row is stored only when its CR LF is met, so the text has to end with one, as toCsv()
    // output does. A byte order mark must be taken off beforehand, or it becomes part of the first
    // field.
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Tested before the single quote, since a doubled one does not end the field. For
            // example "DE ""LA""" reads as DE "LA": each pair gives one quote and the last single
            // one closes the field.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                // Skips the second quote of the pair, which would otherwise be taken as the
                // closing one.
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(';')) {
            row << field;
            // The field is cleared after each store, so two ';' in a row give an empty field
            // between them.
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            row << field;
            field.clear();
            rows.push_back(row);
            row.clear();
            // Steps over the LF of the pair. A CR or LF standing alone outside quotes is kept as
            // text by the branch below.
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

// Each test runs once per engine of allEngines(). The helpers work on the fixture's form and on
// the dialogs it records.
class WindowTest : public CaptureTest {
protected:
    // BONO chosen and the header filled; the window shown and active.
    void ready(const char* paymentDate = "15/01/2026")
    {
        loadWithBono(paymentDate);
        form().resize(800, 760);
        form().show();
        // Shortcuts and focus changes reach the widgets only in an active window, so ready() waits
        // for activation and not just for the window to appear.
        QApplication::setActiveWindow(&form());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
        // Cleared last, so that dialogs recorded while the form loads do not count in the test.
        m_dialogs->clear();
    }

    void click(QWidget* widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton);
        // Handles what the click left in the event queue, such as layouts and repaints, before the
        // test reads the widgets.
        QApplication::processEvents();
    }

    // Outcome, contract and message of every report line, "outcome contract message".
    QStringList reportLines()
    {
        // Trimmed, so a line without a message ends at the contract. The outcome numbers 3 and 4
        // appear here besides 0 and 1: already associated, and already in the selection list.
        QStringList out;
        for (const TCaptureReport::Line& l : form().Informe->lines())
            out << QStringLiteral("%1 %2 %3").arg(int(l.outcome)).arg(l.nroCont, l.message).trimmed();
        return out;
    }

    // An employee of company 1 with a ten-digit identification and a contract that passes.
    void addLongIdentification()
    {
        // Writes straight to the database, so it must run before ready() loads the form. The
        // contract C100 refers to the employee by the same cod_empr and cod_empl as the row
        // inserted just before.
        server::RowWriter w(database(), makeDateTime(QDate(2026, 1, 1)));
        w.insert("bi_emple",
                 {{"cod_empr", 1},
                  {"cod_empl", 1012345678.0},
                  {"ape_empl", QStringLiteral("TORRES VILLAMIZAR")},
                  {"nom_empl", QStringLiteral("MARIA")},
                  {"cod_inte", QStringLiteral("E100")}});
        w.insert("nm_contr",
                 {{"cod_empr", 1},
                  {"cod_empl", 1012345678.0},
                  {"nro_cont", QStringLiteral("C100")},
                  {"cod_carg", QStringLiteral("J1")},
                  {"cod_ccos", 5},
                  {"cod_gpro", 1},
                  {"ind_acti", QStringLiteral("A")},
                  {"CAS_CONT", 0}});
    }
};

// Whether the text of |index| fits its cell, as the grid's tooltip decides it.
bool fits(TOrvaneDBgrid& grid, int row, const char* field)
{
    // An empty tooltip means the cell shows its whole text, so this follows the grid's own
    // decision and does not measure the text again.
    return grid.cellToolTip(grid.model()->index(row, IndiceColumna(grid, QLatin1String(field)))).isEmpty();
}

TEST_P(WindowTest, TextsFitTheirColumnsAndQuantityAndValueStayInView)
{
    // Before ready(), so that the load already finds the long identification.
    addLongIdentification();
    ready();
    EXPECT_EQ(form().font().pointSize(), 8);
    click(form().IncAllBtn);
    TOrvaneDBgrid& novelties = *form().DBGrdNovedad;
    TOrvaneDBgrid& contracts = *form().DBGrdEmpleado;
    // The fixture's six contracts that pass, and C100.
    ASSERT_EQ(novelties.model()->rowCount(), 7);
    // The ten-digit identification is whole in both grids.
    const int last = novelties.model()->rowCount() - 1;
    EXPECT_EQ(novelties.model()->data(novelties.model()->index(last, 1)).toString(), QStringLiteral("1012345678"));
    EXPECT_TRUE(fits(novelties, last, "cod_empl"));
    for (int row = 0; row < contracts.model()->rowCount(); ++row)
        EXPECT_TRUE(fits(contracts, row, "cod_empl")) << row;
    // Quantity and value inside the viewport, beside the vertical scroll bar.
    for (const char* field : {"can_nove", "val_cuot"}) {
        // The first row is enough, as the horizontal place of a column is the same in every row.
        const QRect cell =
            novelties.visualRect(novelties.model()->index(0, IndiceColumna(novelties, QLatin1String(field))));
        EXPECT_LE(cell.right(), novelties.viewport()->width()) << field;
        // A hidden column has an empty rectangle, which would pass the check against the viewport,
        // so the width is checked as well.
        EXPECT_GT(cell.width(), 0) << field;
    }
    // Every title fits its column.
    for (QTableView* grid : std::initializer_list<QTableView*>{&novelties, &contracts}) {
        const QHeaderView& header = *grid->horizontalHeader();
        // The style's margin counts twice, once on each side of the title.
        const int margin = 2 * header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
            // Hidden columns have size 0, and those starting beyond the right edge are out of
            // view. Neither is held to the rule.
            if (header.sectionSize(c) > 0 && header.sectionViewportPosition(c) < grid->viewport()->width()) {
                EXPECT_LE(header.fontMetrics().horizontalAdvance(title) + margin, header.sectionSize(c))
                    << title.toStdString();
            }
        }
    }
    // A name cut by its column is whole in the cell's tooltip, and the tooltip shows it.
    const QModelIndex name = novelties.model()->index(last, IndiceColumna(novelties, QStringLiteral("DtfInfo")));
    // The surname and the first name are joined by two blanks.
    EXPECT_EQ(novelties.cellToolTip(name), QStringLiteral("TORRES VILLAMIZAR  MARIA"));
    const QPoint at = novelties.visualRect(name).center();
    // The help event is sent directly to the viewport, where a view receives it, so the test need
    // not hover and wait for the tooltip delay.
    QHelpEvent help(QEvent::ToolTip, at, novelties.viewport()->mapToGlobal(at));
    QApplication::sendEvent(novelties.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("TORRES VILLAMIZAR  MARIA"));
    // The tooltip is shared by the whole application, so it is taken down before another test
    // reads it.
    QToolTip::hideText();
}

// Include all tells the novelty grid of its rows together, not row by row: the grid
// then shows every novelty as the dataset holds it, on the dataset's row, and Ctrl+A
// there selects all of them.
TEST_P(WindowTest, IncludeAllShowsItsNoveltiesInOneInsertionOnTheDatasetsRow)
{
    ready();
    TOrvaneDBgrid& grid = *form().DBGrdNovedad;
    // The spy has to exist before the click, since it records only the signals sent after it is
    // connected.
    QSignalSpy insertions(grid.model(), &QAbstractItemModel::rowsInserted);
    click(form().IncAllBtn);
    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;
    ASSERT_GT(novelties.recordCount(), 1);
    ASSERT_EQ(insertions.count(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row. With 6 novelties the
    // single signal must say 0 and 5.
    EXPECT_EQ(insertions[0][1].toInt(), 0);
    EXPECT_EQ(insertions[0][2].toInt(), novelties.recordCount() - 1);
    QStringList held;
    // The walk below moves the dataset's cursor. The bookmark puts it back, because the grid's
    // current row is compared with recNo() further on.
    const Bookmark here = novelties.bookmark();
    for (novelties.first(); !novelties.eof(); novelties.next())
        held << QStringLiteral("%1|%2").arg(novelties.fieldByName(u"nro_cont").asString(),
                                            novelties.fieldByName(u"DtfInfo").asString());
    novelties.gotoBookmark(here);
    QApplication::processEvents();
    QStringList shown;
    const int contract = IndiceColumna(grid, QStringLiteral("nro_cont"));
    const int name = IndiceColumna(grid, QStringLiteral("DtfInfo"));
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        shown << QStringLiteral("%1|%2").arg(grid.model()->index(row, contract).data().toString(),
                                             grid.model()->index(row, name).data().toString());
    EXPECT_EQ(shown, held);
    // recNo() counts from 1 and the grid's rows from 0.
    EXPECT_EQ(grid.currentIndex().row(), novelties.recNo() - 1);
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid.selectedCount(), novelties.recordCount());
}

// Settings of the laid-out window that nothing else decides: grids without lines, the
// user's panel 252 wide, the concept's name and abbreviation editable.
TEST_P(WindowTest, LaidOutSettingsStandAsLaidOut)
{
    ready();
    for (QTableView* grid : std::initializer_list<QTableView*>{form().DBGrdEmpleado, form().DBGrdNovedad})
        EXPECT_FALSE(grid->showGrid()) << grid->objectName().toStdString();
    EXPECT_EQ(form().pnlUsuario->width(), 252);
    for (TDBEdit* edit : {form().DBEnom_conc, form().DBEabr_conc})
        EXPECT_FALSE(edit->isReadOnly()) << edit->objectName().toStdString();
    // Compared as raw text: the '&' marks the shortcut letter and the outer blanks belong to the
    // title.
    EXPECT_EQ(form().RdGrpEstado->title(), QStringLiteral(" &Estado Novedad "));
}

// The status panels, at the smallest size a clerk may give the window and at the
// usual ones: none over another, none outside the window, each text whole.
TEST_P(WindowTest, StatusPanelsStandApartAndWhole)
{
    ready();
    // A four-digit count makes the panel prove its width with a text longer than the fixture's few
    // novelties would give.
    form().pnlGuardadas->setText(QStringLiteral("Guardadas: 5000"));
    const QList<QLabel*> panels = {form().pnlMotor,   form().Panel4,      form().PD,          form().pnlEmpresa,
                                   form().pnlUsuario, form().pnlPrograma, form().pnlGuardadas};
    for (const QSize size : {QSize(600, 450), QSize(757, 543), QSize(800, 760), QSize(1200, 800)}) {
        // Adds the window size to the message of a failure inside the loop.
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        form().resize(size);
        // The new size reaches the panels through queued layout events, so these are handled
        // before the geometry is read.
        QApplication::processEvents();
        saveShot(form(), QStringLiteral("status-%1x%2.png").arg(size.width()).arg(size.height()));
        for (qsizetype i = 0; i < panels.size(); ++i) {
            const QLabel& panel = *panels[i];
            EXPECT_TRUE(form().rect().contains(panel.geometry())) << panel.objectName().toStdString();
            // The label's margin is taken off on both sides, leaving the width its text can really
            // use.
            const int room = panel.contentsRect().width() - 2 * panel.margin();
            EXPECT_LE(panel.fontMetrics().horizontalAdvance(panel.text()), room) << panel.objectName().toStdString();
            // Starting at i + 1 compares each pair once and never a panel with itself: 21 pairs
            // for the 7 panels.
            for (qsizetype j = i + 1; j < panels.size(); ++j)
                EXPECT_FALSE(panel.geometry().intersects(panels[j]->geometry()))
                    << panel.objectName().toStdString() << " and " << panels[j]->objectName().toStdString();
        }
        EXPECT_EQ(form().pnlUsuario->width(), 252);
        // The capture tab keeps what the panels leave it.
        EXPECT_LT(form().pgcFrm->geometry().bottom(), std::min(form().pnlMotor->y(), form().pnlPrograma->y()));
    }
}

// A marked (silver) contract that is selected shows it is selected: its cells are not
// the silver of the marked rows around it.
TEST_P(WindowTest, ASelectedSilverRowShowsItsHighlight)
{
    ready();
    click(form().IncAllBtn);
    TOrvaneDBgrid& grid = *form().DBGrdEmpleado;
    SClientDataSet& contracts = *dm().QryNmContr;
    std::vector<int> marked;
    for (int row = 0; row < contracts.displayRowCount(); ++row)
        if (contracts.displayValue(row, *dm().QryNmContrDtfIndSele).toInt() == 1)
            marked.push_back(row);
    // Two marked rows are needed, one to select and one to stay silver for comparison.
    ASSERT_GE(marked.size(), 2u);
    const int chosen = marked[0];
    const int other = marked[1]; // the next marked row, in view with the chosen one
    const int column = IndiceColumna(grid, QStringLiteral("nro_cont"));
    grid.scrollTo(grid.model()->index(chosen, column));
    QApplication::processEvents();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualRect(grid.model()->index(chosen, column)).center());
    QApplication::processEvents();
    // The colours below say something only if the click selected this row and left the other
    // alone.
    ASSERT_TRUE(grid.selectionModel()->isRowSelected(chosen, {}));
    ASSERT_FALSE(grid.selectionModel()->isRowSelected(other, {}));
    // One image, taken after the click, serves both rows, so their colours come from the same
    // painting.
    const QImage shown = grid.viewport()->grab().toImage();
    saveShot(*grid.viewport(), QStringLiteral("silver-selected.png"));
    // A point away from the text of a cell other than the one clicked (which shows the
    // focus): the row's own colour.
    const int names = IndiceColumna(grid, QStringLiteral("DtfNomEmpl"));
    // The cell is cut to the viewport so that the point lies inside the image. The image is in
    // device pixels, so the point is scaled: at a ratio of 2, the place (100, 20) is read at (200,
    // 40).
    const auto colourAt = [&](int row) {
        const QRect cell = grid.visualRect(grid.model()->index(row, names)) & grid.viewport()->rect();
        return QColor(shown.pixel(shown.devicePixelRatio() * QPointF(cell.right() - 2, cell.center().y()).toPoint()));
    };
    // The unselected row proves that the sampled point shows the row's background. Only then does
    // a different colour in the chosen row mean a highlight.
    EXPECT_EQ(colourAt(other), QColor(192, 192, 192));
    EXPECT_NE(colourAt(chosen), QColor(192, 192, 192));
    EXPECT_NE(colourAt(chosen), colourAt(other));
}

TEST_P(WindowTest, TheReportTellsEveryContractTheWalkVisited)
{
    ready();
    // C3 is included first so that the later Include all meets it as already associated. C11 is
    // then put into the selection list by hand, which gives the other way of being passed over.
    selectContracts({QStringLiteral("C3")});
    click(form().IncludeBtn);
    // C11 is in the selection list without a novelty of its own in the grid.
    form().gLstEmpleados->addObject(QStringLiteral("1001"),
                                    std::make_unique<TRegEmpleado>(1001, QStringLiteral("C11")));
    m_dialogs->clear();
    click(form().IncAllBtn);
    // C1 counts as generated and carries its message only as a notice.
    const QString saved = QStringLiteral("0 C1 ya existe una novedad guardada");
    const QString associated = QStringLiteral("3 C3 ya asociada");
    const QString listed = QStringLiteral("4 C11 ya en la lista de selección");
    const QStringList lines = reportLines();
    EXPECT_TRUE(lines.contains(saved)) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(associated)) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(listed)) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.size(), 12); // every active contract
    // 4 + 6 + 1 + 1 make the 12 lines. Of the six that pass in a fresh window, C3 and C11 are
    // passed over here, which leaves four. The last figure is C1 again, already among the
    // generated.
    EXPECT_EQ(form().Informe->totals(),
              QStringLiteral("4 novedades generadas, 6 contratos rechazados, 1 ya asociados, "
                             "1 ya en la lista de selección, 1 ya tenían una novedad guardada"));
    EXPECT_EQ(form().Informe->table()->model()->rowCount(), 12);
    // The summary is shown whole: its label is as tall as its wrapped text.
    QLabel& summary = *form().Informe->summary();
    // The label wraps its text, so the height it needs depends on its width.
    EXPECT_GE(summary.height(), summary.heightForWidth(summary.width()));
    saveShot(form(), QStringLiteral("capture-report-outcomes.png"));

    // Verificar says what an include would pass over; the next report starts empty.
    click(form().VerificarBtn);
    const QStringList checked = reportLines();
    EXPECT_TRUE(checked.contains(QStringLiteral("3 C3 ya asociada")));
    EXPECT_TRUE(checked.contains(QStringLiteral("3 C1 ya asociada")));
    // The check gives C11 outcome 3, although the include before it gave 4 for the same contract.
    EXPECT_TRUE(checked.contains(QStringLiteral("3 C11 ya asociada")));
    form().Informe->begin(QStringLiteral("x"));
    EXPECT_EQ(form().Informe->table()->model()->rowCount(), 0);
}

TEST_P(WindowTest, TheCsvReadsBackAsWritten)
{
    ready();
    selectContracts({QStringLiteral("C1"), QStringLiteral("C2")});
    click(form().IncludeBtn);
    TCaptureReport& report = *form().Informe;
    // Texts a spreadsheet must not evaluate, and those CSV must quote.
    struct Case {
        // The first two texts go into the report. The last two are what must come back after
        // writing and reading the file.
        const char* names;
        const char* message;
        const char* namesRead;
        const char* messageRead;
    };
    // A text starting with '=', '+', '-', '@', tab or CR comes back with an apostrophe in front. A
    // CR turns into a blank wherever it stands, while an LF is kept inside quotes. So "\rCR"
    // returns as "' CR", with both rules applied.
    const Case cases[] = {
        {"NUÑEZ ÁLVAREZ", "sin acentos perdidos", "NUÑEZ ÁLVAREZ", "sin acentos perdidos"},
        {"A;B", "DE \"LA\" CRUZ", "A;B", "DE \"LA\" CRUZ"},
        {"DOS\nLINEAS", "corte\rde linea", "DOS\nLINEAS", "corte de linea"},
        {"=HYPERLINK(\"x\")", "+1", "'=HYPERLINK(\"x\")", "'+1"},
        {"-2+3", "@SUM(A1)", "'-2+3", "'@SUM(A1)"},
        {"\tTAB", "\rCR", "'\tTAB", "' CR"},
    };
    // Added to the report of the include, so these lines follow its two and carry the same
    // company, concept and dates.
    for (const Case& c : cases)
        report.add({TCaptureReport::Outcome::Refused, 7, QStringLiteral("X"), QString::fromUtf8(c.names),
                    QString::fromUtf8(c.message)});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("informe.csv"));
    ASSERT_TRUE(report.saveCsv(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The byte order mark takes three bytes in UTF-8 and is dropped before parsing.
    const std::vector<QStringList> rows = readCsv(QString::fromUtf8(bytes.mid(3)));
    // The header, the two lines of the include and the six cases: 9 rows. A line break inside a
    // field that went unquoted would raise this number.
    ASSERT_EQ(rows.size(), 1u + 2u + std::size(cases));
    EXPECT_EQ(rows[0].join(u';'),
              QStringLiteral("resultado;identificacion;contrato;nombres;mensaje;empresa;concepto;fecha_pago;"
                             "fecha_novedad;cantidad;valor;usuario;hora"));
    const QStringList first = rows[1];
    ASSERT_EQ(first.size(), 13);
    // The first twelve fields are fixed. The quantity is empty because BONO was captured by value,
    // here 50. The thirteenth is a time of day that changes with each run, so only its format is
    // checked.
    EXPECT_EQ(
        first.mid(0, 12).join(u'|'),
        QStringLiteral("generada|1001|C1|ANA MARIA GARCIA LOPEZ|ya existe una novedad guardada|1 - Uno S.A.|10 - BONO|"
                       "15/01/2026|10/01/2026||50|SUPERV"));
    EXPECT_TRUE(QDateTime::fromString(first[12], QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid())
        << first[12].toStdString();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Skips the header and the two lines of the include.
        const QStringList& row = rows[3 + i];
        ASSERT_EQ(row.size(), 13) << i;
        EXPECT_EQ(row[3], QString::fromUtf8(cases[i].namesRead)) << i;
        EXPECT_EQ(row[4], QString::fromUtf8(cases[i].messageRead)) << i;
    }
    EXPECT_TRUE(TCaptureReport::defaultCsvPath().endsWith(QStringLiteral("/informe.csv")));
}

TEST_P(WindowTest, TheSavedTabListsWhatWasSaved)
{
    ready();
    QTabWidget& pages = *form().pgcFrm;
    ASSERT_EQ(pages.count(), 3);
    EXPECT_EQ(pages.tabText(2), QStringLiteral("&Guardadas"));
    TOrvaneDBgrid& list = *form().DBGrdGuardadas;
    // The payment date typed and left: the fixture's one saved novelty of BONO on 15/01/2026.
    form().Edtfec_pago->setFocus();
    // Tab leaves the field, and that is the moment the list is expected to follow the typed date.
    QTest::keyClick(form().Edtfec_pago, Qt::Key_Tab);
    EXPECT_EQ(list.model()->rowCount(), 1);
    EXPECT_EQ(form().pnlGuardadas->text(), QStringLiteral("Guardadas: 1"));
    selectContracts({QStringLiteral("C3"), QStringLiteral("C9"), QStringLiteral("C10")});
    click(form().IncludeBtn);
    QTest::keyClick(form().DBGrdNovedad, Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();
    // The one saved before and C3. C9 and C10 add nothing to the table.
    ASSERT_EQ(count(QStringLiteral("select count(*) from nm_noved")), 2);
    EXPECT_EQ(form().pnlGuardadas->text(), QStringLiteral("Guardadas: 2"));
    pages.setCurrentIndex(2);
    const QStringList rows = shownRows(list);
    ASSERT_EQ(rows.size(), 2);
    // Only the beginning of each row is compared; the columns after it are left open.
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("C1|1001|GARCIA LOPEZ  ANA MARIA|"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("C3|1003|DIAZ  EVA|0|50|V|D|SUPERV|"))) << rows[1].toStdString();
    EXPECT_EQ(list.editTriggers(), QAbstractItemView::NoEditTriggers);
    saveShot(form(), QStringLiteral("capture-saved-tab.png"));

    // Another payment date lists its own, typed and left; another concept its own.
    for (const auto& [date, shown] : {std::pair{"16/01/2026", 0}, {"15/01/2026", 2}}) {
        form().Edtfec_pago->setFocus();
        // Selects the old date so that the typed one replaces it. The empty date comes first and
        // the original again after it, so the list must both empty and fill up: 0 rows, then 2.
        QTest::keyClick(form().Edtfec_pago, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(form().Edtfec_pago, QString::fromLatin1(date));
        QTest::keyClick(form().Edtfec_pago, Qt::Key_Tab);
        EXPECT_EQ(list.model()->rowCount(), shown) << date;
    }
    chooseConcept(11);
    EXPECT_EQ(list.model()->rowCount(), 0);
    EXPECT_EQ(form().pnlGuardadas->text(), QStringLiteral("Guardadas: 0"));
}

TEST_P(WindowTest, TheCalendarOpensOnTheTypedDate)
{
    ready();
    // Filled by the handler below, which holds it by reference. It is overwritten at each opening,
    // so every pass of the loop compares its own date.
    QDate opened;
    m_dialogs->onModal(QStringLiteral("orvane::TQzFechaDialog"), [&](QDialog& dialog) {
        opened = static_cast<TQzFechaDialog&>(dialog).calendar()->selectedDate();
        // The dialog is cancelled, since only the date it opens on matters here.
        return int(mrCancel);
    });
    // The text is read day first, so "3/2/2025" is 3 February. An empty field opens the calendar
    // on today's date.
    for (const auto& [typed, expected] :
         {std::pair{"15/01/2026", QDate(2026, 1, 15)}, {"3/2/2025", QDate(2025, 2, 3)}, {"", QDate::currentDate()}}) {
        form().Edtfec_pago->setText(QString::fromLatin1(typed));
        click(form().QzFecha4);
        EXPECT_EQ(opened, expected) << typed;
    }
}

TEST_P(WindowTest, CtrlDelWithdrawsTheSelectedNoveltiesOnceConfirmed)
{
    ready();
    selectContracts({QStringLiteral("C1"), QStringLiteral("C3"), QStringLiteral("C9")});
    click(form().IncludeBtn);
    // C9 is refused, so two novelties are there to withdraw from.
    ASSERT_EQ(noveltyContracts(), QStringList({QStringLiteral("C1"), QStringLiteral("C3")}));
    // The answer given to the confirmation, the contracts left in the grid and the entries left in
    // the selection list.
    struct Case {
        int answer;
        const char* left;
        int listed;
    };
    // No comes first and must change nothing, so that C1 is still there for the second pass to
    // withdraw.
    for (const Case& c : {Case{mrNo, "C1 C3", 2}, Case{mrYes, "C3", 1}}) {
        // Emptied in each pass, since exactly one dialog is expected per key press.
        m_dialogs->clear();
        m_dialogs->setAnswer(c.answer);
        selectNovelties({QStringLiteral("C1")});
        form().DBGrdNovedad->setFocus();
        QTest::keyClick(form().DBGrdNovedad, Qt::Key_Delete, Qt::ControlModifier);
        QApplication::processEvents();
        ASSERT_EQ(m_dialogs->entries().size(), 1u);
        EXPECT_EQ(m_dialogs->entries()[0].kind, QStringLiteral("confirmation"));
        EXPECT_EQ(m_dialogs->entries()[0].buttons, MsgDlgButtons(mbYes | mbNo));
        EXPECT_EQ(noveltyContracts().join(u' '), QString::fromLatin1(c.left)) << c.answer;
        EXPECT_EQ(form().gLstEmpleados->count(), c.listed) << c.answer;
    }
}

TEST_P(WindowTest, AnUntouchedAppendedRowGoesWhenTheFocusLeaves)
{
    ready();
    selectContracts({QStringLiteral("C1")});
    click(form().IncludeBtn);
    SClientDataSet& novelties = *dm().QryNmNoved;
    form().DBGrdNovedad->setFocus();
    // Appended through the dataset itself and never edited, so the row exists only as a pending
    // insert.
    novelties.append();
    ASSERT_EQ(novelties.state(), DataSetState::Insert);
    click(form().EdtVal_tota);
    // Makes sure that the focus really left the grid; otherwise the state checked next would say
    // nothing about leaving it.
    EXPECT_NE(QApplication::focusWidget(), form().DBGrdNovedad);
    EXPECT_EQ(novelties.state(), DataSetState::Browse);
    // Only the novelty of C1 remains; the pending row was not posted.
    EXPECT_EQ(novelties.recordCount(), 1);
}

TEST_P(WindowTest, HintsAsLaidOutAndTheFormsToType)
{
    ready();
    // The association buttons' hints are the laid-out words alone; their keys are in
    // the status tip.
    struct Arrow {
        QToolButton* button;
        const char* hint;
        const char* keys;
    };
    for (const Arrow& a : {Arrow{form().IncludeBtn, "Asociar", "Ctrl+Right"},
                           {form().IncAllBtn, "Asociar todos", "Ctrl+Shift+Right"},
                           {form().ExcludeBtn, "Desasociar", "Ctrl+Left"},
                           {form().ExAllBtn, "Desasociar todos", "Ctrl+Shift+Left"}}) {
        EXPECT_EQ(a.button->toolTip(), QString::fromUtf8(a.hint));
        // The keys are turned into the platform's own notation on both sides, so the comparison
        // holds where modifiers are written differently.
        EXPECT_EQ(a.button->statusTip(), QKeySequence(QString::fromLatin1(a.keys)).toString(QKeySequence::NativeText))
            << a.hint;
    }
    struct Case {
        QWidget* widget;
        const char* firstLine;
    };
    for (const Case& c : {Case{form().Edtfec_pago, "Fecha de pago"}, {form().Edtfec_real, "Fecha de la novedad"}}) {
        const QStringList lines = c.widget->toolTip().split(u'\n');
        // value(0) gives an empty string when there is no such line, so a missing hint fails the
        // check and does not stop the program.
        EXPECT_EQ(lines.value(0), QString::fromUtf8(c.firstLine));
        // One line names the field and one shows the form of the date.
        EXPECT_EQ(lines.size(), 2) << c.firstLine;
    }
    EXPECT_EQ(form().EdtVal_tota->toolTip(), QStringLiteral("Valor de la novedad\n150000 o 150000,50"));
    EXPECT_EQ(form().EdtCan_nove->toolTip(), QStringLiteral("Cantidad de la novedad\n150000 o 150000,50"));
    EXPECT_EQ(form().Edtfec_pago->placeholderText(), QStringLiteral("dd/mm/aaaa"));
    EXPECT_EQ(form().Edtfec_pago->toolTip().split(u'\n').value(1), QStringLiteral("dd/mm/aaaa"));
}

TEST_P(WindowTest, ScreenshotOfTheSearchDialog)
{
    ready();
    // Set by the handler and afterwards only compared with null, to prove that the dialog opened.
    // It is not followed once the dialog has closed.
    QWidget* shown = nullptr;
    m_dialogs->onModal(QStringLiteral("orvane::TFrmBuscar"), [&](QDialog& dialog) {
        shown = &dialog;
        // The button is found by its text, which ends in a blank, and the order is chosen before
        // anything is typed.
        for (QRadioButton* button : FrmBuscar->RGBusqueda->findChildren<QRadioButton*>())
            if (button->text() == QStringLiteral("ALFABETICA "))
                QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClicks(FrmBuscar->Edit1, QStringLiteral("HOR"));
        EXPECT_FALSE(FrmBuscar->DBGrid1->showGrid());
        // The code's column as laid out; its title whole on the header's lines.
        const QHeaderView& codes = *FrmBuscar->DBGrid2->horizontalHeader();
        // The title may take more than one line, so its wrapped size is compared with the section
        // less the margins on every side. With a margin of 4, for example, 79 leaves 71 for the
        // text.
        EXPECT_EQ(codes.sectionSize(0), 79);
        const int margin = codes.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &codes);
        const QRect room(0, 0, codes.sectionSize(0) - 2 * margin, codes.height() - 2 * margin);
        const QRect needed = codes.fontMetrics().boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap,
                                                              QStringLiteral("Codigo Concepto"));
        EXPECT_LE(needed.width(), room.width());
        EXPECT_LE(needed.height(), room.height());
        EXPECT_EQ(FrmBuscar->DBGrid1->horizontalHeader()->height(), codes.height()); // rows side by side
        EXPECT_EQ(FrmBuscar->font().pointSize(), 8);
        saveShot(dialog, QStringLiteral("search-dialog.png"));
        // Accepting hands the concept found by "HOR" over to the form, where its name is read
        // after the click.
        return int(mrOk);
    });
    click(form().SpeedButton5);
    EXPECT_NE(shown, nullptr);
    EXPECT_EQ(form().DBEnom_conc->text(), QStringLiteral("HORAS EXTRA"));
}

// These run on every engine, while the demo company's suite below is limited to SQLite.
INSTANTIATE_TEST_SUITE_P(Engines, WindowTest, allEngines(), engineName);

// The demo company: ten-digit identifications and long names, as a payroll office has them.
class DemoWindowTest : public WindowTest { };

TEST_P(DemoWindowTest, ScreenshotsOfIncludeAllOnTheDemoCompany)
{
    // The open backend is let go before its database is replaced. The order after that matters
    // too: the schema, then the demo rows, and only then the load that reads them.
    m_backend.reset();
    m_db = std::make_unique<TestDatabase>(QString::fromStdString(GetParam()));
    m_backend = m_db->open();
    server::createSchema(*m_backend);
    server::seedDemo(*m_backend, {{"SUPERV", "Supervisora", "D", "clave-s"}});
    load();
    // The handler moves the concept dataset to BONIF directly, without typing a search, and
    // accepts. It must be registered before the click on SpeedButton5.
    m_dialogs->onModal(QStringLiteral("orvane::TFrmBuscar"), [](QDialog&) {
        EXPECT_TRUE(DtmNmNoved->QryNmConce->locate(QStringLiteral("abr_conc"), {QStringLiteral("BONIF")}));
        return int(mrOk);
    });
    form().resize(800, 760);
    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    click(form().SpeedButton5);
    form().EdtVal_tota->setText(QStringLiteral("150000"));
    m_dialogs->clear();
    click(form().IncAllBtn);
    TOrvaneDBgrid& novelties = *form().DBGrdNovedad;
    // The loop below would pass without checking anything if no novelty had been generated.
    ASSERT_GT(novelties.model()->rowCount(), 0);
    for (int row = 0; row < novelties.model()->rowCount(); ++row) {
        EXPECT_TRUE(fits(novelties, row, "cod_empl")) << row;
        EXPECT_TRUE(fits(novelties, row, "val_cuot")) << row;
    }
    saveShot(form(), QStringLiteral("capture-after-include-all.png"));
}

// Only the tests declared for DemoWindowTest run here; those of its base class belong to the
// WindowTest suite and are not repeated.
INSTANTIATE_TEST_SUITE_P(Demo, DemoWindowTest, ::testing::Values(std::string("sqlite")), protocolOf);

} // namespace
} // namespace orvane::test
