#pragma once

#include "server/backend.h"

#include <QByteArray>
#include <QHash>

struct pg_conn;
struct pg_result;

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
    void executeEach(const QString& sql, const BatchRows& rows, const std::function<void(std::size_t)>& before) override;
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
    QString columnType(const ColumnDef& column) const override;
    QString serialKeyColumn(const QString& name) const override;
    QStringList tableNames() override;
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
    QByteArray preparedName(const QString& sql);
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
    [[noreturn]] void failRow(std::size_t row, const QString& message, const char* sqlState = nullptr) const;
    static QString lostMessage(const QString& detail);

    pg_conn* m_conn = nullptr;
    QHash<QString, QByteArray> m_statements; // query text -> prepared statement name
    bool m_inTransaction = false;
};

} // namespace orvane::server
