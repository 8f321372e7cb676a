// SPDX-License-Identifier: Apache-2.0
#pragma once

// The data module: every dataset through which the capture module reads and writes
// the payroll database, its data sources, the calculated display fields and the
// insertion of one novelty. Owned by the application object; the module frees it.

#include "data/contract_key.h"
#include "module/framework/data_source.h"
#include "module/framework/dataset/client_dataset.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QVariant>

#include <functional>

namespace orvane {

class SDCOMConnection;

class TDtmNmNoved : public QObject {
    Q_OBJECT
public:
    explicit TDtmNmNoved(QObject* owner = nullptr);
    ~TDtmNmNoved() override;

    // In creation order.
    SClientDataSet* QryEmpleados;
    SClientDataSet* QryNmNoved;
    SClientDataSet* QryNmConce;
    SClientDataSet* QryGnUsuar;
    SClientDataSet* QryNmNConc;
    SClientDataSet* QryNmContr;
    SClientDataSet* QryCargos;
    SClientDataSet* QrynmPerio;
    SClientDataSet* QryNmGprot;
    SClientDataSet* QrNovFilter;
    SClientDataSet* QrConcFilter;
    SClientDataSet* QryNovGuardadas;
    // The saved novelties of one concept and payment date, whole rows, to be listed.
    SClientDataSet* QryNmNovGuar;

    TDataSource* DtsBiEmple;
    TDataSource* DtsNmNoved;
    TDataSource* DtsNmConce;
    TDataSource* DtsNmNovGuar;

    // Every dataset, in creation order.
    QList<SClientDataSet*> dataSets() const;
    // The datasets' remote server: the capture form's connection, given when the
    // form is created. No dataset opens before.
    void setRemoteServer(SDCOMConnection* connection);
    // Where the logged-in user's code comes from (the capture form's CodiUsua).
    void setUserCode(std::function<QString()> source) { m_userCode = std::move(source); }
    // Called when a contract row is marked, to paint it (the contract grid's canvas).
    void setMarkedContract(std::function<void()> paint) { m_markedContract = std::move(paint); }

    void QryNmNovedCalcFields(SClientDataSet& dataSet);
    void QryNmConceCalcFields(SClientDataSet& dataSet);
    void QryNmContrCalcFields(SClientDataSet& dataSet);

    // Appends and posts one novelty; any failure raises one error whose message is
    // "Problemas Insertando Registro en Novedades", a carriage return and the cause.
    void InsertaNovedad(double pCodEmpl, double pCanNove, double pValTota, const QString& pNroCont,
                        const QString& pEstNove, const QString& pTipNove, qint16 pCodConc, const QDateTime& pFecPago,
                        const QDateTime& pFecReal, QVariant pVrCodCCos);

    // The contracts that already have a saved novelty of concept |codConc| on |payment| in
    // |company|: one question to the server, through QryNovGuardadas.
    QSet<ContractKey> savedNovelties(int company, int codConc, const QDateTime& payment);

    // Lists in QryNmNovGuar the saved novelties of concept |codConc| on |payment| in
    // |company|, read afresh; closeSavedList leaves it closed and empty.
    void openSavedList(int company, int codConc, const QDateTime& payment);
    void closeSavedList();

    // A novelty row left half-written by a failed insertion is dropped, never posted.
    void dropUnfinishedNovelty();

    // Persistent fields read or written for every contract of a walk, found once.
    Field* QryNmNovedcod_empl;
    Field* QryNmNovedDtfInfo;
    Field* QryEmpleadosape_empl;
    Field* QryEmpleadosnom_empl;
    Field* QryEmpleadoscod_inte;
    Field* QryNmContrcod_empl;
    Field* QryNmContrnro_cont;
    Field* QryNmContrcod_ccos;
    Field* QryNmContrcod_gpro;
    Field* QryNmContrDtfNomEmpl;
    Field* QryNmContrDtfApeEmpl;
    Field* QryNmContrDtfCodInte;
    Field* QryNmContrDtfIndSele;
    Field* QryCargoscod_nive;
    Field* QryNmConcecod_conc;
    Field* QryNmConceexi_ccos;
    Field* QrynmPerioblo_nove;

private:
    // The novelty's columns in the order InsertaNovedad writes them.
    struct NoveltyFields {
        Field *cod_empr, *rmt_nove, *cod_empl, *nro_cont, *cod_conc, *sec_conc, *fec_pago, *fec_real, *tip_nove,
            *can_nove, *val_cuot, *num_cuot, *val_tota, *sal_nove, *for_vaca, *for_pri1, *for_pri2, *for_cesa,
            *cod_ccos, *cod_terc, *abr_apli, *sec_apli, *obs_erva, *est_nove, *act_usua, *act_hora, *act_esta;
    };
    NoveltyFields m_nov{};
    // Only while InsertaNovedad posts the row it has written whole; any other row
    // being inserted is one that an insertion left half-written.
    bool m_finishing = false;
    std::function<QString()> m_userCode;
    std::function<void()> m_markedContract;
    bool m_contractSourcesOpen = false; // the employees and the novelties, both open
};

// The module's one data module; set while the module is loaded.
extern TDtmNmNoved* DtmNmNoved;

} // namespace orvane
