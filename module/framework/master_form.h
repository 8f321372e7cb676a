// SPDX-License-Identifier: Apache-2.0
#pragma once

// The master form every module's main window descends from. It connects to the
// application server with the login values, checks the login, keeps the current
// company, opens its master dataset (the one behind dtsFrm) restricted to that company
// and to the host's condition, and saves the pending changes of every dataset of its
// connection in one transaction.
//
// A descendant puts its controls on scrollContent() (ScBFrm) at their positions,
// binds dtsFrm and DBQbe1 to its master dataset, and overrides FormCreate and
// cmbEmpresaChange, calling this class's handler itself.

#include "module/framework/dataset/deferred_call.h"
#include "module/framework/export.h"
#include "platform/rtl/exception.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QScrollArea;
class QTabWidget;
class QTimer;

namespace orvane {

class ESaveRefused;
class SClientDataSet;
class SDCOMConnection;
class TDataSource;
class TDBEdit;
class TOrvaneDBgrid;
class TOvDatasetLog;
class FlowLayout;
class TOvInfoAyuda;
class TOvNavegador;
class TOvNotas;
class TQZDBQbe;

// The login refused for its user or password (not a blocked or expired user): a host
// may ask for them again.
class ORVANE_FRAMEWORK_EXPORT ELoginRefused : public Exception {
public:
    using Exception::Exception;
    ~ELoginRefused() override;
};

class ORVANE_FRAMEWORK_EXPORT TfrmFormaMaestro : public QWidget {
    Q_OBJECT
public:
    explicit TfrmFormaMaestro(QWidget* parent = nullptr);
    ~TfrmFormaMaestro() override;

    // Raises orvane::Exception (or EDatabaseError) when the connection, the login,
    // the company or the condition text is refused; the form is then unusable.
    virtual void FormCreate(QObject* sender);
    // The company selector's handler: stores the chosen company in the application
    // object's Tag and reads the master dataset again.
    virtual void cmbEmpresaChange(QObject* sender);

    // a: the width, b: the height of the host's frame, in pixels. The form fills it;
    // a side below 0 is 0, one above 16384 (the largest screen) is 16384.
    void CambiarTamano(int a, int b);
    // h: the new height, within the same bounds; the width stays.
    void CambiarAltura(int h);

    // Saves every pending change of the datasets of DCOMCnction that name a main
    // table, in one transaction. What a grid's cell editor still holds is committed
    // first and rows still in edit are posted through their checks; a refusal there
    // is shown as leaving the column shows it and nothing is saved. On a failure of
    // the save every change stays pending and an error box names the row and the
    // reason. Returns whether everything was saved.
    bool save();
    // The contracts whose new novelties the last save left out, at the clerk's word,
    // because each repeated a saved one; those rows count as saved in their dataset.
    QStringList leftOutBySave() const { return m_leftOut; }
    // Commits the open cell editor of each of the form's grids (TOrvaneDBgrid::
    // commitEdit); false when one refuses. Commands that move rows call it first.
    bool commitGridEdits();
    // Undoes every pending change of those datasets.
    void cancelChanges();
    // Pending changes, a row being edited and a grid cell typed into but not yet
    // committed; a row that an insertion left half-written is none.
    int pendingChanges() const;
    // Asks whether to save pending changes; false when the user cancels (or a save
    // failed), true when it is fine to go on.
    bool confirmDiscard(const QString& question);

    // Reads the master dataset again: company, host condition and query by example.
    void reopenMaster();

    // What the start found of an earlier run's unsaved work (settleJournal).
    struct JournalSettlement {
        enum class Outcome {
            Nothing, // no work was left
            Saved, // its save was in the database: the window said so
            Unknown, // whether its save is in cannot be learned yet: pending, not sent until it is
            Recovered, // never saved, and put back as pending at the clerk's word
            Dropped, // never saved, and dropped at the clerk's word
        } outcome = Outcome::Nothing;
        int changes = 0;
    };
    // Opens the journal of this login's unsaved work ($XDG_STATE_HOME/orvane/) and
    // settles what an earlier run left there, before anything else is done: a save
    // whose answer was lost is asked about by its token, and the window says whether
    // it is in; changes never saved are offered back (Yes) or dropped (No). Called
    // once the descendant's FormCreate has opened its datasets. From then on the
    // pending changes are journalled as they are made. A journal that cannot be
    // opened is said on the log, and the form works without one.
    JournalSettlement settleJournal();
    const JournalSettlement& journalSettlement() const { return m_settlement; }
    // Whether the outcome of a save is unknown still (nothing is sent until it is known).
    bool saveOutcomeUnknown() const;
    // Writes the journal now when a write of it is waiting (see journalPending).
    void flushJournal();

