// SPDX-License-Identifier: Apache-2.0
#pragma once

// The rows of a client dataset in dataset order, as slots of its record store, and
// where each slot stands in that order.
//
// Removals leave a gap in the array instead of moving every row behind them: the next
// removal moves the gap to its own position, so a walk that removes rows from the
// first to the last moves each row once in all, not once per removal. Where each slot
// lies in the array is kept up to date as rows move, so positions are found without a
// search; they are worked out again only after a new order. A slot that is not in the
// order stands at -1. The order only names slots; the record store owns the rows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace orvane {

class RowOrder {
public:
    // The slots in order, gap closed.
    const std::vector<std::uint32_t>& inOrder() const
    {
        closeGap();
        return m_slots;
    }
    int size() const { return int(m_slots.size() - gapLength()); }
    bool empty() const { return size() == 0; }
    std::uint32_t at(int position) const
    {
        const std::size_t p = std::size_t(position);
        return m_slots[p < m_gapBegin ? p : p + gapLength()];
    }

    int positionOf(std::uint32_t slot) const
    {
        if (!m_placesValid)
            rebuildPlaces();
        if (slot >= m_place.size() || m_place[slot] < 0)
            return -1;
        const std::size_t place = std::size_t(m_place[slot]);
        return int(place < m_gapBegin ? place : place - gapLength());
    }

    void reserve(std::size_t rows) { m_slots.reserve(rows + gapLength()); }
    void append(std::uint32_t slot)
    {
        m_slots.push_back(slot);
        if (m_placesValid) {
            if (m_place.size() <= slot)
                m_place.resize(slot + 1, -1);
            m_place[slot] = int(m_slots.size() - 1);
        }
    }
    void erase(int position)
    {
        moveGapTo(std::size_t(position));
        if (m_placesValid)
            m_place[m_slots[m_gapEnd]] = -1;
        ++m_gapEnd;
        // A gap that reaches the end is simply cut off.
        if (m_gapEnd == m_slots.size()) {
            m_slots.resize(m_gapBegin);
            m_gapEnd = m_gapBegin;
        }
    }
    void assign(std::vector<std::uint32_t> order)
    {
        m_slots = std::move(order);
        m_gapBegin = m_gapEnd = 0;
        m_placesValid = false;
    }
    // The slots 0 to rows - 1, in that order; the room held is kept.
    void assignFirst(std::uint32_t rows)
    {
        m_gapBegin = m_gapEnd = 0;
        m_slots.resize(rows);
        for (std::uint32_t slot = 0; slot < rows; ++slot)
            m_slots[slot] = slot;
        m_placesValid = false;
    }
    void clear()
    {
        m_slots.clear();
        m_place.clear();
        m_gapBegin = m_gapEnd = 0;
        m_placesValid = false;
    }

private:
    std::size_t gapLength() const { return m_gapEnd - m_gapBegin; }

    // Afterwards the gap begins at |position|: the slot that stood there is the first
    // one after the gap.
    void moveGapTo(std::size_t position)
    {
        if (m_gapBegin == m_gapEnd) {
            m_gapBegin = m_gapEnd = position;
            return;
        }
        const std::size_t length = gapLength();
        if (position < m_gapBegin) {
            std::move_backward(m_slots.begin() + std::ptrdiff_t(position), m_slots.begin() + std::ptrdiff_t(m_gapBegin),
                               m_slots.begin() + std::ptrdiff_t(m_gapEnd));
            notePlaces(position + length, m_gapEnd);
        } else if (position > m_gapBegin) {
            std::move(m_slots.begin() + std::ptrdiff_t(m_gapEnd), m_slots.begin() + std::ptrdiff_t(position + length),
                      m_slots.begin() + std::ptrdiff_t(m_gapBegin));
            notePlaces(m_gapBegin, position);
        }
        m_gapBegin = position;
        m_gapEnd = position + length;
    }

    void closeGap() const
    {
        if (m_gapBegin == m_gapEnd)
            return;
        m_slots.erase(m_slots.begin() + std::ptrdiff_t(m_gapBegin), m_slots.begin() + std::ptrdiff_t(m_gapEnd));
        const std::size_t from = m_gapBegin;
        m_gapBegin = m_gapEnd = 0;
        notePlaces(from, m_slots.size());
    }

    // The slots in array places [begin, end) moved there.
    void notePlaces(std::size_t begin, std::size_t end) const
    {
        if (m_placesValid)
            for (std::size_t i = begin; i < end; ++i)
                m_place[m_slots[i]] = int(i);
    }

    void rebuildPlaces() const
    {
        closeGap();
        std::uint32_t highest = 0;
        for (std::uint32_t slot : m_slots)
            highest = slot > highest ? slot : highest;
        m_place.assign(m_slots.empty() ? 0 : std::size_t(highest) + 1, -1);
        for (std::size_t i = 0; i < m_slots.size(); ++i)
            m_place[m_slots[i]] = int(i);
        m_placesValid = true;
    }

    // Closing the gap changes no position, so a const reader may do it.
    mutable std::vector<std::uint32_t> m_slots;
    mutable std::size_t m_gapBegin = 0; // the gap: [m_gapBegin, m_gapEnd) of m_slots
    mutable std::size_t m_gapEnd = 0;
    mutable std::vector<int> m_place; // by slot: its index in m_slots, or -1
    mutable bool m_placesValid = false;
};

} // namespace orvane
