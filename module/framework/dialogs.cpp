#include "framework/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPushButton>

namespace orvane {

namespace {

std::unique_ptr<DialogService>& current()
{
    static std::unique_ptr<DialogService> service = std::make_unique<WidgetDialogService>();
    return service;
}

QString kindOf(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning: return QStringLiteral("warning");
    case MsgDlgType::Error: return QStringLiteral("error");
    case MsgDlgType::Information: return QStringLiteral("information");
    case MsgDlgType::Confirmation: return QStringLiteral("confirmation");
    case MsgDlgType::Custom: break;
    }
    return QStringLiteral("custom");
}

} // namespace

DialogService::~DialogService() = default;
ProgressReporter::~ProgressReporter() = default;

namespace {

class WidgetProgress : public ProgressReporter {
public:
    WidgetProgress(const QString& label, int total)
        : m_dialog(label, QStringLiteral("&Detener"), 0, total, QApplication::activeWindow())
    {
        m_dialog.setWindowTitle(QApplication::applicationDisplayName());
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(0); // only long work asks for one
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setValue(0);
    }

    bool advance(int done) override
    {
        m_dialog.setValue(done);
        // Paint the count and hear the Stop button between two steps.
        QCoreApplication::processEvents();
        return !m_dialog.wasCanceled();
    }

private:
    QProgressDialog m_dialog;
};

class RecordedProgress : public ProgressReporter {
public:
    explicit RecordedProgress(int stopAfter) : m_stopAfter(stopAfter) {}
    bool advance(int done) override { return m_stopAfter < 0 || done < m_stopAfter; }

private:
    int m_stopAfter;
};

} // namespace

std::unique_ptr<ProgressReporter> DialogService::beginProgress(const QString& label, int total)
{
    return std::make_unique<WidgetProgress>(label, total);
}

std::unique_ptr<ProgressReporter> RecordingDialogService::beginProgress(const QString& label, int total)
{
    m_entries.push_back({QStringLiteral("progress"), QStringLiteral("%1 (%2)").arg(label).arg(total), 0, 0});
    auto progress = std::make_unique<RecordedProgress>(m_stopAfter);
    m_stopAfter = -1;
    return progress;
}

int WidgetDialogService::messageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int)
{
    QMessageBox box(QApplication::activeWindow());
    box.setText(text);
    box.setWindowTitle(QApplication::applicationDisplayName());
    switch (type) {
    case MsgDlgType::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgDlgType::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgDlgType::Information: box.setIcon(QMessageBox::Information); break;
    case MsgDlgType::Confirmation: box.setIcon(QMessageBox::Question); break;
    case MsgDlgType::Custom: break;
    }
    const struct {
        MsgDlgButton button;
        QMessageBox::StandardButton standard;
        int result;
    } map[] = {
        {mbYes, QMessageBox::Yes, mrYes},       {mbNo, QMessageBox::No, mrNo},
        {mbOK, QMessageBox::Ok, mrOk},          {mbCancel, QMessageBox::Cancel, mrCancel},
        {mbAbort, QMessageBox::Abort, mrAbort}, {mbRetry, QMessageBox::Retry, mrRetry},
        {mbIgnore, QMessageBox::Ignore, mrIgnore},
    };
    for (const auto& m : map)
        if (buttons & m.button)
            box.addButton(m.standard);
    if (buttons == 0)
        box.addButton(QMessageBox::Ok);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const auto& m : map)
        if (m.standard == clicked)
            return m.result;
    return (buttons & mbCancel) ? mrCancel : mrOk;
}

void WidgetDialogService::showError(const QString& text)
{
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), text);
}

int WidgetDialogService::showModal(QDialog& dialog)
{
    return dialog.exec() == QDialog::Accepted ? mrOk : mrCancel;
}

int RecordingDialogService::messageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int helpContext)
{
    m_entries.push_back({kindOf(type), text, buttons, helpContext});
    if (m_answer != 0)
        return m_answer;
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

DialogService& dialogService()
{
    return *current();
}

void setDialogService(std::unique_ptr<DialogService> service)
{
    current() = service ? std::move(service) : std::make_unique<WidgetDialogService>();
}

int MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int helpContext)
{
    return dialogService().messageDlg(text, type, buttons, helpContext);
}

int ShowModal(QDialog& dialog)
{
    return dialogService().showModal(dialog);
}

} // namespace orvane
