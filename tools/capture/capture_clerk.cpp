// SPDX-License-Identifier: Apache-2.0
#include "tools/capture/capture_clerk.h"

#include "host/host_window.h"
#include "tools/capture/capture_dialogs.h"
#include "tools/capture/report_lines.h"

#include "module/framework/dataset/client_dataset.h"
#include "module/framework/db_grid.h"
#include "module/framework/master_form.h"
#include "module/framework/radio_group.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

using namespace orvane;

// The widgets a clerk uses, by object name: outside the module only this table knows them.
const struct {
    const char* searchButton = "SpeedButton5"; // opens the concept search
    const char* conceptName = "DBEnom_conc"; // the chosen concept's name
    const char* quantity = "EdtCan_nove";
    const char* value = "EdtVal_tota";
    const char* includeAll = "IncAllBtn";
    const char* save = "mnuGuardar"; // Archivo > Guardar, with its keys
    const char* searchDialog = "FrmBuscar";
    const char* searchMode = "RGBusqueda"; // its first button searches by name
    const char* searchText = "Edit1";
    const char* conceptList = "DBGrid1";
    const char* conceptField = "nom_conc"; // the list's column of names
} kWidgets;

double secondsOf(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

class Clerk {
public:
    Clerk(HostWindow& window, CaptureDialogs& dialogs, const CaptureRequest& request, ReportLines& report)
        : m_window(window),
          m_dialogs(dialogs),
          m_request(request),
          m_report(report)
    {
    }

    int run();

private:
    template<typename T> T* widget(QWidget& parent, const char* name)
    {
        T* found = parent.findChild<T*>(QLatin1String(name));
        if (!found)
            m_missing << QLatin1String(name);
        return found;
    }

    template<typename... Args> int fail(const char* source, const Args&... args)
    {
        m_report.say(source, args...);
        return 1;
    }

    // The dialog compares the trimmed text, ignoring case.
    bool begins(const QString& name) const
    {
        return name.startsWith(m_request.conceptPrefix.trimmed(), Qt::CaseInsensitive);
    }

    bool activate();
    bool settleEarlierRun();
    int capture();
    int searchDialog(QDialog& dialog);
    void chooseInSearch(QDialog& dialog);
    int typeAmount(QLineEdit& edit);
    int includeAllAndSave(QAbstractButton& includeAll);

    HostWindow& m_window;
    CaptureDialogs& m_dialogs;
    const CaptureRequest& m_request;
    ReportLines& m_report;
    TfrmFormaMaestro* m_form = nullptr;
    QStringList m_missing;
    QStringList m_possible; // the concept names offered, when none matched
    QString m_searchProblem; // a line of the report, already in its form
};

int Clerk::run()
{
    const int code = settleEarlierRun() ? capture() : 3;
    if (!m_request.screenshot.isEmpty()) {
        if (m_window.grab().save(m_request.screenshot))
            m_report.say(QT_TRANSLATE_NOOP("ReportLines", "screenshot: %1"), m_request.screenshot);
        else
            m_report.say(QT_TRANSLATE_NOOP("ReportLines", "could not write %1"), m_request.screenshot);
    }
    return code;
}

// Focus changes and the save's keys work only in the active window. Another window on
// the display (another clerk's) may take the activation between two steps, so a step
// that needs it brings the window back first; within a step no event is handled that
// could take it away again.
bool Clerk::activate()
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_window.activateWindow();
        if (QTest::qWaitForWindowActive(&m_window, 2000))
            return true;
    }
    m_report.say(QT_TRANSLATE_NOOP("ReportLines", "the window did not become active"));
    return false;
}

