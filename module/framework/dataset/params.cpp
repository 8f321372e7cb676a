// SPDX-License-Identifier: Apache-2.0
#include "module/framework/dataset/params.h"

#include "platform/rtl/exception.h"

#include <QCoreApplication>

namespace orvane {

// Keeps a query's parameters in one vector in the order they were added, and finds them by index
// or by a walk over the names. Lookups hand out references into that vector, so they are good only
// until the next add, which may move the elements. A failed lookup raises with the owner's name in
// front, except in findParam, which returns null.
Param& Params::operator[](int index)
{
    if (index < 0 || index >= count())
        throw EDatabaseError(
            QCoreApplication::translate("Params", "%1: List index out of bounds (%2)").arg(m_owner).arg(index));
    return m_items[std::size_t(index)];
}

const Param& Params::operator[](int index) const
{
    // The cast only reaches the bounds check of the other overload; the result is const again on
    // return.
    return const_cast<Params&>(*this)[index];
}

Param* Params::findParam(QStringView name)
{
    for (Param& p : m_items)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

Param& Params::paramByName(QStringView name)
{
    Param* p = findParam(name);
    if (!p)
        throw EDatabaseError(QCoreApplication::translate("Params", "%1: Parameter '%2' not found").arg(m_owner, name));
    return *p;
}

Param& Params::add(const QString& name, ParamType type, const QVariant& value)
{
    m_items.emplace_back(name, type, value);
    return m_items.back();
}

QVariantList Params::values() const
{
    QVariantList list;
    list.reserve(count());
    for (const Param& p : m_items) {
        // A Smallint parameter goes out as an integer; the database takes it as such.
        list << p.value();
    }
    return list;
}

} // namespace orvane