    QWidget* scrollContent() const { return m_content; }
    // A status panel of the descendant's own, after the framework's; owned by the form.
    QLabel* addStatusPanel(const char* name, int width);
    QAction* menuAction(const QString& name) const;
    // The companies of the selector, as "code - name".
    QStringList companies() const;

    // Inherited parts a descendant configures.
    QScrollArea* ScBFrm = nullptr;
    TDataSource* dtsFrm = nullptr;
    SDCOMConnection* DCOMCnction = nullptr;
    TQZDBQbe* DBQbe1 = nullptr;
    TOrvaneDBgrid* DBGFrm = nullptr;
    QComboBox* cmbEmpresa = nullptr;
    TOvNavegador* OvNvgdrFrm = nullptr;
    TOvNotas* NotasOrvane = nullptr;
    TOvDatasetLog* OvDatasetLog = nullptr;
    TOvInfoAyuda* OvInfoAyudaFrm = nullptr;
    TDBEdit* DBEUsuario = nullptr;
    QTabWidget* pgcFrm = nullptr;
    QMenuBar* mnuFrm = nullptr;
    QLabel* pnlMotor = nullptr;
    QLabel* Panel4 = nullptr;
    QLabel* PD = nullptr;
    QLabel* pnlEmpresa = nullptr;
    QLabel* pnlUsuario = nullptr;
    QLabel* pnlPrograma = nullptr;

protected:
    // Runs before a save gathers the pending changes; a descendant settles rows here.
    virtual void prepareSave() { }
    // Runs after a save wrote everything.
    virtual void changesSaved() { }
    // Runs after changes of an earlier run were put back as pending (settleJournal).
    virtual void changesRestored() { }
    // Runs after the pending changes were undone.
    virtual void changesCancelled() { }
    void updateStatus();

private:
    // Applies |pending|, asking the clerk what to do with new novelties that repeat
    // saved ones; false when the clerk goes back. Raises what the save raises.
    bool applyAsked(const QList<SClientDataSet*>& pending);
    QStringList m_leftOut;
    void buildMenu();
    void loadCompanies();
    void companyActivated(int index);
    void watchDataSets();
    // The Consulta tab says whether a query filters the master dataset.
    void showQueryInForce();

    QWidget* m_content = nullptr;
    FlowLayout* m_status = nullptr;
    QString m_masterBase; // the master dataset's own query text
    QVariantList m_masterBaseParams;
    QString m_condition; // the host's condition text
    bool m_created = false;
    int m_shownCompany = -1;
    // Counting the pending changes at each of a command's thousands of rows would cost
    // more than the rows: the panels are brought up to date once it is over.
    DeferredCall m_statusLater{this, [this] { updateStatus(); }};
    // The journal of pending changes is written once a command is over, as the panels are.
    DeferredCall m_journalLater{this, [this] { journalPending(); }};
    void journalPending();
    JournalSettlement m_settlement;
    // The journal is written whole, at a cost in proportion to the pending rows: while a
    // long command lets events run (its progress paints) it is not written again before
    // nine times its last write's time has passed, so that it takes about a tenth of the
    // time at most; the write put off then comes from m_journalTimer.
    QElapsedTimer m_journalClock;
    qint64 m_journalCost = 0; // ms the last write took
    qint64 m_journalWritten = -1; // on m_journalClock, when it ended
    QTimer* m_journalTimer = nullptr;
    QList<SClientDataSet*> savedDataSets() const;
    void showRefusedRow(const ESaveRefused& error);
};

} // namespace orvane
