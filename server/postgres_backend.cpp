// SPDX-License-Identifier: Apache-2.0
#include "server/postgres_backend.h"

#include "platform/rtl/exception.h"
#include "server/connection_bounds.h"
#include "server/placeholders.h"
#include "server/schema/schema.h"
#include "server/server_address.h"
#include "server/sql_values.h"

#include <QCoreApplication>

#include <libpq-fe.h>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace orvane::server {

namespace {

// Type OIDs of the built-in types that the suite's columns use.
enum : Oid {
    kBool = 16,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kNumeric = 1700,
};

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

QString trimmedMessage(const char* text)
{
    return QString::fromUtf8(text).trimmed();
}

ColumnDesc describe(const PGresult* result, int column)
{
    ColumnDesc desc;
    desc.name = QString::fromUtf8(PQfname(result, column));
    const int modifier = PQfmod(result, column);
    switch (PQftype(result, column)) {
    case kInt2:
        desc.type = FieldType::Smallint;
        break;
    case kInt4:
    case kInt8:
        desc.type = FieldType::Integer;
        break;
    case kFloat4:
    case kFloat8:
    case kNumeric:
        desc.type = FieldType::Float;
        break;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
        desc.type = FieldType::DateTime;
        break;
    case kBpchar:
    case kVarchar:
        desc.type = FieldType::String;
        desc.size = modifier > 4 ? modifier - 4 : 0;
        break;
    default:
        desc.type = FieldType::String;
        break;
    }
    return desc;
}

// False when the text is not of the column's type (or out of its range).
[[gnu::always_inline]] inline bool readValue(PacketColumn& column, const PGresult* result, int row, int c, Oid oid,
                                             TextCache& cache)
{
    if (PQgetisnull(result, row, c)) {
        column.addNull();
        return true;
    }
    const char* text = PQgetvalue(result, row, c);
    int length = PQgetlength(result, row, c);
    switch (column.type) {
    case FieldType::Smallint:
    case FieldType::Integer: {
        std::int64_t value = 0;
        if (!integerFromText(text, length, &value) || !fitsField(value, column.type))
            return false;
        column.addInteger(std::int32_t(value));
        return true;
    }
    case FieldType::Float: {
        // The server's shortest exact form ("1e+06", "0.1"), or NaN, Infinity, -Infinity,
        // which from_chars reads as such.
        double value = 0;
        const auto [end, error] = std::from_chars(text, text + length, value);
        if (error != std::errc() || end != text + length)
            return false;
        column.addFloat(value);
        return true;
    }
    case FieldType::DateTime: {
        // timestamptz ends with an offset; the wall clock before it is what we keep.
        if (oid == kTimestampTz) {
            for (int i = length - 1; i >= 19; --i) {
                if (text[i] == '+' || text[i] == '-') {
                    length = i;
                    break;
                }
            }
        }
        std::int64_t msecs = 0;
        if (!msecsFromSqlText(text, length > 23 ? 23 : length, &msecs))
            return false;
        column.addDate(msecs);
        return true;
    }
    case FieldType::String:
        break;
    }
    if (oid == kBool)
        column.addText(text[0] == 't' ? QStringLiteral("S") : QStringLiteral("N"));
    else
        column.addText(cache.text(text, length));
    return true;
}

} // namespace

PostgresBackend::PostgresBackend(const ConnectionParams& params)
{
    // A connection string or a URI goes to libpq as dbname with expansion on; any other
    // alias names an entry of the service file, as "service=NAME" does. Nothing is
    // pasted into a connection string by hand.
    const QByteArray alias = params.alias.toUtf8();
    const ServerAddress address = parseServerAddress(params.server);
    const QByteArray host = address.host.toUtf8(), port = address.port.toUtf8();
    std::vector<const char*> keys;
    std::vector<const char*> values;
    // Only a URI's scheme, not any name that begins with "postgres", so that a service
    // named "postgres_main" is a service.
    const bool looksLikeConninfo = params.alias.contains(QLatin1Char('='))
        || params.alias.startsWith(QLatin1String("postgresql://"))
        || params.alias.startsWith(QLatin1String("postgres://"));
    const QByteArray service = "service";
    // Bounds of our own come first, so that the alias's connection string, which
    // follows, may set them otherwise; a service file's values do not replace them.
    const ConnectionBounds bounds = connectionBounds();
    m_bounds = bounds;
    const QByteArray connectTimeout = QByteArray::number(bounds.connectS),
                     userTimeout = QByteArray::number(bounds.tcpUserTimeoutMs),
                     idle = QByteArray::number(bounds.keepaliveIdleS),
                     interval = QByteArray::number(bounds.keepaliveIntervalS),
                     count = QByteArray::number(bounds.keepaliveCount);
    const std::pair<const char*, const char*> ours[] = {{"connect_timeout", connectTimeout.constData()},
                                                        {"keepalives", "1"},
                                                        {"keepalives_idle", idle.constData()},
                                                        {"keepalives_interval", interval.constData()},
                                                        {"keepalives_count", count.constData()},
                                                        {"tcp_user_timeout", userTimeout.constData()},
                                                        {"application_name", "orvane"}};
    for (const auto& [key, value] : ours) {
        keys.push_back(key);
        values.push_back(value);
    }
    if (looksLikeConninfo || params.alias.isEmpty()) {
        keys.push_back("dbname");
        values.push_back(alias.constData());
    } else {
        keys.push_back(service.constData());
        values.push_back(alias.constData());
    }
    if (!host.isEmpty()) {
        keys.push_back("host");
        values.push_back(host.constData());
    }
    if (!port.isEmpty()) {
        keys.push_back("port");
        values.push_back(port.constData());
    }
    keys.push_back("client_encoding");
    values.push_back("UTF8");
    // The user's own options (the connection string's, a service file's, PGOPTIONS)
    // are left as they are; what the readers rely on is set once connected, which
    // a connection pooler accepts where startup options it does not.
    // A probe for lockWait connects as this connection did, from another thread.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        m_probeKeys.emplace_back(keys[i]);
        m_probeValues.emplace_back(values[i]);
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        const QString message = m_conn ? trimmedMessage(PQerrorMessage(m_conn)) : QStringLiteral("out of memory");
        PQfinish(m_conn);
        m_conn = nullptr;
        throw ServerUnreachable(
            QCoreApplication::translate("PostgresBackend", "Cannot connect to PostgreSQL: %1").arg(message));
    }
    const int version = PQserverVersion(m_conn);
    m_engineName = QStringLiteral("PostgreSQL %1.%2").arg(version / 10000).arg(version % 10000);
    try {
        startSession();
    } catch (...) {
        PQfinish(m_conn);
        m_conn = nullptr;
        throw;
    }
}

