// SPDX-License-Identifier: Apache-2.0
#pragma once

// The contracts that received a novelty since the list was last emptied, in the
// order they got it. Besides the entries it keeps an index by contract, so a lookup
// costs the same for ten entries as for a million. A removal leaves its entry in place,
// marked gone, and a count of the entries still there (a Fenwick tree over the
// entries) turns a position into an entry and back in logarithmic time, so removing
// every entry one by one, in any order, costs n log n and not n squared.

#include "data/contract_key.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace orvane {

class TRegEmpleado {
public:
    TRegEmpleado(double PExCodEmpl, const QString& PStNroCont)
        : lExCodEmpl(PExCodEmpl),
          lStNroCont(PStNroCont)
    {
    }
    ContractKey key() const { return {lExCodEmpl, lStNroCont}; }
    double lExCodEmpl;
    QString lStNroCont;
};

class TListaEmpleados {
public:
    // Adds an entry that owns |object|; returns its position.
    qsizetype addObject(const QString& text, std::unique_ptr<TRegEmpleado> object);
    void remove(qsizetype position);
    void clear();
    qsizetype count() const { return m_count; }
    const QString& text(qsizetype position) const { return m_entries[entryAt(position)].text; }
    TRegEmpleado* object(qsizetype position) const { return m_entries[entryAt(position)].object.get(); }
    // Position of the entry for the contract, or -1. Exact comparison of both values.
    qsizetype find(const QString& nroCont, double codEmpl) const;

private:
    struct Entry {
        QString text;
        std::unique_ptr<TRegEmpleado> object; // null once removed
    };
    // The index in m_entries of the entry at |position|.
    std::size_t entryAt(qsizetype position) const;
    // The position of the entry at index |entry|, which is present.
    qsizetype positionOf(std::size_t entry) const;
    // Drops the removed entries; indexes change, positions do not.
    void compact();

    std::vector<Entry> m_entries; // in list order, removed ones included
    // Fenwick tree: m_present[i - 1] counts the present entries among indexes
    // (i - lowest bit of i, i], counted from 1.
    std::vector<qsizetype> m_present;
    qsizetype m_count = 0;
    // Contract -> the indexes of its present entries (one, as the capture adds them).
    QMultiHash<ContractKey, std::size_t> m_index;
};

// The position of the entry for that contract in |list|, or -1.
qsizetype BuscarEmpleado(const TListaEmpleados& list, const QString& nroCont, double codEmpl);

} // namespace orvane
