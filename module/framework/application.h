// SPDX-License-Identifier: Apache-2.0
#pragma once

// The application object shared by the host and every module: the current company
// (Tag), the screen's mouse cursor, the owner of the objects a module creates, and
// the guard through which every handler that Qt calls runs.

#include "module/framework/export.h"

#include <QObject>
#include <QString>

#include <exception>
#include <utility>

namespace orvane {

class ORVANE_FRAMEWORK_EXPORT TApplication : public QObject {
    Q_OBJECT
public:
    // The current company code; the master form sets it, modules only read it.
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Qt::ArrowCursor is the default shape; any other shows over every window.
    Qt::CursorShape screenCursor() const { return m_cursor; }
    void setScreenCursor(Qt::CursorShape shape);

    // The name message boxes and progress displays carry as their title. Qt appends a
    // set application display name to every top-level window's title on X11 (" — name"),
    // which doubled the host's name on the module's own windows: a host names itself
    // here instead.
    QString title() const;
    void setTitle(const QString& title) { m_title = title; }

    // Shows an error that reached an event, through the dialog service.
    void showException(const std::exception& error);

    // Runs |handler|, routing any error that escapes it to showException, so Qt's
    // event loop never sees an exception.
    template<typename Handler> void guard(Handler&& handler) noexcept
    {
        try {
            std::forward<Handler>(handler)();
        } catch (const std::exception& error) {
            showException(error);
        } catch (...) {
            showUnknownError();
        }
    }

private:
    void showUnknownError() noexcept;

    int m_tag = 0;
    QString m_title;
    Qt::CursorShape m_cursor = Qt::ArrowCursor;
};

ORVANE_FRAMEWORK_EXPORT TApplication& Application();

} // namespace orvane
