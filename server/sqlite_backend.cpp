// SPDX-License-Identifier: Apache-2.0
#include "server/sqlite_backend.h"

#include "platform/rtl/exception.h"
#include "server/placeholders.h"
#include "server/schema/schema.h"
#include "server/sql_values.h"

#include "server/connection_bounds.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace orvane::server {

namespace {

// The declared type tells the packet's column type; an expression without one
// is typed by what its first value holds.
ColumnDesc describe(sqlite3_stmt* stmt, int column)
{
    ColumnDesc desc;
    desc.name = QString::fromUtf8(sqlite3_column_name(stmt, column));
    const char* declared = sqlite3_column_decltype(stmt, column);
    const QByteArray type = QByteArray(declared ? declared : "").toUpper();
    if (type.isEmpty()) {
        switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER:
            desc.type = FieldType::Integer;
            break;
        case SQLITE_FLOAT:
            desc.type = FieldType::Float;
            break;
        default:
            desc.type = FieldType::String;
            break;
        }
    } else if (type.startsWith("SMALLINT")) {
        desc.type = FieldType::Smallint;
    } else if (type.contains("INT")) {
        desc.type = FieldType::Integer;
    } else if (type.contains("DOUBLE") || type.contains("FLOAT") || type.contains("REAL") || type.contains("NUMERIC")) {
        desc.type = FieldType::Float;
    } else if (type.contains("TIMESTAMP") || type.contains("DATE")) {
        desc.type = FieldType::DateTime;
    } else {
        desc.type = FieldType::String;
        const qsizetype open = type.indexOf('(');
        if (open >= 0)
            desc.size = type.mid(open + 1, type.indexOf(')') - open - 1).trimmed().toInt();
    }
    return desc;
}

// False when the value is not of the column's type (or out of its range). SQLite
// keeps whatever a column is given; a text its affinity could not convert stays text.
// The value is the statement's own (sqlite3_column_value), read on the connection's
// one thread before the next step; asking the statement column by column would check
// the connection's state again for every call.
[[gnu::always_inline]] inline bool readValue(PacketColumn& column, sqlite3_value* value, TextCache& cache)
{
    const int storage = sqlite3_value_type(value);
    if (storage == SQLITE_NULL) {
        column.addNull();
        return true;
    }
    switch (column.type) {
    case FieldType::Smallint:
    case FieldType::Integer: {
        std::int64_t number = 0;
        if (storage == SQLITE_INTEGER) {
            number = sqlite3_value_int64(value);
        } else if (storage == SQLITE_FLOAT) {
            const double real = sqlite3_value_double(value);
            // A whole number stored as real (an expression's result) reads as one.
            if (!(real >= -2147483648.0 && real <= 2147483647.0) || real != double(std::int64_t(real)))
                return false;
            number = std::int64_t(real);
        } else {
            return false;
        }
        if (!fitsField(number, column.type))
            return false;
        column.addInteger(std::int32_t(number));
        return true;
    }
    case FieldType::Float:
        if (storage != SQLITE_INTEGER && storage != SQLITE_FLOAT)
            return false;
        column.addFloat(sqlite3_value_double(value));
        return true;
    case FieldType::DateTime: {
        if (storage != SQLITE_TEXT)
            return false;
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        std::int64_t msecs = 0;
        if (!msecsFromSqlText(text, sqlite3_value_bytes(value), &msecs))
            return false;
        column.addDate(msecs);
        return true;
    }
    case FieldType::String:
        break;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    column.addText(cache.text(text, sqlite3_value_bytes(value)));
    return true;
}

// Every SQLite database begins with this header. An empty file has none: SQLite would
// quietly make a database of it, and of whatever the alias names by mistake.
bool isNotSqliteFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false; // SQLite's own open says why it cannot read it
    static const QByteArray magic("SQLite format 3", 16);
    return file.read(magic.size()) != magic;
}

} // namespace

