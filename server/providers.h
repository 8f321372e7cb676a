// SPDX-License-Identifier: Apache-2.0
#pragma once

// The application server's named providers. A provider either runs the query text
// that its client dataset sends (the usual case) or a query of the server's own;
// one that names a main table also takes that table's updates.

#include "server/export.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace orvane::server {

struct ProviderDef {
    enum Write { Insert = 1, Modify = 2, Delete = 4 };

    QString name;
    QString mainTable; // empty: read-only
    QString serverQuery; // empty: the client's command text is run
    // What a session may send (authorization.h): the texts answered, byte for byte as
    // the datasets send them; for the master dataset, its own text that the form wraps
    // and the order it adds; the changes of mainTable taken.
    std::vector<QString> texts;
    QString masterBase;
    QString masterOrder;
    int writes = 0;
    // Columns whose values never leave the server.
    QStringList hidden;
};

// Case-insensitive, as provider names are; null for an unknown name.
ORVANE_SERVER_EXPORT const ProviderDef* findProvider(QStringView name);

} // namespace orvane::server
