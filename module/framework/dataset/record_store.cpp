// SPDX-License-Identifier: Apache-2.0
#include "module/framework/dataset/record_store.h"

#include <QDateTime>

#include <algorithm>

namespace orvane {

// Stores rows as slots across typed arrays, with a null flag beside each value. setColumns fixes
// the layout and empties the store; allocate and allocateUpTo then hand out slots, the value
// methods read and write them, and release puts a slot on the free list for the next allocate.
// Slot and column numbers index the arrays unchecked, so callers must pass valid ones. A slot not
// in use is null in every column, and allocation relies on that instead of clearing it.
void RecordStore::setColumns(std::span<const FieldType> types)
{
    const bool same = types.size() == m_columns.size()
        && std::equal(types.begin(), types.end(), m_columns.begin(),
                      [](FieldType t, const Column& c) { return c.type == t; });
    if (same && m_room <= kKeptSlots) {
        // Emptied, keeping the arrays and their room: a small dataset opened once per
        // row of a walk fills them again at once. Every slot of the room holds a null
        // again, as a slot past the last one in use must.
        for (Column& c : m_columns) {
            if (c.type == FieldType::String)
                std::fill_n(c.texts.begin(), m_slots, QString());
            // Old numbers and dates stay in their arrays; the flag alone marks them as void.
            std::fill_n(c.null.begin(), m_slots, true);
        }
        m_free.clear();
        m_slots = 0;
        return;
    }
    // Destroying the columns gives back their arrays. With m_room at 0, the next allocation sizes
    // the new ones.
    m_columns.clear();
    for (FieldType type : types) {
        Column column;
        column.type = type;
        m_columns.push_back(std::move(column));
    }
    m_free.clear();
    // m_nextGeneration is not reset with the rest, so new rows do not repeat the generations of
    // the old ones.
    m_generation.clear();
    m_slots = 0;
    m_room = 0;
}

void RecordStore::clear()
{
    // The types are copied out first, because setColumns may destroy the columns they stand in.
    std::vector<FieldType> types;
    for (const Column& c : m_columns)
        types.push_back(c.type);
    setColumns(types);
}

// Sizes only the array that matches each column's type; the others stay empty, so reading a column
// as another type runs outside its array. Callers pass a room larger than the present one, and
// existing values are kept.
void RecordStore::resizeColumns(std::size_t room)
{
    // Reserved first: the arrays then hold exactly this room.
    for (Column& c : m_columns) {
        switch (c.type) {
        case FieldType::Smallint:
            c.smallints.reserve(room);
            c.smallints.resize(room);
            break;
        case FieldType::Integer:
            c.integers.reserve(room);
            c.integers.resize(room);
            break;
        case FieldType::Float:
            c.floats.reserve(room);
            c.floats.resize(room);
            break;
        case FieldType::DateTime:
            c.dates.reserve(room);
            c.dates.resize(room);
            break;
        case FieldType::String:
            c.texts.reserve(room);
            c.texts.resize(room);
            break;
        }
        c.null.reserve(room);
        c.null.resize(room, true);
    }
    m_generation.reserve(room);
    // New entries get generation 0, which marks a slot without a row, as numbering starts at 1.
    m_generation.resize(room);
    m_room = room;
}

// From an empty store the room goes 16, 36, 61, 92: for instance 36 + 36 / 4 + 16 = 61.
void RecordStore::grow()
{
    // Room grows by a quarter rather than doubling: a dataset of many rows then holds
    // little unused room, for a few more copies while it grows. A slot past the last
    // one in use holds a null, which is what a new slot must hold.
    if (m_slots == m_room)
        resizeColumns(m_room + m_room / 4 + 16);
    ++m_slots;
}

std::uint32_t RecordStore::allocate()
{
    // The slot freed last is used first: after releasing 5 and then 2, the next row gets 2.
    // release has already made it null.
    if (!m_free.empty()) {
        const std::uint32_t slot = m_free.back();
        m_free.pop_back();
        m_generation[slot] = m_nextGeneration++;
        return slot;
    }
    grow();
    m_generation[m_slots - 1] = m_nextGeneration++;
    return m_slots - 1;
}

void RecordStore::allocateUpTo(std::uint32_t count)
{
    // This never shrinks the store; a smaller count changes nothing.
    if (count <= m_slots)
        return;
    // Room for exactly these rows: a result loaded whole does not grow again.
    if (count > m_room)
        resizeColumns(count);
    for (std::uint32_t slot = m_slots; slot < count; ++slot)
        m_generation[slot] = m_nextGeneration++;
    m_slots = count;
}

// The slots must already be allocated, as by allocateUpTo(rows), and the packet column must hold
// at least that many values; neither is checked.
void RecordStore::fillColumn(int column, server::PacketColumn& from, std::uint32_t rows, bool take)
{
    Column& c = m_columns[std::size_t(column)];
    const auto n = std::size_t(rows);
    for (std::size_t r = 0; r < n; ++r)
        c.null[r] = from.null[r] != 0;
    // A null value stands in the packet as 0 or an empty text, as here.
    switch (c.type) {
    case FieldType::Smallint:
        // The packet carries a Smallint in its integer array, so each value is narrowed on its
        // own.
        for (std::size_t r = 0; r < n; ++r)
            c.smallints[r] = std::int16_t(from.integers[r]);
        break;
    case FieldType::Integer:
        std::copy_n(from.integers.begin(), n, c.integers.begin());
        break;
    case FieldType::Float:
        std::copy_n(from.floats.begin(), n, c.floats.begin());
        break;
    case FieldType::DateTime:
        std::copy_n(from.dates.begin(), n, c.dates.begin());
        break;
    case FieldType::String:
        if (take)
            std::move(from.texts.begin(), from.texts.begin() + std::ptrdiff_t(n), c.texts.begin());
        else
            std::copy_n(from.texts.begin(), n, c.texts.begin());
        break;
    }
}

// Release a slot once only: a second call would list it twice as free, and two later rows would
// share it.
void RecordStore::release(std::uint32_t slot)
{
    for (Column& c : m_columns) {
        if (c.type == FieldType::String)
            c.texts[slot] = QString();
        c.null[slot] = true;
    }
    // A bookmark that remembers the row's generation no longer matches from here on.
    m_generation[slot] = 0;
    m_free.push_back(slot);
}

QVariant RecordStore::value(std::uint32_t slot, int column) const
{
    const Column& c = m_columns[std::size_t(column)];
    // The flag is checked before the value, since a null number may have an old one behind it.
    if (c.null[slot])
        return {};
    switch (c.type) {
    case FieldType::Smallint:
        // Widened to int, so a caller gets the same QVariant type as from an Integer column.
        return int(c.smallints[slot]);
    case FieldType::Integer:
        return int(c.integers[slot]);
    case FieldType::Float:
        return c.floats[slot];
    case FieldType::DateTime:
        return QDateTime::fromMSecsSinceEpoch(c.dates[slot], Qt::UTC);
    case FieldType::String:
        break;
    }
    return c.texts[slot];
}

void RecordStore::setValue(std::uint32_t slot, int column, const QVariant& value)
{
    Column& c = m_columns[std::size_t(column)];
    c.null[slot] = value.isNull();
    if (value.isNull()) {
        // Only a text is reset, which lets go of its shared data; a number keeps its old value
        // behind the flag.
        if (c.type == FieldType::String)
            c.texts[slot] = QString();
        return;
    }
    switch (c.type) {
    case FieldType::Smallint:
        c.smallints[slot] = std::int16_t(value.toInt());
        break;
    case FieldType::Integer:
        c.integers[slot] = value.toInt();
        break;
    case FieldType::Float:
        c.floats[slot] = value.toDouble();
        break;
    case FieldType::DateTime:
        // value() reads the milliseconds back as UTC, so a date must come in as UTC to keep its
        // clock time: 10:00 at UTC+2 would return as 08:00.
        c.dates[slot] = value.toDateTime().toMSecsSinceEpoch();
        break;
    case FieldType::String:
        c.texts[slot] = value.toString();
        break;
    }
}

void RecordStore::setFrom(std::uint32_t slot, int column, const server::PacketColumn& from, qsizetype row)
{
    Column& c = m_columns[std::size_t(column)];
    const auto r = std::size_t(row);
    // For a null, a plain 0 or an empty text is stored below, whatever the packet holds in that
    // place.
    const bool null = from.null[r];
    c.null[slot] = null;
    switch (c.type) {
    case FieldType::Smallint:
        c.smallints[slot] = null ? 0 : std::int16_t(from.integers[r]);
        break;
    case FieldType::Integer:
        c.integers[slot] = null ? 0 : from.integers[r];
        break;
    case FieldType::Float:
        c.floats[slot] = null ? 0 : from.floats[r];
        break;
    case FieldType::DateTime:
        c.dates[slot] = null ? 0 : from.dates[r];
        break;
    case FieldType::String:
        c.texts[slot] = null ? QString() : from.texts[r];
        break;
    }
}

bool RecordStore::equals(std::uint32_t slot, int column, const server::PacketColumn& from, qsizetype row) const
{
    const Column& c = m_columns[std::size_t(column)];
    const auto r = std::size_t(row);
    // Two nulls are equal and a null differs from any value; what lies behind a null flag is not
    // compared.
    if (c.null[slot] || from.null[r])
        return c.null[slot] == from.null[r];
    switch (c.type) {
    case FieldType::Smallint:
        // Narrowed just as setFrom and fillColumn do, so a value taken from a packet equals its
        // source.
        return c.smallints[slot] == std::int16_t(from.integers[r]);
    case FieldType::Integer:
        return c.integers[slot] == from.integers[r];
    case FieldType::Float:
        // Compared exactly, with no tolerance, so a NaN differs even from itself.
        return c.floats[slot] == from.floats[r];
    case FieldType::DateTime:
        return c.dates[slot] == from.dates[r];
    case FieldType::String:
        break;
    }
    return c.texts[slot] == from.texts[r];
}

// The null flag is not consulted: a null slot may return an old number, so check isNull first. A
// text column gives 0.
double RecordStore::number(std::uint32_t slot, int column) const
{
    const Column& c = m_columns[std::size_t(column)];
    switch (c.type) {
    case FieldType::Smallint:
        return c.smallints[slot];
    case FieldType::Integer:
        return c.integers[slot];
    case FieldType::Float:
        return c.floats[slot];
    case FieldType::DateTime:
        // A double holds whole numbers exactly up to 2^53, which in milliseconds covers some
        // 285,000 years either side of 1970.
        return double(c.dates[slot]);
    case FieldType::String:
        break;
    }
    return 0;
}

} // namespace orvane
