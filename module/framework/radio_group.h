// SPDX-License-Identifier: Apache-2.0
#pragma once

// A group box of radio buttons with an item index (-1: none selected).

#include "module/framework/export.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

#include <initializer_list>

namespace orvane {

class ORVANE_FRAMEWORK_EXPORT TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* parent = nullptr);
    void setItems(const QStringList& items, int columns = 1);
    QStringList items() const;
    int itemIndex() const;
    void setItemIndex(int index);
    QList<QAbstractButton*> buttons() const { return m_group->buttons(); }

signals:
    void itemIndexChanged(int index);

private:
    // Tab stops on the checked button (the first when none is); the arrows move
    // within the group.
    void keepOneTabStop();

    QButtonGroup* m_group;
};

// Sets the tab order through |widgets| in turn. A radio group stands for its buttons,
// of which Tab reaches the checked one: the group box itself takes no focus.
ORVANE_FRAMEWORK_EXPORT void setTabChain(std::initializer_list<QWidget*> widgets);

} // namespace orvane
