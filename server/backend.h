// SPDX-License-Identifier: Apache-2.0
#pragma once

// One database behind one small interface; each database has its own
// implementation and nothing above this file asks which one it is talking to.
//
// A Backend is one connection, used from one thread at a time. Query texts use
// ":name" placeholders (see placeholders.h) whose values are bound by position,
// never pasted into the text. Texts that run again are prepared once per
// connection and reused. Every failure raises EDatabaseError with the database's
// own message; no message ever carries a password.

#include "server/data_packet.h"
#include "server/export.h"

#include "platform/rtl/exception.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvane::server {

struct ColumnDef;

// What a role may do on one table, in standard SQL privileges ("SELECT",
// "UPDATE (ult_entr)"; none: nothing); table and privileges come from the schema,
// never from a client.
struct TableGrant {
    QString table;
    QStringList privileges;
};

// Where to connect. protocol is "sqlite" (alias = the database file; an existing
// file that is not a SQLite database is refused untouched) or "postgresql" (alias = a
// libpq connection string or service name, server = host[:port], a bare IPv6 address
// or [IPv6]:port when given; credentials through libpq's password or service file).
struct ConnectionParams {
    QString protocol;
    QString alias;
    QString server;
    bool create = false; // SQLite only: create the file when it does not exist
};

// The waits of a connection have bounds (see connection_bounds.h); these say which
// bound was passed, or that the call was stopped.

// Another session held a lock that a statement needed for longer than the lock
// wait's bound; the statement was refused and, in a transaction, the transaction is
// to be rolled back. Trying again may succeed once the other session lets go.
class ORVANE_SERVER_EXPORT LockTimeout : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    ~LockTimeout() override;
};

// The call was stopped by interrupt(); nothing it did inside a transaction stays.
class ORVANE_SERVER_EXPORT Cancelled : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    ~Cancelled() override;
};

// The connection was lost and could not be made again: the server cannot be reached.
class ORVANE_SERVER_EXPORT ServerUnreachable : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    ~ServerUnreachable() override;
};

// The database refused for want of a privilege (SQLSTATE 42501).
class ORVANE_SERVER_EXPORT PermissionDenied : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    ~PermissionDenied() override;
};

// What a call waits for when another session holds a lock it needs. Every part may
// be empty where the database cannot tell it.
struct LockWait {
    QString table; // the table locked, as the database names it
    QString holder; // who holds it: user, program, address, since when
};

// The connection to the database broke inside a transaction, before its COMMIT was
// sent: the server has rolled the transaction back, and no row was refused.
class ORVANE_SERVER_EXPORT ConnectionLost : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    ~ConnectionLost() override;
};

enum class CommitOutcome { Committed, Aborted, Unknown };

// COMMIT was sent and its answer lost: the transaction may be in the database or
// not. Only what the transaction itself wrote can tell (a save's token, see
// AppServer::saveOutcome): a transaction id is no name to ask by, since a server
// promoted after a failover may have given the same id to another transaction.
class ORVANE_SERVER_EXPORT CommitInDoubt : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    ~CommitInDoubt() override;
};

// Why the database refused a statement, as far as whoever words the refusal needs
// to know. WholeSave: nothing about the row caused it (a timeout, a lock, a full
// disk, a read-only file, the server going down), so no row is to blame.
// Rule: a rule of the novelties refused it; the message is the rule's own, for the clerk.
enum class Refusal {
    Other,
    MissingReference,
    Duplicate,
    MissingValue,
    TooLong,
    InvalidValue,
    NotFound,
    WholeSave,
    Rule
};

// A statement the database refused, with the database's own message.
class ORVANE_SERVER_EXPORT StatementError : public EDatabaseError {
public:
    StatementError(const QString& message, Refusal refusal);
    ~StatementError() override;
    Refusal refusal() const { return m_refusal; }

private:
    Refusal m_refusal;
};

// The refusal an error carries: Other for an error that is no StatementError.
ORVANE_SERVER_EXPORT Refusal refusalOf(const std::exception& error);

// A row of executeEach that the database refused.
class ORVANE_SERVER_EXPORT BatchError : public StatementError {
public:
    BatchError(std::size_t row, const QString& message, Refusal refusal = Refusal::Other);
    ~BatchError() override;
    std::size_t row() const { return m_row; }

private:
    std::size_t m_row;
};

// The rows of parameters of a batch, handed over one at a time so that a batch of
// many rows is never copied whole. Any row may be asked for, in any order, more
// than once; what operator[] returns is valid until the next call.
class ORVANE_SERVER_EXPORT BatchRows {
public:
    using RowAt = std::function<const QVariantList&(std::size_t)>;
    // Every row of |rows|, which must outlive the view; implicit, as a string view's
    // is, so that a vector of rows is passed where rows are taken.
    BatchRows(const std::vector<QVariantList>& rows);
    BatchRows(std::size_t count, RowAt at);
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const QVariantList& operator[](std::size_t row) const { return m_at(row); }

private:
    std::size_t m_count;
    RowAt m_at;
};

class ORVANE_SERVER_EXPORT Backend {
public:
    virtual ~Backend();

    // Opens a connection for params.protocol; any other protocol is refused by name.
    static std::unique_ptr<Backend> open(const ConnectionParams& params);

    // "SQLite 3.40.1", "PostgreSQL 15.18": what a status panel shows.
    virtual QString engineName() const = 0;
    // What names this database whichever way it is reached (the file's full path; the
    // cluster's system identifier, which a promoted replica shares, and the database
    // name): what a client's local state is kept under. Raises EDatabaseError.
    virtual QString databaseIdentity() = 0;

