// SPDX-License-Identifier: Apache-2.0
#pragma once

// The capture form: choose a concept, type a quantity or a value, two dates, a type
// and a state once, pick contracts, and generate one novelty per contract that
// passes its checks. A master form: the framework saves what it generates.

#include "data/contract_key.h"
#include "forms/capture_report.h"
#include "forms/selection_list.h"
#include "module/framework/dataset/deferred_call.h"
#include "module/framework/master_form.h"

#include <QSet>

#include <QDateTime>
#include <QLocale>
#include <QRect>
#include <QStyle>

#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;

namespace orvane {

class SAskAhead;
class TDBEdit;
class TOrvaneDBgrid;
class TQzFecha;
class TRadioGroup;
struct GridColumn;

class TFrmNmNovRL : public TfrmFormaMaestro {
    Q_OBJECT
public:
    // Builds the controls, names the form's connection as the data module's server
    // and runs FormCreate; raises what FormCreate raises.
    explicit TFrmNmNovRL(QWidget* parent = nullptr);
    ~TFrmNmNovRL() override;

    void FormCreate(QObject* sender) override;
    void cmbEmpresaChange(QObject* sender) override;
    void SetupControles();
    void ReabrirConsultas();
    QString CodiUsua() const;

    // Concept choice.
    void SpeedButton5Click(QObject* sender);
    void EvaluaConcepto();
    void Habcol(const QString& NomField);
    void Descol(const QString& NomField);
    void DBGrdNovedadColEnter(QObject* sender);

    // Entry validation.
    void EdtCan_noveExit(QObject* sender);
    void EdtVal_totaExit(QObject* sender);
    void Edtfec_pagoExit(QObject* sender);
    void Edtfec_realExit(QObject* sender);
    void QzFecha4Click(QObject* sender);
    void QzFecha3Click(QObject* sender);
    void DBGrdNovedadColExit(QObject* sender);

    // Generation and the association commands.
    void IngresaNovedad();
    void ValidarPeriodo(const QDateTime& pDtFecPago);
    bool ValidarDatos();
    void RefrescarContratos();
    void IncludeBtnClick(QObject* sender);
    void IncAllBtnClick(QObject* sender);
    void ExcludeBtnClick(QObject* sender);
    void ExAllBtnClick(QObject* sender);
    void SpeedButton6Click(QObject* sender);
    void DBGrdEmpleadoDrawColumnCell(QObject* sender, const QRect& rect, int dataCol, const GridColumn& column,
                                     QStyle::State state);

    // Runs every check of the generation on the selected contracts (all of them when
    // none is selected) and fills the report; generates nothing, shows no box per contract.
    void VerificarBtnClick(QObject* sender);

    // Walks over more contracts than this show a progress display with a Stop button.
    static constexpr int kProgressThreshold = 300;

    std::unique_ptr<TListaEmpleados> gLstEmpleados;

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QLabel* Label1;
    TDBEdit* DBEcod_conc;
    QToolButton* SpeedButton5;
    QLabel* LblNombre;
    TDBEdit* DBEnom_conc;
    QLabel* LblApellidos;
    TDBEdit* DBEabr_conc;
    QLabel* LblContratos;
    TDBEdit* DBEDtfTipConcepto;
    QFrame* Bevel1;
    QLabel* Label2;
    QLineEdit* EdtCan_nove;
    QLabel* Label3;
    QLineEdit* EdtVal_tota;
    QFrame* Bevel2;
    QLabel* Label4;
    QLineEdit* Edtfec_pago;
    TQzFecha* QzFecha4;
    QLabel* Label5;
    QLineEdit* Edtfec_real;
    TQzFecha* QzFecha3;
    TRadioGroup* RdGrpTipo;
    TRadioGroup* RdGrpEstado;
    TOrvaneDBgrid* DBGrdEmpleado;
    QToolButton* IncludeBtn;
    QToolButton* IncAllBtn;
    QToolButton* ExcludeBtn;
    QToolButton* ExAllBtn;
    QToolButton* SpeedButton6;
    TOrvaneDBgrid* DBGrdNovedad;
    TOvInfoAyuda* OvInfoAyuda;
    QToolButton* VerificarBtn;
    TCaptureReport* Informe;
    // The third tab of the page control: the saved novelties of the company, concept
    // and payment date the capture stands on, read-only; their count in pnlGuardadas.
    TOrvaneDBgrid* DBGrdGuardadas;
    QLabel* pnlGuardadas;
    // Reads that list again; closed and empty while there is no concept or the payment
    // date is not a date.
    void refreshSaved();

protected:
    void prepareSave() override;
    void changesSaved() override;
    void changesRestored() override;
    void changesCancelled() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildGrids();
    void connectHandlers();
    // What choosing a concept does once the concept list stands on it.
    void conceptChosen();
    // A code typed into DBEcod_conc and left: that concept, as if picked in the search.
    void chooseTypedConcept(const QString& typed);
    // The header check of an entry edit, when the focus leaves it; false when it refused
    // (said in a box, the focus put back).
    bool checkNumberEdit(QLineEdit* edit, const QString& invalidMessage, bool emptyIsZero);
    bool checkDateEdit(QLineEdit* edit, const QString& invalidMessage);
    // Every header edit's check, as leaving each would run it; stops at the first refusal.
    bool headerPasses();
    struct ConceptLimits {
        double maximum = 0; // 0 or less: none
        double minimum = 0;
    };
    ConceptLimits currentLimits() const;
    ConceptLimits limitsOf(int codConc) const;
    static void checkLimits(double value, const ConceptLimits& limits);
    // Before a novelty row is posted: a corrected quantity or value within its own concept's limits.
    void checkNoveltyRow();
    void failEntry(QLineEdit* edit, const QString& message);

