// SPDX-License-Identifier: Apache-2.0
// The one place that knows every backend: the interface's file names none of them.

#include "server/backend.h"

#include "platform/rtl/exception.h"
#include "server/postgres_backend.h"
#include "server/sqlite_backend.h"

#include <QCoreApplication>

namespace orvane::server {

std::unique_ptr<Backend> Backend::open(const ConnectionParams& params)
{
    const QString protocol = params.protocol.trimmed().toLower();
    if (protocol == QLatin1String("sqlite"))
        return std::make_unique<SqliteBackend>(params);
    if (protocol == QLatin1String("postgresql"))
        return std::make_unique<PostgresBackend>(params);
    throw EDatabaseError(
        QCoreApplication::translate("Backend", "Unknown database protocol \"%1\": use \"sqlite\" or \"postgresql\"")
            .arg(params.protocol));
}

} // namespace orvane::server
