// SPDX-License-Identifier: Apache-2.0
#pragma once

// The schema's version. orv_esquema keeps one row per version the database was
// brought to; a database that holds the suite's tables without that table is of
// version 1, the tables as they were before versions were kept. An upgrade runs the
// steps from the stored version up to this program's, all in one transaction; each
// step leaves alone what is there already, so running it again changes nothing.

#include "server/export.h"

#include <QString>

namespace orvane::server {

class Backend;

// 2: orv_esquema and the index nm_noved_conc_pago (the saved novelties of a concept
// and payment date); nm_noved.obs_erva and orv_fallo_login where a database made
// before them lacks them.
// 3: orv_sesion, the application server's sessions, orv_fallo_cliente, its failed
// logins per client address, and orv_grabacion, the saves settled by their tokens;
// the index nm_perio_pare_fech (the periods of a period code by their dates).
inline constexpr int kSchemaVersion = 3;

// 0 when the database holds none of the schema (no gn_usuar, no orv_esquema); 1 when
// it holds the tables without a version; otherwise the highest version recorded.
// Raises EDatabaseError when the database cannot be read.
ORVANE_SERVER_EXPORT int storedSchemaVersion(Backend& backend);

// Records that the database was brought to |version| now, inside the caller's
// transaction.
ORVANE_SERVER_EXPORT void recordSchemaVersion(Backend& backend, int version);

// What the clerk is told, in Spanish, when the database's schema is |stored| and not
// this program's: why it cannot be used and what the administrator must run. Empty
// when |stored| is kSchemaVersion.
ORVANE_SERVER_EXPORT QString schemaVersionProblem(int stored);

// Raises EDatabaseError carrying schemaVersionProblem unless the database's schema is
// this program's; when the version cannot be read, one that names the database's
// reason and the grant a role may lack.
ORVANE_SERVER_EXPORT void requireCurrentSchema(Backend& backend);

// Brings the schema of |backend| to kSchemaVersion, keeping every row, in one
// transaction, and returns the version it found (kSchemaVersion: nothing to do).
// Raises Exception, changing nothing, for a database without the schema (create it)
// or with a newer one than this program knows; a failing step rolls all of it back.
ORVANE_SERVER_EXPORT int upgradeSchema(Backend& backend);

} // namespace orvane::server