    // What the generation works out for the current contract, once every check passed.
    struct NoveltyValues {
        double codEmpl;
        QString nroCont;
        qint16 codConc;
        double quantity;
        double value;
        QString state;
        QString type;
        QDateTime paymentDate;
        QDateTime noveltyDate;
        QVariant costCentre;
    };
    NoveltyValues checkContract();
    // The header's quantity, value and dates as numbers and date-times, into |v|.
    void convertHeader(NoveltyValues& v);
    // The header's texts as last converted and what they gave. A walk reads the header
    // once per contract; the texts are converted again only when one of them, the
    // locale or the year (which two-digit years are read against) is not the same.
    struct ConvertedHeader {
        bool valid = false;
        QString quantityText, valueText, paymentText, noveltyText;
        QLocale locale;
        // The local year of the conversion, as milliseconds since the epoch: a clock
        // read costs far less than today's date.
        qint64 yearBegins = 0, yearEnds = 0;
        double quantity = 0, value = 0;
        QDateTime payment, novelty;
    };
    ConvertedHeader m_convertedHeader;
    // The contracts that already have a saved novelty of the concept and payment date.
    QSet<ContractKey> savedNovelties();
    // The period question of each contract row that |walked| says the walk checks,
    // sent ahead of the walk while the result lives (see SAskAhead); null when the
    // header lets no contract reach its period check.
    std::unique_ptr<SAskAhead> periodsAhead(std::function<bool(int row)> walked);
    // The include commands' start: contracts to walk and a header that passes its check.
    bool readyToInclude();
    // A novelty row still in edit posted, or its correction undone when refused (said).
    void settleNoveltyRow();
    // The novelties pending in the grid, as the report follows them.
    TCaptureReport::PendingNovelties pendingNovelties() const;
    // The report brought to the novelty grid once the changes of a turn are over.
    DeferredCall m_reportLater{this, [this] { Informe->followPending(); }};
    // The current contract through IngresaNovedad: a refusal is shown and reported.
    void includeCurrent(const QSet<ContractKey>& saved);
    // One walk's lines in the report; |generated| tells whether a novelty came of it.
    void reportContract(bool generated, const QString& refusal, const QSet<ContractKey>& saved);
    // A contract the walk passed over: already associated (silver) or already listed.
    void reportSkipped(bool listed);
    // A report line for the current contract.
    void reportCurrent(TCaptureReport::Outcome outcome, const QString& message);
    // What the report's lines are made with: the header as it stands.
    TCaptureReport::Context reportContext() const;

    bool m_refocusing = false;
    // The period questions of the walk under way, paused while a box waits on the clerk.
    SAskAhead* m_periodsAhead = nullptr;
};

// The grid's columns by field name; an unknown name raises an error.
int IndiceColumna(TOrvaneDBgrid& grid, const QString& name);
int IndiceCampo(TOrvaneDBgrid& grid, const QString& name);

// The module's one capture form; set while the module is loaded.
extern TFrmNmNovRL* FrmNmNovRL;

} // namespace orvane
