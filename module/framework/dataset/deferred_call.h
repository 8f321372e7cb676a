// SPDX-License-Identifier: Apache-2.0
#pragma once

// A call made once the events run, however often it is asked for before then: views
// follow a dataset that one command moves thousands of times before anything paints.
// A member of its context object; a call still queued when that object goes is dropped.

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <utility>

namespace orvane {

class DeferredCall {
public:
    DeferredCall(QObject* context, std::function<void()> action)
        : m_context(context),
          m_action(std::move(action))
    {
    }

    void request()
    {
        if (m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_pending = false;
                m_action();
            },
            Qt::QueuedConnection);
    }

private:
    QObject* m_context;
    std::function<void()> m_action;
    bool m_pending = false;
};

} // namespace orvane
