// SPDX-License-Identifier: Apache-2.0
#include "module/framework/components.h"

#include "module/framework/application.h"
#include "module/framework/data_source.h"
#include "module/framework/dataset/client_dataset.h"
#include "module/framework/dialogs.h"

#include <QAction>

namespace orvane {

// Builds a tool bar of eight actions and turns each press into a move or an edit on the data
// source's dataset. Presses run inside the application's guard, so an error thrown on the way is
// shown instead of reaching Qt's event loop. Save and cancel go to the callbacks the form sets,
// whatever the dataset's state; the others do nothing without an active dataset.
TOvNavegador::TOvNavegador(QWidget* parent)
    : QToolBar(parent)
{
    setIconSize(QSize(16, 16));
    const struct {
        Button button;
        const char* text;
        const char* tip;
    } buttons[] = {
        {First, "|◀", "Primero"},        {Prior, "◀", "Anterior"},
        {Next, "▶", "Siguiente"},        {Last, "▶|", "Último"},
        {Insert, "+", "Nuevo"},          {Delete, "−", "Eliminar"},
        {Save, "✔", "Guardar (Ctrl+S)"}, {Cancel, "✖", "Cancelar cambios"},
    };
    for (const auto& b : buttons) {
        QAction* action = addAction(QString::fromUtf8(b.text));
        action->setToolTip(QString::fromUtf8(b.tip));
        action->setObjectName(QStringLiteral("nav") + QString::number(b.button));
        // Copied because the handler runs long after the loop variable is gone.
        const Button which = b.button;
        connect(action, &QAction::triggered, this, [this, which] { Application().guard([&] { run(which); }); });
        m_actions[b.button] = action;
    }
}

void TOvNavegador::run(Button which)
{
    // Looked up at each press, so a changed dataset is followed and a destroyed source reads as
    // null.
    SClientDataSet* ds = m_source ? m_source->dataSet() : nullptr;
    if (which == Save) {
        if (onSave)
            onSave();
        return;
    }
    if (which == Cancel) {
        if (onCancel)
            onCancel();
        return;
    }
    if (!ds || !ds->active())
        return;
    switch (which) {
    case First:
        ds->first();
        break;
    case Prior:
        ds->prior();
        break;
    case Next:
        ds->next();
        break;
    case Last:
        ds->last();
        break;
    case Insert:
        ds->append();
        break;
    case Delete:
        // An empty dataset asks nothing; with confirmation on, any answer but yes keeps the
        // record.
        if (!ds->isEmpty()
            && (!m_confirmDelete
                || MessageDlg(QStringLiteral("¿Eliminar el registro?"), MsgDlgType::Confirmation, mbYes | mbNo, 0)
                    == mrYes))
            ds->remove();
        break;
    default:
        break;
    }
}

} // namespace orvane