// What the module's start found of an earlier run, said first: false when that run's
// save is of unknown outcome still, so that nothing may be sent.
bool Clerk::settleEarlierRun()
{
    m_form = m_window.masterForm();
    if (!m_form)
        return true; // capture() says what is wrong
    using Outcome = TfrmFormaMaestro::JournalSettlement::Outcome;
    const TfrmFormaMaestro::JournalSettlement& earlier = m_form->journalSettlement();
    switch (earlier.outcome) {
    case Outcome::Nothing:
        break;
    case Outcome::Saved:
        m_report.say(QT_TRANSLATE_NOOP("ReportLines", "earlier run: its save is in the database, %1 novelties"),
                     QString::number(earlier.changes));
        break;
    case Outcome::Recovered:
    case Outcome::Dropped:
        // The tool answers No to taking them back: this run captures afresh.
        m_report.say(QT_TRANSLATE_NOOP("ReportLines", "earlier run: %1 novelties never saved, dropped"),
                     QString::number(earlier.changes));
        break;
    case Outcome::Unknown:
        m_report.say(QT_TRANSLATE_NOOP("ReportLines",
                                       "earlier run: outcome unknown, %1 novelties may or may not be saved; "
                                       "nothing is sent until the server can tell"),
                     QString::number(earlier.changes));
        return false;
    }
    m_dialogs.clear();
    return true;
}

int Clerk::capture()
{
    m_form = m_window.masterForm();
    if (!m_form)
        return fail(QT_TRANSLATE_NOOP("ReportLines", "the embedded window is not a master form"));
    auto* search = widget<QAbstractButton>(*m_form, kWidgets.searchButton);
    auto* conceptName = widget<QLineEdit>(*m_form, kWidgets.conceptName);
    auto* quantity = widget<QLineEdit>(*m_form, kWidgets.quantity);
    auto* value = widget<QLineEdit>(*m_form, kWidgets.value);
    auto* includeAll = widget<QAbstractButton>(*m_form, kWidgets.includeAll);
    if (!m_missing.isEmpty())
        return fail(QT_TRANSLATE_NOOP("ReportLines", "the embedded window is not a capture window (no %1)"),
                    m_missing.join(QLatin1String(", ")));

    m_dialogs.setModalDriver([this](QDialog& dialog) { return searchDialog(dialog); });
    QTest::mouseClick(search, Qt::LeftButton);
    m_dialogs.setModalDriver(nullptr);
    if (!m_searchProblem.isEmpty()) {
        m_report.line(m_searchProblem);
        return 1;
    }
    if (!m_possible.isEmpty() || !begins(conceptName->text())) {
        m_report.say(QT_TRANSLATE_NOOP("ReportLines", "no concept the user may use begins with \"%1\""),
                     m_request.conceptPrefix);
        m_report.say(QT_TRANSLATE_NOOP("ReportLines", "possible concepts:"));
        for (const QString& name : std::as_const(m_possible))
            m_report.line(QStringLiteral("  ") + name);
        return 1;
    }
    m_report.say(QT_TRANSLATE_NOOP("ReportLines", "concept: %1"), conceptName->text());

    QLineEdit* amount = value->isEnabled() ? value : quantity->isEnabled() ? quantity : nullptr;
    if (!amount)
        return fail(QT_TRANSLATE_NOOP("ReportLines", "the concept takes neither a quantity nor a value"));
    if (const int code = typeAmount(*amount))
        return code;
    return includeAllAndSave(*includeAll);
}

int Clerk::searchDialog(QDialog& dialog)
{
    if (dialog.objectName() != QLatin1String(kWidgets.searchDialog)) {
        m_searchProblem = m_report.text(QT_TRANSLATE_NOOP("ReportLines", "an unexpected dialog %1 was cancelled"),
                                        dialog.objectName());
        return mrCancel;
    }
    QTimer::singleShot(0, &dialog, [this, &dialog] {
        chooseInSearch(dialog);
        // A dialog left open would wait for a clerk who is not there.
        if (dialog.isVisible()) {
            if (m_searchProblem.isEmpty())
                m_searchProblem =
                    m_report.text(QT_TRANSLATE_NOOP("ReportLines", "the search dialog did not close on its keys"));
            dialog.reject();
        }
    });
    return dialog.exec() == QDialog::Accepted ? mrOk : mrCancel;
}

