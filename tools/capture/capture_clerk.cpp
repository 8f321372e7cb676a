// SPDX-License-Identifier: Apache-2.0
#include "tools/capture/capture_clerk.h"

#include "host/host_window.h"
#include "tools/capture/capture_dialogs.h"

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
#include <QTextStream>
#include <QTimer>

namespace {

using namespace orvane;

// The widgets a clerk uses, by object name: outside the module only this table knows them.
const struct {
    const char* searchButton = "SpeedButton5"; // opens the concept search
    const char* conceptName = "DBEnom_conc";   // the chosen concept's name
    const char* quantity = "EdtCan_nove";
    const char* value = "EdtVal_tota";
    const char* includeAll = "IncAllBtn";
    const char* save = "mnuGuardar";           // Archivo > Guardar, with its keys
    const char* searchDialog = "FrmBuscar";
    const char* searchMode = "RGBusqueda";     // its first button searches by name
    const char* searchText = "Edit1";
    const char* conceptList = "DBGrid1";
    const char* conceptField = "nom_conc";     // the list's column of names
} kWidgets;

double secondsOf(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

QString seconds(double value)
{
    return QString::number(value, 'f', 2) + QStringLiteral(" s");
}

class Clerk {
public:
    Clerk(HostWindow& window, CaptureDialogs& dialogs, const CaptureRequest& request, QTextStream& out)
        : m_window(window), m_dialogs(dialogs), m_request(request), m_out(out)
    {
    }

    int run();

private:
    template <typename T>
    T* widget(QWidget& parent, const char* name)
    {
        T* found = parent.findChild<T*>(QLatin1String(name));
        if (!found)
            m_missing << QLatin1String(name);
        return found;
    }

    int fail(const QString& text)
    {
        m_out << text << "\n";
        return 1;
    }

    // The dialog compares the trimmed text, ignoring case.
    bool begins(const QString& name) const
    {
        return name.startsWith(m_request.conceptPrefix.trimmed(), Qt::CaseInsensitive);
    }

    bool activate();
    int capture();
    int searchDialog(QDialog& dialog);
    void chooseInSearch(QDialog& dialog);
    int typeAmount(QLineEdit& edit);
    int includeAllAndSave(QAbstractButton& includeAll);

    HostWindow& m_window;
    CaptureDialogs& m_dialogs;
    const CaptureRequest& m_request;
    QTextStream& m_out;
    TfrmFormaMaestro* m_form = nullptr;
    QStringList m_missing;
    QStringList m_possible; // the concept names offered, when none matched
    QString m_searchProblem;
};

int Clerk::run()
{
    const int code = capture();
    if (!m_request.screenshot.isEmpty())
        m_out << (m_window.grab().save(m_request.screenshot) ? "screenshot: " : "could not write ") << m_request.screenshot
              << "\n";
    m_out.flush();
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
    m_out << "the window did not become active\n";
    return false;
}

int Clerk::capture()
{
    m_form = m_window.masterForm();
    if (!m_form)
        return fail(QStringLiteral("the embedded window is not a master form"));
    auto* search = widget<QAbstractButton>(*m_form, kWidgets.searchButton);
    auto* conceptName = widget<QLineEdit>(*m_form, kWidgets.conceptName);
    auto* quantity = widget<QLineEdit>(*m_form, kWidgets.quantity);
    auto* value = widget<QLineEdit>(*m_form, kWidgets.value);
    auto* includeAll = widget<QAbstractButton>(*m_form, kWidgets.includeAll);
    if (!m_missing.isEmpty())
        return fail(QStringLiteral("the embedded window is not a capture window (no %1)").arg(m_missing.join(QLatin1String(", "))));

    m_dialogs.setModalDriver([this](QDialog& dialog) { return searchDialog(dialog); });
    QTest::mouseClick(search, Qt::LeftButton);
    m_dialogs.setModalDriver(nullptr);
    if (!m_searchProblem.isEmpty())
        return fail(m_searchProblem);
    if (!m_possible.isEmpty() || !begins(conceptName->text())) {
        m_out << "no concept the user may use begins with \"" << m_request.conceptPrefix << "\"\npossible concepts:\n";
        for (const QString& name : std::as_const(m_possible))
            m_out << "  " << name << "\n";
        return 1;
    }
    m_out << "concept: " << conceptName->text() << "\n";
    // Told at once, as the steps after it are, so that whoever watches knows where the run is.
    m_out.flush();

    QLineEdit* amount = value->isEnabled() ? value : quantity->isEnabled() ? quantity : nullptr;
    if (!amount)
        return fail(QStringLiteral("the concept takes neither a quantity nor a value"));
    if (const int code = typeAmount(*amount))
        return code;
    return includeAllAndSave(*includeAll);
}

int Clerk::searchDialog(QDialog& dialog)
{
    if (dialog.objectName() != QLatin1String(kWidgets.searchDialog)) {
        m_searchProblem = QStringLiteral("an unexpected dialog %1 was cancelled").arg(dialog.objectName());
        return mrCancel;
    }
    QTimer::singleShot(0, &dialog, [this, &dialog] {
        chooseInSearch(dialog);
        // A dialog left open would wait for a clerk who is not there.
        if (dialog.isVisible()) {
            if (m_searchProblem.isEmpty())
                m_searchProblem = QStringLiteral("the search dialog did not close on its keys");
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
        m_searchProblem = QStringLiteral("the search dialog is not the one expected (no %1)").arg(m_missing.join(QLatin1String(", ")));
        return;
    }
    // What follows reaches the dialog's widgets whether or not it is the active window.
    QTest::mouseClick(modes.first(), Qt::LeftButton);
    QTest::mouseClick(text, Qt::LeftButton);
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(text, m_request.conceptPrefix);
    if (mode->itemIndex() != 0) {
        m_searchProblem = QStringLiteral("the search dialog did not take the search by name");
        return;
    }
    if (begins(list->dataSet()->fieldByName(QString::fromLatin1(kWidgets.conceptField)).asString())) {
        QTest::keyClick(text, Qt::Key_Return); // the default button: accept
        return;
    }
    int column = 0;
    while (column < list->columnCountOfGrid() && list->gridColumn(column).fieldName != QLatin1String(kWidgets.conceptField))
        ++column;
    const QAbstractItemModel* rows = list->model();
    for (int row = 0; row < rows->rowCount(); ++row)
        m_possible << rows->data(rows->index(row, column)).toString();
    if (m_possible.isEmpty())
        m_possible << QStringLiteral("(none)");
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
        return fail(QStringLiteral("amount refused: %1").arg(m_dialogs.errors().mid(errors).join(QLatin1String("; "))));
    if (edit.hasFocus())
        return fail(QStringLiteral("the focus did not leave the amount, so its checks did not run"));
    return 0;
}

int Clerk::includeAllAndSave(QAbstractButton& includeAll)
{
    const qsizetype errors = m_dialogs.errors().size();
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(&includeAll, Qt::LeftButton);
    const double includeSeconds = secondsOf(timer);
    double saveSeconds = -1; // not saved
    m_out << "include all: " << seconds(includeSeconds) << "\n";
    m_out.flush();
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
            m_out << "saving\n";
            m_out.flush();
            timer.start();
            const int answer = m_request.duplicates == QLatin1String("save")   ? mrYes
                               : m_request.duplicates == QLatin1String("skip") ? mrNo
                                                                                : mrCancel;
            questionsBefore = m_dialogs.questions().size();
            m_dialogs.setSaveAnswer(answer);
            QTest::keySequence(focus, save->shortcut());
            m_dialogs.setSaveAnswer(mrNone);
            saveSeconds = secondsOf(timer);
            m_out << "save: " << seconds(saveSeconds) << "\n";
        }
    }
    // The same two figures for a script, to be set beside a benchmark's.
    m_out << "timing: include_all=" << QString::number(includeSeconds, 'f', 4)
          << " save=" << QString::number(saveSeconds, 'f', 4) << "\n";
    const int left = m_form->pendingChanges();
    const QStringList duplicates = m_dialogs.questions().mid(questionsBefore);
    const QStringList leftOut = left == 0 ? m_form->leftOutBySave() : QStringList();
    m_out << (generated - left - leftOut.size()) << " novelties saved";
    if (left > 0)
        m_out << ", " << left << " still pending";
    if (!leftOut.isEmpty())
        m_out << ", " << leftOut.size() << " left out as already saved (" << leftOut.join(QLatin1String(", ")) << ")";
    else if (!duplicates.isEmpty() && left == 0)
        m_out << ", already saved ones saved again as asked";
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
    m_out << "\n" << contracts.size() << " contracts refused\n";
    for (const CaptureDialogs::Refusal& r : contracts)
        m_out << "  " << r.contract << ": " << r.message << "\n";
    for (const QString& refusal : unincluded)
        m_out << "include refused: " << refusal << "\n";
    for (const QString& error : m_dialogs.errors().mid(errors))
        m_out << "error: " << error << "\n";
    if (m_dialogs.errors().size() > errors || !unincluded.isEmpty())
        return 1;
    if (!reachable)
        return fail(QStringLiteral("the save command has no keys that reach it from the focused widget"));
    if (left > 0 && !duplicates.isEmpty())
        return fail(QStringLiteral("nothing saved: %1 (--duplicates=skip or save to go on)").arg(duplicates.join(QLatin1String(" "))));
    if (left > 0)
        return fail(QStringLiteral("the save left novelties pending"));
    return 0;
}

} // namespace

int captureAsClerk(HostWindow& window, CaptureDialogs& dialogs, const CaptureRequest& request, QTextStream& out)
{
    return Clerk(window, dialogs, request, out).run();
}
