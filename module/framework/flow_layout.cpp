// SPDX-License-Identifier: Apache-2.0
#include "module/framework/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace orvane {

// Lays items out from left to right and starts a new row when the next one does not fit. The same
// routine, arrange, measures for heightForWidth and places for setGeometry, so the height promised
// is the height used. Empty items, such as hidden widgets, take no room. The layout owns the items
// it holds and deletes them with itself.
FlowLayout::FlowLayout(int spacing)
{
    setSpacing(spacing);
}

FlowLayout::~FlowLayout()
{
    for (QLayoutItem* item : m_items)
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.push_back(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[std::size_t(index)] : nullptr;
}

// The caller owns the item returned. Null for an index out of range ends a loop that keeps taking
// item 0.
QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = m_items[std::size_t(index)];
    m_items.erase(m_items.begin() + index);
    return item;
}

QSize FlowLayout::itemSize(const QLayoutItem& item)
{
    // Never narrower than its content asks: a panel shows its whole text.
    return item.sizeHint().expandedTo(item.minimumSize()).boundedTo(item.maximumSize());
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest item; as high as the items are in one column at most,
    // which heightForWidth refines for the width given.
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(itemSize(*item));
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // All in one row.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize s = itemSize(*item);
        // The gap goes before an item, except the first: widths 50 and 60 with spacing 2 give 50 +
        // 2 + 60 = 112.
        width += (width > 0 ? spacing() : 0) + s.width();
        height = std::max(height, s.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize s = itemSize(*item);
        // The first item of a row stays there even when it is too wide, or it would leave an empty
        // row behind. In an area 100 wide with spacing 2, an item of 60 leaves x at 62; one of 50
        // would end at 112, so it wraps.
        if (x > area.x() && x + s.width() > area.x() + area.width()) {
            x = area.x();
            y += rowHeight + spacing();
            rowHeight = 0;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), s));
        x += s.width() + spacing();
        rowHeight = std::max(rowHeight, s.height());
    }
    const QMargins m = contentsMargins();
    // The top margin is already in y.
    return y + rowHeight - rect.y() + m.bottom();
}

} // namespace orvane
