#include "server/postgres_backend.h"

#include "platform/rtl/exception.h"
#include "server/placeholders.h"
#include "server/schema/schema.h"
#include "server/server_address.h"
#include "server/sql_values.h"

#include <QCoreApplication>

#include <libpq-fe.h>

#include <charconv>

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
    kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700, kFloat8 = 701,
    kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700,
};

// ISO dates are what msecsFromSqlText reads; three extra digits give every double
// back exactly. TimeZone is left to the server: our columns carry no zone, and a
// timestamptz is read as the wall clock of the session's zone.
constexpr const char* kSessionOptions = "-c datestyle=ISO -c intervalstyle=postgres -c extra_float_digits=3 "
                                        "-c client_min_messages=warning";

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
    case kInt2: desc.type = FieldType::Smallint; break;
    case kInt4:
    case kInt8: desc.type = FieldType::Integer; break;
    case kFloat4:
    case kFloat8:
    case kNumeric: desc.type = FieldType::Float; break;
    case kDate:
    case kTimestamp:
    case kTimestampTz: desc.type = FieldType::DateTime; break;
    case kBpchar:
    case kVarchar:
        desc.type = FieldType::String;
        desc.size = modifier > 4 ? modifier - 4 : 0;
        break;
    default: desc.type = FieldType::String; break;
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
    const bool looksLikeConninfo = params.alias.contains(QLatin1Char('=')) ||
                                   params.alias.startsWith(QLatin1String("postgresql://")) ||
                                   params.alias.startsWith(QLatin1String("postgres://"));
    const QByteArray service = "service";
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
    // What the readers rely on, whatever the database or the role sets: in the
    // startup packet, so that PQreset sends them again.
    keys.push_back("options");
    values.push_back(kSessionOptions);
    keys.push_back("application_name");
    values.push_back("orvane");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        const QString message = m_conn ? trimmedMessage(PQerrorMessage(m_conn)) : QStringLiteral("out of memory");
        PQfinish(m_conn);
        m_conn = nullptr;
        throw EDatabaseError(QCoreApplication::translate("PostgresBackend", "Cannot connect to PostgreSQL: %1").arg(message));
    }
}

PostgresBackend::~PostgresBackend()
{
    PQfinish(m_conn);
}

QString PostgresBackend::engineName() const
{
    const int version = PQserverVersion(m_conn);
    return QStringLiteral("PostgreSQL %1.%2").arg(version / 10000).arg(version % 10000);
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
    const DataPacket row = query(QStringLiteral("select system_identifier::text, current_database() from pg_control_system()"), {});
    return QStringLiteral("postgresql:%1/%2").arg(row.value(0, 0).toString(), row.value(0, 1).toString());
}

void PostgresBackend::fail(PGresult* result) const
{
    QString message = trimmedMessage(result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn));
    if (message.isEmpty())
        message = trimmedMessage(PQerrorMessage(m_conn));
    if (m_inTransaction && PQstatus(m_conn) != CONNECTION_OK)
        throw ConnectionLost(lostMessage(message));
    throw StatementError(message, refusalOf(result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr));
}

void PostgresBackend::failRow(std::size_t row, const QString& message, const char* sqlState) const
{
    // A broken connection refused no row; the server dropped the whole transaction.
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw ConnectionLost(lostMessage(message.isEmpty() ? trimmedMessage(PQerrorMessage(m_conn)) : message));
    throw BatchError(row, message, refusalOf(sqlState));
}

QString PostgresBackend::lostMessage(const QString& detail)
{
    return QCoreApplication::translate("PostgresBackend", "The connection to PostgreSQL was lost during the transaction, which the server rolled back: %1")
        .arg(detail);
}

void PostgresBackend::ensureConnected()
{
    settleAhead();
    if (PQstatus(m_conn) == CONNECTION_OK)
        return;
    if (m_inTransaction)
        throw ConnectionLost(lostMessage(trimmedMessage(PQerrorMessage(m_conn))));
    reconnect();
}

