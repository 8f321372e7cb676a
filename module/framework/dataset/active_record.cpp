// SPDX-License-Identifier: Apache-2.0
#include "module/framework/dataset/active_record.h"

namespace orvane {

ActiveRecordScope::ActiveRecordScope(SClientDataSet& dataSet, bool fromBuffer, std::uint32_t slot)
    : m_dataSet(dataSet),
      m_saved(std::move(dataSet.m_active))
{
    // A destructor does not run for a constructor that throws: give the record back here.
    try {
        dataSet.calculate(fromBuffer, slot);
    } catch (...) {
        restore();
        throw;
    }
}

ActiveRecordScope::~ActiveRecordScope()
{
    restore();
}

const QVariant& ActiveRecordScope::calculated(const Field& field) const
{
    return m_dataSet.m_active.calc[std::size_t(field.index())];
}

void ActiveRecordScope::restore() noexcept
{
    m_dataSet.m_active = std::move(m_saved);
}

} // namespace orvane
