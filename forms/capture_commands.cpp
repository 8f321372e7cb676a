// Generation of one novelty per contract, and the association commands around it.

#include "forms/capture_form.h"

#include "data/data_module.h"
#include "framework/application.h"
#include "framework/data_source.h"
#include "framework/db_grid.h"
#include "framework/dialogs.h"
#include "framework/radio_group.h"
#include "rtl/conversions.h"
#include "rtl/exception.h"

#include <QLineEdit>

namespace orvane {

namespace {

const QColor kSilver(192, 192, 192);

QString messageOf(const std::exception& error)
{
    const auto* ours = dynamic_cast<const Exception*>(&error);
    return ours ? ours->message() : QString::fromUtf8(error.what());
}

void inform(const QString& text)
{
    MessageDlg(text, MsgDlgType::Information, mbOK, 0);
}

double numberOf(const QLineEdit* edit)
{
    return edit->text().isEmpty() ? 0.0 : strToFloat(edit->text());
}

} // namespace

void TFrmNmNovRL::IngresaNovedad()
{
    TDtmNmNoved& dm = *DtmNmNoved;
    SClientDataSet& contract = *dm.QryNmContr;
    SClientDataSet& conceptRow = *dm.QryNmConce;
    const double codEmpl = contract.fieldByName(u"cod_empl").asFloat();
    const QString nroCont = contract.fieldByName(u"nro_cont").asString();

    const QString noLevel = QStringLiteral("Código de Nivel de Cargo no se encuentra Definido para Este Empleado!!!");
    if (!dm.QryCargos->locate(QStringLiteral("cod_empl;nro_cont"), {codEmpl, nroCont}))
        throw Exception(noLevel);
    if (dm.QryCargos->fieldByName(u"cod_nive").isNull())
        throw Exception(noLevel);
    const QString level = dm.QryCargos->fieldByName(u"cod_nive").asString();

    if (!dm.QryNmNConc->locate(QStringLiteral("cod_conc;cod_nive"), {conceptRow.fieldByName(u"cod_conc").asInteger(), level}))
        throw Exception(QStringLiteral("Concepto no es Aplicable a Este Empleado :") + QChar(13)
                        + contract.fieldByName(u"DtfNomEmpl").asString() + QLatin1Char(' ')
                        + contract.fieldByName(u"DtfApeEmpl").asString());

    QVariant costCentre = 0;
    if (conceptRow.fieldByName(u"exi_ccos").asString() == QLatin1String("S")) {
        costCentre = contract.fieldByName(u"cod_ccos").value();
        if (costCentre.isNull())
            throw Exception(QStringLiteral("Centro de Costo No Existe para Esta Novedad.Verifique Contratos!!"));
    }

    const auto codConc = qint16(conceptRow.fieldByName(u"cod_conc").asInteger());
    const double quantity = numberOf(EdtCan_nove);
    const double value = numberOf(EdtVal_tota);
    const QString state = RdGrpEstado->itemIndex() == 0 ? QStringLiteral("P") : QStringLiteral("D");
    const QString type = RdGrpTipo->itemIndex() == 0 ? QStringLiteral("F") : QStringLiteral("V");
    const QDateTime paymentDate = strToDateTime(Edtfec_pago->text());
    const QDateTime noveltyDate = strToDateTime(Edtfec_real->text());

    ValidarPeriodo(paymentDate);

    if (BuscarEmpleado(*gLstEmpleados, nroCont, codEmpl) >= 0)
        return;
    dm.InsertaNovedad(codEmpl, quantity, value, nroCont, state, type, codConc, paymentDate, noveltyDate, costCentre);
    gLstEmpleados->addObject(floatToStr(codEmpl), std::make_unique<TRegEmpleado>(codEmpl, nroCont));
}

void TFrmNmNovRL::ValidarPeriodo(const QDateTime& pDtFecPago)
{
    TDtmNmNoved& dm = *DtmNmNoved;
    const Field& group = dm.QryNmContr->fieldByName(u"cod_gpro");
    if (group.isNull())
        throw Exception(QStringLiteral("No Existe Grupo de Prototipos Definido Para Este Empleado"));
    if (!dm.QryNmGprot->locate(QStringLiteral("cod_gpro"), {group.value()}))
        throw Exception(QStringLiteral("Grupo de Prototipos Definido Para Este Empleado no Existe en La Base de Datos"));

    SClientDataSet& periods = *dm.QrynmPerio;
    periods.close();
    periods.params()[0].setAsInteger(Application().Tag());
    periods.params()[1].setAsInteger(variantToInteger(dm.QryNmGprot->fieldByName(u"cod_pare").value()));
    periods.params()[2].setAsDateTime(pDtFecPago);
    periods.params()[3].setAsDateTime(pDtFecPago);
    periods.open();
    if (periods.isEmpty())
        throw Exception(QStringLiteral("Periodo de Pago no se ha definido.Consulte al Administrador del Sistema!!!"));
    periods.first();
    if (periods.fieldByName(u"blo_nove").asString() == QLatin1String("S"))
        throw Exception(QStringLiteral("Periodo de Pago se encuentra bloqueado!!.Consulte al Administrador del Sistema!!!"));
}

bool TFrmNmNovRL::ValidarDatos()
{
    bool ok = true;
    const auto check = [&](bool failed, const char* message) {
        if (failed) {
            inform(QString::fromUtf8(message));
            ok = false;
        }
    };
    check(DtmNmNoved->QryNmConce->isEmpty(), "No Existen conceptos Seleccionados para Asociar!!!");
    check(Edtfec_pago->text().isEmpty(), "Fecha de Pago de Novedad es Nula!!!");
    check(Edtfec_real->text().isEmpty(), "Fecha de Novedad es Nula!!!");
    check(EdtCan_nove->text().isEmpty() && EdtCan_nove->isEnabled(), "Cantidad Asociada al Concepto es Nula!!!");
    check(EdtVal_tota->text().isEmpty() && EdtVal_tota->isEnabled(), "Valor Asociado al Concepto es Nulo!!!");
    check(RdGrpTipo->itemIndex() < 0, "No Existe Tipo de Novedad!!!");
    check(RdGrpEstado->itemIndex() < 0, "No Existe Estado de Novedad!!!");
    return ok;
}

void TFrmNmNovRL::RefrescarContratos()
{
    SClientDataSet& contracts = *DtmNmNoved->QryNmContr;
    if (contracts.state() == DataSetState::Edit || contracts.state() == DataSetState::Insert)
        contracts.cancel();
    contracts.refresh();
}

void TFrmNmNovRL::IncludeBtnClick(QObject*)
{
    SClientDataSet& contracts = *DtmNmNoved->QryNmContr;
    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;
    if (contracts.isEmpty())
        return;
    if (!ValidarDatos()) {
        Application().setScreenCursor(Qt::ArrowCursor);
        return;
    }
    contracts.first();
    contracts.disableControls();
    novelties.disableControls();
    const auto finish = [&] {
        RefrescarContratos();
        novelties.enableControls();
        contracts.enableControls();
    };
    try {
        int remaining = DBGrdEmpleado->selectedCount();
        while (!contracts.eof() && remaining > 0) {
            const bool selected = DBGrdEmpleado->currentRowSelected();
            if (selected && contracts.fieldByName(u"DtfIndSele").asInteger() == 0) {
                try {
                    IngresaNovedad();
                } catch (const std::exception& error) {
                    inform(messageOf(error));
                }
            }
            if (selected)
                --remaining;
            contracts.next();
        }
    } catch (...) {
        novelties.enableControls();
        contracts.enableControls();
        RefrescarContratos();
        throw;
    }
    finish();
    Application().setScreenCursor(Qt::ArrowCursor);
}

void TFrmNmNovRL::IncAllBtnClick(QObject*)
{
    SClientDataSet& contracts = *DtmNmNoved->QryNmContr;
    if (contracts.isEmpty())
        return;
    if (!ValidarDatos()) {
        Application().setScreenCursor(Qt::ArrowCursor);
        return;
    }
    contracts.first();
    DBGrdEmpleado->setDataSource(nullptr);
    try {
        while (!contracts.eof()) {
            if (contracts.fieldByName(u"DtfIndSele").asInteger() == 0) {
                try {
                    IngresaNovedad();
                } catch (const std::exception& error) {
                    inform(messageOf(error));
                    Application().setScreenCursor(Qt::ArrowCursor);
                }
            }
            contracts.next();
        }
    } catch (...) {
        DBGrdEmpleado->setDataSource(dtsFrm);
        RefrescarContratos();
        throw;
    }
    RefrescarContratos();
    DBGrdEmpleado->setDataSource(dtsFrm);
}

void TFrmNmNovRL::ExcludeBtnClick(QObject*)
{
    SClientDataSet& contracts = *DtmNmNoved->QryNmContr;
    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;
    if (novelties.isEmpty())
        return;
    novelties.first();
    contracts.disableControls();
    novelties.disableControls();
    struct Resume {
        SClientDataSet& novelties;
        SClientDataSet& contracts;
        ~Resume()
        {
            novelties.enableControls();
            contracts.enableControls();
        }
    } resume{novelties, contracts};
    int remaining = DBGrdNovedad->selectedCount();
    while (!novelties.eof() && remaining > 0) {
        if (DBGrdNovedad->currentRowSelected()) {
            const double codEmpl = novelties.fieldByName(u"cod_empl").asFloat();
            const QString nroCont = novelties.fieldByName(u"nro_cont").asString();
            novelties.remove();
            RefrescarContratos();
            const qsizetype at = BuscarEmpleado(*gLstEmpleados, nroCont, codEmpl);
            if (at >= 0)
                gLstEmpleados->remove(at);
            --remaining;
        } else {
            novelties.next();
        }
    }
}

void TFrmNmNovRL::ExAllBtnClick(QObject*)
{
    DtmNmNoved->QryNmNoved->cancelUpdates();
    DtmNmNoved->QryNmContr->cancelUpdates();
    gLstEmpleados->clear();
}

void TFrmNmNovRL::SpeedButton6Click(QObject*)
{
    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;
    // A row left half-written by a failed insertion is dropped, never posted.
    DtmNmNoved->dropUnfinishedNovelty();
    if (novelties.state() == DataSetState::Edit)
        novelties.post();
    gLstEmpleados->clear();
}

void TFrmNmNovRL::DBGrdEmpleadoDrawColumnCell(QObject*, const QRect&, int, const GridColumn&, QStyle::State)
{
    if (DtmNmNoved->QryNmContr->fieldByName(u"DtfIndSele").asInteger() == 1)
        DBGrdEmpleado->canvas().brushColor = kSilver;
}

} // namespace orvane
