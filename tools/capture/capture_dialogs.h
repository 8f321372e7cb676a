// SPDX-License-Identifier: Apache-2.0
#pragma once

// The tool's answers to every box and modal form the module shows, so that nothing
// waits for a person. Installed before the module is loaded and removed only after it
// is unloaded: the host's question on pending changes at closing comes last.

#include "module/framework/dialogs.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class ReportLines;

namespace orvane {
class TfrmFormaMaestro;
}

class CaptureDialogs : public orvane::DialogService {
public:
    // |report| gives the form of the tool's own texts (the errors it records, its line
    // on a wait given up); it outlives the service.
    explicit CaptureDialogs(const ReportLines& report)
        : m_report(report)
    {
    }

    struct Refusal {
        QString contract; // "number (employee names)", empty when the box was about no contract
        QString message;
    };

    // The form whose current contract an information box is about; null before the
    // window is embedded and after it is unloaded.
    void setForm(orvane::TfrmFormaMaestro* form) { m_form = form; }
    // Acts on a modal dialog as a clerk and returns its modal result; a dialog shown
    // while there is none is cancelled unseen and counted as an error.
    void setModalDriver(std::function<int(QDialog&)> driver) { m_driver = std::move(driver); }

    // Information boxes are refusals (OK); questions are answered No, which discards
    // pending changes, since the tool saves only through the save command; error and
    // warning boxes are errors (OK).
    int messageDlg(const QString& text, orvane::MsgDlgType type, orvane::MsgDlgButtons buttons,
                   int helpContext) override;
    void showError(const QString& text) override;
    int showModal(QDialog& dialog) override;
    // A wait on the server is printed on the standard error as it goes, and given up
    // (as a Cancelar would) once it has lasted |timeoutS| seconds; 0: never.
    std::unique_ptr<orvane::WaitDisplay> beginWait(const QString& text) override;
    void setTimeout(int timeoutS) { m_timeoutS = timeoutS; }

    // While a save runs, its one question (new novelties that repeat saved ones, to
    // save all the same, only the others, or none) gets |answer|: mrYes, mrNo or
    // mrCancel; mrNone outside a save.
    void setSaveAnswer(int answer) { m_saveAnswer = answer; }

    const std::vector<Refusal>& refusals() const { return m_refusals; }
    const QStringList& errors() const { return m_errors; }
    const QStringList& questions() const { return m_questions; }
    // Forgets what was recorded so far (what the start said, once reported).
    void clear()
    {
        m_refusals.clear();
        m_errors.clear();
        m_questions.clear();
    }

private:
    QString currentContract() const;

    orvane::TfrmFormaMaestro* m_form = nullptr;
    std::function<int(QDialog&)> m_driver;
    std::vector<Refusal> m_refusals;
    QStringList m_errors;
    QStringList m_questions;
    int m_timeoutS = 0;
    int m_saveAnswer = orvane::mrNone;
    const ReportLines& m_report;
};

// A box's text on one line.
QString oneLine(const QString& text);
