// SPDX-License-Identifier: Apache-2.0
#pragma once

// A fresh, empty database for one test, on SQLite (a temporary file) or on the
// throwaway PostgreSQL cluster that scripts/test starts (ORVANE_TEST_PG holds its
// connection string; a new database is created in it and dropped afterwards).

#include "server/backend.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace orvane::test {

class TestDatabase {
public:
    // protocol: "sqlite" or "postgresql".
    explicit TestDatabase(const QString& protocol);
    ~TestDatabase();

    // False for PostgreSQL when no cluster was given; the reason says so plainly.
    static bool available(const QString& protocol, std::string* reason);

    server::ConnectionParams params() const { return m_params; }
    std::unique_ptr<server::Backend> open() const { return server::Backend::open(m_params); }

private:
    server::ConnectionParams m_params;
    QTemporaryDir m_dir;
    QString m_pgName;
};

// The two engines, for INSTANTIATE_TEST_SUITE_P.
inline auto allEngines()
{
    return ::testing::Values(std::string("sqlite"), std::string("postgresql"));
}

inline std::string engineName(const ::testing::TestParamInfo<std::string>& info)
{
    return info.param;
}

// Skips the current test, saying why, when its engine is not available.
#define ORVANE_REQUIRE_ENGINE(protocol)                                                                                \
    do {                                                                                                               \
        std::string reason_;                                                                                           \
        if (!::orvane::test::TestDatabase::available(QString::fromStdString(protocol), &reason_))                      \
            GTEST_SKIP() << reason_;                                                                                   \
    } while (0)

} // namespace orvane::test
