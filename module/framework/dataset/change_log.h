// SPDX-License-Identifier: Apache-2.0
#pragma once

// The pending changes of a client dataset: which rows were inserted, edited or
// deleted since they were fetched or last saved, in order of first change; the
// values each edited or deleted row had when fetched; and the order in which the
// fetched rows came, so that undoing every change puts them back as they came.
//
// The log does not own the rows. It works on the record store given at
// construction, which must outlive it, and every slot it is told of is one of that
// store's. The dataset tells it of a change once the change is allowed (a required
// field, a closed dataset are refused before), so nothing here refuses anything.

#include "module/framework/dataset/record_store.h"

#include "server/data_packet.h"

#include <QVariant>

#include <cstdint>
#include <map>
#include <vector>

namespace orvane {

class ChangeLog {
public:
    enum class Status : std::uint8_t { Unmodified, Inserted, Modified, Deleted };

    explicit ChangeLog(RecordStore& store)
        : m_store(store)
    {
    }

    // The rows were dropped: no change is pending and no row has come.
    void clear();
    // The rows of |order| were just fetched, in that order, and no change is pending;
    // they count as coming after every row fetched before.
    void fetched(const std::vector<std::uint32_t>& order);

    Status status(std::uint32_t slot) const { return slot < m_status.size() ? m_status[slot] : Status::Unmodified; }
    int size() const { return int(m_changed.size() - m_dropped); }
    bool empty() const { return size() == 0; }

    // A row the client posted, already in |slot|: pending as an insert.
    void inserted(std::uint32_t slot);
    // Before an edit is written to |slot|: a fetched row edited for the first time
    // keeps its values as they are now, which are its values as fetched.
    void aboutToModify(std::uint32_t slot);
    // The row in |slot| left the dataset. One inserted here never reached the server
    // and simply goes, its slot released; any other stays pending as a delete.
    void removed(std::uint32_t slot);

    // The pending changes in order of first change, as a provider takes them.
    std::vector<server::RowChange> changes() const;
    // Those of changes() from the |first|-th on.
    std::vector<server::RowChange> changes(int first) const;
    // Grows whenever a change already in changes() may have changed, or one went: not
    // when a row is inserted. Equal epochs and more changes: only new rows at the end.
    std::uint64_t epoch() const { return m_epoch; }
    // The slot of the |index|-th of changes(); kNoChange past the end.
    static constexpr std::uint32_t kNoChange = 0xFFFFFFFFu;
    std::uint32_t slotOfChange(int index) const;
    // Every change was saved: deleted rows' slots are released, inserted rows count
    // as fetched after every other row, and nothing is pending.
    void merge();
    // Undoes every change in the store: inserted rows' slots are released, edited and
    // deleted rows get their fetched values back. Returns the fetched rows, those of
    // |order| and the deleted ones, in the order in which they came.
    std::vector<std::uint32_t> undo(const std::vector<std::uint32_t>& order);

private:
    void track(std::uint32_t slot, Status status);
    // Whether entry |i| of m_changed still stands for its slot's change.
    bool listed(std::size_t i) const { return m_listedAt[m_changed[i]] == int(i); }
    void compact();
    std::vector<QVariant> rowValues(std::uint32_t slot) const;
    std::vector<QVariant> fetchedValues(std::uint32_t slot) const;

    RecordStore& m_store;
    std::vector<Status> m_status; // by slot
    std::vector<std::uint32_t> m_loadSequence; // by slot; 0 for rows inserted here
    std::uint32_t m_nextSequence = 1;
    std::map<std::uint32_t, std::vector<QVariant>> m_originals; // edited rows as fetched
    // In order of first change. An inserted row that goes is not erased from it (that
    // would move every later entry): its entry is dropped, skipped by every reader and
    // swept out once the dropped ones are half of the list.
    std::vector<std::uint32_t> m_changed;
    std::vector<int> m_listedAt; // by slot: its entry in m_changed, or -1
    std::size_t m_dropped = 0;
    std::uint64_t m_epoch = 0;
};

} // namespace orvane
