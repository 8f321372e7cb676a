// SPDX-License-Identifier: Apache-2.0
#pragma once

// The rows of a client dataset in dataset order, as slots of its record store, and
// where each slot stands in that order.
//
// Positions are found without a search: they are worked out again on the first
// question after a change that moves rows (a removal, a new order), while appending
// a row keeps them. A slot that is not in the order stands at -1. The order only
// names slots; the record store owns the rows behind them.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace orvane {

class RowOrder {
public:
    const std::vector<std::uint32_t>& inOrder() const { return m_slots; }
    int size() const { return int(m_slots.size()); }
    bool empty() const { return m_slots.empty(); }
    std::uint32_t at(int position) const { return m_slots[std::size_t(position)]; }

    int positionOf(std::uint32_t slot) const
    {
        if (!m_positionsValid)
            rebuildPositions();
        return slot < m_position.size() ? m_position[slot] : -1;
    }

    void reserve(std::size_t rows) { m_slots.reserve(rows); }
    void append(std::uint32_t slot)
    {
        m_slots.push_back(slot);
        if (m_positionsValid) {
            if (m_position.size() <= slot)
                m_position.resize(slot + 1, -1);
            m_position[slot] = size() - 1;
        }
    }
    void erase(int position)
    {
        m_slots.erase(m_slots.begin() + position);
        m_positionsValid = false;
    }
    void assign(std::vector<std::uint32_t> order)
    {
        m_slots = std::move(order);
        m_positionsValid = false;
    }
    // The slots 0 to rows - 1, in that order; the room held is kept.
    void assignFirst(std::uint32_t rows)
    {
        m_slots.resize(rows);
        for (std::uint32_t slot = 0; slot < rows; ++slot)
            m_slots[slot] = slot;
        m_positionsValid = false;
    }
    void clear()
    {
        m_slots.clear();
        m_position.clear();
        m_positionsValid = false;
    }

private:
    void rebuildPositions() const
    {
        std::uint32_t highest = 0;
        for (std::uint32_t slot : m_slots)
            highest = slot > highest ? slot : highest;
        m_position.assign(m_slots.empty() ? 0 : std::size_t(highest) + 1, -1);
        for (std::size_t i = 0; i < m_slots.size(); ++i)
            m_position[m_slots[i]] = int(i);
        m_positionsValid = true;
    }

    std::vector<std::uint32_t> m_slots;
    mutable std::vector<int> m_position; // by slot
    mutable bool m_positionsValid = false;
};

} // namespace orvane
