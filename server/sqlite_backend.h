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
    // Nothing travels, so one query is asked at a time; the answers a walk takes
    // come from one read transaction (renewed now and then, ended by any other call
    // and by dropAhead), which spares a lock taken and released per query.
    int aheadWindow() const override { return 1; }
    DataPacket takeAhead() override;
    void dropAhead() override;
    QString columnType(const ColumnDef& column) const override;
    QString serialKeyColumn(const QString& name) const override;
    QStringList tableNames() override;

    static constexpr int kBusyTimeoutMs = 5000;
    // Answers of one read transaction: how far behind another clerk's change a walk
    // may see the database.
    static constexpr int kAnswersPerRead = 256;

private:
    DataPacket read(const QString& sql, const QVariantList& params, const QStringList& keep = {});
    void endAheadRead();
    sqlite3_stmt* prepared(const QString& sql, const QVariantList& params);
    [[noreturn]] void fail(const QString& context) const;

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
    bool m_aheadRead = false;                   // a read transaction of takeAhead is open
    int m_aheadAnswers = 0;                     // answers it has given
};

} // namespace orvane::server
