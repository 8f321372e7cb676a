// SPDX-License-Identifier: Apache-2.0
#pragma once

// Writes rows of the schema's tables by column name, for seeding databases and
// building test fixtures. Names are checked against the schema; values are bound.

#include "server/export.h"

#include <QDateTime>
#include <QVariantMap>

namespace orvane::server {

class Backend;

class ORVANE_SERVER_EXPORT RowWriter {
public:
    // Audit columns that a row does not give are stamped as a new row by
    // "ORVANEDB" at |stamp|.
    RowWriter(Backend& backend, const QDateTime& stamp);
    void insert(const QString& table, const QVariantMap& values);

private:
    Backend& m_backend;
    QDateTime m_stamp;
};

} // namespace orvane::server
