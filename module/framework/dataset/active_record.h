// SPDX-License-Identifier: Apache-2.0
#pragma once

// One row of a client dataset made its active record for as long as a scope lives:
// what its fields read and what its calculated-field handler sees, with the row's
// calculated fields computed for it. A view reading a row, a search comparing a
// calculated key and painting through withDisplayRow all look at a row that is not
// the current one this way; the cursor does not move.
//
// The scope keeps the active record it replaced, calculated values included, and
// gives it back when it ends, by an error as well: a handler that throws while the
// row is calculated (the error goes on to the caller) leaves the dataset's active
// record where it was. Scopes nest; each must end before the dataset it names.

#include "module/framework/dataset/client_dataset.h"

#include <cstdint>

namespace orvane {

class ActiveRecordScope {
public:
    // |fromBuffer|: the row being edited or inserted; otherwise the row in |slot|.
    ActiveRecordScope(SClientDataSet& dataSet, bool fromBuffer, std::uint32_t slot);
    ~ActiveRecordScope();
    ActiveRecordScope(const ActiveRecordScope&) = delete;
    ActiveRecordScope& operator=(const ActiveRecordScope&) = delete;

    // The row's value of a calculated field.
    const QVariant& calculated(const Field& field) const;

private:
    void restore() noexcept;

    SClientDataSet& m_dataSet;
    SClientDataSet::ActiveRecord m_saved;
};

} // namespace orvane
