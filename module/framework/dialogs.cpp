// SPDX-License-Identifier: Apache-2.0
#include "module/framework/dialogs.h"

#include "module/framework/application.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

namespace {

// Shows message boxes, progress, waits and modal forms through one replaceable service. The free
// functions MessageDlg and ShowModal go to dialogService(), which returns the object held here,
// and setDialogService swaps that object. The static local is built on first use, so an early call
// during start-up already finds a service. The base class itself answers beginWait and
// beginProgress with widget displays, so a replacement service inherits them unless it overrides
// them. Those displays do not block: the caller drives them and reads the answer from advance() or
// cancelled().
std::unique_ptr<DialogService>& current()
{
    static std::unique_ptr<DialogService> service = std::make_unique<WidgetDialogService>();
    return service;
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
        m_dialog.setWindowTitle(Application().title());
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(0); // only long work asks for one
        // With both of these off, reaching the total neither hides nor resets the dialog; it stays
        // until its owner destroys the reporter.
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setValue(0);
    }

    // The first call always gets through, because m_shown is not valid yet. Later calls within 50
    // ms of the last painting return true without looking at the dialog, so a stop is reported by
    // the next call that gets through. With steps of 10 ms, about one call in five paints.
    bool advance(int done) override
    {
        // Painting and hearing the Stop button cost far more than a step (a modal
        // dialog's setValue handles events too), so both happen a few times a second.
        if (m_shown.isValid() && m_shown.elapsed() < kIntervalMs)
            return true;
        m_dialog.setValue(done);
        // Other handlers of the program can run in here, so the walk that calls advance must
        // tolerate them.
        QCoreApplication::processEvents();
        // Started after the painting, so the time that took does not use up the interval.
        m_shown.start();
        return !m_dialog.wasCanceled();
    }

private:
    static constexpr qint64 kIntervalMs = 50;
    QProgressDialog m_dialog;
    QElapsedTimer m_shown;
};

} // namespace

WaitDisplay::~WaitDisplay() = default;

namespace {

class WidgetWait : public WaitDisplay {
public:
    explicit WidgetWait(const QString& text)
        : m_dialog(QApplication::activeWindow())
    {
        m_dialog.setObjectName(QStringLiteral("waitDialog"));
        m_dialog.setWindowTitle(Application().title());
        m_dialog.setWindowModality(Qt::ApplicationModal);
        // Closing the box is not an answer: the button is.
        m_dialog.setWindowFlag(Qt::WindowCloseButtonHint, false);
        auto* layout = new QVBoxLayout(&m_dialog);
        m_label = new QLabel(text, &m_dialog);
        m_label->setObjectName(QStringLiteral("waitLabel"));
        m_label->setWordWrap(true);
        m_label->setMinimumWidth(320);
        layout->addWidget(m_label);
        auto* button = new QPushButton(QStringLiteral("Cancelar"), &m_dialog);
        button->setObjectName(QStringLiteral("btnCancelar"));
        button->setDefault(true);
        layout->addWidget(button, 0, Qt::AlignRight);
        // A click records the wish and leaves the box up with its button disabled; the box goes
        // when the owner of the wait destroys it.
        QObject::connect(button, &QPushButton::clicked, &m_dialog, [this, button] {
            m_cancelled = true;
            button->setEnabled(false);
            m_label->setText(m_label->text() + QStringLiteral("\nCancelando…"));
        });
        // Escape rejects a QDialog even without a close button, so that way out counts as
        // cancelling too.
        QObject::connect(&m_dialog, &QDialog::rejected, &m_dialog, [this] { m_cancelled = true; });
        m_dialog.show();
        button->setFocus();
    }

    void setText(const QString& text) override
    {
        // After a cancel the text is frozen, so that a late update cannot overwrite the line added
        // by the button.
        if (!m_cancelled && m_label->text() != text) {
            m_label->setText(text);
            m_dialog.adjustSize(); // a longer text must not be cut
        }
    }
    bool cancelled() const override { return m_cancelled; }

private:
    QDialog m_dialog;
    // Owned by m_dialog, its parent.
    QLabel* m_label = nullptr;
    bool m_cancelled = false;
};

} // namespace

std::unique_ptr<WaitDisplay> DialogService::beginWait(const QString& text)
{
    return std::make_unique<WidgetWait>(text);
}

std::unique_ptr<ProgressReporter> DialogService::beginProgress(const QString& label, int total)
{
    return std::make_unique<WidgetProgress>(label, total);
}

// One table serves both ways: its bits choose the buttons to add, and the clicked button is looked
// up in it for the result. For mbYes | mbNo (1 | 2 = 3) the box gets Yes and No, and a click on No
// returns mrNo, 7. The help context is ignored.
int WidgetDialogService::messageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int)
{
    QMessageBox box(QApplication::activeWindow());
    box.setText(text);
    box.setWindowTitle(Application().title());
    switch (type) {
    case MsgDlgType::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgDlgType::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgDlgType::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgDlgType::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgDlgType::Custom:
        break;
    }
    const struct {
        MsgDlgButton button;
        QMessageBox::StandardButton standard;
        int result;
    } map[] = {
        {mbYes, QMessageBox::Yes, mrYes},
        {mbNo, QMessageBox::No, mrNo},
        {mbOK, QMessageBox::Ok, mrOk},
        {mbCancel, QMessageBox::Cancel, mrCancel},
        {mbAbort, QMessageBox::Abort, mrAbort},
        {mbRetry, QMessageBox::Retry, mrRetry},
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
    // Reached when the clicked button matches no entry of the table: the answer is then Cancel if
    // that was offered, and OK otherwise.
    return (buttons & mbCancel) ? mrCancel : mrOk;
}

void WidgetDialogService::showError(const QString& text)
{
    QMessageBox::critical(QApplication::activeWindow(), Application().title(), text);
}

// Any code other than Accepted, a form's own done() values included, becomes mrCancel.
int WidgetDialogService::showModal(QDialog& dialog)
{
    return dialog.exec() == QDialog::Accepted ? mrOk : mrCancel;
}

DialogService& dialogService()
{
    return *current();
}

void setDialogService(std::unique_ptr<DialogService> service)
{
    // A null service brings back the widget one, so dialogService() always has an object to
    // return. The previous service is destroyed here, and references to it end with it.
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
