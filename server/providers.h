// SPDX-License-Identifier: Apache-2.0
#pragma once

// The application server's named providers. A provider either runs the query text
// that its client dataset sends (the usual case) or a query of the server's own;
// one that names a main table also takes that table's updates.

#include "server/export.h"

#include <QString>

namespace orvane::server {

struct ProviderDef {
    QString name;
    QString mainTable;   // empty: read-only
    QString serverQuery; // empty: the client's command text is run
};

// Case-insensitive, as provider names are; null for an unknown name.
ORVANE_SERVER_EXPORT const ProviderDef* findProvider(QStringView name);

} // namespace orvane::server