PostgresBackend::~PostgresBackend()
{
    if (m_cancel)
        PQfreeCancel(m_cancel);
    PQfinish(m_conn);
}

QString PostgresBackend::engineName() const
{
    return m_engineName;
}

void PostgresBackend::startSession()
{
    if (m_cancel)
        PQfreeCancel(m_cancel);
    m_cancel = PQgetCancel(m_conn);
    m_backendPid = PQbackendPID(m_conn);
    m_linkNote.clear();
    // ISO dates are what msecsFromSqlText reads; three extra digits give every double
    // back exactly. TimeZone is left to the server: our columns carry no zone, and a
    // timestamptz is read as the wall clock of the session's zone. The lock wait is
    // set again in each transaction, for a pooler that hands a transaction to
    // another server session.
    // The server's own process id tells a pooler in the way: the id that the
    // connection was given is then the pooler's.
    const QByteArray settings = "SET datestyle = ISO; SET intervalstyle = postgres; SET extra_float_digits = 3; "
                                "SET client_min_messages = warning; SET lock_timeout = "
        + lockTimeoutText() + "; SELECT pg_backend_pid()";
    Result result(exec(settings.constData(), false));
    if (result && PQresultStatus(result.get()) == PGRES_TUPLES_OK && PQntuples(result.get()) == 1) {
        // ORVANE_PG_STATEMENTS=unnamed says so for a pooler that passes the server's id on.
        m_pooled = QByteArray(PQgetvalue(result.get(), 0, 0)).toInt() != PQbackendPID(m_conn)
            || qgetenv("ORVANE_PG_STATEMENTS") == "unnamed";
        if (m_pooled)
            m_backendPid = 0; // which server session runs our next statement is the pooler's choice
        return;
    }
    throw ServerUnreachable(
        QCoreApplication::translate("PostgresBackend", "Cannot set up the PostgreSQL session: %1")
            .arg(trimmedMessage(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(m_conn))));
}

QByteArray PostgresBackend::lockTimeoutText() const
{
    return "'" + QByteArray::number(m_bounds.lockWaitMs) + "ms'";
}

void PostgresBackend::interrupt()
{
    // The cancel itself is sent by the thread waiting for the answer, which owns the
    // connection: it sees this within its next look at the socket.
    Backend::interrupt();
}

void PostgresBackend::breakLink(const QString& why)
{
    m_linkNote = why;
    const int socket = PQsocket(m_conn);
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
    // libpq reads the end of the stream and marks the connection broken.
    while (PQstatus(m_conn) == CONNECTION_OK && PQconsumeInput(m_conn) == 1) {
        pollfd fd{socket, POLLIN, 0};
        if (::poll(&fd, 1, 100) <= 0)
            break;
    }
}

QString PostgresBackend::connectionError() const
{
    return m_linkNote.isEmpty() ? trimmedMessage(PQerrorMessage(m_conn)) : m_linkNote;
}

