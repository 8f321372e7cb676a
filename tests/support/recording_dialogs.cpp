// SPDX-License-Identifier: Apache-2.0
#include "tests/support/recording_dialogs.h"

#include "platform/rtl/exception.h"

#include <QDialog>
#include <QMetaObject>

namespace orvane::test {

namespace {

// Stands in for the real dialogs: message boxes, errors, modal dialogs and progress each add an
// entry to one shared list and return without waiting for a user. What they answer comes from
// settings a test makes beforehand, so answers, hooks and handlers must be in place before the
// code under test runs.
QString kindOf(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning:
        return QStringLiteral("warning");
    case MsgDlgType::Error:
        return QStringLiteral("error");
    case MsgDlgType::Information:
        return QStringLiteral("information");
    case MsgDlgType::Confirmation:
        return QStringLiteral("confirmation");
    case MsgDlgType::Custom:
        break;
    }
    return QStringLiteral("custom");
}

class RecordedProgress : public ProgressReporter {
public:
    explicit RecordedProgress(int stopAfter)
        : m_stopAfter(stopAfter)
    {
    }
    // With a limit of 3, advance(2) returns true and advance(3) returns false; a limit of 0 stops
    // at the first call.
    bool advance(int done) override { return m_stopAfter < 0 || done < m_stopAfter; }

private:
    int m_stopAfter;
};

} // namespace

std::unique_ptr<ProgressReporter> RecordingDialogService::beginProgress(const QString& label, int total)
{
    m_entries.push_back({QStringLiteral("progress"), QStringLiteral("%1 (%2)").arg(label).arg(total), 0, 0});
    auto progress = std::make_unique<RecordedProgress>(m_stopAfter);
    // The limit serves one progress only; a later one runs to its end unless a test sets it again.
    m_stopAfter = -1;
    return progress;
}

int RecordingDialogService::messageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int helpContext)
{
    m_entries.push_back({kindOf(type), text, buttons, helpContext});
    if (m_onMessage)
        m_onMessage(text);
    if (!m_messageError.isEmpty())
        throw Exception(m_messageError);
    if (m_answer != 0)
        return m_answer;
    // With no answer set, Yes|No gives mrYes, No|Cancel gives mrCancel, and no buttons at all
    // gives mrOk.
    return (buttons & mbOK) || buttons == 0 ? mrOk : (buttons & mbYes) ? mrYes : mrCancel;
}

void RecordingDialogService::showError(const QString& text)
{
    m_entries.push_back({QStringLiteral("exception"), text, mbOK, 0});
}

void RecordingDialogService::onModal(const QString& className, std::function<int(QDialog&)> handler)
{
    m_modal.emplace_back(className, std::move(handler));
}

int RecordingDialogService::showModal(QDialog& dialog)
{
    m_entries.push_back({QStringLiteral("modal"), QString::fromLatin1(dialog.metaObject()->className()), 0, 0});
    // Shown and hidden again, as exec would, so the dialog's show handling runs.
    dialog.show();
    int result = mrCancel;
    // Searched from the newest, so a later handler overrides an earlier one. Since inherits()
    // accepts base classes, a handler for QDialog takes every dialog that no newer handler
    // matches.
    for (auto it = m_modal.rbegin(); it != m_modal.rend(); ++it) {
        if (dialog.inherits(it->first.toLatin1().constData())) {
            result = it->second(dialog);
            break;
        }
    }
    dialog.hide();
    return result;
}

QStringList RecordingDialogService::texts() const
{
    QStringList list;
    for (const Entry& e : m_entries)
        list << e.text;
    return list;
}

} // namespace orvane::test
