// SPDX-License-Identifier: Apache-2.0
#include "module/framework/radio_group.h"

#include <QGridLayout>
#include <QRadioButton>

#include <vector>

namespace orvane {

// Gives each radio button its position in the item list as its group id, so the id Qt reports is
// directly the item index. Each newly checked button, whether by click or by setItemIndex, reaches
// the idToggled handler, which moves the tab stop and then emits itemIndexChanged. setTabChain
// reads a group's buttons at the time of the call, and setItems replaces them, so the chain has to
// be set after the items.
TRadioGroup::TRadioGroup(QWidget* parent)
    : QGroupBox(parent),
      m_group(new QButtonGroup(this))
{
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // A change of selection toggles two buttons; only the one switched on counts, so listeners
        // get one signal, and none when the selection is cleared.
        if (on) {
            keepOneTabStop();
            emit itemIndexChanged(id);
        }
    });
}

void TRadioGroup::keepOneTabStop()
{
    const QList<QAbstractButton*> all = m_group->buttons();
    // value(0) gives null for an empty group, and then the loop has nothing to visit.
    QAbstractButton* stop = m_group->checkedButton() ? m_group->checkedButton() : all.value(0);
    for (QAbstractButton* b : all)
        b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void setTabChain(std::initializer_list<QWidget*> widgets)
{
    std::vector<QWidget*> chain;
    for (QWidget* w : widgets) {
        if (auto* group = qobject_cast<TRadioGroup*>(w)) {
            for (QAbstractButton* b : group->buttons())
                chain.push_back(b);
        } else {
            chain.push_back(w);
        }
    }
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TRadioGroup::setItems(const QStringList& items, int columns)
{
    // buttons() returns its own list, so taking buttons out of the group does not disturb the
    // loop.
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    // A widget holds one layout at a time: the old grid must go before the new one can be
    // installed.
    delete layout();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 4, 4);
    grid->setVerticalSpacing(0);
    // Rounded up and filled column by column: 5 items in 2 columns give 3 rows, so item 3 lands in
    // row 0 of column 1.
    const int perColumn = (int(items.size()) + columns - 1) / std::max(columns, 1);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        m_group->addButton(button, i);
        grid->addWidget(button, perColumn ? i % perColumn : 0, perColumn ? i / perColumn : 0);
    }
    keepOneTabStop();
}

QStringList TRadioGroup::items() const
{
    QStringList list;
    for (QAbstractButton* b : m_group->buttons())
        list << b->text();
    return list;
}

int TRadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

void TRadioGroup::setItemIndex(int index)
{
    if (QAbstractButton* b = m_group->button(index)) {
        b->setChecked(true);
        return;
    }
    // No item: an exclusive group has to let go of its checked button first.
    if (QAbstractButton* checked = m_group->checkedButton()) {
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
    keepOneTabStop();
}

} // namespace orvane
