// SPDX-License-Identifier: Apache-2.0
#include "module/framework/master_form.h"

#include "module/framework/accessible_names.h"
#include "module/framework/application.h"
#include "module/framework/components.h"
#include "module/framework/condition.h"
#include "module/framework/data_source.h"
#include "module/framework/dataset/client_dataset.h"
#include "module/framework/dataset/dcom_connection.h"
#include "module/framework/dataset/save_journal.h"
#include "module/framework/dataset/server_worker.h"
#include "module/framework/db_edit.h"
#include "module/framework/db_grid.h"
#include "module/framework/dialogs.h"
#include "module/framework/flow_layout.h"
#include "module/framework/guards.h"
#include "module/framework/login_values.h"
#include "module/framework/qbe.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/identity.h"
#include "platform/rtl/log_categories.h"
#include "platform/rtl/secret_text.h"
#include "server/app_server.h"
#include "server/data_packet.h"

#include <algorithm>

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orvane {

namespace {

// Runs the base form of a module: it builds the common controls, checks the login, opens the
// master dataset and takes pending changes through save, cancel and recovery. FormCreate must
// follow the constructor, with the login globals filled in and the dataset already on dtsFrm,
// because it keeps that dataset's SQL as the base that reopenMaster wraps again for each company
// or query. save() commits the editors, posts open rows and sends the changes through applyAsked.
// journalPending writes the unsaved changes down, and settleJournal deals with those an earlier
// run left behind.
QLabel* statusPanel(QWidget* parent, const char* name, int width)
{
    auto* panel = new QLabel(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setMargin(2);
    if (width > 0)
        panel->setMinimumWidth(width);
    return panel;
}

} // namespace

TfrmFormaMaestro::TfrmFormaMaestro(QWidget* parent)
    : QWidget(parent)
{
    dtsFrm = new TDataSource(this);
    dtsFrm->setObjectName(QStringLiteral("dtsFrm"));
    DCOMCnction = new SDCOMConnection(this);
    connect(DCOMCnction, &SDCOMConnection::reachabilityChanged, this, [this] { m_statusLater.request(); });
    DCOMCnction->setObjectName(QStringLiteral("DCOMCnction"));
    DBQbe1 = new TQZDBQbe(this);
    DBQbe1->setObjectName(QStringLiteral("DBQbe1"));
    NotasOrvane = new TOvNotas(this);
    OvDatasetLog = new TOvDatasetLog(this);
    OvInfoAyudaFrm = new TOvInfoAyuda(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    mnuFrm = new QMenuBar(this);
    // The menu stays inside the form even on platforms that would move it to a global bar, so it
    // goes along when the form is embedded.
    mnuFrm->setNativeMenuBar(false);
    layout->addWidget(mnuFrm);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(6, 2, 6, 2);
    // Alt+E belongs to the state of a novelty on the capture form: the company takes M.
    auto* companyLabel = new QLabel(QStringLiteral("E&mpresa:"), this);
    cmbEmpresa = new QComboBox(this);
    cmbEmpresa->setObjectName(QStringLiteral("cmbEmpresa"));
    cmbEmpresa->setMinimumWidth(280);
    companyLabel->setBuddy(cmbEmpresa);
    OvNvgdrFrm = new TOvNavegador(this);
    OvNvgdrFrm->setObjectName(QStringLiteral("OvNvgdrFrm"));
    OvNvgdrFrm->setDataSource(dtsFrm);
    // Save and cancel from the navigator go through the form, so they cover its other datasets too
    // and not just the one navigated.
    OvNvgdrFrm->onSave = [this] { save(); };
    OvNvgdrFrm->onCancel = [this] { cancelChanges(); };
    top->addWidget(companyLabel);
    top->addWidget(cmbEmpresa);
    top->addSpacing(12);
    top->addWidget(OvNvgdrFrm);
    top->addStretch();
    layout->addLayout(top);

    pgcFrm = new QTabWidget(this);
    ScBFrm = new QScrollArea(pgcFrm);
    ScBFrm->setObjectName(QStringLiteral("ScBFrm"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("ScBFrmContent"));
    m_content->setFixedSize(757, 543);
    ScBFrm->setWidget(m_content);
    // The content keeps its fixed pixel size, and a smaller window scrolls over it instead of
    // squeezing it.
    ScBFrm->setWidgetResizable(false);
    ScBFrm->setFrameShape(QFrame::NoFrame);
    // The scroll box takes no focus: a click on a control that takes none (the speed
    // buttons) would hand it the focus and run the exit check of the edit being left.
    ScBFrm->setFocusPolicy(Qt::NoFocus);
    pgcFrm->addTab(ScBFrm, QStringLiteral("&Captura"));
    DBGFrm = new TOrvaneDBgrid(pgcFrm);
    DBGFrm->setObjectName(QStringLiteral("DBGFrm"));
    DBGFrm->setDataSource(dtsFrm);
    pgcFrm->addTab(DBGFrm, QStringLiteral("C&onsulta"));
    layout->addWidget(pgcFrm, 1);

    auto* audit = new QHBoxLayout;
    audit->setContentsMargins(6, 0, 6, 0);
    auto* userLabel = new QLabel(QStringLiteral("Usuario del registro:"), this);
    DBEUsuario = new TDBEdit(this);
    DBEUsuario->setObjectName(QStringLiteral("DBEUsuario"));
    DBEUsuario->setReadOnly(true);
    DBEUsuario->setDataSource(dtsFrm);
    DBEUsuario->setDataField(QStringLiteral("act_usua"));
    DBEUsuario->setMaximumWidth(140);
    DBEUsuario->setFocusPolicy(Qt::NoFocus);
    audit->addWidget(userLabel);
    audit->addWidget(DBEUsuario);
    audit->addStretch();
    layout->addLayout(audit);

    // The panels wrap onto a second row in a narrow window rather than overlap.
    auto* status = m_status = new FlowLayout(2);
    status->setContentsMargins(2, 0, 2, 2);
    pnlMotor = statusPanel(this, "pnlMotor", 110);
    Panel4 = statusPanel(this, "Panel4", 110);
    PD = statusPanel(this, "PD", 80);
    pnlEmpresa = statusPanel(this, "pnlEmpresa", 160);
    // Zero means no minimum width: this panel is as wide as its text.
    pnlUsuario = statusPanel(this, "pnlUsuario", 0);
    pnlPrograma = statusPanel(this, "pnlPrograma", 76);
    for (QLabel* panel : {pnlMotor, Panel4, PD, pnlEmpresa, pnlUsuario, pnlPrograma})
        status->addWidget(panel);
    layout->addLayout(status);

    buildMenu();
    nameForAccessibility(
        this,
        {
            {"cmbEmpresa", QStringLiteral("Empresa"), QStringLiteral("La empresa cuyos datos se muestran (Alt+M)")},
            {"DBEUsuario", QStringLiteral("Usuario"), QStringLiteral("El usuario que inició la sesión; solo lectura")},
            {"DBGFrm", QStringLiteral("Registros"), QStringLiteral("Los registros de la forma")},
            {"OvNvgdrFrm", QStringLiteral("Navegador"),
             QStringLiteral("Mueve entre los registros, los agrega, elimina, guarda o cancela sus cambios")},
        });
    // QComboBox emits activated for the user's choice and not for setCurrentIndex, so setting the
    // company from code does not come back through here.
    connect(cmbEmpresa, &QComboBox::activated, this, [this](int index) { companyActivated(index); });
    // Until FormCreate has finished there is no base SQL to wrap, so a query set earlier just
    // shows on the tab; the first reopenMaster picks it up.
    connect(DBQbe1, &TQZDBQbe::changed, this, [this] {
        showQueryInForce();
        if (m_created)
            Application().guard([this] { reopenMaster(); });
    });
    // Needs the menu and the grid's tab, so it comes after both are built. It sets the tab's first
    // text and disables the action that removes a query.
    showQueryInForce();
}

// The connection is a child of this form, and children are deleted after this body has run, so it
// can still be used here.
TfrmFormaMaestro::~TfrmFormaMaestro()
{
    // Closed in order: what is still pending was given up by whoever closed (the host
    // asks first), and nothing is left to offer back; a save of unknown outcome keeps
    // its token and changes for the next start to settle. Only a crash leaves pending work.
    if (DCOMCnction && DCOMCnction->journal())
        Application().guard([this] { DCOMCnction->journalPending({}); });
}

void TfrmFormaMaestro::buildMenu()
{
    // Makes one menu action. The object name is what menuAction looks it up by, and the handler
    // runs inside Application().guard, so an error it raises does not escape into Qt's event loop.
    const auto add = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& keys,
                            std::function<void()> handler) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            // The shortcut works while the focus is on this form or inside it, so two forms in one
            // window do not compete for the same keys.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(action); // reachable while the form is embedded without its menu focused
        }
        connect(action, &QAction::triggered, this, [handler] { Application().guard(handler); });
        return action;
    };
    QMenu* file = mnuFrm->addMenu(QStringLiteral("&Archivo"));
    add(file, "mnuGuardar", QStringLiteral("&Guardar"), QKeySequence::Save, [this] { save(); });
    add(file, "mnuCancelar", QStringLiteral("&Cancelar cambios"), {}, [this] { cancelChanges(); });
    file->addSeparator();
    add(file, "mnuImprimir", QStringLiteral("&Imprimir"), {},
        [] { MessageDlg(QStringLiteral("No hay un informe para esta forma."), MsgDlgType::Information, mbOK, 0); });
    add(file, "mnuExportar", QStringLiteral("&Exportar"), {}, [] {
        MessageDlg(QStringLiteral("No hay una exportación para esta forma."), MsgDlgType::Information, mbOK, 0);
    });
    QMenu* record = mnuFrm->addMenu(QStringLiteral("&Registro"));
    add(record, "mnuNuevo", QStringLiteral("&Nuevo"), {}, [this] {
        if (SClientDataSet* ds = dtsFrm->dataSet())
            ds->append();
    });
    // A closed or empty dataset has no row to remove, so the action does nothing then.
    add(record, "mnuEliminar", QStringLiteral("&Eliminar"), {}, [this] {
        if (SClientDataSet* ds = dtsFrm->dataSet(); ds && ds->active() && !ds->isEmpty())
            ds->remove();
    });
    record->addSeparator();
    add(record, "mnuConsultar", QStringLiteral("C&onsultar..."), QKeySequence::Find, [this] { DBQbe1->execute(this); });
    add(record, "mnuQuitarConsulta", QStringLiteral("&Quitar consulta"), {}, [this] { DBQbe1->setValues({}); });
    QMenu* help = mnuFrm->addMenu(QStringLiteral("A&yuda"));
    add(help, "mnuNotas", QStringLiteral("&Notas"), {}, [this] {
        MessageDlg(QStringLiteral("%1 (%2)").arg(NotasOrvane->formTitle, NotasOrvane->formName),
                   MsgDlgType::Information, mbOK, 0);
    });
    add(help, "mnuAyuda", QStringLiteral("&Ayuda"), QKeySequence::HelpContents, [this] {
        MessageDlg(OvInfoAyudaFrm->text.isEmpty() ? windowTitle() : OvInfoAyudaFrm->text, MsgDlgType::Information, mbOK,
                   0);
    });
    help->addSeparator();
    add(help, "mnuAcercaDe", QStringLiteral("A&cerca de..."), {}, [this] {
        // The engine is asked for its name while connected; otherwise the box says that there is
        // no connection.
        const QString engine =
            DCOMCnction && DCOMCnction->connected() ? DCOMCnction->engineName() : QStringLiteral("sin conexión");
        MessageDlg(QStringLiteral("Orvane %1\nCaptura rápida de novedades de nómina (DUzOzaru).\n\n"
                                  "Licencia: Apache License 2.0\nBase de datos: %2")
                       .arg(QStringLiteral(ORVANE_VERSION), engine),
                   MsgDlgType::Information, mbOK, 0);
    });
}

// Each condition is shown with its field's display label, or with its bare key when there is no
// dataset or no such field. A value " 5 " for a field labelled Concepto reads "Concepto: 5".
void TfrmFormaMaestro::showQueryInForce()
{
    // The master dataset filtered by a query shows it on the tab of its grid, seen
    // from either tab, with the conditions in its tooltip.
    const QMap<QString, QString> values = DBQbe1->values();
    QStringList terms;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const SClientDataSet* ds = DBQbe1->dataset();
        const Field* field = ds ? ds->findField(it.key()) : nullptr;
        terms << QStringLiteral("%1: %2").arg(field ? field->displayLabel() : it.key(), it.value().trimmed());
    }
    const int at = pgcFrm->indexOf(DBGFrm);
    pgcFrm->setTabText(at, terms.isEmpty() ? QStringLiteral("C&onsulta") : QStringLiteral("C&onsulta (filtrada)"));
    pgcFrm->setTabToolTip(
        at, terms.isEmpty() ? QString() : QStringLiteral("Consulta aplicada: ") + terms.join(QStringLiteral("; ")));
    if (QAction* remove = menuAction(QStringLiteral("mnuQuitarConsulta")))
        remove->setEnabled(!terms.isEmpty());
}

