/*
 * Drives the embedded capture window as a clerk would: it searches a concept, enters an amount,
 * includes all contracts, saves and reports the outcome to |out|. ScriptedDialogs is installed
 * before the first click, so that boxes raised through the dialog service are answered in code
 * while their texts are collected. The report and the exit code come from those texts and from the
 * form's count of pending changes, so the service is removed only after both are done.
 */
#include "host/scripted_capture.h"

#include "host/host_window.h"

#include "module/framework/data_source.h"
#include "module/framework/dataset/client_dataset.h"
#include "module/framework/dialogs.h"
#include "module/framework/master_form.h"
#include "module/framework/radio_group.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QTextStream>

namespace {

using namespace orvane;

struct Refusal {
    QString contract;
    QString message;
};

// Answers every box without waiting and remembers which contract each refusal was for.
class ScriptedDialogs : public DialogService {
public:
    // Keeps references only: the form, the script and the stream must outlive the service.
    ScriptedDialogs(TfrmFormaMaestro& form, const ScriptedCapture& script, QTextStream& out)
        : m_form(form), m_script(script), m_out(out) {}

    int messageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int) override
    {
        // An information box counts as a refusal, of the contract on which the dataset stands at
        // that moment; other types are only printed.
        if (type == MsgDlgType::Information) {
            SClientDataSet* contracts = m_form.dtsFrm->dataSet();
            QString who;
            // Without a current record the name stays empty, but the refusal is still counted.
            if (contracts && contracts->active() && !contracts->isEmpty())
                who = QStringLiteral("%1 (%2 %3 %4)")
                          .arg(contracts->fieldByName(u"nro_cont").asString(), contracts->fieldByName(u"cod_empl").asString(),
                               contracts->fieldByName(u"DtfNomEmpl").asString().trimmed(),
                               contracts->fieldByName(u"DtfApeEmpl").asString().trimmed());
            // Keeps each refusal on one report line: "a\rb" becomes "a / b".
            refusals.push_back({who, QString(text).replace(QLatin1Char('\r'), QLatin1String(" / "))});
        } else {
            m_out << "message: " << text << "\n";
        }
        // A box offering OK, or no buttons, gets OK; a Yes/No question gets Yes.
        return (buttons & mbOK) || buttons == 0 ? mrOk : mrYes;
    }

    void showError(const QString& text) override
    {
        errors << text;
        m_out << "error: " << text << "\n";
    }

    int showModal(QDialog& dialog) override
    {
        // Only the search dialog is scripted; another one runs its own event loop until it is
        // closed.
        if (dialog.objectName() != QLatin1String("FrmBuscar"))
            return dialog.exec() == QDialog::Accepted ? mrOk : mrCancel;
        // Search by name, type the first letters, accept.
        dialog.show();
        if (auto* mode = dialog.findChild<TRadioGroup*>(QStringLiteral("RGBusqueda")))
            mode->setItemIndex(0);
        if (auto* text = dialog.findChild<QLineEdit*>(QStringLiteral("Edit1")))
            text->setText(m_script.conceptName);
        // Accepted without exec(), so no event loop waits for input.
        dialog.accept();
        dialog.hide();
        return mrOk;
    }

    std::vector<Refusal> refusals;
    QStringList errors;

private:
    TfrmFormaMaestro& m_form;
    const ScriptedCapture& m_script;
    QTextStream& m_out;
};

template <typename T>
T* child(QWidget& form, const char* name)
{
    return form.findChild<T*>(QLatin1String(name));
}

} // namespace

int runScriptedCapture(HostWindow& window, const ScriptedCapture& script, QTextStream& out)
{
    TfrmFormaMaestro* form = window.masterForm();
    auto* search = form ? child<QAbstractButton>(*form, "SpeedButton5") : nullptr;
    auto* includeAll = form ? child<QAbstractButton>(*form, "IncAllBtn") : nullptr;
    auto* value = form ? child<QLineEdit>(*form, "EdtVal_tota") : nullptr;
    auto* quantity = form ? child<QLineEdit>(*form, "EdtCan_nove") : nullptr;
    // A null form leaves all four pointers null, so this one test covers it too.
    if (!search || !includeAll || !value || !quantity) {
        out << "the embedded window is not a capture window\n";
        return 1;
    }
    auto dialogs = std::make_unique<ScriptedDialogs>(*form, script, out);
    // Moving the unique_ptr hands over ownership but leaves the object in place, so this reference
    // holds until the service is replaced.
    ScriptedDialogs& answers = *dialogs;
    setDialogService(std::move(dialogs));

    // click() runs its slots before returning, so the concept can be read right after it.
    search->click();
    auto* nameEdit = child<QLineEdit>(*form, "DBEnom_conc");
    const QString chosen = nameEdit ? nameEdit->text() : QString();
    // Chosen after the search, to go by the fields' state once a concept is picked.
    QLineEdit* amount = value->isEnabled() ? value : quantity;
    amount->setText(script.amount);
    out << "concept: " << chosen << ", " << (amount == value ? "value " : "quantity ") << script.amount << "\n";
    includeAll->click();
    // Taken before saving, as the difference gives the number saved: 12 generated and 2 left
    // prints "10 novelties saved, 2 still pending" and returns 1.
    const int generated = form->pendingChanges();
    form->menuAction(QStringLiteral("mnuGuardar"))->trigger();
    const int left = form->pendingChanges();
    out << (generated - left) << " novelties saved";
    if (left > 0)
        out << ", " << left << " still pending";
    out << "\n" << answers.refusals.size() << " contracts refused\n";
    for (const Refusal& r : answers.refusals)
        out << "  " << r.contract << ": " << r.message << "\n";
    // A picture that cannot be written is reported but does not change the exit code.
    if (!script.screenshot.isEmpty())
        out << (window.grab().save(script.screenshot) ? "screenshot: " : "could not write ") << script.screenshot << "\n";
    out.flush();
    // Refusals alone do not fail the run; pending changes or errors do. Computed before the
    // service goes, since it reads |answers|.
    const int code = left == 0 && answers.errors.isEmpty() ? 0 : 1;
    setDialogService(nullptr); // destroys |answers|
    return code;
}