SqliteBackend::SqliteBackend(const ConnectionParams& params)
{
    if (params.alias.isEmpty())
        throw EDatabaseError(QCoreApplication::translate("SqliteBackend", "No SQLite database file was given"));
    // "file:" names a SQLite URI ("file:/data/nomina.db?mode=ro" opens it read-only).
    const bool uri = params.alias.startsWith(QLatin1String("file:"));
    if (!uri && !params.create && !QFileInfo::exists(params.alias))
        throw EDatabaseError(QCoreApplication::translate("SqliteBackend", "The SQLite database file %1 does not exist")
                                 .arg(params.alias));
    if (!uri && QFileInfo(params.alias).isFile() && isNotSqliteFile(params.alias))
        throw EDatabaseError(
            QCoreApplication::translate("SqliteBackend", "%1 is not a SQLite database; it was left untouched")
                .arg(params.alias));
    // A connection is used from one thread only, so SQLite's own locking of every
    // call (a mutex per column read) is left out.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (params.create ? SQLITE_OPEN_CREATE : 0)
        | (uri ? SQLITE_OPEN_URI : 0);
    const int rc = sqlite3_open_v2(params.alias.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw EDatabaseError(
            QCoreApplication::translate("SqliteBackend", "Cannot open %1: %2").arg(params.alias, message));
    }
    sqlite3_extended_result_codes(m_db, 1);
    // How long a save waits for another clerk's: the lock wait's bound, unless SQLite's
    // own setting says otherwise (tests, slow disks). The wait is ours, so that an
    // interrupt ends it at once.
    const int busy = qEnvironmentVariableIntValue("ORVANE_SQLITE_BUSY_TIMEOUT_MS");
    m_busyBoundMs = busy > 0 ? busy : connectionBounds().lockWaitMs;
    sqlite3_busy_handler(m_db, &SqliteBackend::busyWait, this);
    try {
        executeScript(QStringLiteral("PRAGMA foreign_keys = ON"));
        // A read-only file keeps its journal mode; saving then fails with a clear message.
        // FULL syncs the log at every commit: a save reported done survives a power cut,
        // which NORMAL in WAL does not promise.
        if (sqlite3_db_readonly(m_db, "main") == 0)
            executeScript(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL"));
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

SqliteBackend::~SqliteBackend()
{
    for (sqlite3_stmt* stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
    sqlite3_close(m_db);
}

const QList<ColumnDesc>* SqliteBackend::cachedColumns(sqlite3_stmt* stmt)
{
    const auto found = m_columns.constFind(stmt);
    if (found != m_columns.constEnd())
        return &found.value();
    const int columns = sqlite3_column_count(stmt);
    QList<ColumnDesc> described;
    for (int c = 0; c < columns; ++c) {
        if (!sqlite3_column_decltype(stmt, c))
            return nullptr; // typed by its values, described per result
        described << describe(stmt, c);
    }
    return &m_columns.insert(stmt, described).value();
}

QString SqliteBackend::engineName() const
{
    return QStringLiteral("SQLite %1").arg(QString::fromLatin1(sqlite3_libversion()));
}

namespace {

// What SQLite's extended result code says of a refusal's cause.
Refusal refusalOf(int code)
{
    switch (code) {
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return Refusal::MissingReference;
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
        return Refusal::Duplicate;
    case SQLITE_CONSTRAINT_NOTNULL:
        return Refusal::MissingValue;
    case SQLITE_TOOBIG:
        return Refusal::TooLong;
    case SQLITE_CONSTRAINT_CHECK:
    case SQLITE_MISMATCH:
        return Refusal::InvalidValue;
    default:
        break;
    }
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_INTERRUPT:
    case SQLITE_NOMEM:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return Refusal::WholeSave;
    default:
        return Refusal::Other;
    }
}

} // namespace

QString SqliteBackend::databaseIdentity()
{
    const char* file = sqlite3_db_filename(m_db, "main");
    return QStringLiteral("sqlite:") + QString::fromUtf8(file ? file : "");
}

void SqliteBackend::fail(const QString& context) const
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    raise(context.isEmpty() ? message : QStringLiteral("%1: %2").arg(context, message));
}

void SqliteBackend::raise(const QString& message) const
{
    const int code = sqlite3_errcode(m_db);
    if (code == SQLITE_INTERRUPT || ((code == SQLITE_BUSY || code == SQLITE_LOCKED) && m_interrupted))
        throw Cancelled(message);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        throw LockTimeout(message);
    throw StatementError(message, refusalOf(sqlite3_extended_errcode(m_db)));
}

int SqliteBackend::busyWait(void* self, int count)
{
    auto* backend = static_cast<SqliteBackend*>(self);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (count == 0)
        backend->m_busySince = now;
    if (backend->m_interrupted || now - backend->m_busySince >= backend->m_busyBoundMs) {
        backend->m_lockWaiting = false;
        return 0; // the statement fails with SQLITE_BUSY
    }
    // Shown as a wait for another user only once it is one, not for a moment's overlap.
    if (now - backend->m_busySince >= 100)
        backend->m_lockWaiting = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(count < 10 ? 1 : 10));
    return 1;
}

qint64 SqliteBackend::executeWithoutWaiting(const QString& sql, const QVariantList& params)
{
    const int bound = std::exchange(m_busyBoundMs, 0);
    try {
        const qint64 changed = execute(sql, params);
        m_busyBoundMs = bound;
        return changed;
    } catch (...) {
        m_busyBoundMs = bound;
        throw;
    }
}

void SqliteBackend::interrupt()
{
    Backend::interrupt();
    sqlite3_interrupt(m_db);
}

std::optional<LockWait> SqliteBackend::lockWait()
{
    if (!m_lockWaiting)
        return std::nullopt;
    return LockWait{};
}

void SqliteBackend::executeScript(const QString& sql)
{
    // An interrupt between two statements finds no statement running to stop.
    if (m_interrupted && sql != QLatin1String("ROLLBACK"))
        throw Cancelled(QCoreApplication::translate("SqliteBackend", "Cancelled"));
    endAheadRead();
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(m_db));
        sqlite3_free(error);
        m_lockWaiting = false;
        raise(message);
    }
}

