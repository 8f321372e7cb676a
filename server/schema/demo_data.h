// SPDX-License-Identifier: Apache-2.0
#pragma once

// Contents for a new database: the demo companies a newcomer can click through,
// and large generated companies for benchmarks.

#include "server/export.h"

#include <QString>
#include <QVector>

namespace orvane::server {

class Backend;

struct DemoUser {
    QString code;
    QString name;
    QString type; // "D" sees every concept; any other type only its granted ones
    QString password;
};

// Two companies with employees, contracts, concepts, job levels, prototype groups
// and payment periods for 2026 and 2027, and contracts that fail each check of the
// capture so that every message can be seen. Users other than type "D" are granted
// a few concepts. One transaction.
ORVANE_SERVER_EXPORT void seedDemo(Backend& backend, const QVector<DemoUser>& users);

// Company 1 with |contracts| employees and contracts that all pass every check, three
// concepts, one prototype group with monthly periods for 2026 and 2027, and |users|.
// The same |contracts| gives the same rows. One transaction.
ORVANE_SERVER_EXPORT void generateCompany(Backend& backend, int contracts, const QVector<DemoUser>& users);

// Adds one user, its password stored as a hash only. A user whose code, name or type
// does not fit its column, or whose password is empty, is refused and nothing is written.
ORVANE_SERVER_EXPORT void addUser(Backend& backend, const DemoUser& user);

// Row counts of the demo tables, one "table: count" line each.
ORVANE_SERVER_EXPORT QString describeContents(Backend& backend);

} // namespace orvane::server
