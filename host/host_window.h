// SPDX-License-Identifier: Apache-2.0
#pragma once

// The host's main window: a frame in which the module's capture window is embedded.

#include <QMainWindow>
#include <QPointer>

#include <functional>

namespace orvane {
class TfrmFormaMaestro;
}

class ModuleLibrary;

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HostWindow(ModuleLibrary& module);

    // Puts the widget behind |windowId| into the frame; false when there is none.
    bool embed(quintptr windowId);
    QWidget* embedded() const { return m_embedded; }
    orvane::TfrmFormaMaestro* masterForm() const;

    // Asks to save pending changes; false when the user keeps the window open.
    bool readyToClose();
    // Unloads the module (once).
    void unloadModule();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void passSize();

    ModuleLibrary& m_module;
    QWidget* m_frame;
    QPointer<QWidget> m_embedded;
    bool m_unloaded = false;
};
