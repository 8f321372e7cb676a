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

#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>

namespace orvane {

namespace {

const QString kAboveMaximum = QStringLiteral("Valor excede el Tope Maximo asignado a este Concepto");
const QString kBelowMinimum = QStringLiteral("Valor Menor Que el Tope Minimo asignado a este Concepto");

} // namespace

void TFrmNmNovRL::checkLimits(double value) const
{
    SClientDataSet& conceptRow = *DtmNmNoved->QryNmConce;
    const double maximum = conceptRow.fieldByName(u"val_maxi").asFloat();
    const double minimum = conceptRow.fieldByName(u"val_mini").asFloat();
    if (maximum > 0 && value > maximum)
        throw Exception(kAboveMaximum);
    if (minimum > 0 && value < minimum)
        throw Exception(kBelowMinimum);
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
            m_refocusing = false;
        },
        Qt::QueuedConnection);
    Application().setScreenCursor(Qt::ArrowCursor);
}

void TFrmNmNovRL::checkNumberEdit(QLineEdit* edit, const QString& invalidMessage, bool emptyIsZero)
{
    QString message = invalidMessage;
    try {
        if (emptyIsZero && edit->text().isEmpty())
            edit->setText(QStringLiteral("0"));
        const double value = strToFloat(edit->text());
        message = QString();
        checkLimits(value);
    } catch (const std::exception& error) {
        if (message.isEmpty())
            message = messageOf(error);
        failEntry(edit, message);
    }
}

void TFrmNmNovRL::checkDateEdit(QLineEdit* edit, const QString& invalidMessage)
{
    try {
        strToDateTime(edit->text());
    } catch (const std::exception&) {
        failEntry(edit, invalidMessage);
    }
}

void TFrmNmNovRL::EdtCan_noveExit(QObject*)
{
    checkNumberEdit(EdtCan_nove, QStringLiteral("Cantidad de Novedad es Invalida!!!"), false);
}

void TFrmNmNovRL::EdtVal_totaExit(QObject*)
{
    checkNumberEdit(EdtVal_tota, QStringLiteral("Valor de Novedad es Invalido!!!"), true);
}

void TFrmNmNovRL::Edtfec_pagoExit(QObject*)
{
    checkDateEdit(Edtfec_pago, QStringLiteral("Fecha de Pago de la Novedad es Invalida!!!"));
}

void TFrmNmNovRL::Edtfec_realExit(QObject*)
{
    checkDateEdit(Edtfec_real, QStringLiteral("Fecha de la Novedad es Invalida!!!"));
}

void TFrmNmNovRL::QzFecha4Click(QObject*)
{
    if (QzFecha4->dateText() != QLatin1String("Unknown"))
        Edtfec_pago->setText(QzFecha4->dateText());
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
    // An empty cell counts as 0: above no maximum, below a positive minimum.
    if (selectedField() == QLatin1String("val_cuot"))
        checkLimits(novelties.fieldByName(u"val_cuot").asFloat());
    if (selectedField() == QLatin1String("can_nove")) {
        Field& quantity = novelties.fieldByName(grid.gridColumn(IndiceColumna(grid, QStringLiteral("can_nove"))).fieldName);
        if (quantity.isNull() && (novelties.state() == DataSetState::Edit || novelties.state() == DataSetState::Insert))
            quantity.setAsInteger(0);
        checkLimits(quantity.asFloat());
    }
}

} // namespace orvane
