// SPDX-License-Identifier: Apache-2.0
#include "forms/selection_list.h"

#include <algorithm>

namespace orvane {

qsizetype TListaEmpleados::addObject(const QString& text, std::unique_ptr<TRegEmpleado> object)
{
    const ContractKey key = object->key();
    const quint64 sequence = m_nextSequence++;
    m_entries.push_back({text, std::move(object), sequence});
    m_index.insert(key, sequence);
    return count() - 1;
}

void TListaEmpleados::remove(qsizetype position)
{
    const Entry& entry = m_entries[std::size_t(position)];
    m_index.remove(entry.object->key(), entry.sequence);
    m_entries.erase(m_entries.begin() + position);
}

void TListaEmpleados::clear()
{
    m_entries.clear();
    m_index.clear();
}

qsizetype TListaEmpleados::find(const QString& nroCont, double codEmpl) const
{
    const auto [begin, end] = m_index.equal_range(ContractKey{codEmpl, nroCont});
    if (begin == end)
        return -1;
    // The first entry of the contract in list order, as a walk from the start finds it.
    const quint64 first = *std::min_element(begin, end);
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), first,
                                     [](const Entry& e, quint64 sequence) { return e.sequence < sequence; });
    return qsizetype(at - m_entries.begin());
}

qsizetype BuscarEmpleado(const TListaEmpleados& list, const QString& nroCont, double codEmpl)
{
    return list.find(nroCont, codEmpl);
}

} // namespace orvane
