// SPDX-License-Identifier: Apache-2.0
#include "tests/capture/capture_fixture.h"

#include "forms/capture_report.h"

#include "module/framework/application.h"
#include "module/framework/date_button.h"
#include "module/framework/db_grid.h"
#include "module/framework/radio_group.h"
#include "platform/rtl/exception.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace orvane;

namespace orvane::test {
namespace {

const QString kNoLevel = QStringLiteral("Código de Nivel de Cargo no se encuentra Definido para Este Empleado!!!");
const QString kNoCostCentre = QStringLiteral("Centro de Costo No Existe para Esta Novedad.Verifique Contratos!!");
const QString kNoGroup = QStringLiteral("No Existe Grupo de Prototipos Definido Para Este Empleado");
const QString kUnknownGroup =
    QStringLiteral("Grupo de Prototipos Definido Para Este Empleado no Existe en La Base de Datos");
const QString kNoPeriod = QStringLiteral("Periodo de Pago no se ha definido.Consulte al Administrador del Sistema!!!");
const QString kBlocked =
    QStringLiteral("Periodo de Pago se encuentra bloqueado!!.Consulte al Administrador del Sistema!!!");

class CommandsTest : public CaptureTest {
protected:
    // Logged in, concept chosen and the header filled for a payment in January 2026.
    void ready(int conceptCode = 10, const char* amount = "50")
    {
        // The amount goes to the edit that the chosen concept leaves enabled: concept 10 takes it
        // as a value, concept 11 as a quantity. The dialogs are cleared last, so messages() starts
        // with what the test itself provokes.
        load();
        chooseConcept(conceptCode);
        QLineEdit* edit = form().EdtVal_tota->isEnabled() ? form().EdtVal_tota : form().EdtCan_nove;
        edit->setText(QString::fromLatin1(amount));
        form().Edtfec_pago->setText(QStringLiteral("15/01/2026"));
        form().Edtfec_real->setText(QStringLiteral("10/01/2026"));
        m_dialogs->clear();
    }

    // Runs IngresaNovedad on one contract; its error message, or "" when it passed.
    QString generate(const char* number)
    {
        // IngresaNovedad works on the current contract, so it is located first. This is an EXPECT
        // because gtest's ASSERT macros need a function that returns void; after a failed locate
        // the call goes on with whatever contract is current. An empty result means no error, not
        // that a novelty was added: a contract already in the list gives one too.
        EXPECT_TRUE(dm().QryNmContr->locate(QStringLiteral("nro_cont"), {QString::fromLatin1(number)})) << number;
        try {
            form().IngresaNovedad();
        } catch (const Exception& e) {
            return e.message();
        }
        return QString();
    }

