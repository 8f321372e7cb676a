// SPDX-License-Identifier: Apache-2.0
#include "tests/capture/capture_fixture.h"

#include "forms/capture_report.h"
#include "module/framework/db_grid.h"
#include "server/schema/demo_data.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace orvane;

namespace orvane::test {
namespace {

// Presses the capture form's include, exclude and check buttons and compares the report they
// leave, with its totals, CSV and text, against what each contract should yield. ReportTest cases
// call ready() first: it loads the form with BONO chosen and then empties the recorded dialogs, so
// message counts start from zero. reportLines() flattens the report into strings that compare in
// one go. The LongWalkTest cases run on a generated company and reach the form through FrmNmNovRL
// and DtmNmNoved, stopping a walk part way to see what is kept.
class ReportTest : public CaptureTest {
protected:
    void ready(const char* paymentDate = "15/01/2026")
    {
        loadWithBono(paymentDate);
        m_dialogs->clear();
    }

    // The outcome is printed as its enum number: 0 generated, 1 refused, 2 passed by the check. An
    // empty message still leaves the blank before it, hence expectations such as "0 C1 ".
    QStringList reportLines()
    {
        QStringList out;
        for (const TCaptureReport::Line& l : form().Informe->lines())
            out << QStringLiteral("%1 %2 %3").arg(int(l.outcome)).arg(l.nroCont, l.message);
        return out;
    }
};

TEST_P(ReportTest, IncludeAllFillsTheReportWithEveryOutcome)
{
    ready();
    form().IncAllBtnClick(form().IncAllBtn);
    const TCaptureReport& report = *form().Informe;
    ASSERT_EQ(report.lines().size(), 12u);
    // Generated and refused add up to the 12 lines, 6 + 6. The saved one is C1, already counted
    // among the generated, so the third figure is no extra line.
    EXPECT_EQ(report.totals(),
              QStringLiteral("6 novedades generadas, 6 contratos rechazados, 1 ya tenían una novedad guardada"));
    // The message boxes are still there, one per refusal.
    EXPECT_EQ(messages().size(), 6);
    const TCaptureReport::Line& c1 = report.lines()[1];
    EXPECT_EQ(c1.nroCont, QStringLiteral("C1"));
    EXPECT_EQ(int(c1.outcome), int(TCaptureReport::Outcome::Generated));
    EXPECT_EQ(c1.message, QStringLiteral("ya existe una novedad guardada")); // saved for 15/01/2026, concept 10
    EXPECT_EQ(c1.names, QStringLiteral("ANA MARIA GARCIA LOPEZ"));
    EXPECT_TRUE(report.lines()[2].message.isEmpty()); // C11, the same employee's other contract
    const TCaptureReport::Line& c4 = report.lines()[5];
    EXPECT_EQ(c4.nroCont, QStringLiteral("C4"));
    EXPECT_EQ(int(c4.outcome), int(TCaptureReport::Outcome::Refused));
    EXPECT_EQ(c4.message, QStringLiteral("Código de Nivel de Cargo no se encuentra Definido para Este Empleado!!!"));
    EXPECT_EQ(report.table()->model()->rowCount(), 12);

    // The next include replaces it.
    form().EdtVal_tota->setText(QStringLiteral("60"));
    selectContracts({QStringLiteral("C4")});
    form().IncludeBtnClick(form().IncludeBtn);
    EXPECT_EQ(
        reportLines(),
        QStringList{QStringLiteral("1 C4 Código de Nivel de Cargo no se encuentra Definido para Este Empleado!!!")});
}

TEST_P(ReportTest, NoWarningForAnotherPaymentDate)
{
    // One day after the saved novelty's payment date, so C1 is generated with an empty message.
    ready("16/01/2026");
    selectContracts({QStringLiteral("C1")});
    form().IncludeBtnClick(form().IncludeBtn);
    EXPECT_EQ(reportLines(), QStringList{QStringLiteral("0 C1 ")});
}

TEST_P(ReportTest, CsvHoldsTheLinesQuotedWhereNeeded)
{
    ready();
    chooseConcept(11); // by quantity: C2's level does not take it
    form().EdtCan_nove->setText(QStringLiteral("2"));
    selectContracts({QStringLiteral("C1"), QStringLiteral("C2")});
    form().IncludeBtnClick(form().IncludeBtn);
    const QString csv = form().Informe->toCsv();
    // The line's own fields; those after them say what the report was made with.
    QStringList own;
    // A plain split is enough because no field of these rows holds ';' or a line break. The
    // closing CR LF yields an empty last row, which puts the final line break back when the rows
    // are joined.
    for (const QString& row : csv.split(QStringLiteral("\r\n")))
        own << row.section(QLatin1Char(';'), 0, 4);
    EXPECT_EQ(own.join(QStringLiteral("\r\n")).toStdString(),
              "resultado;identificacion;contrato;nombres;mensaje\r\n"
              "generada;1001;C1;ANA MARIA GARCIA LOPEZ;\r\n"
              "rechazada;1002;C2;LUIS PEREZ;Concepto no es Aplicable a Este Empleado : LUIS PEREZ\r\n");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("informe.csv"));
    ASSERT_TRUE(form().Informe->saveCsv(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is toCsv() in UTF-8 behind a byte order mark, with nothing else added.
    EXPECT_EQ(file.readAll().toStdString(), "\xEF\xBB\xBF" + csv.toStdString());
    EXPECT_TRUE(form().Informe->toText().contains(QStringLiteral("1 novedades generadas, 1 contratos rechazados")));

    // A report works without a form: begin() and then add() are enough to produce CSV.
    TCaptureReport report;
    report.begin(QStringLiteral("x"));
    report.add({TCaptureReport::Outcome::Refused, 1, QStringLiteral("A;B"), QStringLiteral("DE \"LA\" CRUZ"),
                QStringLiteral("m")});
    EXPECT_TRUE(report.toCsv().contains(QStringLiteral("\r\nrechazada;1;\"A;B\";\"DE \"\"LA\"\" CRUZ\";m;")))
        << report.toCsv().toStdString();
}

TEST_P(ReportTest, VerificarChecksWithoutGeneratingOrAsking)
{
    ready();
    selectContracts({QStringLiteral("C1"), QStringLiteral("C4"), QStringLiteral("C9")});
    form().VerificarBtnClick(form().VerificarBtn);
    EXPECT_TRUE(messages().isEmpty());
    // The check leaves neither novelty rows nor selection list entries behind, even for C1, which
    // passes.
    EXPECT_EQ(dm().QryNmNoved->recordCount(), 0);
    EXPECT_EQ(form().gLstEmpleados->count(), 0);
    EXPECT_EQ(reportLines(),
              QStringList(
                  {QStringLiteral("2 C1 "),
                   QStringLiteral("1 C4 Código de Nivel de Cargo no se encuentra Definido para Este Empleado!!!"),
                   QStringLiteral("1 C9 Periodo de Pago no se ha definido.Consulte al Administrador del Sistema!!!")}));
    EXPECT_EQ(form().Informe->totals(), QStringLiteral("1 aprobados, 2 rechazados"));
    // Nothing selected: every contract.
    form().DBGrdEmpleado->clearRowSelection();
    form().VerificarBtnClick(form().VerificarBtn);
    EXPECT_EQ(form().Informe->lines().size(), 12u);
    // The same split as Include all gives, 6 and 6: a novelty already saved does not make C1 fail.
    EXPECT_EQ(form().Informe->totals(), QStringLiteral("6 aprobados, 6 rechazados"));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(dm().QryNmNoved->recordCount(), 0);
}

TEST_P(ReportTest, ScreenshotOfTheReport)
{
    ready();
    form().resize(800, 760);
    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    form().IncAllBtnClick(form().IncAllBtn);
    const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOTS");
    // Without the variable no image is written and only the row count is checked.
    if (!dir.isEmpty()) {
        EXPECT_TRUE(form().grab().save(QDir(dir).filePath(QStringLiteral("capture-report.png"))));
    }
    EXPECT_EQ(form().Informe->table()->model()->rowCount(), 12);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ReportTest, ::testing::Values(std::string("sqlite")), protocolOf);

using LongWalkTest = GeneratedCompanyTest;

TEST_F(LongWalkTest, StoppingKeepsExactlyWhatWasGenerated)
{
    // Stopping after 57 must leave the novelties, the selection list, the marks and the report
    // lines all at 57.
    m_dialogs->setStopAfter(57);
    FrmNmNovRL->IncAllBtnClick(nullptr);
    EXPECT_EQ(DtmNmNoved->QryNmNoved->recordCount(), 57);
    EXPECT_EQ(FrmNmNovRL->gLstEmpleados->count(), 57);
    ASSERT_FALSE(m_dialogs->entries().empty());
    EXPECT_EQ(m_dialogs->entries()[0].kind, QStringLiteral("progress"));
    // The end of the walk still ran: the grid is attached again and the marks are current.
    EXPECT_EQ(FrmNmNovRL->DBGrdEmpleado->dataSource(), FrmNmNovRL->dtsFrm);
    SClientDataSet& contracts = *DtmNmNoved->QryNmContr;
    int marked = 0;
    // A marked contract holds 1 in DtfIndSele, so the sum is the number of marked contracts.
    for (contracts.first(); !contracts.eof(); contracts.next())
        marked += contracts.fieldByName(u"DtfIndSele").asInteger();
    EXPECT_EQ(marked, 57);
    EXPECT_EQ(FrmNmNovRL->Informe->lines().size(), 57u);

    // The rest on a second run, without stopping; then a save of many rows.
    m_dialogs->clear();
    FrmNmNovRL->IncAllBtnClick(nullptr);
    // The 57 kept from the first run are not generated twice: 343 more bring the total to 400.
    EXPECT_EQ(DtmNmNoved->QryNmNoved->recordCount(), 400);
    ASSERT_TRUE(FrmNmNovRL->save());
    EXPECT_EQ(m_backend->query(QStringLiteral("select count(*) from nm_noved"), {}).value(0, 0).toInt(), 400);
}

TEST_F(LongWalkTest, StoppingAnExclude)
{
    FrmNmNovRL->IncAllBtnClick(nullptr);
    SClientDataSet& n = *DtmNmNoved->QryNmNoved;
    ASSERT_EQ(n.recordCount(), 400);
    // The bookmarks are gathered for all 400 rows before anything is deleted, so the selection
    // does not depend on row numbers that shift.
    QList<Bookmark> all;
    for (int row = 0; row < n.displayRowCount(); ++row)
        all << n.bookmarkAt(row);
    FrmNmNovRL->DBGrdNovedad->selectBookmarks(all);
    m_dialogs->setStopAfter(100);
    FrmNmNovRL->ExcludeBtnClick(nullptr);
    // 400 selected less the 100 withdrawn before the stop.
    EXPECT_EQ(n.recordCount(), 300);
    EXPECT_EQ(FrmNmNovRL->gLstEmpleados->count(), 300);
    // A stopped walk must still enable the dataset's controls again, or the grids attached to it
    // would no longer follow it.
    EXPECT_FALSE(n.controlsDisabled());
}

} // namespace
} // namespace orvane::test