void Clerk::chooseInSearch(QDialog& dialog)
{
    auto* mode = widget<TRadioGroup>(dialog, kWidgets.searchMode);
    auto* text = widget<QLineEdit>(dialog, kWidgets.searchText);
    auto* list = widget<TOrvaneDBgrid>(dialog, kWidgets.conceptList);
    const QList<QRadioButton*> modes = mode ? mode->findChildren<QRadioButton*>() : QList<QRadioButton*>();
    if (!m_missing.isEmpty() || modes.isEmpty() || !list->dataSet()) {
        m_searchProblem =
            m_report.text(QT_TRANSLATE_NOOP("ReportLines", "the search dialog is not the one expected (no %1)"),
                          m_missing.join(QLatin1String(", ")));
        return;
    }
    // What follows reaches the dialog's widgets whether or not it is the active window.
    QTest::mouseClick(modes.first(), Qt::LeftButton);
    QTest::mouseClick(text, Qt::LeftButton);
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(text, m_request.conceptPrefix);
    if (mode->itemIndex() != 0) {
        m_searchProblem =
            m_report.text(QT_TRANSLATE_NOOP("ReportLines", "the search dialog did not take the search by name"));
        return;
    }
    if (begins(list->dataSet()->fieldByName(QString::fromLatin1(kWidgets.conceptField)).asString())) {
        QTest::keyClick(text, Qt::Key_Return); // the default button: accept
        return;
    }
    int column = 0;
    while (column < list->columnCountOfGrid()
           && list->gridColumn(column).fieldName != QLatin1String(kWidgets.conceptField))
        ++column;
    const QAbstractItemModel* rows = list->model();
    for (int row = 0; row < rows->rowCount(); ++row)
        m_possible << rows->data(rows->index(row, column)).toString();
    if (m_possible.isEmpty())
        m_possible << m_report.text(QT_TRANSLATE_NOOP("ReportLines", "(none)"));
    QTest::keyClick(text, Qt::Key_Escape);
}

int Clerk::typeAmount(QLineEdit& edit)
{
    if (!activate())
        return 1;
    const qsizetype errors = m_dialogs.errors().size();
    QTest::mouseClick(&edit, Qt::LeftButton);
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&edit, m_request.amount);
    QTest::keyClick(&edit, Qt::Key_Tab);
    if (m_dialogs.errors().size() > errors)
        return fail(QT_TRANSLATE_NOOP("ReportLines", "amount refused: %1"),
                    m_dialogs.errors().mid(errors).join(QLatin1String("; ")));
    if (edit.hasFocus())
        return fail(QT_TRANSLATE_NOOP("ReportLines", "the focus did not leave the amount, so its checks did not run"));
    return 0;
}