void PostgresBackend::awaitInput(bool cancellable)
{
    using Clock = std::chrono::steady_clock;
    if (PQstatus(m_conn) != CONNECTION_OK || PQflush(m_conn) != 0)
        return; // a failure to send shows as a broken connection
    Clock::time_point last = Clock::now();
    std::optional<Clock::time_point> cancelledAt;
    const int socket = PQsocket(m_conn);
    while (PQisBusy(m_conn)) {
        pollfd fd{socket, POLLIN, 0};
        const int ready = ::poll(&fd, 1, 50);
        const Clock::time_point now = Clock::now();
        if (ready > 0) {
            if (PQconsumeInput(m_conn) != 1)
                return;
            last = now;
            continue;
        }
        if (ready < 0 && errno != EINTR) {
            breakLink(trimmedMessage(strerror(errno)));
            return;
        }
        if (m_abandonOnInterrupt && m_interrupted) {
            breakLink(QCoreApplication::translate("PostgresBackend", "The wait for the answer was cancelled"));
            return;
        }
        if (cancellable && m_interrupted && !cancelledAt) {
            char error[256] = {};
            if (m_cancel)
                PQcancel(m_cancel, error, sizeof error);
            cancelledAt = now;
            last = now;
        }
        if (cancelledAt && now - *cancelledAt > std::chrono::milliseconds(m_bounds.cancelGraceMs)) {
            breakLink(QCoreApplication::translate("PostgresBackend",
                                                  "The server did not answer the cancel; the connection was closed"));
            return;
        }
        if (now - last > std::chrono::milliseconds(m_bounds.readMs)) {
            breakLink(QCoreApplication::translate("PostgresBackend",
                                                  "The server did not answer in %1 s; the connection was closed")
                          .arg(m_bounds.readMs / 1000.0));
            return;
        }
    }
}

PGresult* PostgresBackend::nextResult(bool cancellable)
{
    awaitInput(cancellable);
    return PQgetResult(m_conn);
}

PGresult* PostgresBackend::collect(bool cancellable)
{
    // As PQexec: the last result, or the first error; COPY's start ends the wait.
    PGresult* kept = nullptr;
    while (PGresult* r = nextResult(cancellable)) {
        const ExecStatusType status = PQresultStatus(r);
        if (kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
            PQclear(r);
            continue;
        }
        PQclear(kept);
        kept = r;
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH)
            break;
        if (PQstatus(m_conn) != CONNECTION_OK)
            break;
    }
    return kept;
}

PGresult* PostgresBackend::exec(const char* sql, bool cancellable)
{
    if (PQsendQuery(m_conn, sql) != 1)
        return nullptr;
    return collect(cancellable);
}

std::optional<LockWait> PostgresBackend::lockWait()
{
    const int pid = m_backendPid;
    if (pid == 0)
        return std::nullopt;
    std::vector<const char*> keys, values;
    for (std::size_t i = 0; i < m_probeKeys.size(); ++i) {
        keys.push_back(m_probeKeys[i].constData());
        values.push_back(m_probeValues[i].constData());
    }
    keys.push_back("connect_timeout");
    values.push_back("2");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // A connection of its own: the call waiting holds this one.
    std::unique_ptr<PGconn, void (*)(PGconn*)> probe(PQconnectdbParams(keys.data(), values.data(), 1), PQfinish);
    if (!probe || PQstatus(probe.get()) != CONNECTION_OK)
        return std::nullopt;
    PQclear(PQexec(probe.get(), "SET statement_timeout = 2000"));
    const QByteArray pidText = QByteArray::number(pid);
    const char* params[] = {pidText.constData()};
    // Who blocks our session, and on which table when the lock is a table's (a row's
    // lock is waited for through its holder's transaction, and names none).
    Result found(
        PQexecParams(probe.get(),
                     "SELECT coalesce((SELECT string_agg(DISTINCT l.relation::regclass::text, ', ') FROM pg_locks l "
                     "WHERE l.pid = $1::int AND NOT l.granted AND l.relation IS NOT NULL), ''), "
                     "a.usename, coalesce(a.application_name, ''), coalesce(host(a.client_addr), ''), "
                     "coalesce(to_char(a.xact_start, 'HH24:MI:SS'), '') "
                     "FROM pg_stat_activity a WHERE a.pid = ANY (pg_blocking_pids($1::int)) LIMIT 1",
                     1, nullptr, params, nullptr, nullptr, 0));
    if (!found || PQresultStatus(found.get()) != PGRES_TUPLES_OK || PQntuples(found.get()) != 1)
        return std::nullopt;
    const auto at = [&](int c) { return QString::fromUtf8(PQgetvalue(found.get(), 0, c)); };
    LockWait wait;
    wait.table = at(0);
    QStringList who;
    who << at(1);
    if (!at(2).isEmpty())
        who << QCoreApplication::translate("PostgresBackend", "program %1").arg(at(2));
    if (!at(3).isEmpty())
        who << QCoreApplication::translate("PostgresBackend", "from %1").arg(at(3));
    if (!at(4).isEmpty())
        who << QCoreApplication::translate("PostgresBackend", "since %1").arg(at(4));
    wait.holder = who.join(QLatin1String(", "));
    return wait;
}

qint64 PostgresBackend::executeWithoutWaiting(const QString& sql, const QVariantList& params)
{
    Transaction transaction(*this);
    executeScript(QStringLiteral("SET LOCAL lock_timeout = '1ms'"));
    const qint64 changed = execute(sql, params);
    transaction.commit();
    return changed;
}

bool PostgresBackend::readOnly()
{
    const DataPacket answer = query(
        QStringLiteral("SELECT pg_is_in_recovery() OR current_setting('default_transaction_read_only') = 'on'"), {});
    return answer.rowCount() == 1 && answer.value(0, 0).toString() == QLatin1String("S");
}

