// SPDX-License-Identifier: Apache-2.0
#pragma once

// Damage done to a SQLite file that no connection holds open, for the tests of a
// corrupt database. Only bytes after the file's header page are touched, so that
// SQLite still takes the file for a database and finds the damage as it reads.

#include "server/backend.h"

#include <QList>
#include <QString>

namespace orvane::test {

// The pages (numbered from 1) of |table| and of its indexes.
QList<qint64> pagesOf(server::Backend& backend, const QString& table);
// Every page of the file after the first.
QList<qint64> pagesAfterTheFirst(server::Backend& backend);
// Fills each page of |pages| with a byte that begins no valid page. False when the
// file could not be written.
bool overwritePages(const QString& path, const QList<qint64>& pages, qint64 pageSize);
// Cuts the file to half its size, on a page boundary.
bool truncateToHalf(const QString& path, qint64 pageSize);

} // namespace orvane::test