sqlite3_stmt* SqliteBackend::prepared(const QString& sql, const QVariantList& params)
{
    if (m_interrupted)
        throw Cancelled(QCoreApplication::translate("SqliteBackend", "Cancelled"));
    // A batch runs one text many times: the statement of the last call is found
    // without hashing the text again.
    sqlite3_stmt* stmt = m_lastStmt && sql == m_lastSql ? m_lastStmt : nullptr;
    if (!stmt) {
        stmt = m_statements.value(sql);
        if (!stmt) {
            const ParsedQuery parsed = parsePlaceholders(sql, PlaceholderStyle::QuestionMark);
            const QByteArray text = parsed.text.toUtf8();
            const char* tail = nullptr;
            if (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail)
                != SQLITE_OK)
                fail(QString());
            if (!stmt)
                throw EDatabaseError(QCoreApplication::translate("SqliteBackend", "The query text holds no statement"));
            for (const char* p = tail; p && *p; ++p) {
                if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') {
                    sqlite3_finalize(stmt);
                    throw EDatabaseError(
                        QCoreApplication::translate("SqliteBackend", "The query text holds more than one statement"));
                }
            }
            m_statements.insert(sql, stmt);
        }
        // The texts bound to the statement before are about to be overwritten: it
        // must point at none of them.
        if (m_lastStmt)
            sqlite3_clear_bindings(m_lastStmt);
        m_lastSql = sql;
        m_lastStmt = stmt;
    }
    sqlite3_reset(stmt);
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != params.size())
        throw EDatabaseError(
            QCoreApplication::translate("SqliteBackend", "The query expects %1 parameters and %2 were given")
                .arg(expected)
                .arg(params.size()));
    // Every parameter is bound again below, so none needs clearing first.
    if (m_boundTexts.size() < std::size_t(expected))
        m_boundTexts.resize(std::size_t(expected));
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& value = params[i];
        int rc;
        if (value.isNull()) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else {
            // value<T>() of the type held reads it in place, without a conversion.
            switch (value.typeId()) {
            case QMetaType::Int:
                rc = sqlite3_bind_int64(stmt, i + 1, value.value<int>());
                break;
            case QMetaType::Short:
                rc = sqlite3_bind_int64(stmt, i + 1, value.value<short>());
                break;
            case QMetaType::LongLong:
                rc = sqlite3_bind_int64(stmt, i + 1, value.value<qlonglong>());
                break;
            case QMetaType::UInt:
                rc = sqlite3_bind_int64(stmt, i + 1, value.value<uint>());
                break;
            case QMetaType::UShort:
                rc = sqlite3_bind_int64(stmt, i + 1, value.value<ushort>());
                break;
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(stmt, i + 1, value.value<bool>() ? 1 : 0);
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(stmt, i + 1, value.value<double>());
                break;
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt, i + 1, value.value<float>());
                break;
            default: {
                // SQLite reads the text where it stands, until the parameter is bound
                // again: no copy of every value of every row saved.
                QByteArray& text = m_boundTexts[std::size_t(i)];
                text.resize(0);
                appendParameterText(text, value);
                rc = sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_STATIC);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            fail(QCoreApplication::translate("SqliteBackend", "Parameter %1").arg(i + 1));
    }
    return stmt;
}

DataPacket SqliteBackend::query(const QString& sql, const QVariantList& params, const QStringList& keep)
{
    endAheadRead();
    return read(sql, params, keep);
}

DataPacket SqliteBackend::takeAhead()
{
    if (m_ahead.empty())
        return Backend::takeAhead(); // says there is nothing
    if (m_aheadRead && m_aheadAnswers >= kAnswersPerRead)
        endAheadRead();
    // Deferred: the snapshot is taken by the first read, and no write lock at all.
    // Where none can begin (a transaction is open), the query runs as query() would.
    if (!m_aheadRead && sqlite3_get_autocommit(m_db)
        && sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
        m_aheadRead = true;
        m_aheadAnswers = 0;
    }
    ++m_aheadAnswers;
    const AheadQuery next = std::move(m_ahead.front());
    m_ahead.pop_front();
    return read(next.sql, next.params);
}

