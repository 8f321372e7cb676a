// SPDX-License-Identifier: Apache-2.0
// The checks of the capture form's entries: header edits when the focus leaves them,
// the date buttons, and the novelty grid's numeric cells when their column is left.

#include "forms/capture_form.h"

#include "data/data_module.h"
#include "module/framework/application.h"
#include "module/framework/date_button.h"
#include "module/framework/db_grid.h"
#include "module/framework/dialogs.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"
#include "rules/novelty_rules.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>

namespace orvane {

namespace {

const QString kBadQuantity = QStringLiteral("Cantidad de Novedad es Invalida!!!");
const QString kBadValue = QStringLiteral("Valor de Novedad es Invalido!!!");
const QString kBadPaymentDate = QStringLiteral("Fecha de Pago de la Novedad es Invalida!!!");
const QString kBadNoveltyDate = QStringLiteral("Fecha de la Novedad es Invalida!!!");

} // namespace

TFrmNmNovRL::ConceptLimits TFrmNmNovRL::currentLimits() const
{
    SClientDataSet& conceptRow = *DtmNmNoved->QryNmConce;
    return {conceptRow.fieldByName(u"val_maxi").asFloat(), conceptRow.fieldByName(u"val_mini").asFloat()};
}

TFrmNmNovRL::ConceptLimits TFrmNmNovRL::limitsOf(int codConc) const
{
    // A row's concept is one of the list: rows are generated from it, and a company
    // change reads both again.
    const QVariant found =
        DtmNmNoved->QryNmConce->lookup(QStringLiteral("cod_conc"), {codConc}, QStringLiteral("val_maxi;val_mini"));
    const QVariantList values = found.toList();
    if (values.size() != 2)
        return {};
    return {values[0].toDouble(), values[1].toDouble()};
}

void TFrmNmNovRL::checkLimits(double value, const ConceptLimits& limits)
{
    const QString refusal = rules::limits(value, limits.maximum, limits.minimum);
    if (!refusal.isEmpty())
        throw Exception(refusal);
}

void TFrmNmNovRL::checkNoveltyRow()
{
    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;
    // A generated row took its values from a header that passed these limits; a row
    // posted from edit carries a correction, which has to pass them too, whichever
    // way it is posted (leaving the row, the check mark, a save, a command's walk).
    if (novelties.state() != DataSetState::Edit)
        return;
    const ConceptLimits limits = limitsOf(novelties.fieldByName(u"cod_conc").asInteger());
    for (const char16_t* name : {u"can_nove", u"val_cuot"}) {
        const Field& field = novelties.fieldByName(name);
        if (field.value() != novelties.storedValue(field))
            checkLimits(field.asFloat(), limits);
    }
}

void TFrmNmNovRL::failEntry(QLineEdit* edit, const QString& message)
{
    MessageDlg(message, MsgDlgType::Error, mbOK, 0);
    // Back into the edit once the focus change that is running has finished.
    QPointer<QLineEdit> target(edit);
    QMetaObject::invokeMethod(
        this,
        [this, target] {
            if (!target)
                return;
            m_refocusing = true;
            target->setFocus(Qt::OtherFocusReason);
            target->selectAll(); // what is typed next replaces the refused text
            m_refocusing = false;
        },
        Qt::QueuedConnection);
    Application().setScreenCursor(Qt::ArrowCursor);
}

bool TFrmNmNovRL::checkNumberEdit(QLineEdit* edit, const QString& invalidMessage, bool emptyIsZero)
{
    QString message = invalidMessage;
    try {
        if (emptyIsZero && edit->text().isEmpty())
            edit->setText(QStringLiteral("0"));
        const double value = strToFloat(edit->text());
        message = QString();
        checkLimits(value, currentLimits());
        return true;
    } catch (const std::exception& error) {
        if (message.isEmpty())
            message = messageOf(error);
        failEntry(edit, message);
        return false;
    }
}

bool TFrmNmNovRL::checkDateEdit(QLineEdit* edit, const QString& invalidMessage)
{
    try {
        strToDateTime(edit->text());
        return true;
    } catch (const std::exception&) {
        failEntry(edit, invalidMessage);
        return false;
    }
}

bool TFrmNmNovRL::headerPasses()
{
    // The edits' exit checks do not run when their value was never left: a shortcut
    // typed in the edit, a button that takes no focus, a command run by code. So the
    // include commands run them here, each as leaving its edit would; a disabled edit
    // is never left and holds nothing the generation takes.
    if (EdtCan_nove->isEnabled() && !checkNumberEdit(EdtCan_nove, kBadQuantity, false))
        return false;
    if (EdtVal_tota->isEnabled() && !checkNumberEdit(EdtVal_tota, kBadValue, true))
        return false;
    return checkDateEdit(Edtfec_pago, kBadPaymentDate) && checkDateEdit(Edtfec_real, kBadNoveltyDate);
}

void TFrmNmNovRL::EdtCan_noveExit(QObject*)
{
    checkNumberEdit(EdtCan_nove, kBadQuantity, false);
}

void TFrmNmNovRL::EdtVal_totaExit(QObject*)
{
    checkNumberEdit(EdtVal_tota, kBadValue, true);
}

void TFrmNmNovRL::Edtfec_pagoExit(QObject*)
{
    if (checkDateEdit(Edtfec_pago, kBadPaymentDate))
        refreshSaved();
}

void TFrmNmNovRL::Edtfec_realExit(QObject*)
{
    checkDateEdit(Edtfec_real, kBadNoveltyDate);
}

void TFrmNmNovRL::QzFecha4Click(QObject*)
{
    if (QzFecha4->dateText() != QLatin1String("Unknown")) {
        Edtfec_pago->setText(QzFecha4->dateText());
        refreshSaved();
    }
}

void TFrmNmNovRL::QzFecha3Click(QObject*)
{
    if (QzFecha3->dateText() != QLatin1String("Unknown"))
        Edtfec_real->setText(QzFecha3->dateText());
}

void TFrmNmNovRL::DBGrdNovedadColExit(QObject*)
{
    TOrvaneDBgrid& grid = *DBGrdNovedad;
    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;
    if (!novelties.active() || novelties.displayRowCount() == 0)
        return;
    const auto selectedField = [&] { return grid.gridColumn(grid.selectedIndex()).fieldName; };
    // The row's own concept's limits: another concept may be chosen by now.
    const ConceptLimits limits = limitsOf(novelties.fieldByName(u"cod_conc").asInteger());
    // An empty cell counts as 0: above no maximum, below a positive minimum.
    if (selectedField() == QLatin1String("val_cuot"))
        checkLimits(novelties.fieldByName(u"val_cuot").asFloat(), limits);
    if (selectedField() == QLatin1String("can_nove")) {
        Field& quantity =
            novelties.fieldByName(grid.gridColumn(IndiceColumna(grid, QStringLiteral("can_nove"))).fieldName);
        if (quantity.isNull() && (novelties.state() == DataSetState::Edit || novelties.state() == DataSetState::Insert))
            quantity.setAsInteger(0);
        checkLimits(quantity.asFloat(), limits);
    }
}

} // namespace orvane