namespace {

// What a refusal's SQLSTATE says of its cause (PostgreSQL's appendix of error codes).
Refusal refusalOf(const char* sqlState)
{
    const QByteArray code(sqlState ? sqlState : "");
    if (code == "23503")
        return Refusal::MissingReference;
    if (code == "23505")
        return Refusal::Duplicate;
    if (code == "23502")
        return Refusal::MissingValue;
    if (code == "22001")
        return Refusal::TooLong;
    if (code.startsWith("23") || code.startsWith("22"))
        return Refusal::InvalidValue;
    // Transaction rollback (serialisation, deadlock), lock not available, cancelled
    // (a statement timeout), shut down, out of resources, connection, system errors.
    for (const char* whole : {"40", "55P03", "57", "53", "08", "58", "25P03", "XX"})
        if (code.startsWith(whole))
            return Refusal::WholeSave;
    return Refusal::Other;
}

} // namespace

QString PostgresBackend::databaseIdentity()
{
    const DataPacket row =
        query(QStringLiteral("select system_identifier::text, current_database() from pg_control_system()"), {});
    return QStringLiteral("postgresql:%1/%2").arg(row.value(0, 0).toString(), row.value(0, 1).toString());
}

void PostgresBackend::fail(PGresult* result) const
{
    QString message = trimmedMessage(result ? PQresultErrorMessage(result) : "");
    if (message.isEmpty())
        message = connectionError();
    if (m_inTransaction && PQstatus(m_conn) != CONNECTION_OK)
        throw ConnectionLost(lostMessage(message));
    raiseState(result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr, message);
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw ServerUnreachable(message);
    throw StatementError(message, refusalOf(result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr));
}

void PostgresBackend::raiseState(const char* sqlstate, const QString& message) const
{
    if (!sqlstate)
        return;
    if (qstrcmp(sqlstate, "55P03") == 0)
        throw LockTimeout(message);
    if (qstrcmp(sqlstate, "57014") == 0)
        throw Cancelled(message);
    if (qstrcmp(sqlstate, "42501") == 0)
        throw PermissionDenied(message);
}

void PostgresBackend::failRow(std::size_t row, const QString& message, const QByteArray& sqlstate) const
{
    // A broken connection refused no row; the server dropped the whole transaction.
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw ConnectionLost(lostMessage(message.isEmpty() ? connectionError() : message));
    // Not the row's fault: the wait or the clerk stopped it.
    raiseState(sqlstate.isEmpty() ? nullptr : sqlstate.constData(), message);
    throw BatchError(row, message, refusalOf(sqlstate.isEmpty() ? nullptr : sqlstate.constData()));
}

QString PostgresBackend::lostMessage(const QString& detail)
{
    return QCoreApplication::translate(
               "PostgresBackend",
               "The connection to PostgreSQL was lost during the transaction, which the server rolled back: %1")
        .arg(detail);
}

void PostgresBackend::ensureConnected()
{
    settleAhead();
    if (m_interrupted)
        throw Cancelled(QCoreApplication::translate("PostgresBackend", "Cancelled"));
    if (PQstatus(m_conn) == CONNECTION_OK)
        return;
    if (m_inTransaction)
        throw ConnectionLost(lostMessage(connectionError()));
    reconnect();
}