// Panels added by a module follow the six standard ones in the order of the calls, and wrap with
// them.
QLabel* TfrmFormaMaestro::addStatusPanel(const char* name, int width)
{
    QLabel* panel = statusPanel(this, name, width);
    m_status->addWidget(panel);
    return panel;
}

// Searches the whole tree of children by object name; null when no action has that name.
QAction* TfrmFormaMaestro::menuAction(const QString& name) const
{
    return findChild<QAction*>(name);
}

ELoginRefused::~ELoginRefused() = default;

// The steps build on each other: the connection is opened before the login is checked, and the
// company must be in the list before it is selected. A failure leaves by an exception with
// m_created still false, so later query changes do not try to reopen the master.
void TfrmFormaMaestro::FormCreate(QObject*)
{
    // The typed password is needed for nothing but this check; it does not stay in
    // memory, whatever happens here.
    struct Forget {
        ~Forget() { wipeText(gStParPas); } // in place: blanking a copy would leave the shared original
    } forget;
    DCOMCnction->open(gStProtocolo, gStAliasCnx, gStParSrv);
    const QString refusal = DCOMCnction->checkLogin(gStParUsu, gStParPas);
    if (!refusal.isEmpty()) {
        // Asked before the connection is closed. The answer picks the exception: ELoginRefused
        // lets the caller tell a login worth repeating from a final refusal.
        const bool again = DCOMCnction->mayTryAgain();
        DCOMCnction->close();
        if (again)
            throw ELoginRefused(refusal);
        throw Exception(refusal);
    }
    gStCodiUsua = gStParUsu;
    int company = 0;
    try {
        // The company arrives as text from the host. Text that does not convert is reported with
        // the value as it came.
        company = strToInt(trimText(gStParEmp));
    } catch (const EConvertError&) {
        throw Exception(QStringLiteral("El código de empresa \"%1\" no es válido").arg(gStParEmp));
    }
    Application().setTag(company);
    loadCompanies();
    // findData gives -1 for a code that is not in the list just loaded, and the form does not open
    // for such a company.
    const int at = cmbEmpresa->findData(company);
    if (at < 0)
        throw Exception(QStringLiteral("La empresa %1 no existe").arg(company));
    DCOMCnction->selectCompany(company);
    cmbEmpresa->setCurrentIndex(at);
    m_shownCompany = company;
    m_condition = trimText(gStParHpv);
    if (SClientDataSet* ds = dtsFrm->dataSet()) {
        // The dataset's own SQL and parameter values are kept before reopenMaster replaces them.
        // Later reopenings wrap this text again and not the result of the previous wrapping, so
        // restrictions do not pile up.
        m_masterBase = ds->commandText();
        for (int i = 0; i < ds->params().count(); ++i)
            m_masterBaseParams << ds->params()[i].value();
    }
    reopenMaster();
    // From here on a change of the query reopens the master.
    m_created = true;
    watchDataSets();
    updateStatus();
}

