// SPDX-License-Identifier: Apache-2.0
#include "forms/selection_list.h"

#include <algorithm>
#include <bit>

namespace orvane {

namespace {

std::size_t lowestBit(std::size_t i)
{
    return i & (~i + 1);
}

// Present entries among indexes [0, end) of the tree's entries.
qsizetype presentBefore(const std::vector<qsizetype>& tree, std::size_t end)
{
    qsizetype sum = 0;
    for (std::size_t i = end; i > 0; i -= lowestBit(i))
        sum += tree[i - 1];
    return sum;
}

} // namespace

qsizetype TListaEmpleados::addObject(const QString& text, std::unique_ptr<TRegEmpleado> object)
{
    const ContractKey key = object->key();
    const std::size_t entry = m_entries.size();
    m_entries.push_back({text, std::move(object)});
    // The new node counts itself and the nodes its range covers below it.
    const std::size_t node = entry + 1;
    m_present.push_back(1 + presentBefore(m_present, entry) - presentBefore(m_present, node - lowestBit(node)));
    m_index.insert(key, entry);
    return m_count++;
}

void TListaEmpleados::remove(qsizetype position)
{
    const std::size_t entry = entryAt(position);
    Entry& e = m_entries[entry];
    m_index.remove(e.object->key(), entry);
    e.object.reset();
    e.text = QString();
    for (std::size_t i = entry + 1; i <= m_present.size(); i += lowestBit(i))
        --m_present[i - 1];
    --m_count;
    // Removed entries are swept out once they outnumber the present ones.
    if (m_entries.size() > 64 && std::size_t(m_count) * 2 < m_entries.size())
        compact();
}

void TListaEmpleados::clear()
{
    m_entries.clear();
    m_present.clear();
    m_index.clear();
    m_count = 0;
}

std::size_t TListaEmpleados::entryAt(qsizetype position) const
{
    // Down the tree from its widest node: the last index before which |position|
    // entries are present.
    std::size_t at = 0;
    qsizetype left = position;
    for (std::size_t step = std::bit_floor(m_present.size()); step > 0; step >>= 1) {
        if (at + step <= m_present.size() && m_present[at + step - 1] <= left) {
            at += step;
            left -= m_present[at - 1];
        }
    }
    return at;
}

qsizetype TListaEmpleados::positionOf(std::size_t entry) const
{
    return presentBefore(m_present, entry);
}

void TListaEmpleados::compact()
{
    std::vector<Entry> kept;
    kept.reserve(std::size_t(m_count));
    for (Entry& e : m_entries)
        if (e.object)
            kept.push_back(std::move(e));
    m_entries = std::move(kept);
    m_index.clear();
    m_present.assign(m_entries.size(), 0);
    for (std::size_t entry = 0; entry < m_entries.size(); ++entry) {
        m_index.insert(m_entries[entry].object->key(), entry);
        // Every entry is present: a node counts the whole of its range.
        const std::size_t node = entry + 1;
        m_present[entry] = qsizetype(lowestBit(node));
    }
}

qsizetype TListaEmpleados::find(const QString& nroCont, double codEmpl) const
{
    const auto [begin, end] = m_index.equal_range(ContractKey{codEmpl, nroCont});
    if (begin == end)
        return -1;
    // The first entry of the contract in list order, as a walk from the start finds it.
    return positionOf(*std::min_element(begin, end));
}

qsizetype BuscarEmpleado(const TListaEmpleados& list, const QString& nroCont, double codEmpl)
{
    return list.find(nroCont, codEmpl);
}

} // namespace orvane