void PostgresBackend::reconnect()
{
    // Prepared statements die with the session, and answers owed by it.
    m_statements.clear();
    for (AheadQuery& q : m_ahead)
        if (q.state == AheadQuery::State::Sent)
            q.state = AheadQuery::State::Waiting;
    m_backendPid = 0;
    m_reconnecting = true;
    PQreset(m_conn);
    m_reconnecting = false;
    if (PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF)
        PQexitPipelineMode(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw ServerUnreachable(QCoreApplication::translate("PostgresBackend", "Cannot reconnect to PostgreSQL: %1")
                                    .arg(trimmedMessage(PQerrorMessage(m_conn))));
    startSession();
}

bool PostgresBackend::mayReconnect(int attempt) const
{
    return attempt == 0 && !m_inTransaction && !m_interrupted && PQstatus(m_conn) != CONNECTION_OK;
}

void PostgresBackend::executeScript(const QString& sql)
{
    ensureConnected();
    Result result(exec(sql.toUtf8().constData()));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(result.get());
}

QByteArray PostgresBackend::preparedName(const QString& sql)
{
    auto found = m_statements.constFind(sql);
    if (found == m_statements.constEnd() && m_pooled) {
        // Behind a pooler the next transaction may run on another server session,
        // where a name prepared here does not exist, or names another client's.
        found = m_statements.insert(sql, parsePlaceholders(sql, PlaceholderStyle::Numbered).text.toUtf8());
    } else if (found == m_statements.constEnd()) {
        const ParsedQuery parsed = parsePlaceholders(sql, PlaceholderStyle::Numbered);
        const QByteArray name = "s" + QByteArray::number(m_statements.size() + 1);
        Result prepared(PQsendPrepare(m_conn, name.constData(), parsed.text.toUtf8().constData(), 0, nullptr) == 1
                            ? collect(true)
                            : nullptr);
        if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
            fail(prepared.get());
        found = m_statements.insert(sql, name);
    }
    return found.value();
}

namespace {

// Parameter texts as libpq takes them; a null value is a null pointer.
struct ParameterTexts {
    explicit ParameterTexts(const QVariantList& params)
        : texts(std::size_t(params.size())),
          values(std::size_t(params.size()))
    {
        for (qsizetype i = 0; i < params.size(); ++i) {
            if (params[i].isNull())
                continue;
            texts[std::size_t(i)] = parameterText(params[i]);
            values[std::size_t(i)] = texts[std::size_t(i)].constData() ? texts[std::size_t(i)].constData() : "";
        }
    }
    std::vector<QByteArray> texts;
    std::vector<const char*> values;
};

} // namespace

int PostgresBackend::sendStatement(const QByteArray& name, int count, const char* const* values)
{
    if (m_pooled)
        return PQsendQueryParams(m_conn, name.constData(), count, nullptr, values, nullptr, nullptr, 0);
    return PQsendQueryPrepared(m_conn, name.constData(), count, values, nullptr, nullptr, 0);
}

PGresult* PostgresBackend::run(const QString& sql, const QVariantList& params, bool read)
{
    const ParameterTexts texts(params);
    // A connection that the server closed meanwhile (a restart) is only found out
    // by using it. Preparing changes nothing and a read may run twice, so either is
    // sent again on a new connection; outside a transaction only.
    for (int attempt = 0;; ++attempt) {
        ensureConnected();
        QByteArray name;
        try {
            name = preparedName(sql);
        } catch (const EDatabaseError&) {
            if (mayReconnect(attempt))
                continue;
            throw;
        }
        PGresult* result = sendStatement(name, int(params.size()), texts.values.data()) == 1 ? collect(true) : nullptr;
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return result;
        Result guard(result);
        if (read && mayReconnect(attempt))
            continue;
        fail(result);
    }
}

namespace {

DataPacket packetOf(const PGresult* result, const QString& sql, const QStringList& keep = {})
{
    DataPacket packet;
    const int columns = PQnfields(result);
    const int rows = PQntuples(result);
    std::vector<Oid> oids(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        packet.columns << describe(result, c);
        oids[std::size_t(c)] = PQftype(result, c);
    }
    packet.keepOnly(keep);
    packet.reserve(rows);
    std::vector<PacketColumn*> targets;
    for (int c = 0; c < columns; ++c)
        targets.push_back(packet.kept(c) ? &packet.column(c) : nullptr);
    // Row by row, as the result keeps each row's values together.
    std::vector<TextCache> texts{std::size_t(columns)};
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (!targets[std::size_t(c)])
                continue; // not asked for
            if (!readValue(*targets[std::size_t(c)], result, r, c, oids[std::size_t(c)], texts[std::size_t(c)]))
                [[unlikely]]
                unreadableValue(sql, packet.columns.at(c), r,
                                QByteArray(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
        }
        packet.endRow();
    }
    return packet;
}

} // namespace

DataPacket PostgresBackend::query(const QString& sql, const QVariantList& params, const QStringList& keep)
{
    Result result(run(sql, params, true));
    return packetOf(result.get(), sql, keep);
}

void PostgresBackend::sendAhead(const QString& sql, const QVariantList& params)
{
    m_ahead.push_back({sql, params});
    if (m_inTransaction || PQstatus(m_conn) != CONNECTION_OK)
        return;
    if (!m_statements.contains(sql)) {
        // Preparing waits for its answer: not inside a pipeline.
        settleAhead();
        try {
            preparedName(sql);
        } catch (const EDatabaseError&) {
            return; // said when the answer is taken
        }
    }
    if (PQpipelineStatus(m_conn) == PQ_PIPELINE_OFF && PQenterPipelineMode(m_conn) != 1)
        return;
    const ParameterTexts texts(params);
    const QByteArray& name = m_statements[sql];
    if (sendStatement(name, int(params.size()), texts.values.data()) != 1)
        return;
    m_ahead.back().state = AheadQuery::State::Sent;
    // A sync point of its own: a refusal aborts this query and no other. libpq sends
    // it at once; one that fails has lost the connection, which the reading finds.
    PQpipelineSync(m_conn);
}

void PostgresBackend::loseAhead()
{
    for (AheadQuery& q : m_ahead)
        if (q.state == AheadQuery::State::Sent)
            q.state = AheadQuery::State::Waiting;
    if (PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF && PQexitPipelineMode(m_conn) != 1
        && PQstatus(m_conn) == CONNECTION_OK) {
        // Answers are owed that can no longer be told apart: a new session owes none.
        // Its failure is found by the next call, as a broken connection is.
        m_statements.clear();
        m_backendPid = 0;
        PQreset(m_conn);
        if (PQstatus(m_conn) == CONNECTION_OK) {
            try {
                startSession();
            } catch (const EDatabaseError&) {
                breakLink(QCoreApplication::translate("PostgresBackend", "The session could not be set up again"));
            }
        }
    }
}

void PostgresBackend::readAhead(AheadQuery& query)
{
    // One result, the null that ends it, then the query's sync point.
    Result result(nextResult(true));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (!result || PQstatus(m_conn) != CONNECTION_OK
        || (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_FATAL_ERROR)) {
        loseAhead();
        return;
    }
    Result end(nextResult(true));
    Result sync(end ? nullptr : nextResult(true));
    if (end || !sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) {
        loseAhead();
        return;
    }
    if (status == PGRES_FATAL_ERROR) {
        // A cancel or a lock wait is the call's, not the query's: it is asked again.
        const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        if (state && (qstrcmp(state, "57014") == 0 || qstrcmp(state, "55P03") == 0)) {
            query.state = AheadQuery::State::Waiting;
            return;
        }
        query.state = AheadQuery::State::Failed;
        query.error = trimmedMessage(PQresultErrorMessage(result.get()));
        return;
    }
    try {
        query.answer = packetOf(result.get(), query.sql);
        query.state = AheadQuery::State::Answered;
    } catch (const EDatabaseError& e) {
        query.state = AheadQuery::State::Failed;
        query.error = e.message();
    }
}

void PostgresBackend::settleAhead()
{
    if (PQpipelineStatus(m_conn) == PQ_PIPELINE_OFF)
        return;
    for (AheadQuery& q : m_ahead)
        if (q.state == AheadQuery::State::Sent)
            readAhead(q);
    if (PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF)
        loseAhead();
}

DataPacket PostgresBackend::takeAhead()
{
    if (m_ahead.empty())
        return Backend::takeAhead(); // says there is nothing
    if (m_ahead.front().state == AheadQuery::State::Sent)
        readAhead(m_ahead.front());
    AheadQuery next = std::move(m_ahead.front());
    m_ahead.pop_front();
    switch (next.state) {
    case AheadQuery::State::Answered:
        return std::move(next.answer);
    case AheadQuery::State::Failed:
        throw EDatabaseError(next.error);
    case AheadQuery::State::Waiting:
    case AheadQuery::State::Sent:
        break;
    }
    return query(next.sql, next.params);
}

void PostgresBackend::skipAhead()
{
    if (m_ahead.empty())
        return;
    if (m_ahead.front().state == AheadQuery::State::Sent)
        readAhead(m_ahead.front());
    m_ahead.pop_front();
}

void PostgresBackend::dropAhead()
{
    Backend::dropAhead();
    settleAhead();
}

qint64 PostgresBackend::execute(const QString& sql, const QVariantList& params)
{
    Result result(run(sql, params, false));
    return QByteArray(PQcmdTuples(result.get())).toLongLong();
}

void PostgresBackend::drainPipeline()
{
    PQpipelineSync(m_conn);
    readToSync();
    PQexitPipelineMode(m_conn);
}

void PostgresBackend::readToSync()
{
    // Each statement's results end with one null; two in a row mean nothing is owed.
    int nulls = 0;
    while (PQstatus(m_conn) == CONNECTION_OK && nulls < 2) {
        PGresult* r = nextResult(false);
        if (!r) {
            ++nulls;
            continue;
        }
        nulls = 0;
        const ExecStatusType status = PQresultStatus(r);
        PQclear(r);
        if (status == PGRES_PIPELINE_SYNC)
            break;
    }
}

void PostgresBackend::executeEach(const QString& sql, const BatchRows& rows,
                                  const std::function<void(std::size_t)>& before)
{
    if (rows.empty())
        return;
    ensureConnected();
    const QByteArray name = preparedName(sql);
    const auto lost = [this](std::size_t row) { failRow(row, connectionError()); };
    if (PQenterPipelineMode(m_conn) != 1)
        lost(0);
    // Chunks keep both sides' buffers bounded: the server answers while we send.
    constexpr std::size_t kChunk = 1000;
    for (std::size_t first = 0; first < rows.size(); first += kChunk) {
        const std::size_t end = std::min(rows.size(), first + kChunk);
        try {
            for (std::size_t i = first; i < end; ++i) {
                if (before)
                    before(i);
                const QVariantList& values = rows[i];
                const ParameterTexts texts(values);
                if (sendStatement(name, int(values.size()), texts.values.data()) != 1)
                    lost(i);
            }
        } catch (...) {
            drainPipeline();
            throw;
        }
        if (PQpipelineSync(m_conn) != 1) {
            drainPipeline();
            lost(first);
        }
        // One result and a null per row, then the sync point. The first refusal
        // names its row; the rows after it were not run.
        std::size_t failedRow = 0;
        QString failure;
        QByteArray failureState;
        for (std::size_t i = first; i < end; ++i) {
            PGresult* r = nextResult(true);
            if (!r) {
                if (failure.isEmpty()) {
                    failedRow = i;
                    failure = connectionError();
                }
                break;
            }
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_FATAL_ERROR && failure.isEmpty()) {
                failedRow = i;
                failure = trimmedMessage(PQresultErrorMessage(r));
                failureState = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            }
            PQclear(r);
            if (status != PGRES_PIPELINE_ABORTED && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK
                && status != PGRES_FATAL_ERROR)
                break;
            if (PGresult* extra = nextResult(true)) // the null that ends the row's results
                PQclear(extra);
        }
        if (!failure.isEmpty() || PQstatus(m_conn) != CONNECTION_OK) {
            readToSync(); // this chunk's sync was sent already
            PQexitPipelineMode(m_conn);
            failRow(failedRow, failure.isEmpty() ? connectionError() : failure, failureState);
        }
        PGresult* sync = nextResult(true);
        const bool synced = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
        PQclear(sync);
        if (!synced) {
            drainPipeline();
            lost(end - 1);
        }
    }
    if (PQexitPipelineMode(m_conn) != 1)
        lost(rows.size() - 1);
}

