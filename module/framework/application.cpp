// SPDX-License-Identifier: Apache-2.0
#include "module/framework/application.h"

#include "module/framework/dialogs.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/log_categories.h"

#include <QCursor>
#include <QGuiApplication>

namespace orvane {

TApplication& Application()
{
    static TApplication application;
    return application;
}

QString TApplication::title() const
{
    return m_title.isEmpty() ? QGuiApplication::applicationDisplayName() : m_title;
}

void TApplication::setScreenCursor(Qt::CursorShape shape)
{
    if (shape == m_cursor)
        return;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (m_cursor != Qt::ArrowCursor)
            QGuiApplication::restoreOverrideCursor();
        if (shape != Qt::ArrowCursor)
            QGuiApplication::setOverrideCursor(QCursor(shape));
    }
    m_cursor = shape;
}

void TApplication::showException(const std::exception& error)
{
    try {
        // The errors a clerk is shown, for the administrator too (no message carries a
        // password: the connection and the login say so in their contracts).
        qCWarning(lcCapture).noquote() << "error shown:" << messageOf(error);
        dialogService().showError(messageOf(error));
    } catch (...) {
        // Nothing more can be shown when showing the error itself fails.
    }
}

void TApplication::showUnknownError() noexcept
{
    try {
        dialogService().showError(QStringLiteral("Error desconocido"));
    } catch (...) {
    }
}

} // namespace orvane
