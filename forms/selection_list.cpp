#include "forms/selection_list.h"

namespace orvane {

qsizetype TListaEmpleados::addObject(const QString& text, std::unique_ptr<TRegEmpleado> object)
{
    const Key key{object->lExCodEmpl, object->lStNroCont};
    m_entries.push_back({text, std::move(object)});
    const qsizetype position = count() - 1;
    if (m_indexValid && !m_index.contains(key))
        m_index.insert(key, position);
    return position;
}

void TListaEmpleados::remove(qsizetype position)
{
    m_entries.erase(m_entries.begin() + position);
    m_indexValid = false;
}

void TListaEmpleados::clear()
{
    m_entries.clear();
    m_index.clear();
    m_indexValid = true;
}

void TListaEmpleados::reindex() const
{
    m_index.clear();
    m_index.reserve(count());
    // The first entry of a contract is the one a walk from the start would find.
    for (qsizetype i = count() - 1; i >= 0; --i)
        m_index.insert({m_entries[std::size_t(i)].object->lExCodEmpl, m_entries[std::size_t(i)].object->lStNroCont}, i);
    m_indexValid = true;
}

qsizetype TListaEmpleados::find(const QString& nroCont, double codEmpl) const
{
    if (!m_indexValid)
        reindex();
    return m_index.value(Key{codEmpl, nroCont}, -1);
}

qsizetype BuscarEmpleado(const TListaEmpleados& list, const QString& nroCont, double codEmpl)
{
    return list.find(nroCont, codEmpl);
}

} // namespace orvane