namespace {

// A value in COPY's text format: \N for null, backslash escapes for the characters
// that delimit fields and rows.
void appendCopyValue(QByteArray& out, const QVariant& value)
{
    if (value.isNull()) {
        out += "\\N";
        return;
    }
    const qsizetype at = out.size();
    appendParameterText(out, value);
    // Nearly every value holds none of them, and stays as it was written.
    const auto special = [](char c) { return c == '\\' || c == '\t' || c == '\n' || c == '\r'; };
    if (std::none_of(out.cbegin() + at, out.cend(), special))
        return;
    const QByteArray text = out.mid(at);
    out.truncate(at);
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
            break;
        }
    }
}

} // namespace

void PostgresBackend::insertRows(const QString& table, const QStringList& columns, const BatchRows& rows,
                                 const std::function<void(std::size_t)>& before)
{
    if (rows.size() < kCopyRows) {
        Backend::insertRows(table, columns, rows, before);
        return;
    }
    ensureConnected();
    // The savepoint goes in the same round trip; should it fail, so does the COPY.
    const QByteArray copy = QStringLiteral("SAVEPOINT orvane_rows; COPY %1 (%2) FROM STDIN")
                                .arg(table, columns.join(QLatin1String(", ")))
                                .toUtf8();
    Result started(exec(copy.constData()));
    if (!started || PQresultStatus(started.get()) != PGRES_COPY_IN)
        fail(started.get());
    // Sent in pieces small enough that the server works on the rows while the
    // next ones are written; the buffer keeps its room from one piece to the next.
    constexpr qsizetype kPiece = 1 << 16;
    QByteArray buffer;
    buffer.reserve(kPiece + 4096);
    std::size_t row = 0;
    const auto send = [&] {
        if (PQputCopyData(m_conn, buffer.constData(), int(buffer.size())) != 1)
            failRow(row, connectionError());
        buffer.resize(0);
    };
    try {
        for (; row < rows.size(); ++row) {
            if (before)
                before(row);
            const QVariantList& values = rows[row];
            for (qsizetype c = 0; c < values.size(); ++c) {
                if (c > 0)
                    buffer += '\t';
                appendCopyValue(buffer, values[c]);
            }
            buffer += '\n';
            if (buffer.size() > kPiece)
                send();
        }
        send();
    } catch (const std::exception&) {
        // Stopped on the way: the COPY is abandoned, and the transaction with it.
        PQputCopyEnd(m_conn, "abandoned by the client");
        while (PGresult* r = nextResult(false))
            PQclear(r);
        throw;
    }
    if (PQputCopyEnd(m_conn, nullptr) != 1)
        failRow(rows.size() - 1, connectionError());
    QString refusal;
    QByteArray refusalState;
    while (PGresult* r = nextResult(true)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && refusal.isEmpty()) {
            refusal = trimmedMessage(PQresultErrorMessage(r));
            refusalState = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        }
        PQclear(r);
        if (PQstatus(m_conn) != CONNECTION_OK)
            break;
    }
    if (refusal.isEmpty() && PQstatus(m_conn) == CONNECTION_OK) {
        executeScript(QStringLiteral("RELEASE SAVEPOINT orvane_rows"));
        return;
    }
    if (PQstatus(m_conn) != CONNECTION_OK)
        failRow(rows.size() - 1, refusal);
    // A lock waited for too long, or a cancel: trying row by row would wait again; nor
    // would a timeout or anything else no row caused.
    raiseState(refusalState.isEmpty() ? nullptr : refusalState.constData(), refusal);
    if (refusalOf(refusalState.constData()) == Refusal::WholeSave)
        throw StatementError(refusal, Refusal::WholeSave);
    executeScript(QStringLiteral("ROLLBACK TO SAVEPOINT orvane_rows"));
    Backend::insertRows(table, columns, rows, {}); // raises BatchError for the refused row
    // Refused by COPY and taken row by row: the rows are in, each once.
    executeScript(QStringLiteral("RELEASE SAVEPOINT orvane_rows"));
}

