// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the capture's work costs a minimal correct program talking to the database's
// own C library, measured against the company that generateCompany makes (concept 20
// for every contract, paid on 15 March 2026 by SUPERV).
//
// Each floor commits what it writes and checks every step: a statement that fails, a
// period that is missing or blocked, an insert that writes other than one row, a
// commit that fails, or a closing read that does not return every contract raises
// FloorError. Whatever a floor committed is deleted again, untimed, before it returns,
// so that nm_noved is as empty as it found it.

#include <QString>

#include <stdexcept>

namespace orvane::bench {

class FloorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Floors {
    // Per contract one prepared period query and one prepared insert, foreign keys on,
    // one transaction that commits, then one read of every contract with every column.
    double rowByRow = 0;
    // The same outcome from one INSERT ... SELECT, the same commit and closing read.
    double setBased = 0;
    // The inserts alone through COPY, committed (PostgreSQL; 0 on SQLite).
    double copy = 0;
    // The same COPY into a copy of the table that has its indexes but no foreign key
    // (PostgreSQL; 0 on SQLite): what the keys' checks cost.
    double copyWithoutKeys = 0;
    // The inserts alone, prepared, in one transaction that commits, no period query and
    // no closing read (SQLite; 0 on PostgreSQL): the disk's and the engine's limit.
    double rawInsert = 0;
};

// |alias| is the SQLite file or the PostgreSQL conninfo; |contracts| the company's size.
// Without |rowByRow| that floor is not run and stays -1.
Floors sqliteFloors(const QString& alias, int contracts, bool rowByRow = true);
Floors postgresFloors(const QString& conninfo, int contracts, bool rowByRow = true);

// The closing read alone, on a connection of its own, as Floors::read measures it.
double readFloor(const QString& engine, const QString& alias, int contracts);

} // namespace orvane::bench
