// Generation of one novelty per contract, and the association commands around it.

#include "forms/capture_form.h"

#include "data/data_module.h"
#include "forms/capture_report.h"
#include "module/framework/dataset/dcom_connection.h"
#include "module/framework/application.h"
#include "module/framework/data_source.h"
#include "module/framework/db_grid.h"
#include "module/framework/dialogs.h"
#include "module/framework/radio_group.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"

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

// A progress display for a walk long enough to want one; null otherwise.
std::unique_ptr<ProgressReporter> progressFor(const QString& label, int total)
{
    if (total <= TFrmNmNovRL::kProgressThreshold)
        return nullptr;
    return dialogService().beginProgress(label, total);
}

double numberOf(const QLineEdit* edit)
{
    return edit->text().isEmpty() ? 0.0 : strToFloat(edit->text());
}

} // namespace

TFrmNmNovRL::NoveltyValues TFrmNmNovRL::checkContract()
{
    TDtmNmNoved& dm = *DtmNmNoved;
    NoveltyValues v;
    v.codEmpl = dm.QryNmContrcod_empl->asFloat();
    v.nroCont = dm.QryNmContrnro_cont->asString();

    const QString noLevel = QStringLiteral("Código de Nivel de Cargo no se encuentra Definido para Este Empleado!!!");
    if (!dm.QryCargos->locate(QStringLiteral("cod_empl;nro_cont"), {v.codEmpl, v.nroCont}))
        throw Exception(noLevel);
    if (dm.QryCargoscod_nive->isNull())
        throw Exception(noLevel);
    const QString level = dm.QryCargoscod_nive->asString();

    if (!dm.QryNmNConc->locate(QStringLiteral("cod_conc;cod_nive"), {dm.QryNmConcecod_conc->asInteger(), level}))
        throw Exception(QStringLiteral("Concepto no es Aplicable a Este Empleado :") + QChar(13)
                        + dm.QryNmContrDtfNomEmpl->asString() + QLatin1Char(' ') + dm.QryNmContrDtfApeEmpl->asString());

    v.costCentre = 0;
    if (dm.QryNmConceexi_ccos->asString() == QLatin1String("S")) {
        v.costCentre = dm.QryNmContrcod_ccos->value();
        if (v.costCentre.isNull())
            throw Exception(QStringLiteral("Centro de Costo No Existe para Esta Novedad.Verifique Contratos!!"));
    }

    v.codConc = qint16(dm.QryNmConcecod_conc->asInteger());
    v.quantity = numberOf(EdtCan_nove);
    v.value = numberOf(EdtVal_tota);
    v.state = RdGrpEstado->itemIndex() == 0 ? QStringLiteral("P") : QStringLiteral("D");
    v.type = RdGrpTipo->itemIndex() == 0 ? QStringLiteral("F") : QStringLiteral("V");
    v.paymentDate = strToDateTime(Edtfec_pago->text());
    v.noveltyDate = strToDateTime(Edtfec_real->text());

    ValidarPeriodo(v.paymentDate);
    return v;
}

void TFrmNmNovRL::IngresaNovedad()
{
    const NoveltyValues v = checkContract();
    if (BuscarEmpleado(*gLstEmpleados, v.nroCont, v.codEmpl) >= 0)
        return;
    DtmNmNoved->InsertaNovedad(v.codEmpl, v.quantity, v.value, v.nroCont, v.state, v.type, v.codConc, v.paymentDate,
                               v.noveltyDate, v.costCentre);
    gLstEmpleados->addObject(floatToStr(v.codEmpl), std::make_unique<TRegEmpleado>(v.codEmpl, v.nroCont));
}

QSet<QPair<double, QString>> TFrmNmNovRL::savedNovelties()
{
    QSet<QPair<double, QString>> keys;
    SClientDataSet& conceptRow = *DtmNmNoved->QryNmConce;
    QDateTime payment;
    try {
        payment = strToDateTime(Edtfec_pago->text());
    } catch (const EConvertError&) {
        return keys; // every contract will say so itself
    }
    if (conceptRow.isEmpty())
        return keys;
    // One question to the server for the whole command.
    const server::DataPacket packet = DCOMCnction->getRecords(
        QStringLiteral("DtsPNmNoved"),
        QStringLiteral("select cod_empl, nro_cont from nm_noved where cod_empr = :pCodEmpr and cod_conc = :pCodConc "
                       "and fec_pago = :pFecPago"),
        {Application().Tag(), conceptRow.fieldByName(u"cod_conc").asInteger(), payment});
    for (qsizetype r = 0; r < packet.rowCount(); ++r)
        keys.insert({packet.value(r, 0).toDouble(), packet.value(r, 1).toString()});
    return keys;
}

