// SPDX-License-Identifier: Apache-2.0
#include "host/host_window.h"

#include "host/module_library.h"

#include "module/framework/dialogs.h"
#include "module/framework/master_form.h"

#include <algorithm>

#include <QCloseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int kFrameAllowance = 40;

} // namespace

HostWindow::HostWindow(ModuleLibrary& module)
    : m_module(module),
      m_frame(new QWidget(this))
{
    setObjectName(QStringLiteral("HostWindow"));
    setWindowTitle(QStringLiteral("Orvane"));
    m_frame->setObjectName(QStringLiteral("HostFrame"));
    setCentralWidget(m_frame);
    // The usual size where the screen has room for it, the screen's room where it has
    // not (a scaled desktop), leaving some for the window manager's title bar and borders.
    const QRect room = screen()->availableGeometry();
    resize(std::min(820, room.width() - kFrameAllowance / 2), std::min(680, room.height() - kFrameAllowance));
}

bool HostWindow::embed(quintptr windowId)
{
    QWidget* widget = QWidget::find(WId(windowId));
    if (!widget)
        return false;
    m_embedded = widget;
    setWindowTitle(QStringLiteral("Orvane - %1").arg(widget->windowTitle()));
    // The window keeps the application's icon, the one the menu entry shows.
    widget->setParent(m_frame);
    widget->move(0, 0);
    widget->show();
    passSize();
    return true;
}

orvane::TfrmFormaMaestro* HostWindow::masterForm() const
{
    return qobject_cast<orvane::TfrmFormaMaestro*>(m_embedded.data());
}

void HostWindow::passSize()
{
    if (m_embedded && !m_unloaded && m_module.entries().resize)
        m_module.entries().resize(m_frame->width(), m_frame->height());
}

void HostWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    passSize();
}

bool HostWindow::readyToClose()
{
    orvane::TfrmFormaMaestro* form = masterForm();
    if (!form || m_unloaded)
        return true;
    return form->confirmDiscard(QStringLiteral("Hay novedades sin guardar. ¿Desea guardarlas antes de salir?"));
}

void HostWindow::unloadModule()
{
    if (m_unloaded || !m_module.entries().unload)
        return;
    m_unloaded = true;
    if (m_embedded) {
        // The module frees its window itself; take it out of our frame first.
        m_embedded->hide();
        m_embedded->setParent(nullptr);
    }
    m_module.entries().unload();
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    if (!readyToClose()) {
        event->ignore();
        return;
    }
    unloadModule();
    event->accept();
}
