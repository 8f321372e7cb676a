// SPDX-License-Identifier: Apache-2.0
// The client dataset's writes: the row being edited or inserted, posting it, deleting
// rows, and the pending changes that the change log keeps until they are applied.

#include "module/framework/dataset/client_dataset.h"

#include "module/framework/dataset/change_log.h"
#include "module/framework/dataset/dcom_connection.h"
#include "module/framework/dataset/key_index.h"

#include <algorithm>
#include <unordered_set>

#include <QCoreApplication>

namespace orvane {

// Keeps the row being written in a buffer apart from the stored rows: append and edit fill it,
// field writes change it, and post copies it into the record store, while cancel drops it. The
// store, the row order, the change log and the key indexes describe the same rows, so each path
// that posts, deletes, restores or undoes rows brings them into line before views are told.
// Deleted rows leave the order but stay known to the change log, which is how cancelUpdates brings
// them back. Signals that announce a change go out before the rows change, and their counterparts
// after the cursor and calculated values are settled.
void SClientDataSet::writeField(const Field& field, const QVariant& value)
{
    // A calculated value goes to the active record and not into the buffer, so it never marks the
    // row modified and is never posted.
    if (field.calculated()) {
        if (!m_calculating)
            fail(QCoreApplication::translate("ClientDataSet",
                                             "The calculated field '%1' is set only while its row is calculated")
                     .arg(field.fieldName()));
        m_active.calc[std::size_t(field.index())] = field.convert(value);
        return;
    }
    // While the calculated-field handler runs, data fields refuse writes even in edit or insert
    // state.
    if (m_calculating || (m_state != DataSetState::Edit && m_state != DataSetState::Insert))
        fail(QCoreApplication::translate("ClientDataSet", "Dataset not in edit or insert mode"));
    // The value is converted before anything is marked, so an error raised by the conversion
    // leaves the buffer and the modified flag as they were.
    m_buffer[std::size_t(field.index())] = field.convert(value);
    m_modified = true;
    // Computed on the next read of a calculated field, or when the row is left.
    m_active.fromBuffer = true;
    m_active.slot = kNoSlot;
    m_active.stale = true;
    // A row being inserted shows once it is posted (or cancelled); an edited row shows
    // each change as it is typed.
    if (notifying() && m_state == DataSetState::Edit && rowShown(currentDisplayRow()))
        emit rowChanged(currentDisplayRow());
}

void SClientDataSet::append()
{
    // This has to come before the cursor is remembered, because leaving a pending edit or insert
    // can itself post a row and move the cursor.
    checkBrowseMode();
    // cancel returns to this position; it is -1 when the dataset had no rows.
    m_positionBeforeInsert = m_cursor;
    m_buffer.assign(m_dataFields.size(), QVariant());
    m_modified = false;
    // The new row is shown one past the posted rows without being in m_order yet: with 5 posted
    // rows it is display row 5.
    const int row = m_order.size();
    // In a batch the row is told of later, with the others appended meanwhile.
    const bool told = notifying() && m_appendBatches == 0;
    if (told)
        emit rowsAboutToBeInserted(row, row);
    m_cursor = row;
    m_state = DataSetState::Insert;
    m_eof = true;
    m_bof = false;
    calculate(true, kNoSlot);
    if (told)
        emit rowsInserted();
    if (notifying()) {
        emit stateChanged();
        if (told)
            emit currentRowChanged(row);
        else
            m_announceLater.request();
    }
}

void SClientDataSet::edit()
{
    requireActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (m_order.empty())
        fail(QCoreApplication::translate("ClientDataSet", "Cannot perform this operation on an empty dataset"));
    // The buffer starts as a copy of the stored row, so fields that are not written post their old
    // values again.
    const std::uint32_t slot = currentSlot();
    m_buffer.resize(m_dataFields.size());
    for (std::size_t c = 0; c < m_dataFields.size(); ++c)
        m_buffer[c] = m_store.value(slot, int(c));
    m_modified = false;
    setState(DataSetState::Edit);
    calculate(true, kNoSlot);
}

void SClientDataSet::post()
{
    requireActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        fail(QCoreApplication::translate("ClientDataSet", "Dataset not in edit or insert mode"));
    if (unfinishedInsert())
        fail(QCoreApplication::translate("ClientDataSet", "The row being inserted is unfinished"));
    // The handler runs while the row is still in edit or insert state and before the required
    // fields are checked, so a value it writes counts for that check.
    if (m_beforePost)
        m_beforePost(*this);
    // Every refusal comes before the first change to the store, so a refused post leaves the
    // buffer and the state untouched.
    for (Field* f : m_dataFields)
        if (f->required() && m_buffer[std::size_t(f->index())].isNull())
            fail(QCoreApplication::translate("ClientDataSet", "Field '%1' must have a value").arg(f->fieldName()));
    if (m_state == DataSetState::Insert) {
        // A row being inserted gets its slot only here; until then neither the change log nor the
        // key indexes know of it.
        const std::uint32_t slot = m_store.allocate();
        for (std::size_t c = 0; c < m_dataFields.size(); ++c)
            m_store.setValue(slot, int(c), m_buffer[c]);
        m_order.append(slot);
        m_changes->inserted(slot);
        m_keys->add(m_store, slot);
        m_cursor = m_order.size() - 1;
    } else {
        const std::uint32_t slot = currentSlot();
        // An edit that wrote nothing skips all of this and adds no pending change.
        if (m_modified) {
            // The change log must see the slot before the new values overwrite the old ones, and
            // the key indexes drop the row before its key can change and take it back afterwards.
            m_changes->aboutToModify(slot);
            m_keys->remove(slot);
            for (std::size_t c = 0; c < m_dataFields.size(); ++c)
                m_store.setValue(slot, int(c), m_buffer[c]);
            m_keys->add(m_store, slot);
        }
    }
    leaveEdit();
}

void SClientDataSet::leaveEdit()
{
    m_buffer.clear();
    m_modified = false;
    m_state = DataSetState::Browse;
    // Computed after the state is back to Browse, so that the values come from the stored row and
    // no longer from the buffer.
    calculateCurrent();
    if (notifying()) {
        if (rowShown(m_cursor))
            emit rowChanged(m_cursor);
        emit stateChanged();
    }
}

void SClientDataSet::cancel()
{
    requireActive();
    if (m_state == DataSetState::Insert) {
        // The inserted row is not in m_order, so the number of posted rows is its display row.
        const int row = m_order.size();
        // Out of insert state before any view hears of it, so nothing can post the row.
        m_state = DataSetState::Browse;
        m_buffer.clear();
        m_modified = false;
        // A row of a batch that views never heard of goes without a word to them.
        const bool told = notifying() && rowShown(row);
        if (told)
            emit rowsAboutToBeRemoved(row);
        // The remembered position may be -1, which becomes row 0 if there are rows. The empty case
        // is handled apart because std::clamp needs an upper bound no lower than its lower one.
        m_cursor = m_order.empty() ? -1 : std::clamp(m_positionBeforeInsert, 0, m_order.size() - 1);
        calculateCurrent();
        if (told) {
            m_announcedRows = row; // it was the last row they knew of
            emit rowsRemoved();
        }
        if (notifying()) {
            emit stateChanged();
            if (rowShown(m_cursor))
                emit currentRowChanged(m_cursor);
        }
    } else if (m_state == DataSetState::Edit) {
        // The store was not touched during the edit, so dropping the buffer is all the undoing
        // needed.
        leaveEdit();
    }
}

void SClientDataSet::remove()
{
    requireActive();
    // A row being inserted was never stored, so deleting it is the same as cancelling it and
    // leaves no pending change.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (m_state == DataSetState::Edit)
        cancel();
    if (m_order.empty())
        fail(QCoreApplication::translate("ClientDataSet", "Cannot perform this operation on an empty dataset"));
    // Views hear of a batch's rows first, so that the row they are told goes is theirs.
    announceAppended();
    const int row = m_cursor;
    const std::uint32_t slot = currentSlot();
    if (notifying())
        emit rowsAboutToBeRemoved(row);
    m_keys->remove(slot);
    m_order.erase(row);
    m_changes->removed(slot);
    // The row after the deleted one moves up under the cursor. Of 5 rows, deleting row 1 leaves
    // the cursor at 1 and not at the end; deleting row 4 puts it at 3 with m_eof set, since 4 >=
    // 4.
    m_cursor = m_order.empty() ? -1 : std::min(row, m_order.size() - 1);
    // Deleting the last row leaves the cursor on the new last row, past the end.
    m_eof = m_order.empty() || row >= m_order.size();
    m_bof = m_order.empty();
    calculateCurrent();
    if (notifying()) {
        m_announcedRows = displayRowCount();
        emit rowsRemoved();
        emit currentRowChanged(m_cursor);
    }
}

void SClientDataSet::cancelUpdates()
{
    requireActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        cancel();
    if (!m_changes->empty()) {
        // The log restores the old values and returns the new row order, with inserted rows gone
        // and deleted ones back. So many rows may change at once that the key indexes are dropped
        // whole.
        m_order.assign(m_changes->undo(m_order.inOrder()));
        m_keys->dropIndexes();
    }
    moveCursor(0);
    m_bof = true;
    m_eof = m_order.empty();
    notifyReset();
}

server::Delta SClientDataSet::delta() const
{
    return deltaFrom(0);
}

std::uint64_t SClientDataSet::changeEpoch() const
{
    return m_changes->epoch();
}

server::Delta SClientDataSet::deltaFrom(int firstChange) const
{
    server::Delta delta;
    delta.providerName = m_providerName;
    // Columns and key flags follow the order of m_dataFields, the order in which a row's values
    // are buffered and stored.
    for (Field* f : m_dataFields) {
        delta.columns << f->origin();
        delta.keyColumns.push_back(f->inKey());
    }
    delta.changes = m_changes->changes(firstChange);
    return delta;
}

Bookmark SClientDataSet::changeBookmark(int index) const
{
    const std::uint32_t slot = m_changes->slotOfChange(index);
    if (slot == ChangeLog::kNoChange || m_changes->status(slot) == ChangeLog::Status::Deleted)
        return 0;
    // The generation plus one fills the upper 32 bits and the slot the lower ones: slot 7 of
    // generation 0 gives 4294967303. The added one keeps slot 0 of generation 0 from yielding 0,
    // which means no row.
    return (Bookmark(m_store.generation(slot) + 1) << 32) | slot;
}

int SClientDataSet::restoreChanges(const server::Delta& delta)
{
    requireActive();
    checkBrowseMode();
    // The dataset's own delta supplies the columns to compare with and the key flags; this-> is
    // needed because the parameter hides the method.
    const server::Delta mine = this->delta();
    if (delta.providerName != mine.providerName || delta.columns != mine.columns)
        fail(QCoreApplication::translate("ClientDataSet", "The changes to restore are not of this dataset's columns"));
    const std::size_t width = m_dataFields.size();
    // A fetched row by its key as fetched (every column without a key).
    std::vector<std::size_t> key;
    for (std::size_t c = 0; c < width; ++c)
        if (mine.keyColumns[c])
            key.push_back(c);
    if (key.empty())
        for (std::size_t c = 0; c < width; ++c)
            key.push_back(c);
    // Takes the first match in row order and passes over rows with a pending change, whose values
    // may no longer be the fetched ones. This also keeps one row from taking two changes: without
    // a key, two edits of identical rows land on the first and then on the second.
    const auto rowOf = [&](const std::vector<QVariant>& old) -> int {
        for (int row = 0; row < m_order.size(); ++row) {
            const std::uint32_t slot = m_order.at(row);
            if (m_changes->status(slot) != ChangeLog::Status::Unmodified)
                continue;
            if (std::all_of(key.cbegin(), key.cend(),
                            [&](std::size_t c) { return m_store.value(slot, int(c)) == old[c]; }))
                return row;
        }
        return -1;
    };
    int restored = 0;
    for (const server::RowChange& change : delta.changes) {
        if (change.kind == server::ChangeKind::Insert) {
            // A change whose value count does not fit the columns is left out and not counted.
            if (change.newValues.size() != width)
                continue;
            const std::uint32_t slot = m_store.allocate();
            for (std::size_t c = 0; c < width; ++c)
                m_store.setValue(slot, int(c), change.newValues[c]);
            m_order.append(slot);
            m_changes->inserted(slot);
            m_keys->add(m_store, slot);
            ++restored;
            continue;
        }
        if (change.oldValues.size() != width)
            continue;
        const int row = rowOf(change.oldValues);
        if (row < 0)
            continue;
        const std::uint32_t slot = m_order.at(row);
        m_keys->remove(slot);
        if (change.kind == server::ChangeKind::Delete) {
            m_order.erase(row);
            m_changes->removed(slot);
        } else if (change.newValues.size() == width) {
            m_changes->aboutToModify(slot);
            for (std::size_t c = 0; c < width; ++c)
                m_store.setValue(slot, int(c), change.newValues[c]);
            m_keys->add(m_store, slot);
        }
        ++restored;
    }
    m_keys->dropIndexes();
    m_cursor = m_order.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_order.empty();
    calculateCurrent();
    notifyReset();
    return restored;
}

void SClientDataSet::dropInsertions(const std::vector<int>& changes)
{
    requireActive();
    // Indexes are turned into slots before anything is removed, since they refer to the log as it
    // stands at the call. The set also absorbs an index given twice.
    std::unordered_set<std::uint32_t> gone;
    for (int i : changes)
        if (i >= 0 && i < m_changes->size()
            && m_changes->status(m_changes->slotOfChange(i)) == ChangeLog::Status::Inserted)
            gone.insert(m_changes->slotOfChange(i));
    if (gone.empty())
        return;
    // One pass and one reset, however many rows go.
    std::vector<std::uint32_t> kept;
    kept.reserve(std::size_t(m_order.size()));
    for (std::uint32_t slot : m_order.inOrder())
        if (!gone.contains(slot))
            kept.push_back(slot);
    for (std::uint32_t slot : gone) {
        m_keys->remove(slot);
        m_changes->removed(slot);
    }
    m_order.assign(std::move(kept));
    moveCursor(0);
    m_bof = true;
    m_eof = m_order.empty();
    notifyReset();
}

void SClientDataSet::mergeChangeLog()
{
    m_changes->merge();
}

int SClientDataSet::changeCount() const
{
    return m_changes->size();
}

bool SClientDataSet::currentRowPending() const
{
    // A row being inserted has no slot to ask the log about, and an inactive dataset has no
    // current row.
    if (m_state != DataSetState::Browse && m_state != DataSetState::Edit)
        return false;
    const std::uint32_t slot = currentSlot();
    return slot != kNoSlot && m_changes->status(slot) != ChangeLog::Status::Unmodified;
}

void SClientDataSet::applyUpdates()
{
    requireActive();
    // A modified row is posted first, so that it is among the changes sent.
    checkBrowseMode();
    if (!m_remoteServer)
        fail(QCoreApplication::translate("ClientDataSet", "No remote server is set"));
    m_remoteServer->applyUpdates({this});
}

} // namespace orvane
