// SPDX-License-Identifier: Apache-2.0
#pragma once

// The contracts that received a novelty since the list was last emptied, in the
// order they got it. Besides the entries it keeps an index by contract, so a lookup
// costs the same for ten entries as for a million.

#include "data/contract_key.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace orvane {

class TRegEmpleado {
public:
    TRegEmpleado(double PExCodEmpl, const QString& PStNroCont)
        : lExCodEmpl(PExCodEmpl), lStNroCont(PStNroCont) {}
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
    qsizetype count() const { return qsizetype(m_entries.size()); }
    const QString& text(qsizetype position) const { return m_entries[std::size_t(position)].text; }
    TRegEmpleado* object(qsizetype position) const { return m_entries[std::size_t(position)].object.get(); }
    // Position of the entry for the contract, or -1. Exact comparison of both values.
    qsizetype find(const QString& nroCont, double codEmpl) const;

private:
    struct Entry {
        QString text;
        std::unique_ptr<TRegEmpleado> object;
        quint64 sequence; // increasing in list order, so a position is a binary search away
    };
    std::vector<Entry> m_entries;
    // Contract -> the sequence numbers of its entries (one, as the capture adds them).
    QMultiHash<ContractKey, quint64> m_index;
    quint64 m_nextSequence = 0;
};

// The position of the entry for that contract in |list|, or -1.
qsizetype BuscarEmpleado(const TListaEmpleados& list, const QString& nroCont, double codEmpl);

} // namespace orvane