void SqliteBackend::dropAhead()
{
    Backend::dropAhead();
    endAheadRead();
}

void SqliteBackend::endAheadRead()
{
    if (!m_aheadRead)
        return;
    m_aheadRead = false;
    // A read transaction commits nothing; should its end fail, it is rolled back.
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

DataPacket SqliteBackend::read(const QString& sql, const QVariantList& params, const QStringList& keep)
{
    sqlite3_stmt* stmt = prepared(sql, params);
    DataPacket packet;
    const int columns = sqlite3_column_count(stmt);
    const auto describeAll = [&] {
        for (int c = 0; c < columns; ++c)
            packet.columns << describe(stmt, c);
    };
    if (const QList<ColumnDesc>* known = cachedColumns(stmt))
        packet.columns = *known;
    std::vector<TextCache> texts{std::size_t(columns)};
    std::vector<PacketColumn*> targets;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (targets.empty()) [[unlikely]] {
            if (packet.columns.isEmpty())
                describeAll(); // typed by this first row's values
            packet.keepOnly(keep);
            packet.reserve(m_lastRows.value(stmt));
            for (int c = 0; c < columns; ++c)
                if (packet.kept(c))
                    targets.push_back(&packet.column(c));
                else
                    targets.push_back(nullptr);
        }
        for (int c = 0; c < columns; ++c) {
            if (!targets[std::size_t(c)])
                continue; // not asked for
            if (!readValue(*targets[std::size_t(c)], sqlite3_column_value(stmt, c), texts[std::size_t(c)]))
                [[unlikely]] {
                const QByteArray text(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                      sqlite3_column_bytes(stmt, c));
                sqlite3_reset(stmt);
                unreadableValue(sql, packet.columns.at(c), packet.rowCount(), text);
            }
        }
        packet.endRow();
    }
    if (rc != SQLITE_DONE) {
        sqlite3_reset(stmt);
        fail(QString());
    }
    if (packet.columns.isEmpty())
        describeAll();
    if (targets.empty())
        packet.keepOnly(keep); // no row came: the columns are set up all the same
    sqlite3_reset(stmt);
    m_lastRows.insert(stmt, packet.rowCount());
    return packet;
}

qint64 SqliteBackend::execute(const QString& sql, const QVariantList& params)
{
    endAheadRead();
    sqlite3_stmt* stmt = prepared(sql, params);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) { }
    if (rc != SQLITE_DONE) {
        // Take the message before the reset, which would replace it.
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        const int code = sqlite3_errcode(m_db);
        const Refusal refusal = refusalOf(sqlite3_extended_errcode(m_db));
        sqlite3_reset(stmt);
        m_lockWaiting = false;
        if (code == SQLITE_INTERRUPT || ((code == SQLITE_BUSY || code == SQLITE_LOCKED) && m_interrupted))
            throw Cancelled(message);
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            throw LockTimeout(message);
        throw StatementError(message, refusal);
    }
    sqlite3_reset(stmt);
    return sqlite3_changes64(m_db);
}

void SqliteBackend::begin()
{
    // IMMEDIATE takes the write lock now, so a competing writer waits on the busy
    // timeout here rather than failing half way through a save.
    executeScript(QStringLiteral("BEGIN IMMEDIATE"));
}

void SqliteBackend::commit()
{
    executeScript(QStringLiteral("COMMIT"));
}

void SqliteBackend::rollback()
{
    endAheadRead();
    if (!sqlite3_get_autocommit(m_db))
        executeScript(QStringLiteral("ROLLBACK"));
}

QString SqliteBackend::columnType(const ColumnDef& column) const
{
    switch (column.type) {
    case FieldType::Smallint:
        return QStringLiteral("SMALLINT");
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::Float:
        return QStringLiteral("DOUBLE PRECISION");
    case FieldType::DateTime:
        return QStringLiteral("TIMESTAMP");
    case FieldType::String:
        break;
    }
    return QStringLiteral("VARCHAR(%1)").arg(column.size);
}

QString SqliteBackend::serialKeyColumn(const QString& name) const
{
    return name + QLatin1String(" INTEGER PRIMARY KEY AUTOINCREMENT");
}

QStringList SqliteBackend::tableNames()
{
    const DataPacket packet = query(QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'table' "
                                                   "AND name NOT LIKE 'sqlite_%' ORDER BY 1"),
                                    {});
    QStringList names;
    for (qsizetype r = 0; r < packet.rowCount(); ++r)
        names << packet.value(r, 0).toString();
    return names;
}

} // namespace orvane::server
