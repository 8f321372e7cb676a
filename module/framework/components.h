// SPDX-License-Identifier: Apache-2.0
#pragma once

// Components that carry settings and little behaviour: the record navigator, the
// notes, the dataset log and the help information of a form.

#include "module/framework/data_source.h"
#include "module/framework/export.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QToolBar>

#include <functional>

namespace orvane {

// First, prior, next, last, new, delete, save and cancel for the form's dataset.
class ORVANE_FRAMEWORK_EXPORT TOvNavegador : public QToolBar {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Save, Cancel };
    explicit TOvNavegador(QWidget* parent = nullptr);

    void setDataSource(TDataSource* source) { m_source = source; }
    QAction* button(Button which) const { return m_actions[which]; }
    bool confirmDelete() const { return m_confirmDelete; }
    void setConfirmDelete(bool on) { m_confirmDelete = on; }
    QStringList hints() const { return m_hints; }
    void setHints(const QStringList& hints) { m_hints = hints; }

    std::function<void()> onSave;
    std::function<void()> onCancel;

private:
    void run(Button which);

    QPointer<TDataSource> m_source;
    QAction* m_actions[8] = {};
    bool m_confirmDelete = true;
    QStringList m_hints;
};

class ORVANE_FRAMEWORK_EXPORT TOvNotas : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString formTitle;
    QString formName;
};

class ORVANE_FRAMEWORK_EXPORT TOvDatasetLog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool active = false;
};

class ORVANE_FRAMEWORK_EXPORT TOvInfoAyuda : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString helpFile;
    int helpContext = 0;
    QString text; // what Ayuda shows; the window's caption when empty
};

} // namespace orvane
