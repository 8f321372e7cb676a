#pragma once

#include "server/backend.h"

#include <QByteArray>
#include <QHash>

struct pg_conn;
struct pg_result;

namespace orvane::server {

// The shared server, through libpq with bound parameters (prepared statements).
// A connection lost between two operations is re-established before the next one;
// one lost inside a transaction fails that transaction, which the caller rolls back.
class PostgresBackend final : public Backend {
public:
    explicit PostgresBackend(const ConnectionParams& params);
    ~PostgresBackend() override;

    QString engineName() const override;
    void executeScript(const QString& sql) override;
    DataPacket query(const QString& sql, const QVariantList& params) override;
    qint64 execute(const QString& sql, const QVariantList& params) override;
    // Pipelined: a chunk of rows goes out before their results are read, so a save
    // of many rows costs a few round trips instead of one per row.
    void executeEach(const QString& sql, const std::vector<QVariantList>& rows,
                     const std::function<void(std::size_t)>& before) override;
    // Through COPY, the server's bulk path. A refused COPY names no row that can be
    // relied on, so the rows are tried again one statement each (pipelined) after
    // rolling back to a savepoint, which finds the refused row.
    void insertRows(const QString& table, const QStringList& columns, const std::vector<QVariantList>& rows,
                    const std::function<void(std::size_t)>& before) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    QString columnType(const ColumnDef& column) const override;
    QString serialKeyColumn(const QString& name) const override;
    QStringList tableNames() override;

private:
    // Fewer rows go out as pipelined statements: COPY's set-up would cost more.
    static constexpr std::size_t kCopyRows = 64;
    pg_result* run(const QString& sql, const QVariantList& params);
    QByteArray preparedName(const QString& sql);
    // Reads what a pipeline still owes up to its last sync point.
    void drainPipeline();
    void readToSync();
    void ensureConnected();
    [[noreturn]] void fail(pg_result* result) const;

    pg_conn* m_conn = nullptr;
    QHash<QString, QByteArray> m_statements; // query text -> prepared statement name
    bool m_inTransaction = false;
};

} // namespace orvane::server
