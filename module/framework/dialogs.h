// SPDX-License-Identifier: Apache-2.0
#pragma once

// Message boxes, the standard error display and modal forms all go through one
// service, so that a test can put a recorder in its place. The default shows them
// with QMessageBox and QDialog::exec.

#include "module/framework/export.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QDialog;

namespace orvane {

enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };

enum MsgDlgButton : unsigned {
    mbYes = 1,
    mbNo = 2,
    mbOK = 4,
    mbCancel = 8,
    mbAbort = 16,
    mbRetry = 32,
    mbIgnore = 64,
};
using MsgDlgButtons = unsigned;

// The button the user pressed.
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

// Progress of a long walk; advance reports how much is done and says whether to go on.
class ORVANE_FRAMEWORK_EXPORT ProgressReporter {
public:
    virtual ~ProgressReporter();
    // False once the user asked to stop.
    virtual bool advance(int done) = 0;
};

// What a call to the server is waiting for, shown once the wait is long enough to
// notice, with a Cancelar button; it closes when destroyed.
class ORVANE_FRAMEWORK_EXPORT WaitDisplay {
public:
    virtual ~WaitDisplay();
    virtual void setText(const QString& text) = 0;
    // True once the user asked to stop waiting.
    virtual bool cancelled() const = 0;
};

class ORVANE_FRAMEWORK_EXPORT DialogService {
public:
    virtual ~DialogService();
    // The wait's display: a small window-modal dialog ("waitDialog", its label
    // "waitLabel", its button "btnCancelar") over the active window.
    virtual std::unique_ptr<WaitDisplay> beginWait(const QString& text);
    // A progress display with a Stop button for |total| steps; it closes when the
    // reporter is destroyed.
    virtual std::unique_ptr<ProgressReporter> beginProgress(const QString& label, int total);
    virtual int messageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int helpContext) = 0;
    // The application's standard display of an error that reached an event.
    virtual void showError(const QString& text) = 0;
    virtual int showModal(QDialog& dialog) = 0;
};

class ORVANE_FRAMEWORK_EXPORT WidgetDialogService : public DialogService {
public:
    int messageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int helpContext) override;
    void showError(const QString& text) override;
    int showModal(QDialog& dialog) override;
};

// The service in use; the framework owns it. Installing one replaces the previous.
ORVANE_FRAMEWORK_EXPORT DialogService& dialogService();
ORVANE_FRAMEWORK_EXPORT void setDialogService(std::unique_ptr<DialogService> service);

ORVANE_FRAMEWORK_EXPORT int MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int helpContext);
ORVANE_FRAMEWORK_EXPORT int ShowModal(QDialog& dialog);

} // namespace orvane