void PostgresBackend::lockKey(qint64 key)
{
    // A transaction-level advisory lock: released by the commit or the rollback.
    query(QStringLiteral("select pg_advisory_xact_lock(:pkey)"), {key});
}

void PostgresBackend::begin()
{
    // Its lock wait bounded as the session's, set again since a pooler may have given another session.
    const QByteArray sql = "BEGIN; SET LOCAL lock_timeout = " + lockTimeoutText();
    for (int attempt = 0;; ++attempt) {
        ensureConnected();
        Result result(exec(sql.constData()));
        if (result && PQresultStatus(result.get()) == PGRES_COMMAND_OK) {
            m_inTransaction = true;
            return;
        }
        // Nothing of the transaction was sent yet: a broken connection is renewed.
        if (mayReconnect(attempt))
            continue;
        // BEGIN may have gone through and the setting not: the next begin must find no
        // aborted transaction left open.
        if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            PQclear(exec("ROLLBACK", false));
        fail(result.get());
    }
}

void PostgresBackend::commit()
{
    settleAhead();
    // A COMMIT sent cannot be called back: no cancel is sent for it; an interrupt
    // stops the wait for its answer, and its outcome is learned later.
    m_abandonOnInterrupt = true;
    Result result(exec("COMMIT", false));
    m_abandonOnInterrupt = false;
    m_inTransaction = false;
    const bool answered = result && PQresultStatus(result.get()) == PGRES_COMMAND_OK;
    // COMMIT of a transaction that had failed answers ROLLBACK, not an error.
    if (answered && qstrcmp(PQcmdStatus(result.get()), "ROLLBACK") == 0)
        throw EDatabaseError(
            QCoreApplication::translate("PostgresBackend", "The transaction had failed; the server rolled it back"));
    if (answered)
        return;
    if (PQstatus(m_conn) == CONNECTION_OK)
        fail(result.get()); // refused by the server, which rolled it back
    // COMMIT may or may not have reached the server; only the save's token can tell
    // (AppServer::saveOutcome), unless the clerk stopped the wait.
    throw CommitInDoubt(QCoreApplication::translate("PostgresBackend",
                                                    "The connection to PostgreSQL was lost at the commit, and whether "
                                                    "the transaction committed could not be learned: %1")
                            .arg(connectionError()));
}

