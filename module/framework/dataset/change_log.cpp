// SPDX-License-Identifier: Apache-2.0
#include "module/framework/dataset/change_log.h"

#include <algorithm>

namespace orvane {

// Records which slots of a record store were inserted, edited or deleted, builds the change list a
// provider takes, and then settles or reverses the changes. A change enters through track, which
// appends the slot to m_changed and notes the entry's position in m_listedAt; an entry counts only
// while the two agree, so one can be dropped without moving the others. Readers, merge and undo
// walk m_changed in order and skip dropped entries. New values are read from the store when the
// list is built and old ones from m_originals, so aboutToModify has to run before the store is
// written.
void ChangeLog::clear()
{
    ++m_epoch;
    m_status.clear();
    m_loadSequence.clear();
    m_originals.clear();
    m_changed.clear();
    m_listedAt.clear();
    m_dropped = 0;
}

void ChangeLog::fetched(const std::vector<std::uint32_t>& order)
{
    ++m_epoch;
    m_originals.clear();
    m_changed.clear();
    m_dropped = 0;
    m_listedAt.clear();
    m_status.assign(m_store.slotCount(), Status::Unmodified);
    // Slots outside |order| stay at 0. Numbering goes on from earlier loads, as m_nextSequence is
    // not set back.
    m_loadSequence.assign(m_store.slotCount(), 0);
    for (std::uint32_t slot : order)
        m_loadSequence[slot] = m_nextSequence++;
}

void ChangeLog::track(std::uint32_t slot, Status status)
{
    m_status[slot] = status;
    if (m_listedAt.size() <= slot)
        m_listedAt.resize(slot + 1, -1);
    m_listedAt[slot] = int(m_changed.size());
    m_changed.push_back(slot);
}

// Moves the live entries down over the dropped ones, keeping their order. m_listedAt has to follow
// each move, or listed() would take a moved entry for a dropped one.
void ChangeLog::compact()
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_changed.size(); ++i) {
        if (!listed(i))
            continue;
        m_listedAt[m_changed[i]] = int(kept);
        m_changed[kept++] = m_changed[i];
    }
    m_changed.resize(kept);
    m_dropped = 0;
}

// Leaves the epoch alone: the entry goes to the end and no earlier change is touched.
void ChangeLog::inserted(std::uint32_t slot)
{
    if (m_status.size() <= slot) {
        m_status.resize(slot + 1, Status::Unmodified);
        m_loadSequence.resize(slot + 1, 0);
    }
    m_loadSequence[slot] = 0;
    track(slot, Status::Inserted);
}

void ChangeLog::aboutToModify(std::uint32_t slot)
{
    ++m_epoch; // the row's values change, whether or not it was changed before
    // An inserted row stays an insert, and an edited row keeps its first originals; saving them
    // again would replace the fetched values with edited ones.
    if (m_status[slot] != Status::Unmodified)
        return;
    m_originals[slot] = rowValues(slot);
    track(slot, Status::Modified);
}

void ChangeLog::removed(std::uint32_t slot)
{
    ++m_epoch;
    switch (m_status[slot]) {
    case Status::Inserted:
        m_listedAt[slot] = -1;
        m_status[slot] = Status::Unmodified;
        m_store.release(slot);
        // With 4 entries, the second drop gives 4 > 4 and waits; the third gives 6 > 4 and
        // compacts.
        if (++m_dropped * 2 > m_changed.size())
            compact();
        break;
    case Status::Unmodified:
        track(slot, Status::Deleted);
        break;
    // The slot is listed already, so only its status turns; it keeps its place in the order and
    // its originals.
    case Status::Modified:
    case Status::Deleted:
        m_status[slot] = Status::Deleted;
        break;
    }
}

std::vector<QVariant> ChangeLog::rowValues(std::uint32_t slot) const
{
    std::vector<QVariant> values(std::size_t(m_store.columnCount()));
    for (std::size_t c = 0; c < values.size(); ++c)
        values[c] = m_store.value(slot, int(c));
    return values;
}

// A row deleted without an edit has no originals; its slot, not released while the delete is
// pending, still holds the fetched values.
std::vector<QVariant> ChangeLog::fetchedValues(std::uint32_t slot) const
{
    const auto it = m_originals.find(slot);
    return it != m_originals.end() ? it->second : rowValues(slot);
}