// Column 0 holds the code and column 1 the name. The code is also stored as the item's data, so
// other methods find a company by number and need not parse the text: code 3 with the name Norte
// is listed as "3 - Norte".
void TfrmFormaMaestro::loadCompanies()
{
    const server::DataPacket packet = DCOMCnction->getRecords(QStringLiteral("DtsPGnEmpre"), {}, {});
    cmbEmpresa->clear();
    for (qsizetype r = 0; r < packet.rowCount(); ++r) {
        const int code = packet.value(r, 0).toInt();
        cmbEmpresa->addItem(QStringLiteral("%1 - %2").arg(code).arg(packet.value(r, 1).toString()), code);
    }
}

QStringList TfrmFormaMaestro::companies() const
{
    QStringList list;
    for (int i = 0; i < cmbEmpresa->count(); ++i)
        list << cmbEmpresa->itemText(i);
    return list;
}

// Wraps the dataset's own SQL as a subquery named m, and adds the company, the host's condition,
// the user's query and an order by key. Parameters are bound by position, so each value must join
// the list in the order its placeholder appears in the text: the base's own first, then company,
// condition and query.
void TfrmFormaMaestro::reopenMaster()
{
    SClientDataSet* ds = dtsFrm->dataSet();
    if (!ds)
        return;
    std::vector<ConditionColumn> columns;
    QStringList keys;
    for (int i = 0; i < ds->fieldCount(); ++i) {
        const Field& f = ds->field(i);
        // A calculated field has no column in the SQL, so it can neither be filtered on nor sorted
        // by.
        if (f.calculated())
            continue;
        columns.push_back({f.origin(), f.dataType()});
        if (f.inKey())
            keys << QStringLiteral("m.") + f.origin();
    }
    // The table's other columns are known by name, so that a condition naming one is
    // told it cannot filter on it rather than that it does not exist.
    for (const FieldDef& def : ds->storedDefs()) {
        const QString& name = def.origin.isEmpty() ? def.name : def.origin;
        // Names are compared without regard to case, so a column already listed from the fields is
        // not added a second time as one that cannot be filtered on.
        const bool known = std::any_of(columns.begin(), columns.end(), [&](const ConditionColumn& c) {
            return c.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            columns.push_back({name, def.type, false});
    }
    // The dataset's own text stays whole inside; the restrictions go around it.
    QStringList where;
    QVariantList params = m_masterBaseParams;
    // A dataset without this field is not restricted by company.
    if (ds->findField(u"cod_empr")) {
        where << QStringLiteral("m.cod_empr = :pEmpresaFrm");
        params << Application().Tag();
    }
    if (!m_condition.isEmpty()) {
        const SqlCondition condition =
            parseCondition(m_condition, columns, QStringLiteral("m."), QStringLiteral("pCondFrm"));
        // A condition may come out empty and then adds nothing. The parentheses keep an "or"
        // inside it from loosening the company restriction that it is joined to by "and".
        if (!condition.sql.isEmpty()) {
            where << QLatin1Char('(') + condition.sql + QLatin1Char(')');
            params += condition.params;
        }
    }
    const TQZDBQbe::Sql qbe = DBQbe1->sql(QStringLiteral("m."), QStringLiteral("pQbeFrm"));
    if (!qbe.text.isEmpty()) {
        where << qbe.text;
        params += qbe.params;
    }
    // With cod_empr as the one key and no other terms, the text becomes: select * from (base) m
    // where m.cod_empr = :pEmpresaFrm order by m.cod_empr.
    QStringList lines{QStringLiteral("select * from ("), m_masterBase, QStringLiteral(") m")};
    if (!where.isEmpty())
        lines << QStringLiteral("where ") + where.join(QLatin1String(" and "));
    if (!keys.isEmpty())
        lines << QStringLiteral("order by ") + keys.join(QLatin1String(", "));
    ds->close();
    ds->setSql(lines);
    // The loop ends with the shorter of the two lists, so neither is read past its end.
    for (int i = 0; i < ds->params().count() && i < params.size(); ++i)
        ds->params()[i].setValue(params[i]);
    ds->open();
}

// Makes the change without asking about pending work; companyActivated asks first. The connection,
// the application's tag and m_shownCompany are set before the master is reopened, because its SQL
// takes the company from the tag.
void TfrmFormaMaestro::cmbEmpresaChange(QObject*)
{
    const int at = cmbEmpresa->currentIndex();
    if (at < 0)
        return;
    DCOMCnction->selectCompany(cmbEmpresa->itemData(at).toInt());
    Application().setTag(cmbEmpresa->itemData(at).toInt());
    m_shownCompany = Application().Tag();
    reopenMaster();
    updateStatus();
}

// The combo box already shows the new company when this runs. Choosing the one in force again does
// nothing, and a change that is declined has to put the old one back.
void TfrmFormaMaestro::companyActivated(int index)
{
    Application().guard([&] {
        const int code = cmbEmpresa->itemData(index).toInt();
        if (code == m_shownCompany)
            return;
        if (!confirmDiscard(
                QStringLiteral("Hay cambios sin guardar. ¿Desea guardarlos antes de cambiar de empresa?"))) {
            cmbEmpresa->setCurrentIndex(cmbEmpresa->findData(m_shownCompany));
            // A refused save showed the panels with the company asked for; the data
            // stays in this one.
            updateStatus();
            return;
        }
        cmbEmpresaChange(cmbEmpresa);
    });
}

// Counts rows, not keystrokes: the changes held by the open datasets, plus a row in edit that is
// not among them yet. With two pending rows, a third one being edited gives 2 + 1 = 3, while
// editing one of the two still gives 2.
int TfrmFormaMaestro::pendingChanges() const
{
    // A row opened for editing but not modified does not count, and neither does an unfinished
    // insert.
    const auto editing = [](const SClientDataSet& ds) {
        return (ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert) && ds.modified()
            && !ds.unfinishedInsert();
    };
    int count = 0;
    for (SClientDataSet* ds : DCOMCnction->dataSets())
        if (!ds->sMainTable().isEmpty() && ds->active())
            count += ds->changeCount() + (editing(*ds) && !ds->currentRowPending() ? 1 : 0);
    // A cell typed into is a change the clerk sees; its row counts once, also when it
    // is already a pending change (a novelty generated and not yet saved).
    for (const TOrvaneDBgrid* grid : findChildren<TOrvaneDBgrid*>()) {
        // Text typed into a cell but not yet handed to the dataset is known to the grid alone. It
        // adds one unless its row was already counted above.
        const SClientDataSet* ds = grid->dataSet();
        if (ds && ds->active() && !ds->sMainTable().isEmpty() && grid->editorChanged() && !editing(*ds)
            && !ds->currentRowPending())
            ++count;
    }
    return count;
}

// Stops at the first grid that refuses. Grids before it have then committed their cells, and those
// after it have not been asked.
bool TfrmFormaMaestro::commitGridEdits()
{
    for (TOrvaneDBgrid* grid : findChildren<TOrvaneDBgrid*>())
        if (!grid->commitEdit())
            return false;
    return true;
}

// The order matters: cells being typed go to their rows, prepareSave has its turn, rows in edit
// are posted, and then the changes are sent. The failures caught here return false, which lets
// confirmDiscard hold back whatever depended on the save.
bool TfrmFormaMaestro::save()
{
    if (!commitGridEdits()) {
        updateStatus();
        return false;
    }
    prepareSave();
    // Collected after prepareSave, so that a dataset opened there is included.
    const QList<SClientDataSet*> pending = savedDataSets();
    // A row still in edit is posted here, through its checks, so that a refusal says
    // what leaving the column says and the row stays in edit with the clerk's value.
    try {
        for (SClientDataSet* ds : pending)
            if (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert)
                ds->checkBrowseMode();
    } catch (const std::exception& error) {
        updateStatus();
        Application().showException(error);
        return false;
    }
    // Counted before sending, because after a successful save those changes are no longer pending
    // and the log line would have nothing to report.
    const int changes = pendingChanges();
    try {
        if (!applyAsked(pending)) {
            updateStatus();
            return false;
        }
    } catch (const ESaveUnsettled& error) {
        // Not "still pending" alone: whether an earlier save is in the database is
        // what the clerk must read.
        qCWarning(lcSave).noquote() << "save of" << changes << "changes by" << gStCodiUsua
                                    << "unsettled:" << error.message();
        // The panels are refreshed first, since the message box holds this method until it is
        // answered.
        updateStatus();
        MessageDlg(error.message(), MsgDlgType::Error, mbOK, 0);
        return false;
    } catch (const ESaveRefused& error) {
        qCWarning(lcSave).noquote() << "save of" << changes << "changes by" << gStCodiUsua
                                    << "refused:" << error.message();
        updateStatus();
        showRefusedRow(error);
        return false;
    } catch (const ECancelled&) {
        // The clerk's own choice, in the wait's box or the lock's question: the
        // changes stay pending, and nothing more is to be said.
        updateStatus();
        return false;
    } catch (const Exception& error) {
        qCWarning(lcSave).noquote() << "save of" << changes << "changes by" << gStCodiUsua
                                    << "refused:" << error.message();
        updateStatus();
        MessageDlg(QStringLiteral("No se guardaron los cambios; siguen pendientes.\n%1").arg(error.message()),
                   MsgDlgType::Error, mbOK, 0);
        return false;
    }
    qCInfo(lcSave).noquote() << "saved" << changes << "changes of company" << Application().Tag() << "by"
                             << gStCodiUsua;
    // From here on the save has succeeded, and the panels show what is pending after it.
    updateStatus();
    // What follows a save cannot undo it: its failure is shown, and the save stands.
    Application().guard([this] { changesSaved(); });
    return true;
}

// Defines what a save covers: the open datasets that have a main table. Saving and the journal
// both use this list, so what is written down matches what would be sent.
QList<SClientDataSet*> TfrmFormaMaestro::savedDataSets() const
{
    QList<SClientDataSet*> sets;
    for (SClientDataSet* ds : DCOMCnction->dataSets())
        if (!ds->sMainTable().isEmpty() && ds->active())
            sets << ds;
    return sets;
}

// Goes from the index of the refused change to its bookmark, from there to the row in a grid, and
// builds the message from that row's cells. If a step has no answer, a general sentence takes the
// place of the row's description.
void TfrmFormaMaestro::showRefusedRow(const ESaveRefused& error)
{
    // The technical words name tables and columns: the log keeps them (save()), the
    // clerk reads the grid's.
    SClientDataSet* ds = error.dataSet();
    TOrvaneDBgrid* grid = nullptr;
    // The grid that shows the dataset, a visible one first.
    for (TOrvaneDBgrid* g : findChildren<TOrvaneDBgrid*>())
        if (g->dataSet() == ds && (!grid || (g->isVisibleTo(this) && !grid->isVisibleTo(this))))
            grid = g;
    QString row;
    // Zero stands for no row, also when the error names no dataset.
    const Bookmark bookmark = ds ? ds->changeBookmark(error.changeIndex()) : 0;
    if (grid && bookmark != 0 && ds->bookmarkValid(bookmark)) {
        // Puts the clerk on the refused row, and must come before currentDisplayRow is read below,
        // which follows the cursor.
        ds->gotoBookmark(bookmark);
        grid->clearRowSelection();
        grid->selectBookmarks({bookmark});
        grid->setFocus(Qt::OtherFocusReason);
        const QAbstractItemModel* model = grid->model();
        const int at = ds->currentDisplayRow();
        // The row as the grid shows it: the columns the clerk cannot type into name it,
        // or the first ones where all can be typed into.
        const auto naming = [&](bool readOnlyOnly, int most) {
            QStringList parts;
            for (int c = 0; c < grid->columnCountOfGrid() && parts.size() < most; ++c) {
                if (readOnlyOnly && !grid->gridColumn(c).readOnly)
                    continue;
                // Read through the grid's model, so the message repeats the text that is on the
                // screen.
                const QString value = model->data(model->index(at, c)).toString().trimmed();
                parts << QStringLiteral("%1 %2").arg(model->headerData(c, Qt::Horizontal).toString(), value);
            }
            return parts;
        };
        // At most three read-only columns, or else the first two of any kind. Headers Contrato and
        // Cargo over 12 and 4 give "Contrato 12, Cargo 4".
        QStringList parts = naming(true, 3);
        if (parts.isEmpty())
            parts = naming(false, 2);
        row = parts.join(QLatin1String(", "));
    }
    const QString what = row.isEmpty() ? QStringLiteral("Una de las filas pendientes no se pudo guardar")
                                       : QStringLiteral("No se pudo guardar la fila de %1").arg(row);
    MessageDlg(QStringLiteral("No se guardaron los cambios; siguen pendientes.\n%1: %2.").arg(what, error.reasonText()),
               MsgDlgType::Error, mbOK, 0);
}

bool TfrmFormaMaestro::saveOutcomeUnknown() const
{
    return DCOMCnction->saveUnsettled();
}

// Writes the unsaved changes to the journal, but spends at most about a tenth of the time on it:
// after a write that took some time, the next one waits nine times as long. If a write took 20 ms
// and ended at 1000 on the clock, the next may start at 1180, and a call at 1100 sets the timer
// for 80 ms.
void TfrmFormaMaestro::journalPending()
{
    if (!m_journalClock.isValid())
        m_journalClock.start();
    const qint64 wait = m_journalWritten < 0 ? 0 : m_journalWritten + 9 * m_journalCost - m_journalClock.elapsed();
    if (wait > 0) {
        if (!m_journalTimer) {
            m_journalTimer = new QTimer(this);
            m_journalTimer->setSingleShot(true);
            connect(m_journalTimer, &QTimer::timeout, this,
                    [this] { Application().guard([this] { journalPending(); }); });
        }
        // A timer already running is left alone. The changes are read when it fires, so that one
        // write covers requests made in the meantime; restarting it could put the write off for as
        // long as the clerk keeps typing.
        if (!m_journalTimer->isActive())
            m_journalTimer->start(int(wait));
        return;
    }
    // This write covers what the waiting one was for.
    if (m_journalTimer)
        m_journalTimer->stop();
    const qint64 began = m_journalClock.elapsed();
    DCOMCnction->journalPending(savedDataSets());
    m_journalWritten = m_journalClock.elapsed();
    // Measured anew at each write, so the pause grows and shrinks with the amount of pending work.
    m_journalCost = m_journalWritten - began;
}

// Brings a delayed write forward. With no timer running there is none to bring forward, and
// nothing happens.
void TfrmFormaMaestro::flushJournal()
{
    if (m_journalTimer && m_journalTimer->isActive()) {
        m_journalTimer->stop();
        // A negative time makes the wait zero in journalPending, so the write happens in this
        // call.
        m_journalWritten = -1;
        journalPending();
    }
}

// Settles what an earlier run left unsaved. It needs the user set by FormCreate, and the datasets
// open, because savedDataSets passes over closed ones. A leftover with a save token is first
// checked with the server; one without a token, or whose save did not happen, is offered to the
// clerk.
TfrmFormaMaestro::JournalSettlement TfrmFormaMaestro::settleJournal()
{
    using Outcome = JournalSettlement::Outcome;
    JournalSettlement& result = m_settlement;
    result = {};
    std::unique_ptr<SaveJournal> journal;
    try {
        // Whose work it is: the database (however it is reached), the user and the
        // company; a digest of it names the file.
        const QString identity = QStringList{DCOMCnction->databaseIdentity(), gStCodiUsua, gStParEmp}.join(QChar(0));
        // The parts of the identity are joined by a null character, so that "a" with "bc" and "ab"
        // with "c" stay different.
        journal = std::make_unique<SaveJournal>(SaveJournal::defaultFolder(), identity);
    } catch (const Exception& e) {
        qWarning("Working without a journal of unsaved changes: %s", e.what());
        // The form goes on without a journal, and the result keeps its default values.
        return result;
    }
    // Read before the connection takes the journal over, since the local pointer is empty after
    // the move.
    const std::optional<JournalContents> left = journal->leftOver();
    DCOMCnction->useJournal(std::move(journal));
    // Called after the leftover has been dealt with, so that restoring rows does not itself ask
    // for journal writes while the old contents are still being settled.
    const auto watch = [this] {
        for (SClientDataSet* ds : savedDataSets()) {
            for (auto signal :
                 {&SClientDataSet::rowsInserted, &SClientDataSet::rowsRemoved, &SClientDataSet::dataReset})
                connect(ds, signal, this, [this] { m_journalLater.request(); });
            connect(ds, &SClientDataSet::rowChanged, this, [this](int) { m_journalLater.request(); });
        }
    };
    if (!left) {
        watch();
        return result;
    }
    result.changes = left->changeCount();
    // Puts the changes back into the datasets with the same names, and returns each of those with
    // the changes it now holds, which adoptUnsettledSave needs.
    const auto restore = [&] {
        std::vector<std::pair<SClientDataSet*, server::Delta>> restored;
        const QList<SClientDataSet*> sets = savedDataSets();
        for (const auto& entry : left->changes) {
            const QString& name = entry.first;
            const auto ds =
                std::find_if(sets.cbegin(), sets.cend(), [&name](SClientDataSet* d) { return d->name() == name; });
            // An entry whose dataset is not among the open ones is passed over.
            if (ds == sets.cend())
                continue;
            (*ds)->restoreChanges(entry.second);
            restored.emplace_back(*ds, (*ds)->delta());
        }
        Application().guard([this] { changesRestored(); });
        return restored;
    };
    if (!left->token.isEmpty()) {
        switch (DCOMCnction->saveOutcome(left->token)) {
        case SDCOMConnection::SaveOutcome::Saved:
            result.outcome = Outcome::Saved;
            // The changes are in the database, so the journal is rewritten with nothing pending.
            DCOMCnction->journalPending({});
            MessageDlg(QStringLiteral(
                           "La grabación que quedó sin confirmar la vez anterior sí se guardó: %1 cambios están en la "
                           "base de datos.")
                           .arg(result.changes),
                       MsgDlgType::Information, mbOK, 0);
            watch();
            updateStatus();
            return result;
        case SDCOMConnection::SaveOutcome::Unknown:
            result.outcome = Outcome::Unknown;
            // The rows come back as pending together with the old token, so that the next save can
            // first find out what became of the earlier one.
            DCOMCnction->adoptUnsettledSave(left->token, restore());
            MessageDlg(QStringLiteral(
                           "Todavía no se sabe si se guardaron los %1 cambios de la grabación que quedó sin confirmar "
                           "la vez anterior. Siguen pendientes y no se enviarán de nuevo hasta saberlo: guarde "
                           "otra vez cuando el servidor responda.")
                           .arg(result.changes),
                       MsgDlgType::Warning, mbOK, 0);
            watch();
            updateStatus();
            return result;
        case SDCOMConnection::SaveOutcome::NotSaved:
            // The server knows the save did not happen, so this is treated like work that was
            // never sent: the clerk decides below.
            break;
        }
    }
    const bool recover =
        MessageDlg(QStringLiteral("Quedaron %1 cambios sin guardar de la vez anterior; no están en la base de "
                                  "datos. ¿Desea recuperarlos como pendientes? Si responde No, se descartan.")
                       .arg(result.changes),
                   MsgDlgType::Confirmation, mbYes | mbNo, 0)
        == mrYes;
    if (recover)
        restore();
    result.outcome = recover ? Outcome::Recovered : Outcome::Dropped;
    // The journal now takes the current state in place of the old contents: the recovered rows
    // after Yes, and without the dropped ones after No.
    journalPending();
    watch();
    updateStatus();
    return result;
}

namespace {

// What the clerk is asked when new novelties repeat saved ones.
QString duplicatesQuestion(const std::vector<server::SavedNovelty>& found)
{
    // A list that fills the screen says nothing more than its first lines.
    constexpr std::size_t kShown = 15;
    QStringList lines;
    for (std::size_t i = 0; i < found.size() && i < kShown; ++i) {
        const server::SavedNovelty& n = found[i];
        lines << QStringLiteral("  Contrato %1 (identificación %2): guardada por %3 el %4 %5")
                     .arg(n.nroCont, QString::number(qint64(n.codEmpl)), n.savedBy, dateToStr(n.savedAt.date()),
                          n.savedAt.time().toString(QStringLiteral("HH:mm")));
    }
    // With 18 repeated novelties, 15 are listed and this line says that there are 3 more.
    if (found.size() > kShown)
        lines << QStringLiteral("  y %1 más").arg(found.size() - kShown);
    return QStringLiteral(
               "%1 de las novedades a guardar ya tienen una novedad guardada del mismo concepto y fecha de pago:\n"
               "%2\n\n¿Guardarlas de todos modos?\n"
               "Sí: guardar todas. No: guardar solo las demás. Cancelar: volver sin guardar.")
        .arg(found.size())
        .arg(lines.join(QLatin1Char('\n')));
}

} // namespace

// Sends the changes and, if the server reports repeated novelties, asks once and sends them again
// with the answer. True means saved, and m_leftOut then lists the contracts skipped at the clerk's
// wish; false means the clerk went back. Other errors pass through to save().
bool TfrmFormaMaestro::applyAsked(const QList<SClientDataSet*>& pending)
{
    // The server decides what repeats a saved novelty, inside the save's own
    // transaction; nothing is written until the clerk has answered.
    server::SaveOptions options;
    m_leftOut.clear();
    for (;;) {
        try {
            // Lives inside the try block, so the normal cursor is back before the handler below
            // shows its question.
            const ScreenCursor busy(Qt::WaitCursor);
            const server::SaveResult result = DCOMCnction->applyUpdates(pending, options);
            for (const server::SavedNovelty& n : result.skipped)
                m_leftOut << n.nroCont;
            return true;
        } catch (const server::DuplicateNovelties& duplicates) {
            // The clerk has already answered once, so a second report is an error for the caller
            // and not another question; this also keeps the loop from running on.
            if (options.duplicates != server::DuplicatePolicy::Refuse)
                throw;
            switch (MessageDlg(duplicatesQuestion(duplicates.found()), MsgDlgType::Confirmation,
                               mbYes | mbNo | mbCancel, 0)) {
            case mrYes:
                options.duplicates = server::DuplicatePolicy::Save;
                break;
            case mrNo:
                options.duplicates = server::DuplicatePolicy::Skip;
                break;
            // Cancel, or any result other than Yes or No. save() then returns false without a
            // further message.
            default:
                return false;
            }
        }
    }
}

// Reverts the open datasets that have a main table. changesCancelled comes last, when each of them
// is back and the panels are up to date.
void TfrmFormaMaestro::cancelChanges()
{
    for (SClientDataSet* ds : DCOMCnction->dataSets())
        if (!ds->sMainTable().isEmpty() && ds->active())
            ds->cancelUpdates();
    updateStatus();
    changesCancelled();
}

// True means the caller may go on: there was nothing pending, the save succeeded, or the changes
// were dropped. A save that fails counts as a no, so the changes are not lost by going on.
bool TfrmFormaMaestro::confirmDiscard(const QString& question)
{
    if (pendingChanges() == 0)
        return true;
    switch (MessageDlg(question, MsgDlgType::Confirmation, mbYes | mbNo | mbCancel, 0)) {
    case mrYes:
        return save();
    case mrNo:
        cancelChanges();
        return true;
    default:
        return false;
    }
}

namespace {

// The largest screen that X servers on common GPUs offer (RandR's maximum is 16384 a
// side on the Intel, AMD and modesetting drivers, as is their compositors' texture
// limit): a window cannot be shown bigger. At 32,767, X11's own limit, one paint needs
// a backing store of 4 GiB and seconds; far beyond it Qt's painting crashes.
constexpr int kMaxSide = 16384;

// Brings a requested side into the range 0 to 16384: -5 becomes 0, and 20000 becomes 16384.
int side(int requested)
{
    return std::clamp(requested, 0, kMaxSide);
}

} // namespace

void TfrmFormaMaestro::CambiarTamano(int a, int b)
{
    resize(side(a), side(b));
}

void TfrmFormaMaestro::CambiarAltura(int h)
{
    resize(width(), side(h));
}

// Unlike savedDataSets, this does not ask whether a dataset is open, so one opened later also
// reports its changes to the panels.
void TfrmFormaMaestro::watchDataSets()
{
    for (SClientDataSet* ds : DCOMCnction->dataSets()) {
        if (ds->sMainTable().isEmpty())
            continue;
        // These three signals share one signature and can be connected in a loop; rowChanged
        // carries a row number and is connected on its own.
        for (auto signal : {&SClientDataSet::rowsInserted, &SClientDataSet::rowsRemoved, &SClientDataSet::dataReset})
            connect(ds, signal, this, [this] { m_statusLater.request(); });
        connect(ds, &SClientDataSet::rowChanged, this, [this](int) { m_statusLater.request(); });
    }
}

// Works out the panels from the present state and keeps nothing between calls, so it can be called
// after a failure as well as after a success.
void TfrmFormaMaestro::updateStatus()
{
    // The engine stays named when the link is lost; the panel says so too.
    const bool reachable = DCOMCnction->reachable();
    pnlMotor->setText(reachable ? DCOMCnction->engineName()
                                : QStringLiteral("%1 · sin conexión").arg(DCOMCnction->engineName()));
    pnlMotor->setToolTip(reachable ? QString() : QStringLiteral("Sin conexión con el servidor de base de datos"));
    const int pending = pendingChanges();
    Panel4->setText(pending == 0 ? QStringLiteral("Sin cambios") : QStringLiteral("Pendientes: %1").arg(pending));
    // The date moves on when the panels are refreshed; no clock drives it.
    PD->setText(dateToStr(QDate::currentDate()));
    // Takes the company from the combo box and not from m_shownCompany, so a declined change must
    // reset the box before calling this.
    pnlEmpresa->setText(cmbEmpresa->currentText());
    pnlUsuario->setText(gStCodiUsua);
    pnlPrograma->setText(gStNombProg);
}

} // namespace orvane