void PostgresBackend::rollback()
{
    settleAhead();
    m_inTransaction = false;
    // Gone with the connection, or ended by the commit or a reconnection.
    if (PQstatus(m_conn) != CONNECTION_OK || PQtransactionStatus(m_conn) == PQTRANS_IDLE)
        return;
    Result result(exec("ROLLBACK", false));
}

void PostgresBackend::boundLockWait(int milliseconds)
{
    executeScript(QStringLiteral("SET LOCAL lock_timeout = %1").arg(milliseconds));
}

QString PostgresBackend::columnType(const ColumnDef& column) const
{
    switch (column.type) {
    case FieldType::Smallint:
        return QStringLiteral("SMALLINT");
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::Float:
        return QStringLiteral("DOUBLE PRECISION");
    case FieldType::DateTime:
        return QStringLiteral("TIMESTAMP(3)");
    case FieldType::String:
        break;
    }
    return QStringLiteral("VARCHAR(%1)").arg(column.size);
}

QString PostgresBackend::serialKeyColumn(const QString& name) const
{
    return name + QLatin1String(" INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
}

QStringList PostgresBackend::tableNames()
{
    // The catalog, not information_schema, which shows a role only the tables it has
    // rights on: a clerk not yet granted would see an empty database.
    const DataPacket packet = query(
        QStringLiteral("SELECT lower(tablename) FROM pg_tables WHERE schemaname = current_schema() ORDER BY 1"), {});
    QStringList names;
    for (qsizetype r = 0; r < packet.rowCount(); ++r)
        names << packet.value(r, 0).toString();
    return names;
}

void PostgresBackend::grantAccess(const QString& role, const std::vector<TableGrant>& grants)
{
    ensureConnected();
    const QByteArray name = role.toUtf8();
    char* escaped = PQescapeIdentifier(m_conn, name.constData(), std::size_t(name.size()));
    if (!escaped)
        fail(nullptr);
    const QString quoted = QString::fromUtf8(escaped);
    PQfreemem(escaped);
    Transaction transaction(*this);
    const DataPacket found =
        query(QStringLiteral("SELECT r.rolname = current_user OR EXISTS (SELECT 1 FROM pg_tables t "
                             "WHERE t.schemaname = current_schema() AND t.tableowner = r.rolname) "
                             "FROM pg_roles r WHERE r.rolname = :prole"),
              {role});
    if (found.rowCount() == 0)
        throw EDatabaseError(QCoreApplication::translate("PostgresBackend", "There is no role \"%1\"").arg(role));
    if (found.value(0, 0).toString() == QLatin1String("S"))
        throw EDatabaseError(QCoreApplication::translate("PostgresBackend",
                                                         "The role \"%1\" owns the tables or is the role "
                                                         "connected; give the rights to another role")
                                 .arg(role));
    for (const TableGrant& grant : grants) {
        executeScript(QStringLiteral("REVOKE ALL ON %1 FROM %2").arg(grant.table, quoted));
        if (!grant.privileges.isEmpty()) // none: the table is the role's no more
            executeScript(QStringLiteral("GRANT %1 ON %2 TO %3")
                              .arg(grant.privileges.join(QLatin1String(", ")), grant.table, quoted));
    }
    transaction.commit();
}

} // namespace orvane::server
