// SPDX-License-Identifier: Apache-2.0
#pragma once

// For tests: a dialog service that records what would have been shown and answers
// without waiting. Installed with setDialogService, which then owns it.

#include "module/framework/dialogs.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orvane::test {

class RecordingDialogService : public DialogService {
public:
    struct Entry {
        QString kind; // "information", "warning", "error", "confirmation", "custom", "exception", "modal"
        QString text;
        MsgDlgButtons buttons = 0;
        int helpContext = 0;
    };

    int messageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int helpContext) override;
    void showError(const QString& text) override;
    // Shows the dialog, runs the handler given for its class (else answers
    // mrCancel) and hides it again.
    int showModal(QDialog& dialog) override;

    // What messageDlg answers; OK by default (Yes when OK is not offered).
    void setAnswer(int result) { m_answer = result; }
    // Once set, every message box is recorded and then raises Exception(|text|), as a
    // box that cannot be shown would; empty: boxes answer again.
    void setMessageError(const QString& text) { m_messageError = text; }
    // Runs |hook| with each message box's text while the box would be shown, after
    // recording it; empty: none.
    void onMessage(std::function<void(const QString&)> hook) { m_onMessage = std::move(hook); }
    // The next progress is stopped once |steps| are done (-1: never).
    void setStopAfter(int steps) { m_stopAfter = steps; }
    std::unique_ptr<ProgressReporter> beginProgress(const QString& label, int total) override;
    // How a modal dialog of |className| is handled: the handler acts on it and returns the result.
    void onModal(const QString& className, std::function<int(QDialog&)> handler);

    const std::vector<Entry>& entries() const { return m_entries; }
    QStringList texts() const;
    void clear() { m_entries.clear(); }

private:
    std::vector<Entry> m_entries;
    int m_answer = 0;
    QString m_messageError;
    int m_stopAfter = -1;
    std::function<void(const QString&)> m_onMessage;
    std::vector<std::pair<QString, std::function<int(QDialog&)>>> m_modal;
};

} // namespace orvane::test
