// SPDX-License-Identifier: Apache-2.0
// The client dataset as views see it: rows as shown, a row being inserted included,
// read or painted as the active record without the cursor moving.

#include "module/framework/dataset/client_dataset.h"

#include "module/framework/dataset/active_record.h"

namespace orvane {

// Serves rows by display position, where the row at m_cursor counts as the edit row while the
// state is Insert or Edit. Its stored fields are read from m_buffer, those of other rows from
// m_store through the slot that m_order gives. Calculated fields go through an ActiveRecordScope
// set on the same source. A pending insert adds one to the count: three ordered rows show as four.
int SClientDataSet::displayRowCount() const
{
    if (!active())
        return 0;
    return m_order.size() + (m_state == DataSetState::Insert ? 1 : 0);
}

int SClientDataSet::currentDisplayRow() const
{
    return active() ? m_cursor : -1;
}

bool SClientDataSet::isEditRow(int row) const
{
    return (m_state == DataSetState::Insert || m_state == DataSetState::Edit) && row == m_cursor;
}

QVariant SClientDataSet::displayValue(int row, const Field& field)
{
    if (!active() || row < 0 || row >= displayRowCount())
        return {};
    const bool editRow = isEditRow(row);
    if (!field.calculated())
        return editRow ? m_buffer[std::size_t(field.index())] : m_store.value(m_order.at(row), field.index());
    const ActiveRecordScope shown(*this, editRow, editRow ? kNoSlot : m_order.at(row));
    return shown.calculated(field);
}

void SClientDataSet::withDisplayRow(int row, const std::function<void()>& action)
{
    if (!active() || row < 0 || row >= displayRowCount())
        return;
    const bool editRow = isEditRow(row);
    const ActiveRecordScope shown(*this, editRow, editRow ? kNoSlot : m_order.at(row));
    action();
}

void SClientDataSet::moveToDisplayRow(int row)
{
    // Returning here skips checkBrowseMode and the cursor move, so the edit under way on this row
    // goes on.
    if (row == m_cursor && (m_state == DataSetState::Insert || m_state == DataSetState::Edit))
        return;
    checkBrowseMode();
    moveCursor(row);
    m_bof = m_cursor <= 0;
    m_eof = false;
}

} // namespace orvane
