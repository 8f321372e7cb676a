// SPDX-License-Identifier: Apache-2.0
// What the SQLite connection promises beyond what both engines do.

#include "tests/support/test_database.h"

#include "server/backend.h"

#include <gtest/gtest.h>

using namespace orvane;

namespace {

// A save reported done must outlive a power cut: WAL with the log synced at every
// commit (synchronous 2 is FULL; NORMAL, 1, may lose the last commits).
TEST(SqliteBackend, SyncsTheLogAtEveryCommit)
{
    const test::TestDatabase db{QStringLiteral("sqlite")};
    const auto backend = db.open();
    EXPECT_EQ(backend->query(QStringLiteral("PRAGMA journal_mode"), {}).value(0, 0).toString(), QStringLiteral("wal"));
    EXPECT_EQ(backend->query(QStringLiteral("PRAGMA synchronous"), {}).value(0, 0).toInt(), 2);
}

} // namespace