int Clerk::includeAllAndSave(QAbstractButton& includeAll)
{
    qsizetype errors = m_dialogs.errors().size();
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(&includeAll, Qt::LeftButton);
    const double includeSeconds = secondsOf(timer);
    double saveSeconds = -1; // not saved
    m_report.say(QT_TRANSLATE_NOOP("ReportLines", "include all: %1 s"), m_report.number(includeSeconds, 2));
    const int generated = m_form->pendingChanges();

    // Archivo > Guardar by its keys, pressed where the focus is; they reach the form's
    // action only from a widget inside it.
    QAction* save = m_form->menuAction(QString::fromLatin1(kWidgets.save));
    bool reachable = false;
    qsizetype questionsBefore = m_dialogs.questions().size();
    if (m_dialogs.errors().size() == errors && save && !save->shortcut().isEmpty()) {
        if (!activate())
            return 1;
        QWidget* focus = QApplication::focusWidget();
        reachable = focus && m_form->isAncestorOf(focus);
        if (reachable) {
            m_report.say(QT_TRANSLATE_NOOP("ReportLines", "saving"));
            timer.start();
            const int answer = m_request.duplicates == QLatin1String("save") ? mrYes
                : m_request.duplicates == QLatin1String("skip")              ? mrNo
                                                                             : mrCancel;
            questionsBefore = m_dialogs.questions().size();
            m_dialogs.setSaveAnswer(answer);
            QTest::keySequence(focus, save->shortcut());
            if (m_form->saveOutcomeUnknown() && focus == QApplication::focusWidget()) {
                // As the error tells the clerk: save again. The save is first asked about
                // by its token (on another server when this one died), then sent again
                // only if it never committed; still unknown, nothing is sent.
                for (const QString& error : m_dialogs.errors().mid(errors))
                    m_report.say(QT_TRANSLATE_NOOP("ReportLines", "error: %1"), error);
                m_report.say(QT_TRANSLATE_NOOP("ReportLines", "the save's outcome was lost; saving again"));
                // Told already; what the run ends with is decided by the second save.
                errors = m_dialogs.errors().size();
                QTest::keySequence(focus, save->shortcut());
            }
            m_dialogs.setSaveAnswer(mrNone);
            saveSeconds = secondsOf(timer);
            m_report.say(QT_TRANSLATE_NOOP("ReportLines", "save: %1 s"), m_report.number(saveSeconds, 2));
        }
    }
    // The same two figures for a script, to be set beside a benchmark's.
    m_report.say(QT_TRANSLATE_NOOP("ReportLines", "timing: include_all=%1 save=%2"), m_report.number(includeSeconds, 4),
                 m_report.number(saveSeconds, 4));
    const int left = m_form->pendingChanges();
    if (m_form->saveOutcomeUnknown()) {
        // Neither saved nor pending: the database holds all of them or none, and only it can tell.
        m_report.say(QT_TRANSLATE_NOOP("ReportLines",
                                       "outcome unknown: %1 novelties may or may not be saved; run again to learn it"),
                     QString::number(left));
        for (const QString& error : m_dialogs.errors().mid(errors))
            m_report.say(QT_TRANSLATE_NOOP("ReportLines", "error: %1"), error);
        return 3;
    }
    const QStringList duplicates = m_dialogs.questions().mid(questionsBefore);
    const QStringList leftOut = left == 0 ? m_form->leftOutBySave() : QStringList();
    QString saved = m_report.text(QT_TRANSLATE_NOOP("ReportLines", "%1 novelties saved"),
                                  QString::number(generated - left - leftOut.size()));
    if (left > 0)
        saved += m_report.text(QT_TRANSLATE_NOOP("ReportLines", ", %1 still pending"), QString::number(left));
    if (!leftOut.isEmpty())
        saved += m_report.text(QT_TRANSLATE_NOOP("ReportLines", ", %1 left out as already saved (%2)"),
                               QString::number(leftOut.size()), leftOut.join(QLatin1String(", ")));
    else if (!duplicates.isEmpty() && left == 0)
        saved += m_report.text(QT_TRANSLATE_NOOP("ReportLines", ", already saved ones saved again as asked"));
    m_report.line(saved);
    // A refusal about no contract is the include's own (a header check): nothing was
    // generated for any contract, and none is to blame.
    QStringList unincluded;
    std::vector<CaptureDialogs::Refusal> contracts;
    for (const CaptureDialogs::Refusal& r : m_dialogs.refusals()) {
        if (r.contract.isEmpty())
            unincluded << r.message;
        else
            contracts.push_back(r);
    }
    m_report.say(QT_TRANSLATE_NOOP("ReportLines", "%1 contracts refused"), QString::number(contracts.size()));
    for (const CaptureDialogs::Refusal& r : contracts)
        m_report.line(QStringLiteral("  %1: %2").arg(r.contract, r.message));
    for (const QString& refusal : unincluded)
        m_report.say(QT_TRANSLATE_NOOP("ReportLines", "include refused: %1"), refusal);
    for (const QString& error : m_dialogs.errors().mid(errors))
        m_report.say(QT_TRANSLATE_NOOP("ReportLines", "error: %1"), error);
    if (m_dialogs.errors().size() > errors || !unincluded.isEmpty())
        return 1;
    if (!reachable)
        return fail(
            QT_TRANSLATE_NOOP("ReportLines", "the save command has no keys that reach it from the focused widget"));
    if (left > 0 && !duplicates.isEmpty())
        return fail(QT_TRANSLATE_NOOP("ReportLines", "nothing saved: %1 (--duplicates=skip or save to go on)"),
                    duplicates.join(QLatin1String(" ")));
    if (left > 0)
        return fail(QT_TRANSLATE_NOOP("ReportLines", "the save left novelties pending"));
    return 0;
}

} // namespace

int captureAsClerk(HostWindow& window, CaptureDialogs& dialogs, const CaptureRequest& request, ReportLines& report)
{
    return Clerk(window, dialogs, request, report).run();
}