    // From any thread, while another thread runs a call on this connection: that
    // call stops soon and raises Cancelled (a transaction's statements), or, once
    // COMMIT is sent and cannot be stopped, ends as commit() does when the answer is
    // lost. Calls made after it stop too, until clearInterrupt().
    virtual void interrupt();
    void clearInterrupt() { m_interrupted = false; }
    bool interrupted() const { return m_interrupted; }
    // From any thread, while another call runs: the lock that call waits for, when
    // it waits on another session's; may take a moment to learn.
    virtual std::optional<LockWait> lockWait();
    // From any thread: true while a call makes the lost connection again.
    bool reconnecting() const { return m_reconnecting; }
    // True when the database accepts no writes (a standby, a read-only default).
    virtual bool readOnly();

    // One or more statements without parameters (schema scripts).
    virtual void executeScript(const QString& sql) = 0;
    // A query; its rows come back as a packet. With |keep|, only the columns it names
    // carry their values (DataPacket::keepOnly); the others are described and empty.
    virtual DataPacket query(const QString& sql, const QVariantList& params, const QStringList& keep = {}) = 0;
    // A statement that returns no rows; the number of rows it changed.
    virtual qint64 execute(const QString& sql, const QVariantList& params) = 0;
    // As execute, but a lock held by another session is not waited for: LockTimeout
    // at once. For writes that may as well not be made.
    virtual qint64 executeWithoutWaiting(const QString& sql, const QVariantList& params);
    // The same statement once per row of parameters, in order; before(i) runs before
    // row i is sent and may stop the batch by throwing. A failing row raises
    // BatchError naming it. Inside a transaction, as a save runs it.
    virtual void executeEach(const QString& sql, const BatchRows& rows, const std::function<void(std::size_t)>& before);
    // New rows of table, one value per column in order; before(i) and failures as in
    // executeEach. Here one INSERT per row through executeEach. Table and column
    // names come from the schema, never from a client.
    virtual void insertRows(const QString& table, const QStringList& columns, const BatchRows& rows,
                            const std::function<void(std::size_t)>& before);

    // A connection found broken before begin() sends anything is opened again and
    // the transaction begins on the new one.
    virtual void begin() = 0;
    // Returns when the transaction is in the database. Raises EDatabaseError when it
    // is not: the server refused the commit, or the connection broke before the
    // commit and the server rolled the transaction back (ConnectionLost). When the
    // answer to COMMIT was lost, raises CommitInDoubt. After any of these the
    // transaction is over; rollback() is harmless.
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Inside a transaction: a statement that waits longer than |milliseconds| for a
    // lock another transaction holds fails (Refusal::WholeSave). Where waits are
    // bounded by the connection already, nothing to do.
    virtual void boundLockWait(int milliseconds);

    // Asking ahead: queries sent before their answers are wanted, answered in the
    // order sent. Each is run on the server once, after it was sent; takeAhead gives
    // the oldest one's rows, or raises what query() would have raised for it;
    // skipAhead forgets the oldest one unread, dropAhead all of them. Any other call
    // may come in between: it finds the connection as if nothing were pending.
    // aheadWindow() is how many are worth having sent at once, 0 when asking ahead
    // gains nothing here. This default runs each query when its answer is taken.
    virtual int aheadWindow() const;
    virtual void sendAhead(const QString& sql, const QVariantList& params);
    virtual DataPacket takeAhead();
    virtual void skipAhead();
    virtual void dropAhead();
    std::size_t aheadCount() const { return m_ahead.size(); }

    // Holding what a transaction read until it ends. rowShareLock() is the clause that,
    // after a query's text, keeps the rows it read from being changed by others until
    // the commit, and waits for a change in progress; empty where the transaction's
    // own write lock already keeps every other writer out (this default). lockKey
    // waits until no other transaction holds |key| and holds it until this one
    // ends; a no-op where only one transaction writes at a time (this default).
    virtual QString rowShareLock() const;
    virtual void lockKey(qint64 key);

    // The column type in this database's DDL, and a column that numbers itself.
    virtual QString columnType(const ColumnDef& column) const = 0;
    virtual QString serialKeyColumn(const QString& name) const = 0;
    // The tables that exist, in lower case.
    virtual QStringList tableNames() = 0;

    // Gives |role| exactly |grants|, in one transaction: what it held on those tables
    // before is revoked first. The role is a name an administrator typed; it goes into
    // the statements quoted as an identifier. Refused for a role that owns tables here
    // (the owner would lose its own rights). A database without roles refuses, saying so.
    virtual void grantAccess(const QString& role, const std::vector<TableGrant>& grants);

protected:
    std::atomic<bool> m_interrupted{false};
    std::atomic<bool> m_reconnecting{false};

    struct AheadQuery {
        QString sql;
        QVariantList params;
        // Where a database that sends ahead has got with it.
        enum class State { Waiting, Sent, Answered, Failed } state = State::Waiting;
        DataPacket answer;
        QString error;
    };
    // The queries sent ahead whose answers are not taken yet, oldest first.
    std::deque<AheadQuery> m_ahead;
};

// Rolls back unless commit() was called.
class ORVANE_SERVER_EXPORT Transaction {
public:
    explicit Transaction(Backend& backend);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Backend& m_backend;
    bool m_open = true;
};

} // namespace orvane::server
