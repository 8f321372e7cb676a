// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "server/backend.h"
#include "server/connection_bounds.h"

#include <QByteArray>
#include <QHash>

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace orvane::server {

// The shared server, through libpq with bound parameters (prepared statements).
// Every session sets the parameters its readers rely on (ISO dates among them),
// at connect and at every reconnection. A connection found broken outside a
// transaction is re-established, and the operation goes on: before a transaction
// begins, or for a query, which is sent once more. One lost inside a transaction
// raises ConnectionLost, naming no row; one lost at COMMIT is settled by asking
// the server what became of the transaction (see Backend::commit).
class PostgresBackend final : public Backend {
public:
    explicit PostgresBackend(const ConnectionParams& params);
    ~PostgresBackend() override;

    QString engineName() const override;
    QString databaseIdentity() override;
    void executeScript(const QString& sql) override;
    DataPacket query(const QString& sql, const QVariantList& params, const QStringList& keep = {}) override;
    qint64 execute(const QString& sql, const QVariantList& params) override;
    // Pipelined: a chunk of rows goes out before their results are read, so a save
    // of many rows costs a few round trips instead of one per row.
    void executeEach(const QString& sql, const BatchRows& rows,
                     const std::function<void(std::size_t)>& before) override;
    // Through COPY, the server's bulk path. A refused COPY names no row that can be
    // relied on, so the rows are tried again one statement each (pipelined) after
    // rolling back to a savepoint, which finds the refused row.
    void insertRows(const QString& table, const QStringList& columns, const BatchRows& rows,
                    const std::function<void(std::size_t)>& before) override;
    // Pipelined: each query goes out with its own sync point, so that one refused
    // fails alone, and answers are read when taken. A query that cannot be sent
    // (inside a transaction, on a broken connection) or whose answer was lost with
    // the connection is run when taken, as query() runs it: reconnecting once.
    int aheadWindow() const override { return kAheadWindow; }
    void sendAhead(const QString& sql, const QVariantList& params) override;
    DataPacket takeAhead() override;
    void skipAhead() override;
    void dropAhead() override;
    void begin() override;
    void commit() override;
    void rollback() override;
    void boundLockWait(int milliseconds) override;
    QString rowShareLock() const override { return QStringLiteral(" FOR SHARE"); }
    void lockKey(qint64 key) override;
    QString columnType(const ColumnDef& column) const override;
    QString serialKeyColumn(const QString& name) const override;
    QStringList tableNames() override;
    // The cancel is sent by the thread in the call (see awaitInput).
    void interrupt() override;
    // Asks over a connection of its own which session blocks this one.
    std::optional<LockWait> lockWait() override;
    bool readOnly() override;
    qint64 executeWithoutWaiting(const QString& sql, const QVariantList& params) override;
    void grantAccess(const QString& role, const std::vector<TableGrant>& grants) override;

private:
    // Fewer rows go out as pipelined statements: COPY's set-up would cost more.
    static constexpr std::size_t kCopyRows = 64;
    // A few hundred small answers in flight: a round trip of 1 ms then serves a walk
    // of a few thousand contracts a second, and a walk stopped wastes little.
    static constexpr int kAheadWindow = 256;
    // read: the statement changes nothing, so it may be sent again after a
    // reconnection.
    pg_result* run(const QString& sql, const QVariantList& params, bool read);
    // The session's settings, after every connection (see the constructor).
    void startSession();
    QByteArray lockTimeoutText() const;
    // Waits until an answer can be read without blocking, within the read bound; a
    // cancellable wait sends a cancel once interrupted, and closes the link when that
    // goes unanswered. A closed link shows as a broken connection.
    void awaitInput(bool cancellable);
    pg_result* nextResult(bool cancellable);
    // As PQexec, within the bounds: the last result or the first error.
    pg_result* collect(bool cancellable);
    pg_result* exec(const char* sql, bool cancellable = true);
    // Closes the connection's socket, so that libpq finds it broken; |why| is what
    // the error then says.
    void breakLink(const QString& why);
    QString connectionError() const;
    // The class of error that |sqlstate| says (a lock waited for, a cancel, a
    // privilege); returns for any other.
    void raiseState(const char* sqlstate, const QString& message) const;
    // The name of the statement prepared for |sql|; behind a pooler, its text, which
    // sendStatement sends unnamed.
    QByteArray preparedName(const QString& sql);
    int sendStatement(const QByteArray& name, int count, const char* const* values);
    // Reads the answer of the oldest query sent ahead into it; a lost connection
    // sends every query sent ahead back to waiting. Neither raises.
    void readAhead(AheadQuery& query);
    void loseAhead();
    // Reads every answer sent ahead and leaves pipeline mode, so that the connection
    // is free for anything else.
    void settleAhead();
    // Reads what a pipeline still owes up to its last sync point.
    void drainPipeline();
    void readToSync();
    void ensureConnected();
    void reconnect();
    // Whether a failed first attempt may be made again on a new connection.
    bool mayReconnect(int attempt) const;
    [[noreturn]] void fail(pg_result* result) const;
    // BatchError for the row, or ConnectionLost when the connection is gone.
    [[noreturn]] void failRow(std::size_t row, const QString& message, const QByteArray& sqlstate = {}) const;
    static QString lostMessage(const QString& detail);

    pg_conn* m_conn = nullptr;
    struct pg_cancel* m_cancel = nullptr;
    ConnectionBounds m_bounds;
    QString m_engineName;
    QString m_linkNote; // why the link was closed here, when it was
    std::atomic<int> m_backendPid{0};
    std::vector<QByteArray> m_probeKeys, m_probeValues; // how this connection was made
    QHash<QString, QByteArray> m_statements; // query text -> prepared statement name
    bool m_inTransaction = false;
    bool m_pooled = false; // a connection pooler between us and the server
    bool m_abandonOnInterrupt = false; // waiting for the answer to COMMIT
};

} // namespace orvane::server