    bool silver(const char* number)
    {
        // Reads the mark that an include leaves on a contract, DtfIndSele = 1. The locate moves
        // the contracts dataset, so a test that depends on its current record has to locate it
        // again after this.
        SClientDataSet& contracts = *dm().QryNmContr;
        EXPECT_TRUE(contracts.locate(QStringLiteral("nro_cont"), {QString::fromLatin1(number)}));
        return contracts.fieldByName(u"DtfIndSele").asInteger() == 1;
    }
};

TEST_P(CommandsTest, EveryCheckRefusesWithItsMessage)
{
    ready(11, "4"); // by quantity, needs a cost centre, level 01 only
    struct Case {
        const char* contract;
        QString message;
    };
    // Each contract but the last lacks one thing that a check asks for. They share one header, so
    // the contract alone decides the message. C1 comes last and passes, which shows that the
    // refusals before it left nothing behind that blocks a later contract.
    const Case cases[] = {
        {"C4", kNoLevel}, // job without a level
        {"C5", kNoLevel}, // job not defined
        {"C2", QStringLiteral("Concepto no es Aplicable a Este Empleado :\rLUIS PEREZ")},
        {"C6", kNoCostCentre},
        {"C7", kNoGroup},
        {"C8", kUnknownGroup},
        {"C9", kNoPeriod},
        {"C10", kBlocked},
        {"C1", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(generate(c.contract), c.message) << c.contract;
    // None of the eight refused contracts left a row, not even a partial one; the fields below are
    // therefore those of C1, the one row there is.
    EXPECT_EQ(noveltyContracts(), QStringList{QStringLiteral("C1")});
    SClientDataSet& n = *dm().QryNmNoved;
    // Concept 11 needs a cost centre, so the novelty takes the contract's own, 5. The amount given
    // to ready() lands in can_nove, as this concept goes by quantity.
    EXPECT_EQ(n.fieldByName(u"cod_ccos").asInteger(), 5);
    EXPECT_EQ(n.fieldByName(u"can_nove").asFloat(), 4);
    EXPECT_EQ(n.fieldByName(u"tip_nove").asString(), QStringLiteral("V"));
    EXPECT_EQ(n.fieldByName(u"est_nove").asString(), QStringLiteral("D"));
    // Already in the list: passes every check, yields nothing and says nothing.
    EXPECT_EQ(generate("C1"), QString());
    EXPECT_EQ(n.recordCount(), 1);
    EXPECT_EQ(form().gLstEmpleados->count(), 1);
    // The list holds employee codes, not contract numbers: C1 belongs to employee 1001.
    EXPECT_EQ(form().gLstEmpleados->text(0), QStringLiteral("1001"));
    // ... yet still fails its checks when one no longer passes.
    form().Edtfec_pago->setText(QStringLiteral("15/04/2026")); // the blocked period
    // The checks run before the list is consulted. Were the order the other way round, C1 would be
    // passed over silently here instead of being refused for its period.
    EXPECT_EQ(generate("C1"), kBlocked);
}

TEST_P(CommandsTest, CostCentreTypeStateAndPeriodBoundaries)
{
    ready(10, "50"); // no cost centre needed
    form().RdGrpTipo->setItemIndex(0);
    form().RdGrpEstado->setItemIndex(0);
    // The same contract is refused with kNoCostCentre under concept 11. Here the cost centre is
    // not asked for, and 0 is written in its place.
    EXPECT_EQ(generate("C6"), QString()); // no cost centre of its own: 0 all the same
    SClientDataSet& n = *dm().QryNmNoved;
    EXPECT_EQ(n.fieldByName(u"cod_ccos").asInteger(), 0);
    EXPECT_EQ(n.fieldByName(u"tip_nove").asString(), QStringLiteral("F"));
    EXPECT_EQ(n.fieldByName(u"est_nove").asString(), QStringLiteral("P"));
    EXPECT_EQ(n.fieldByName(u"val_cuot").asFloat(), 50);
    EXPECT_EQ(n.fieldByName(u"can_nove").asFloat(), 0); // the disabled edit is empty

    // First and last day of a period; null and empty blo_nove pass.
    for (const char* date : {"01/01/2026", "31/01/2026", "01/02/2026", "28/02/2026", "15/03/2026"}) {
        // C3 is in the list after the first date, and a listed contract yields nothing. Emptying
        // the list lets every date go the whole way to a new novelty.
        form().gLstEmpleados->clear();
        form().Edtfec_pago->setText(QString::fromLatin1(date));
        EXPECT_EQ(generate("C3"), QString()) << date;
    }
    // One day before the first period that passed above, so no period covers it.
    form().Edtfec_pago->setText(QStringLiteral("31/12/2025"));
    EXPECT_EQ(generate("C3"), kNoPeriod);
    // A date that is no date ends with the conversion error, before the period query.
    form().Edtfec_pago->setText(QStringLiteral("31/02/2026"));
    // C7 has no group and would give kNoGroup. Finding the date's text in the error instead shows
    // that the date is converted before that check.
    const QString error = generate("C7"); // would fail the group check later
    EXPECT_TRUE(error.contains(QLatin1String("'31/02/2026'"))) << error.toStdString();
}

TEST_P(CommandsTest, EachContractReadsTheHeaderAsItStandsThen)
{
    ready(10, "50");
    SClientDataSet& n = *dm().QryNmNoved;
    // Empties the list first, so that the same contract can be generated again, then reads the
    // amount and the date back from the new row. Amount and date come as one text, such as "50
    // 10/01/2026", or the error message when the contract was refused.
    const auto generated = [&](const char* number) {
        form().gLstEmpleados->clear();
        const QString error = generate(number);
        return error.isEmpty()
            ? n.fieldByName(u"val_cuot").asString() + QLatin1Char(' ') + n.fieldByName(u"fec_real").asString()
            : error;
    };
    EXPECT_EQ(generated("C3"), QStringLiteral("50 10/01/2026"));
    form().EdtVal_tota->setText(QStringLiteral("75,5"));
    form().Edtfec_real->setText(QStringLiteral("11/01/2026"));
    EXPECT_EQ(generated("C3"), QStringLiteral("75,5 11/01/2026"));
    // A text that does not convert says so for every contract that reads it.
    form().Edtfec_real->setText(QStringLiteral("11/13/2026"));
    // The second pass asks again with the same text: a conversion that failed once must fail again
    // with its message, and not be taken as already read.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(generated("C3").contains(QLatin1String("'11/13/2026'"))) << i;
    // The same texts read under another locale: a point for decimals, month first.
    form().Edtfec_real->setText(QStringLiteral("11/01/2026"));
    // Under en_US both the amount 75,5 and the payment date 15/01/2026 are unreadable, so the
    // order of reading shows: the amount's error comes first, and the date's only once the amount
    // is written 75.5.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const QString commaRefused = generated("C3");
    form().EdtVal_tota->setText(QStringLiteral("75.5"));
    const QString monthRefused = generated("C3");
    // The default locale belongs to the whole process, so it is put back before the results are
    // compared. No ASSERT may stand between the two calls, or its return would leave en_US to the
    // tests that follow.
    QLocale::setDefault(QLocale(QStringLiteral("es_CO")));
    EXPECT_EQ(commaRefused, QStringLiteral("'75,5' no es válido como número decimal"));
    EXPECT_TRUE(monthRefused.contains(QLatin1String("'15/01/2026'"))) << monthRefused.toStdString();
    form().EdtVal_tota->setText(QStringLiteral("75,5"));
    EXPECT_EQ(generated("C3"), QStringLiteral("75,5 11/01/2026"));
}

TEST_P(CommandsTest, IncludeVisitsEachSelectedContractOnce)
{
    ready();
    // The second selected contract (in dataset order) fails.
    selectContracts({QStringLiteral("C6"), QStringLiteral("C4"), QStringLiteral("C1")});
    // The walk follows the dataset, not the order of selection: C1, C4, C6. The refusal of C4 in
    // the middle gives one message and does not end the walk, so C6 is still generated.
    form().IncludeBtnClick(form().IncludeBtn);
    EXPECT_EQ(messages(), QStringList{kNoLevel});
    EXPECT_EQ(m_dialogs->entries().front().kind, QStringLiteral("information"));
    EXPECT_EQ(m_dialogs->entries().front().buttons, unsigned(mbOK));
    EXPECT_EQ(noveltyContracts(), QStringList({QStringLiteral("C1"), QStringLiteral("C6")}));
    EXPECT_TRUE(silver("C1"));
    EXPECT_TRUE(silver("C6"));
    // Only a contract that yielded a novelty is marked; a refused one stays unmarked and is tried
    // again by the next include.
    EXPECT_FALSE(silver("C4"));
    EXPECT_FALSE(dm().QryNmContr->controlsDisabled());
    EXPECT_FALSE(dm().QryNmNoved->controlsDisabled());

    // Silver contracts are skipped silently and count as visited.
    m_dialogs->clear();
    selectContracts({QStringLiteral("C1"), QStringLiteral("C11")});
    form().IncludeBtnClick(form().IncludeBtn);
    EXPECT_TRUE(messages().isEmpty());
    // C1 was generated already and is passed over, C11 is new: the two novelties from before
    // become three.
    EXPECT_EQ(noveltyContracts().size(), 3);

    // Nothing selected: nothing generated, no message.
    form().DBGrdEmpleado->clearRowSelection();
    form().IncludeBtnClick(form().IncludeBtn);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(noveltyContracts().size(), 3);
}

TEST_P(CommandsTest, IncludeAllTriesEveryContractAndIgnoresTheSelection)
{
    ready(10, "50");
    selectContracts({QStringLiteral("C1")});
    form().IncAllBtnClick(form().IncAllBtn);
    // C0, C1, C11, C2, C3 pass; C4..C10 fail in dataset order.
    EXPECT_EQ(messages(), QStringList({kNoLevel, kNoLevel, kNoGroup, kUnknownGroup, kNoPeriod, kBlocked}));
    // C6 is among them because concept 10 needs no cost centre. With the six refusals above, this
    // accounts for all twelve contracts, although only C1 was selected.
    EXPECT_EQ(noveltyContracts(),
              QStringList({QStringLiteral("C0"), QStringLiteral("C1"), QStringLiteral("C11"), QStringLiteral("C2"),
                           QStringLiteral("C3"), QStringLiteral("C6")}));
    EXPECT_EQ(form().DBGrdEmpleado->dataSource(), form().dtsFrm); // attached again
    // Once more: every contract is silver now, nothing new, only the failures again.
    m_dialogs->clear();
    form().IncAllBtnClick(form().IncAllBtn);
    // The refused contracts were never marked silver, so the same six are tried and refused again,
    // while the six generated ones add nothing.
    EXPECT_EQ(messages().size(), 6);
    EXPECT_EQ(noveltyContracts().size(), 6);
}

// A walk that an error ends still re-reads the contracts, resumes or attaches the
// views and finishes the report; when the re-reading fails too, the error that ended
// the walk is the one the clerk is told.
TEST_P(CommandsTest, AWalkEndedByAnErrorTellsThatErrorAndPutsEverythingBack)
{
    // Two errors are set up for each command. The box for C4 cannot be shown, which ends the walk,
    // and the contracts table is renamed, so the re-reading that follows fails as well. The
    // handlers are called directly, so the exception reaches the test.
    const struct {
        const char* command;
        void (TFrmNmNovRL::*handler)(QObject*);
        QStringList generated; // before C4, the first refusal in dataset order
    } cases[] = {
        {"Asociar", &TFrmNmNovRL::IncludeBtnClick, {"C1"}},
        {"Asociar todos", &TFrmNmNovRL::IncAllBtnClick, {"C0", "C1", "C11", "C2", "C3"}},
    };
    ready();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // C1 comes before the refusal and C6 after it. The include must therefore leave C1 alone,
        // which shows that the walk ended at C4 and kept what it had already generated.
        selectContracts({QStringLiteral("C1"), QStringLiteral("C4"), QStringLiteral("C6")});
        m_dialogs->setMessageError(QStringLiteral("no se pudo mostrar el mensaje"));
        database().execute(QStringLiteral("alter table nm_contr rename to nm_contr_aparte"), {});
        QString error;
        try {
            (form().*c.handler)(nullptr);
        } catch (const Exception& e) {
            error = e.message();
        }
        m_dialogs->setMessageError({});
        // The table gets its name back before the checks, so that the next include and the next
        // case find it again.
        database().execute(QStringLiteral("alter table nm_contr_aparte rename to nm_contr"), {});

        EXPECT_EQ(error.toStdString(), "no se pudo mostrar el mensaje");
        EXPECT_EQ(noveltyContracts().join(u' ').toStdString(), c.generated.join(u' ').toStdString());
        EXPECT_FALSE(dm().QryNmContr->controlsDisabled());
        EXPECT_FALSE(dm().QryNmNoved->controlsDisabled());
        EXPECT_EQ(form().DBGrdEmpleado->dataSource(), form().dtsFrm);
        // One line for each contract generated; the one whose message could not be shown has none.
        EXPECT_EQ(int(form().Informe->lines().size()), int(c.generated.size()));
        const QLabel* summary = form().Informe->findChild<QLabel*>();
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(summary->text().toStdString(), c.command + (": " + form().Informe->totals().toStdString()));

        // Nothing was left half-done: the next include works as ever.
        selectContracts({QStringLiteral("C6")});
        form().IncludeBtnClick(nullptr);
        EXPECT_EQ(noveltyContracts(), c.generated + QStringList{QStringLiteral("C6")});
        // Takes back the novelties of this case, so that the second command finds C1 unmarked and
        // can generate it again.
        form().ExAllBtnClick(nullptr);
        m_dialogs->clear();
    }
}

TEST_P(CommandsTest, EmptyContractsAndHeaderChecks)
{
    load(QStringLiteral("SUPERV"), QStringLiteral("clave-s"), QStringLiteral("1"),
         QStringLiteral("\"AND cod_ccos = 999\""));
    // The filter on cost centre 999 matches no contract. Both commands must cope with an empty
    // dataset and say nothing.
    EXPECT_EQ(dm().QryNmContr->recordCount(), 0);
    form().IncludeBtnClick(form().IncludeBtn);
    form().IncAllBtnClick(form().IncAllBtn);
    EXPECT_TRUE(messages().isEmpty());
    OvOpUnLoadDll();

    ready(10, "50");
    form().Edtfec_pago->clear();
    form().Edtfec_real->clear();
    form().EdtCan_nove->clear(); // disabled: no message
    form().IncludeBtnClick(form().IncludeBtn);
    // The checks do not stop at the first failure: one click reports both dates, in a fixed order,
    // and generates nothing.
    EXPECT_EQ(messages(),
              QStringList({QStringLiteral("Fecha de Pago de Novedad es Nula!!!"),
                           QStringLiteral("Fecha de Novedad es Nula!!!")}));
    EXPECT_TRUE(noveltyContracts().isEmpty());

    m_dialogs->clear();
    form().EdtVal_tota->clear();
    form().RdGrpTipo->setItemIndex(-1);
    form().RdGrpEstado->setItemIndex(-1);
    // All five messages come from a single call. The concept is chosen, so the message for a
    // missing one is not among them.
    EXPECT_FALSE(form().ValidarDatos());
    EXPECT_EQ(messages(),
              QStringList(
                  {QStringLiteral("Fecha de Pago de Novedad es Nula!!!"), QStringLiteral("Fecha de Novedad es Nula!!!"),
                   QStringLiteral("Valor Asociado al Concepto es Nulo!!!"),
                   QStringLiteral("No Existe Tipo de Novedad!!!"), QStringLiteral("No Existe Estado de Novedad!!!")}));
    form().Edtfec_pago->setText(QStringLiteral(" ")); // blanks are not empty
    m_dialogs->clear();
    form().Edtfec_real->setText(QStringLiteral("x"));
    form().EdtVal_tota->setText(QStringLiteral("1"));
    form().RdGrpTipo->setItemIndex(0);
    form().RdGrpEstado->setItemIndex(0);
    // ValidarDatos asks only whether the texts are empty. A blank and an "x" pass as dates here;
    // they are refused where they are converted, when the focus leaves the edit or when a novelty
    // is generated.
    EXPECT_TRUE(form().ValidarDatos());
    OvOpUnLoadDll();

    load(QStringLiteral("SINPERM"), QStringLiteral("clave-x"));
    EXPECT_FALSE(form().ValidarDatos());
    // Only the first message is compared, since the other header checks may add theirs after it.
    EXPECT_EQ(messages().value(0), QStringLiteral("No Existen conceptos Seleccionados para Asociar!!!"));
}

TEST_P(CommandsTest, ExcludeConfirmAndExcludeAll)
{
    ready();
    selectContracts({QStringLiteral("C0"), QStringLiteral("C1"), QStringLiteral("C3")});
    form().IncludeBtnClick(form().IncludeBtn);
    ASSERT_EQ(noveltyContracts().size(), 3);

    selectNovelties({QStringLiteral("C0"), QStringLiteral("C3")});
    form().ExcludeBtnClick(form().ExcludeBtn);
    EXPECT_EQ(noveltyContracts(), QStringList{QStringLiteral("C1")});
    EXPECT_EQ(form().gLstEmpleados->count(), 1);
    // Excluding undoes the mark as well as the row, so these contracts can be included again, as
    // C0 and C3 are further down.
    EXPECT_FALSE(silver("C0"));
    EXPECT_FALSE(silver("C3"));
    EXPECT_TRUE(silver("C1"));
    form().DBGrdNovedad->clearRowSelection();
    form().ExcludeBtnClick(form().ExcludeBtn); // nothing selected
    EXPECT_EQ(noveltyContracts().size(), 1);

    // Confirm while a quantity cell is edited posts it and empties the list.
    SClientDataSet& n = *dm().QryNmNoved;
    n.first();
    n.edit();
    n.fieldByName(u"val_cuot").setAsFloat(75);
    // The cell is left in edit and not posted by the test: the Browse state and the 75 that follow
    // come from the confirm.
    form().SpeedButton6Click(form().SpeedButton6);
    EXPECT_EQ(n.state(), DataSetState::Browse);
    EXPECT_EQ(n.fieldByName(u"val_cuot").asFloat(), 75);
    EXPECT_EQ(form().gLstEmpleados->count(), 0);
    // Still silver, still skipped.
    selectContracts({QStringLiteral("C1")});
    form().IncludeBtnClick(form().IncludeBtn);
    // The list is empty by now, so it is the silver mark on C1, not the list, that keeps a second
    // novelty from being added.
    EXPECT_EQ(noveltyContracts().size(), 1);

    // Three includes, then exclude all: nothing pending, the list empty.
    for (const char* number : {"C0", "C3", "C11"}) {
        selectContracts({QString::fromLatin1(number)});
        form().IncludeBtnClick(form().IncludeBtn);
    }
    EXPECT_EQ(noveltyContracts().size(), 4);
    form().ExAllBtnClick(form().ExAllBtn);
    EXPECT_TRUE(noveltyContracts().isEmpty());
    // Rows that were added and removed before a save cancel out, so there is nothing left to send
    // to the server.
    EXPECT_EQ(n.changeCount(), 0);
    EXPECT_EQ(form().gLstEmpleados->count(), 0);
}

TEST_P(CommandsTest, HeaderChecksWhenTheFocusLeaves)
{
    ready(10, "50"); // maximum 100, minimum 10
    TFrmNmNovRL& f = form();
    struct Case {
        QLineEdit* edit;
        const char* text;
        const char* message; // "" passes
        const char* after; // the edit's text afterwards
    };
    // The limits themselves are allowed: 100 and 10 pass, 100,01 and 9,99 do not. An empty value
    // is turned into 0, which is below 10, whereas an empty quantity is invalid and stays empty.
    // The decimal sign follows the Spanish locale, so 12.5 is no number.
    const Case cases[] = {
        {f.EdtVal_tota, "100", "", "100"},
        {f.EdtVal_tota, "100,01", "Valor excede el Tope Maximo asignado a este Concepto", "100,01"},
        {f.EdtVal_tota, "10", "", "10"},
        {f.EdtVal_tota, "9,99", "Valor Menor Que el Tope Minimo asignado a este Concepto", "9,99"},
        {f.EdtVal_tota, "", "Valor Menor Que el Tope Minimo asignado a este Concepto", "0"},
        {f.EdtVal_tota, "12.5", "Valor de Novedad es Invalido!!!", "12.5"},
        {f.EdtVal_tota, "doce", "Valor de Novedad es Invalido!!!", "doce"},
        {f.EdtCan_nove, "", "Cantidad de Novedad es Invalida!!!", ""},
        {f.EdtCan_nove, "101", "Valor excede el Tope Maximo asignado a este Concepto", "101"},
        {f.Edtfec_pago, "31/02/2026", "Fecha de Pago de la Novedad es Invalida!!!", "31/02/2026"},
        {f.Edtfec_pago, "15/01/2026 10:30", "", "15/01/2026 10:30"},
        {f.Edtfec_pago, "", "Fecha de Pago de la Novedad es Invalida!!!", ""},
        {f.Edtfec_real, "hoy", "Fecha de la Novedad es Invalida!!!", "hoy"},
        {f.Edtfec_real, "01/03/2026", "", "01/03/2026"},
    };
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    for (const Case& c : cases) {
        m_dialogs->clear();
        // Concept 10 leaves the quantity edit disabled, and a disabled edit takes no focus, so its
        // check would never run.
        c.edit->setEnabled(true);
        c.edit->setFocus();
        c.edit->setText(QString::fromUtf8(c.text));
        f.DBGrdNovedad->setFocus(Qt::TabFocusReason); // leaves the edit
        QApplication::processEvents();
        const std::string where = c.edit->objectName().toStdString() + " '" + c.text + "'";
        if (*c.message) {
            // An ASSERT, because the next line reads the first entry and there has to be one.
            ASSERT_EQ(messages(), QStringList{QString::fromUtf8(c.message)}) << where;
            EXPECT_EQ(m_dialogs->entries()[0].kind, QStringLiteral("error"));
            EXPECT_TRUE(c.edit->hasFocus()) << where;
        } else {
            EXPECT_TRUE(messages().isEmpty()) << where;
        }
        EXPECT_EQ(c.edit->text().toStdString(), c.after) << where;
        EXPECT_EQ(Application().screenCursor(), Qt::ArrowCursor);
        // Something valid again, so moving to the next edit passes this one's check.
        c.edit->setText(c.edit == f.Edtfec_pago || c.edit == f.Edtfec_real ? QStringLiteral("15/01/2026")
                                                                           : QStringLiteral("50"));
    }

    // Limits of 0, null and negative are no limits (AUXILIO: null maximum, minimum -5).
    chooseConcept(12);
    m_dialogs->clear();
    for (const char* value : {"0", "-3", "999999"}) {
        // The exit handler is called directly, so this part needs no change of focus.
        f.EdtVal_tota->setText(QString::fromLatin1(value));
        f.EdtVal_totaExit(f.EdtVal_tota);
    }
    EXPECT_TRUE(messages().isEmpty());
}

TEST_P(CommandsTest, DateButtonsCopyThePickedDate)
{
    ready();
    TFrmNmNovRL& f = form();
    m_dialogs->onModal(QStringLiteral("orvane::TQzFechaDialog"), [](QDialog& dialog) {
        static_cast<TQzFechaDialog&>(dialog).calendar()->setSelectedDate(QDate(2026, 1, 31));
        return int(mrOk);
    });
    f.QzFecha4->pick();
    EXPECT_EQ(f.Edtfec_pago->text(), QStringLiteral("31/01/2026"));
    m_dialogs->onModal(QStringLiteral("orvane::TQzFechaDialog"), [](QDialog&) { return int(mrCancel); });
    f.QzFecha3->pick(); // "Unknown": the edit keeps its text
    EXPECT_EQ(f.QzFecha3->dateText(), QStringLiteral("Unknown"));
    EXPECT_EQ(f.Edtfec_real->text(), QStringLiteral("10/01/2026"));
}

TEST_P(CommandsTest, GridChecksWhenTheColumnIsLeft)
{
    ready(10, "50");
    selectContracts({QStringLiteral("C1")});
    form().IncludeBtnClick(form().IncludeBtn);
    TOrvaneDBgrid& grid = *form().DBGrdNovedad;
    SClientDataSet& n = *dm().QryNmNoved;
    // The cases below edit the quantity column too, which concept 10, going by value, does not
    // use.
    form().Habcol(QStringLiteral("can_nove"));
    struct Case {
        int column;
        QVariant value;
        const char* message;
    };
    const Case cases[] = {
        {4, 100.0, ""},
        {4, 100.01, "Valor excede el Tope Maximo asignado a este Concepto"},
        {4, 9.99, "Valor Menor Que el Tope Minimo asignado a este Concepto"},
        {4, QVariant(), "Valor Menor Que el Tope Minimo asignado a este Concepto"}, // an empty cell counts as 0
        {3, 10.0, ""},
        {3, QVariant(), "Valor Menor Que el Tope Minimo asignado a este Concepto"}, // becomes 0, then checked
    };
    for (const Case& c : cases) {
        // Each case starts from column 2, enters the column, changes the field and leaves again.
        // The messages are cleared just before leaving, so that only the check of that last step
        // is compared.
        grid.setSelectedIndex(2);
        n.first();
        n.edit();
        grid.setSelectedIndex(c.column);
        n.fieldByName(c.column == 4 ? u"val_cuot" : u"can_nove").setValue(c.value);
        m_dialogs->clear();
        grid.setSelectedIndex(2); // leave the column
        if (*c.message) {
            EXPECT_EQ(messages(), QStringList{QString::fromUtf8(c.message)})
                << c.column << " " << c.value.toString().toStdString();
            EXPECT_EQ(grid.selectedIndex(), c.column); // refused
        } else {
            EXPECT_TRUE(messages().isEmpty()) << c.column;
            EXPECT_EQ(grid.selectedIndex(), 2);
        }
        // Throws the unposted value away, so that an amount refused in one case does not reach the
        // next; the value is again the 50 it was generated with.
        n.cancel();
    }
    n.first();
    n.edit();
    n.fieldByName(u"can_nove").clear();
    grid.setSelectedIndex(3);
    // Leaving the column writes the 0 into the field before the limits are checked, so it is there
    // even though 0 is below the minimum of 10.
    grid.setSelectedIndex(2);
    EXPECT_FALSE(n.fieldByName(u"can_nove").isNull()); // the empty cell became 0
    EXPECT_EQ(n.fieldByName(u"can_nove").asFloat(), 0);
}

TEST_P(CommandsTest, SaveWritesExactlyWhatWasGenerated)
{
    ready(10, "50");
    selectContracts({QStringLiteral("C0"), QStringLiteral("C1"), QStringLiteral("C3")});
    form().IncludeBtnClick(form().IncludeBtn);
    selectNovelties({QStringLiteral("C1")});
    form().ExcludeBtnClick(form().ExcludeBtn);
    // C1 was added and taken out again before the save, so of three generated novelties two are
    // written. The second query pins their concept, amount, contracts and remark.
    ASSERT_TRUE(form().save());
    const qint64 before = 1; // the fixture's own saved novelty
    EXPECT_EQ(count(QStringLiteral("select count(*) from nm_noved")), before + 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from nm_noved where cod_conc = 10 and val_cuot = 50 and "
                                   "nro_cont in ('C0', 'C3') and obs_erva = 'CAPTURA NOVEDADES RAPIDAS'")),
              2);
    ASSERT_TRUE(form().save()); // saving again writes nothing twice
    EXPECT_EQ(count(QStringLiteral("select count(*) from nm_noved")), before + 2);

    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    // The save is behind, so these rows only dress the window for the picture: C11 and C2 turn
    // silver, while C4 is refused and does not. The picture is taken only when ORVANE_SCREENSHOTS
    // names a directory.
    selectContracts({QStringLiteral("C11"), QStringLiteral("C2"), QStringLiteral("C4")});
    form().IncludeBtnClick(form().IncludeBtn);
    const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOTS");
    if (!dir.isEmpty())
        form().grab().save(QDir(dir).filePath(QStringLiteral("capture-silver-rows.png")));
}

INSTANTIATE_TEST_SUITE_P(Engines, CommandsTest, allEngines(), engineName);

} // namespace
} // namespace orvane::test
