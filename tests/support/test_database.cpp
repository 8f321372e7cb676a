// SPDX-License-Identifier: Apache-2.0
#include "tests/support/test_database.h"

#include <QAtomicInt>
#include <QCoreApplication>

#include <unistd.h>

namespace orvane::test {

namespace {

// Creates and removes the database behind each test object. SQLite needs just a path in the
// object's temporary directory, while PostgreSQL needs an administrative connection, once to
// create a uniquely named database and again to drop it.
QString adminConnInfo()
{
    return QString::fromLocal8Bit(qgetenv("ORVANE_TEST_PG"));
}

QAtomicInt counter;

} // namespace

bool TestDatabase::available(const QString& protocol, std::string* reason)
{
    if (protocol != QLatin1String("postgresql") || !adminConnInfo().isEmpty())
        return true;
    *reason = "PostgreSQL skipped: ORVANE_TEST_PG is not set (scripts/test starts a cluster and sets it)";
    return false;
}

TestDatabase::TestDatabase(const QString& protocol)
{
    m_params.protocol = protocol;
    if (protocol == QLatin1String("sqlite")) {
        m_params.alias = m_dir.filePath(QStringLiteral("test.db"));
        m_params.create = true;
        return;
    }
    // The process id keeps parallel test processes apart and the counter keeps databases within
    // one process apart: process 4711 makes orvane_t4711_0, then orvane_t4711_1.
    m_pgName = QStringLiteral("orvane_t%1_%2").arg(getpid()).arg(counter.fetchAndAddRelaxed(1));
    server::ConnectionParams admin{protocol, adminConnInfo(), {}, false};
    server::Backend::open(admin)->executeScript(QStringLiteral("CREATE DATABASE %1").arg(m_pgName));
    // Later keywords of a libpq connection string override earlier ones.
    m_params.alias = adminConnInfo() + QStringLiteral(" dbname=") + m_pgName;
}

TestDatabase::~TestDatabase()
{
    if (m_pgName.isEmpty())
        return;
    // An exception leaving a destructor would end the whole test process, so a failed drop is
    // swallowed. FORCE ends sessions still connected, which would otherwise make the drop fail.
    try {
        server::ConnectionParams admin{m_params.protocol, adminConnInfo(), {}, false};
        server::Backend::open(admin)->executeScript(
            QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgName));
    } catch (...) {
        // The cluster is thrown away at the end of the run anyway.
    }
}

} // namespace orvane::test