std::uint32_t ChangeLog::slotOfChange(int index) const
{
    for (std::size_t i = 0; i < m_changed.size(); ++i) {
        if (!listed(i) || m_status[m_changed[i]] == Status::Unmodified)
            continue;
        if (index-- == 0)
            return m_changed[i];
    }
    return kNoChange;
}

std::vector<server::RowChange> ChangeLog::changes() const
{
    return changes(0);
}

std::vector<server::RowChange> ChangeLog::changes(int first) const
{
    std::vector<server::RowChange> changes;
    // A |first| past the end would otherwise wrap the unsigned subtraction into a huge
    // reservation.
    changes.reserve(std::size_t(size()) > std::size_t(std::max(first, 0)) ? std::size_t(size() - std::max(first, 0))
                                                                          : 0);
    for (std::size_t i = 0; i < m_changed.size(); ++i) {
        if (!listed(i) || m_status[m_changed[i]] == Status::Unmodified)
            continue;
        if (first > 0) {
            --first;
            continue;
        }
        const std::uint32_t slot = m_changed[i];
        server::RowChange change;
        switch (m_status[slot]) {
        case Status::Inserted:
            change.kind = server::ChangeKind::Insert;
            change.newValues = rowValues(slot);
            break;
        case Status::Modified: {
            change.kind = server::ChangeKind::Modify;
            change.oldValues = fetchedValues(slot);
            change.newValues = rowValues(slot);
            const std::size_t n = change.newValues.size();
            change.changed.resize(n);
            // A column edited back to its fetched value counts as unchanged, though the row still
            // goes out as a Modify.
            for (std::size_t c = 0; c < n; ++c)
                change.changed[c] = change.oldValues[c] != change.newValues[c];
            break;
        }
        case Status::Deleted:
            change.kind = server::ChangeKind::Delete;
            change.oldValues = fetchedValues(slot);
            break;
        case Status::Unmodified:
            continue;
        }
        changes.push_back(std::move(change));
    }
    return changes;
}

void ChangeLog::merge()
{
    ++m_epoch;
    for (std::size_t i = 0; i < m_changed.size(); ++i) {
        if (!listed(i))
            continue;
        const std::uint32_t slot = m_changed[i];
        m_listedAt[slot] = -1;
        if (m_status[slot] == Status::Deleted) {
            m_store.release(slot);
            m_loadSequence[slot] = 0;
        } else if (m_status[slot] == Status::Inserted) {
            m_loadSequence[slot] = m_nextSequence++;
        }
        m_status[slot] = Status::Unmodified;
    }
    m_changed.clear();
    m_dropped = 0;
    m_originals.clear();
}

std::vector<std::uint32_t> ChangeLog::undo(const std::vector<std::uint32_t>& order)
{
    ++m_epoch;
    std::vector<std::uint32_t> restored;
    // Has to run before the loop below, which resets the statuses and would let released inserted
    // slots in.
    for (std::uint32_t slot : order)
        if (m_status[slot] != Status::Inserted)
            restored.push_back(slot);
    for (std::size_t i = 0; i < m_changed.size(); ++i) {
        if (!listed(i))
            continue;
        const std::uint32_t slot = m_changed[i];
        m_listedAt[slot] = -1;
        switch (m_status[slot]) {
        case Status::Inserted:
            m_store.release(slot);
            break;
        case Status::Deleted:
            restored.push_back(slot);
            [[fallthrough]];
        case Status::Modified: {
            const auto it = m_originals.find(slot);
            if (it != m_originals.end())
                for (std::size_t c = 0; c < it->second.size(); ++c)
                    m_store.setValue(slot, int(c), it->second[c]);
            break;
        }
        case Status::Unmodified:
            break;
        }
        m_status[slot] = Status::Unmodified;
    }
    // Deleted rows were appended last; the sequence puts them back between their neighbours. Rows
    // loaded as 1, 2, 3 with the second deleted arrive here as 1, 3, 2.
    std::sort(restored.begin(), restored.end(),
              [this](std::uint32_t a, std::uint32_t b) { return m_loadSequence[a] < m_loadSequence[b]; });
    m_changed.clear();
    m_dropped = 0;
    m_originals.clear();
    return restored;
}

} // namespace orvane