void TFrmNmNovRL::reportContract(bool generated, const QString& refusal, const QSet<QPair<double, QString>>& saved)
{
    const TDtmNmNoved& dm = *DtmNmNoved;
    const double codEmpl = dm.QryNmContrcod_empl->asFloat();
    const QString nroCont = dm.QryNmContrnro_cont->asString();
    const QString names = (dm.QryNmContrDtfNomEmpl->asString().trimmed() + QLatin1Char(' ')
                           + dm.QryNmContrDtfApeEmpl->asString().trimmed()).trimmed();
    if (!refusal.isEmpty()) {
        Informe->add({TCaptureReport::Outcome::Refused, codEmpl, nroCont, names, refusal});
    } else if (generated) {
        const bool exists = saved.contains({codEmpl, nroCont});
        Informe->add({TCaptureReport::Outcome::Generated, codEmpl, nroCont, names,
                      exists ? QStringLiteral("ya existe una novedad guardada") : QString()});
    }
}

void TFrmNmNovRL::ValidarPeriodo(const QDateTime& pDtFecPago)
{
    TDtmNmNoved& dm = *DtmNmNoved;
    const Field& group = *dm.QryNmContrcod_gpro;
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
    if (dm.QrynmPerioblo_nove->asString() == QLatin1String("S"))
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

void TFrmNmNovRL::includeCurrent(const QSet<QPair<double, QString>>& saved)
{
    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;
    const int before = novelties.recordCount();
    try {
        IngresaNovedad();
        reportContract(novelties.recordCount() > before, QString(), saved);
    } catch (const std::exception& error) {
        // Refused: said in a box, written in the report, and the walk goes on.
        inform(messageOf(error));
        Application().setScreenCursor(Qt::ArrowCursor);
        reportContract(false, messageOf(error), saved);
    }
}

bool TFrmNmNovRL::readyToInclude()
{
    if (DtmNmNoved->QryNmContr->isEmpty())
        return false;
    if (!ValidarDatos()) {
        Application().setScreenCursor(Qt::ArrowCursor);
        return false;
    }
    return true;
}

void TFrmNmNovRL::IncludeBtnClick(QObject*)
{
    SClientDataSet& contracts = *DtmNmNoved->QryNmContr;
    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;
    if (!readyToInclude())
        return;
    const QSet<QPair<double, QString>> saved = savedNovelties();
    Informe->begin(QStringLiteral("Asociar"));
    contracts.first();
    contracts.disableControls();
    novelties.disableControls();
    const auto finish = [&] {
        RefrescarContratos();
        novelties.enableControls();
        contracts.enableControls();
        Informe->finish();
    };
    try {
        int remaining = DBGrdEmpleado->selectedCount();
        const int total = remaining;
        const std::unique_ptr<ProgressReporter> progress = progressFor(QStringLiteral("Asociando contratos..."), total);
        while (!contracts.eof() && remaining > 0) {
            const bool selected = DBGrdEmpleado->currentRowSelected();
            if (selected && contracts.fieldByName(u"DtfIndSele").asInteger() == 0)
                includeCurrent(saved);
            if (selected)
                --remaining;
            // Stopping ends the walk between two contracts; what was generated stays.
            if (selected && progress && !progress->advance(total - remaining))
                break;
            contracts.next();
        }
    } catch (...) {
        novelties.enableControls();
        contracts.enableControls();
        RefrescarContratos();
        Informe->finish();
        throw;
    }
    finish();
    Application().setScreenCursor(Qt::ArrowCursor);
}

void TFrmNmNovRL::IncAllBtnClick(QObject*)
{
    SClientDataSet& contracts = *DtmNmNoved->QryNmContr;
    if (!readyToInclude())
        return;
    const QSet<QPair<double, QString>> saved = savedNovelties();
    Informe->begin(QStringLiteral("Asociar todos"));
    contracts.first();
    DBGrdEmpleado->setDataSource(nullptr);
    try {
        const int total = contracts.recordCount();
        const std::unique_ptr<ProgressReporter> progress = progressFor(QStringLiteral("Asociando todos los contratos..."), total);
        int visited = 0;
        while (!contracts.eof()) {
            if (DtmNmNoved->QryNmContrDtfIndSele->asInteger() == 0)
                includeCurrent(saved);
            if (progress && !progress->advance(++visited))
                break;
            contracts.next();
        }
    } catch (...) {
        DBGrdEmpleado->setDataSource(dtsFrm);
        RefrescarContratos();
        Informe->finish();
        throw;
    }
    RefrescarContratos();
    DBGrdEmpleado->setDataSource(dtsFrm);
    Informe->finish();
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
    bool refresh = false;
    int remaining = DBGrdNovedad->selectedCount();
    const int total = remaining;
    const std::unique_ptr<ProgressReporter> progress = progressFor(QStringLiteral("Desasociando novedades..."), total);
    while (!novelties.eof() && remaining > 0) {
        if (progress && !progress->advance(total - remaining))
            break;
        if (DBGrdNovedad->currentRowSelected()) {
            const double codEmpl = novelties.fieldByName(u"cod_empl").asFloat();
            const QString nroCont = novelties.fieldByName(u"nro_cont").asString();
            novelties.remove();
            // The contracts are re-read once, after the walk: each re-read would bring
            // the same rows, and only the last one's marks remain to be seen.
            refresh = true;
            const qsizetype at = BuscarEmpleado(*gLstEmpleados, nroCont, codEmpl);
            if (at >= 0)
                gLstEmpleados->remove(at);
            --remaining;
        } else {
            novelties.next();
        }
    }
    if (refresh)
        RefrescarContratos();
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

void TFrmNmNovRL::VerificarBtnClick(QObject*)
{
    SClientDataSet& contracts = *DtmNmNoved->QryNmContr;
    if (contracts.isEmpty())
        return;
    if (!ValidarDatos())
        return;
    Informe->begin(QStringLiteral("Verificación"));
    const Bookmark here = contracts.bookmark();
    const int selected = DBGrdEmpleado->selectedCount();
    const bool all = selected == 0;
    const int total = all ? contracts.recordCount() : selected;
    contracts.disableControls();
    struct Resume {
        SClientDataSet& contracts;
        TCaptureReport& report;
        Bookmark here;
        ~Resume()
        {
            if (contracts.bookmarkValid(here))
                contracts.gotoBookmark(here);
            contracts.enableControls();
            report.finish();
        }
    } resume{contracts, *Informe, here};
    const std::unique_ptr<ProgressReporter> progress = progressFor(QStringLiteral("Verificando contratos..."), total);
    int visited = 0;
    for (contracts.first(); !contracts.eof() && visited < total; contracts.next()) {
        if (!all && !DBGrdEmpleado->currentRowSelected())
            continue;
        ++visited;
        const double codEmpl = contracts.fieldByName(u"cod_empl").asFloat();
        const QString names = (contracts.fieldByName(u"DtfNomEmpl").asString().trimmed() + QLatin1Char(' ')
                               + contracts.fieldByName(u"DtfApeEmpl").asString().trimmed()).trimmed();
        const QString number = contracts.fieldByName(u"nro_cont").asString();
        try {
            checkContract();
            Informe->add({TCaptureReport::Outcome::Passed, codEmpl, number, names, QString()});
        } catch (const std::exception& error) {
            Informe->add({TCaptureReport::Outcome::Refused, codEmpl, number, names, messageOf(error)});
        }
        if (progress && !progress->advance(visited))
            break;
    }
}

void TFrmNmNovRL::DBGrdEmpleadoDrawColumnCell(QObject*, const QRect&, int, const GridColumn&, QStyle::State)
{
    if (DtmNmNoved->QryNmContr->fieldByName(u"DtfIndSele").asInteger() == 1)
        DBGrdEmpleado->canvas().brushColor = kSilver;
}

} // namespace orvane