void PostgresBackend::reconnect()
{
    // Prepared statements die with the session, and answers owed by it.
    m_statements.clear();
    for (AheadQuery& q : m_ahead)
        if (q.state == AheadQuery::State::Sent)
            q.state = AheadQuery::State::Waiting;
    PQreset(m_conn);
    if (PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF)
        PQexitPipelineMode(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw EDatabaseError(QCoreApplication::translate("PostgresBackend", "Cannot reconnect to PostgreSQL: %1").arg(trimmedMessage(PQerrorMessage(m_conn))));
}

bool PostgresBackend::mayReconnect(int attempt) const
{
    return attempt == 0 && !m_inTransaction && PQstatus(m_conn) != CONNECTION_OK;
}

void PostgresBackend::executeScript(const QString& sql)
{
    ensureConnected();
    Result result(PQexec(m_conn, sql.toUtf8().constData()));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(result.get());
}

QByteArray PostgresBackend::preparedName(const QString& sql)
{
    auto found = m_statements.constFind(sql);
    if (found == m_statements.constEnd()) {
        const ParsedQuery parsed = parsePlaceholders(sql, PlaceholderStyle::Numbered);
        const QByteArray name = "s" + QByteArray::number(m_statements.size() + 1);
        Result prepared(PQprepare(m_conn, name.constData(), parsed.text.toUtf8().constData(), 0, nullptr));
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
        : texts(std::size_t(params.size()))
        , values(std::size_t(params.size()))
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
        PGresult* result = PQexecPrepared(m_conn, name.constData(), int(params.size()), texts.values.data(), nullptr, nullptr, 0);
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
            if (!readValue(*targets[std::size_t(c)], result, r, c, oids[std::size_t(c)], texts[std::size_t(c)])) [[unlikely]]
                unreadableValue(sql, packet.columns.at(c), r, QByteArray(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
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
    if (PQsendQueryPrepared(m_conn, name.constData(), int(params.size()), texts.values.data(), nullptr, nullptr, 0) != 1)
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
    if (PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF && PQexitPipelineMode(m_conn) != 1 && PQstatus(m_conn) == CONNECTION_OK) {
        // Answers are owed that can no longer be told apart: a new session owes none.
        // Its failure is found by the next call, as a broken connection is.
        m_statements.clear();
        PQreset(m_conn);
    }
}

void PostgresBackend::readAhead(AheadQuery& query)
{
    // One result, the null that ends it, then the query's sync point.
    Result result(PQgetResult(m_conn));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (!result || PQstatus(m_conn) != CONNECTION_OK
        || (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_FATAL_ERROR)) {
        loseAhead();
        return;
    }
    Result end(PQgetResult(m_conn));
    Result sync(end ? nullptr : PQgetResult(m_conn));
    if (end || !sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) {
        loseAhead();
        return;
    }
    if (status == PGRES_FATAL_ERROR) {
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
        PGresult* r = PQgetResult(m_conn);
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

void PostgresBackend::executeEach(const QString& sql, const BatchRows& rows, const std::function<void(std::size_t)>& before)
{
    if (rows.empty())
        return;
    ensureConnected();
    const QByteArray name = preparedName(sql);
    const auto lost = [this](std::size_t row) { failRow(row, trimmedMessage(PQerrorMessage(m_conn))); };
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
                if (PQsendQueryPrepared(m_conn, name.constData(), int(values.size()), texts.values.data(), nullptr, nullptr, 0)
                    != 1)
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
            PGresult* r = PQgetResult(m_conn);
            if (!r) {
                if (failure.isEmpty()) {
                    failedRow = i;
                    failure = trimmedMessage(PQerrorMessage(m_conn));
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
            if (PGresult* extra = PQgetResult(m_conn)) // the null that ends the row's results
                PQclear(extra);
        }
        if (!failure.isEmpty() || PQstatus(m_conn) != CONNECTION_OK) {
            readToSync(); // this chunk's sync was sent already
            PQexitPipelineMode(m_conn);
            failRow(failedRow, failure.isEmpty() ? trimmedMessage(PQerrorMessage(m_conn)) : failure, failureState.constData());
        }
        PGresult* sync = PQgetResult(m_conn);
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
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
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
    Result started(PQexec(m_conn, copy.constData()));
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
            failRow(row, trimmedMessage(PQerrorMessage(m_conn)));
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
        while (PGresult* r = PQgetResult(m_conn))
            PQclear(r);
        throw;
    }
    if (PQputCopyEnd(m_conn, nullptr) != 1)
        failRow(rows.size() - 1, trimmedMessage(PQerrorMessage(m_conn)));
    QString refusal;
    QByteArray refusalState;
    while (PGresult* r = PQgetResult(m_conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && refusal.isEmpty()) {
            refusal = trimmedMessage(PQresultErrorMessage(r));
            refusalState = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        }
        PQclear(r);
    }
    if (refusal.isEmpty() && PQstatus(m_conn) == CONNECTION_OK) {
        executeScript(QStringLiteral("RELEASE SAVEPOINT orvane_rows"));
        return;
    }
    if (PQstatus(m_conn) != CONNECTION_OK)
        failRow(rows.size() - 1, refusal);
    // A timeout or a lock is no row's doing: taking the rows one by one would only meet it again.
    if (refusalOf(refusalState.constData()) == Refusal::WholeSave)
        throw StatementError(refusal, Refusal::WholeSave);
    executeScript(QStringLiteral("ROLLBACK TO SAVEPOINT orvane_rows"));
    Backend::insertRows(table, columns, rows, {}); // raises BatchError for the refused row
    // Refused by COPY and taken row by row: the rows are in, each once.
    executeScript(QStringLiteral("RELEASE SAVEPOINT orvane_rows"));
}

void PostgresBackend::begin()
{
    for (int attempt = 0;; ++attempt) {
        ensureConnected();
        Result result(PQexec(m_conn, "BEGIN"));
        if (result && PQresultStatus(result.get()) == PGRES_COMMAND_OK) {
            m_inTransaction = true;
            return;
        }
        // Nothing of the transaction was sent yet: a broken connection is renewed.
        if (mayReconnect(attempt))
            continue;
        fail(result.get());
    }
}

void PostgresBackend::commit()
{
    settleAhead();
    Result result(PQexec(m_conn, "COMMIT"));
    m_inTransaction = false;
    const bool answered = result && PQresultStatus(result.get()) == PGRES_COMMAND_OK;
    // COMMIT of a transaction that had failed answers ROLLBACK, not an error.
    if (answered && qstrcmp(PQcmdStatus(result.get()), "ROLLBACK") == 0)
        throw EDatabaseError(QCoreApplication::translate("PostgresBackend", "The transaction had failed; the server rolled it back"));
    if (answered)
        return;
    if (PQstatus(m_conn) == CONNECTION_OK)
        fail(result.get()); // refused by the server, which rolled it back
    // COMMIT may or may not have reached the server.
    throw CommitInDoubt(QCoreApplication::translate("PostgresBackend", "The connection to PostgreSQL was lost at the commit, and whether "
                                                                       "the transaction committed could not be learned: %1")
                            .arg(trimmedMessage(PQerrorMessage(m_conn))));
}

void PostgresBackend::rollback()
{
    settleAhead();
    m_inTransaction = false;
    // Gone with the connection, or ended by the commit or a reconnection.
    if (PQstatus(m_conn) != CONNECTION_OK || PQtransactionStatus(m_conn) == PQTRANS_IDLE)
        return;
    Result result(PQexec(m_conn, "ROLLBACK"));
}

void PostgresBackend::boundLockWait(int milliseconds)
{
    executeScript(QStringLiteral("SET LOCAL lock_timeout = %1").arg(milliseconds));
}

QString PostgresBackend::columnType(const ColumnDef& column) const
{
    switch (column.type) {
    case FieldType::Smallint: return QStringLiteral("SMALLINT");
    case FieldType::Integer: return QStringLiteral("INTEGER");
    case FieldType::Float: return QStringLiteral("DOUBLE PRECISION");
    case FieldType::DateTime: return QStringLiteral("TIMESTAMP(3)");
    case FieldType::String: break;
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
    const DataPacket packet =
        query(QStringLiteral("SELECT lower(tablename) FROM pg_tables WHERE schemaname = current_schema() ORDER BY 1"), {});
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
    const DataPacket found = query(QStringLiteral("SELECT r.rolname = current_user OR EXISTS (SELECT 1 FROM pg_tables t "
                                                  "WHERE t.schemaname = current_schema() AND t.tableowner = r.rolname) "
                                                  "FROM pg_roles r WHERE r.rolname = :prole"),
                                   {role});
    if (found.rowCount() == 0)
        throw EDatabaseError(QCoreApplication::translate("PostgresBackend", "There is no role \"%1\"").arg(role));
    if (found.value(0, 0).toString() == QLatin1String("S"))
        throw EDatabaseError(QCoreApplication::translate("PostgresBackend", "The role \"%1\" owns the tables or is the role "
                                                                            "connected; give the rights to another role")
                                 .arg(role));
    for (const TableGrant& grant : grants) {
        executeScript(QStringLiteral("REVOKE ALL ON %1 FROM %2").arg(grant.table, quoted));
        executeScript(
            QStringLiteral("GRANT %1 ON %2 TO %3").arg(grant.privileges.join(QLatin1String(", ")), grant.table, quoted));
    }
    transaction.commit();
}

} // namespace orvane::server
