// SPDX-License-Identifier: Apache-2.0
#pragma once

// Rows of a client dataset, column by column in typed arrays, so a row costs about
// what its values need: two bytes for a Smallint, eight for a Float or a date, one
// implicitly shared QString for a text. A row lives in a slot that keeps its number
// while the row exists, which is what bookmarks rest on.

#include "server/data_packet.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

using FieldType = server::FieldType;

class RecordStore {
public:
    // Names no row: what a search that finds nothing returns.
    static constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

    void setColumns(std::span<const FieldType> types);
    void clear();

    std::uint32_t allocate();
    // Allocates every slot below |count| not yet allocated, in order. For a store
    // without free slots only: one filled this way holds row r of a result in slot r.
    void allocateUpTo(std::uint32_t count);
    void release(std::uint32_t slot);
    bool hasFreeSlots() const { return !m_free.empty(); }
    // New for every allocation, also across clear(), so a stale bookmark is recognised.
    std::uint32_t generation(std::uint32_t slot) const { return m_generation[slot]; }
    std::uint32_t slotCount() const { return m_slots; }
    int columnCount() const { return int(m_columns.size()); }

    bool isNull(std::uint32_t slot, int column) const { return m_columns[std::size_t(column)].null[slot]; }
    // The value in the column's type (int, double, QDateTime, QString), or null.
    QVariant value(std::uint32_t slot, int column) const;
    // |value| must already be of the column's type, or null.
    void setValue(std::uint32_t slot, int column, const QVariant& value);
    // A value of a packet column of the column's own type, taken over as it is.
    void setFrom(std::uint32_t slot, int column, const server::PacketColumn& from, qsizetype row);
    bool equals(std::uint32_t slot, int column, const server::PacketColumn& from, qsizetype row) const;
    // Slots 0 to rows - 1 of |column| take the first |rows| values of a packet column
    // of the column's own type, all at once. Texts are moved out of |from| when
    // |take|, which leaves them empty there; otherwise they are shared.
    void fillColumn(int column, server::PacketColumn& from, std::uint32_t rows, bool take);
    // Numbers and dates as doubles (dates as milliseconds), for key comparisons
    // without building a QVariant.
    double number(std::uint32_t slot, int column) const;
    const QString& text(std::uint32_t slot, int column) const { return m_columns[std::size_t(column)].texts[slot]; }

private:
    static constexpr std::uint32_t kKeptSlots = 1024;
    struct Column {
        FieldType type;
        std::vector<std::int16_t> smallints;
        std::vector<std::int32_t> integers;
        std::vector<double> floats;
        std::vector<std::int64_t> dates; // milliseconds since the epoch, wall clock
        std::vector<QString> texts;
        std::vector<bool> null;
    };
    void grow();
    void resizeColumns(std::size_t room);

    std::vector<Column> m_columns;
    std::vector<std::uint32_t> m_free;
    std::vector<std::uint32_t> m_generation;
    std::uint32_t m_slots = 0;
    std::size_t m_room = 0; // slots every array has room and entries for
    std::uint32_t m_nextGeneration = 1;
};

} // namespace orvane
