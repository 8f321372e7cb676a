// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "server/backend.h"

#include <QByteArray>
#include <QHash>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace orvane::server {

// The embedded database: one file, WAL journal, a busy timeout so that a second
// clerk's save waits instead of failing at once, foreign keys enforced.
class SqliteBackend final : public Backend {
public:
    explicit SqliteBackend(const ConnectionParams& params);
    ~SqliteBackend() override;

    QString engineName() const override;
    QString databaseIdentity() override;
    void executeScript(const QString& sql) override;
    DataPacket query(const QString& sql, const QVariantList& params, const QStringList& keep = {}) override;
    qint64 execute(const QString& sql, const QVariantList& params) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    // Nothing travels: a query sent ahead is only kept, and runs when its answer is
    // taken, so the walk reads what it would asking one by one. A window of them is
    // sent in one call, which spares the caller a call per query. The answers a walk
    // takes come from one read transaction (renewed now and then, ended by any other
    // call and by dropAhead), which spares a lock taken and released per query.
    int aheadWindow() const override { return kAheadWindow; }
    DataPacket takeAhead() override;
    void dropAhead() override;
    QString columnType(const ColumnDef& column) const override;
    QString serialKeyColumn(const QString& name) const override;
    QStringList tableNames() override;
    // sqlite3_interrupt, and the wait for another writer's lock ends too.
    void interrupt() override;
    qint64 executeWithoutWaiting(const QString& sql, const QVariantList& params) override;
    // While a statement waits for another connection's lock: which one cannot be told.
    std::optional<LockWait> lockWait() override;

    // Answers of one read transaction: how far behind another clerk's change a walk
    // may see the database.
    static constexpr int kAnswersPerRead = 256;
    static constexpr int kAheadWindow = 64;

private:
    DataPacket read(const QString& sql, const QVariantList& params, const QStringList& keep = {});
    void endAheadRead();
    sqlite3_stmt* prepared(const QString& sql, const QVariantList& params);
    [[noreturn]] void fail(const QString& context) const;
    // The error of the last call, as the class that says why: a lock waited for past
    // its bound, a call interrupted, or any other.
    [[noreturn]] void raise(const QString& message) const;
    static int busyWait(void* self, int count);

    // The column descriptions of a statement whose columns all have declared types
    // never change; described once.
    const QList<ColumnDesc>* cachedColumns(sqlite3_stmt* stmt);

    sqlite3* m_db = nullptr;
    QHash<QString, sqlite3_stmt*> m_statements;
    QHash<sqlite3_stmt*, QList<ColumnDesc>> m_columns;
    QHash<sqlite3_stmt*, qsizetype> m_lastRows; // rows the statement brought last time
    // The statement prepared() bound last, and the texts bound to it, one buffer per
    // parameter. SQLite reads them in place; no other statement points at them.
    QString m_lastSql;
    sqlite3_stmt* m_lastStmt = nullptr;
    std::vector<QByteArray> m_boundTexts;
    bool m_aheadRead = false; // a read transaction of takeAhead is open
    int m_aheadAnswers = 0; // answers it has given
    int m_busyBoundMs = 0; // the lock wait's bound
    qint64 m_busySince = 0; // when the current lock wait began (ms)
    std::atomic<bool> m_lockWaiting{false};
};

} // namespace orvane::server
