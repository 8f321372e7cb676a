// SPDX-License-Identifier: Apache-2.0
#pragma once

// An employment contract as the capture names it: the employee's identification and
// the contract's number. One type wherever the module speaks of a contract's key.

#include <QHashFunctions>
#include <QString>

namespace orvane {

struct ContractKey {
    double codEmpl = 0;
    QString nroCont;

    friend bool operator==(const ContractKey&, const ContractKey&) = default;
};

// Equal keys hash alike: 0.0 and -0.0 compare equal, so they hash as one.
inline size_t qHash(const ContractKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.codEmpl == 0 ? 0.0 : key.codEmpl, key.nroCont);
}

} // namespace orvane
