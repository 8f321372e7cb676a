// SPDX-License-Identifier: Apache-2.0
#include "server/backend.h"

#include "platform/rtl/exception.h"

#include <QCoreApplication>

namespace orvane::server {

// Supplies the default behaviour of a database connection, which an implementation overrides where
// its database can do better, together with the error types and the Transaction guard. Rows in
// bulk go from insertRows through executeEach to execute, one call per row, and an EDatabaseError
// on the way becomes a BatchError with the row's index. Queries sent ahead wait in m_ahead and are
// run when their answer is taken.
Backend::~Backend() = default;

ConnectionLost::~ConnectionLost() = default;
LockTimeout::~LockTimeout() = default;
Cancelled::~Cancelled() = default;
ServerUnreachable::~ServerUnreachable() = default;
PermissionDenied::~PermissionDenied() = default;

void Backend::interrupt()
{
    m_interrupted = true;
}

std::optional<LockWait> Backend::lockWait()
{
    return std::nullopt;
}

qint64 Backend::executeWithoutWaiting(const QString& sql, const QVariantList& params)
{
    return execute(sql, params);
}

bool Backend::readOnly()
{
    return false;
}

CommitInDoubt::~CommitInDoubt() = default;

StatementError::StatementError(const QString& message, Refusal refusal)
    : EDatabaseError(message),
      m_refusal(refusal)
{
}

StatementError::~StatementError() = default;

// The cast also matches classes derived from StatementError, so a BatchError gives the refusal of
// its row.
Refusal refusalOf(const std::exception& error)
{
    if (const auto* statement = dynamic_cast<const StatementError*>(&error))
        return statement->refusal();
    return Refusal::Other;
}

void Backend::boundLockWait(int) { }

void Backend::grantAccess(const QString&, const std::vector<TableGrant>&)
{
    throw EDatabaseError(QCoreApplication::translate("Backend",
                                                     "%1 has no roles: who may read or write the database is "
                                                     "decided by the permissions of its file")
                             .arg(engineName()));
}

int Backend::aheadWindow() const
{
    return 0;
}

void Backend::sendAhead(const QString& sql, const QVariantList& params)
{
    m_ahead.push_back({sql, params});
}

DataPacket Backend::takeAhead()
{
    if (m_ahead.empty())
        throw EDatabaseError(QStringLiteral("No query was sent ahead"));
    // Taken off the queue before it runs, so a query that fails does not come up again at the next
    // takeAhead.
    const AheadQuery next = std::move(m_ahead.front());
    m_ahead.pop_front();
    return query(next.sql, next.params);
}

void Backend::skipAhead()
{
    if (!m_ahead.empty())
        m_ahead.pop_front();
}

void Backend::dropAhead()
{
    // Goes through the virtual skipAhead so that an override can deal with each query. An override
    // has to remove one entry per call, or this loop does not end.
    while (!m_ahead.empty())
        skipAhead();
}

BatchError::BatchError(std::size_t row, const QString& message, Refusal refusal)
    : StatementError(message, refusal),
      m_row(row)
{
}

BatchError::~BatchError() = default;

// The lambda's return type must stay a reference: a deduced one would return a copy, and
// operator[] would refer to a destroyed temporary.
BatchRows::BatchRows(const std::vector<QVariantList>& rows)
    : m_count(rows.size()),
      m_at([&rows](std::size_t row) -> const QVariantList& { return rows[row]; })
{
}

BatchRows::BatchRows(std::size_t count, RowAt at)
    : m_count(count),
      m_at(std::move(at))
{
}

void Backend::insertRows(const QString& table, const QStringList& columns, const BatchRows& rows,
                         const std::function<void(std::size_t)>& before)
{
    // Numbered names keep the marks distinct: two columns a and b give "(a, b) VALUES (:v0, :v1)".
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral(":v%1").arg(i);
    executeEach(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table, columns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
                rows, before);
}

void Backend::executeEach(const QString& sql, const BatchRows& rows, const std::function<void(std::size_t)>& before)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Stands outside the try, so what |before| throws reaches the caller unchanged and is not
        // blamed on the row.
        if (before)
            before(i);
        try {
            execute(sql, rows[i]);
        } catch (const EDatabaseError& e) {
            throw BatchError(i, e.message(), refusalOf(e));
        }
    }
}

Transaction::Transaction(Backend& backend)
    : m_backend(backend)
{
    // If begin() throws, the object was never built and its destructor does not run, so no
    // rollback follows.
    m_backend.begin();
}

Transaction::~Transaction()
{
    if (m_open) {
        // A destructor that lets an exception out ends the program, hence the catch of everything.
        try {
            m_backend.rollback();
        } catch (...) {
            // A failed rollback leaves nothing more to undo from here.
        }
    }
}

void Transaction::commit()
{
    m_backend.commit();
    // Reached only when commit() has returned; if it throws, m_open stays true and the destructor
    // rolls back.
    m_open = false;
}

QString Backend::rowShareLock() const
{
    return {};
}

void Backend::lockKey(qint64) { }

} // namespace orvane::server
