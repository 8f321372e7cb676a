#include "server/postgres_backend.h"

#include "platform/rtl/exception.h"
#include "server/placeholders.h"
#include "server/schema/schema.h"
#include "server/server_address.h"
#include "server/sql_values.h"

#include <libpq-fe.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace orvane::server {

namespace {

// Type OIDs of the built-in types that the suite's columns use.
enum : Oid {
    kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700, kFloat8 = 701,
    kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700,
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

void readValue(DataPacket& packet, const PGresult* result, int row, int column, Oid oid, TextCache& cache)
{
    if (PQgetisnull(result, row, column)) {
        packet.addNull(column);
        return;
    }
    const char* text = PQgetvalue(result, row, column);
    int length = PQgetlength(result, row, column);
    switch (packet.columns.at(column).type) {
    case FieldType::Smallint:
    case FieldType::Integer:
        packet.addInteger(column, QByteArray::fromRawData(text, length).toInt());
        return;
    case FieldType::Float:
        packet.addFloat(column, QByteArray::fromRawData(text, length).toDouble());
        return;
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
        if (msecsFromSqlText(text, length > 23 ? 23 : length, &msecs))
            packet.addDate(column, msecs);
        else
            packet.addNull(column);
        return;
    }
    case FieldType::String:
        break;
    }
    if (oid == kBool)
        packet.addText(column, text[0] == 't' ? QStringLiteral("S") : QStringLiteral("N"));
    else
        packet.addText(column, cache.text(text, length));
}

} // namespace

PostgresBackend::PostgresBackend(const ConnectionParams& params)
{
    // The alias goes to libpq as dbname with expansion on, so a connection string,
    // a URI or a plain database name all work; "service=" names a service file entry.
    // Nothing is pasted into a connection string by hand.
    const QByteArray alias = params.alias.toUtf8();
    const ServerAddress address = parseServerAddress(params.server);
    const QByteArray host = address.host.toUtf8(), port = address.port.toUtf8();
    std::vector<const char*> keys;
    std::vector<const char*> values;
    const bool looksLikeConninfo = params.alias.contains(QLatin1Char('=')) || params.alias.startsWith(QLatin1String("postgres"));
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
    keys.push_back("application_name");
    values.push_back("orvane");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        const QString message = m_conn ? trimmedMessage(PQerrorMessage(m_conn)) : QStringLiteral("out of memory");
        PQfinish(m_conn);
        m_conn = nullptr;
        throw EDatabaseError(QStringLiteral("Cannot connect to PostgreSQL: %1").arg(message));
    }
    Result r(PQexec(m_conn, "SET client_min_messages = warning"));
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

void PostgresBackend::fail(PGresult* result) const
{
    const QString message = trimmedMessage(result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn));
    throw EDatabaseError(message.isEmpty() ? trimmedMessage(PQerrorMessage(m_conn)) : message);
}

void PostgresBackend::ensureConnected()
{
    if (PQstatus(m_conn) == CONNECTION_OK)
        return;
    if (m_inTransaction)
        throw EDatabaseError(QStringLiteral("The connection to PostgreSQL was lost during the transaction"));
    // Prepared statements die with the session.
    m_statements.clear();
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw EDatabaseError(QStringLiteral("Cannot reconnect to PostgreSQL: %1").arg(trimmedMessage(PQerrorMessage(m_conn))));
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

PGresult* PostgresBackend::run(const QString& sql, const QVariantList& params)
{
    ensureConnected();
    const QByteArray name = preparedName(sql);
    const ParameterTexts texts(params);
    PGresult* result = PQexecPrepared(m_conn, name.constData(), int(params.size()), texts.values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        Result guard(result);
        fail(result);
    }
    return result;
}

DataPacket PostgresBackend::query(const QString& sql, const QVariantList& params)
{
    Result result(run(sql, params));
    DataPacket packet;
    const int columns = PQnfields(result.get());
    const int rows = PQntuples(result.get());
    std::vector<Oid> oids(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        packet.columns << describe(result.get(), c);
        oids[std::size_t(c)] = PQftype(result.get(), c);
    }
    std::vector<TextCache> texts{std::size_t(columns)};
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            readValue(packet, result.get(), r, c, oids[std::size_t(c)], texts[std::size_t(c)]);
        packet.endRow();
    }
    return packet;
}

qint64 PostgresBackend::execute(const QString& sql, const QVariantList& params)
{
    Result result(run(sql, params));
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

void PostgresBackend::executeEach(const QString& sql, const std::vector<QVariantList>& rows,
                                  const std::function<void(std::size_t)>& before)
{
    if (rows.empty())
        return;
    ensureConnected();
    const QByteArray name = preparedName(sql);
    const auto lost = [this](std::size_t row) {
        return BatchError(row, trimmedMessage(PQerrorMessage(m_conn)));
    };
    if (PQenterPipelineMode(m_conn) != 1)
        throw lost(0);
    // Chunks keep both sides' buffers bounded: the server answers while we send.
    constexpr std::size_t kChunk = 1000;
    for (std::size_t first = 0; first < rows.size(); first += kChunk) {
        const std::size_t end = std::min(rows.size(), first + kChunk);
        try {
            for (std::size_t i = first; i < end; ++i) {
                if (before)
                    before(i);
                const ParameterTexts texts(rows[i]);
                if (PQsendQueryPrepared(m_conn, name.constData(), int(rows[i].size()), texts.values.data(), nullptr, nullptr, 0)
                    != 1)
                    throw lost(i);
            }
        } catch (...) {
            drainPipeline();
            throw;
        }
        if (PQpipelineSync(m_conn) != 1) {
            drainPipeline();
            throw lost(first);
        }
        // One result and a null per row, then the sync point. The first refusal
        // names its row; the rows after it were not run.
        std::size_t failedRow = 0;
        QString failure;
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
            throw BatchError(failedRow, failure.isEmpty() ? trimmedMessage(PQerrorMessage(m_conn)) : failure);
        }
        PGresult* sync = PQgetResult(m_conn);
        const bool synced = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
        PQclear(sync);
        if (!synced) {
            drainPipeline();
            throw lost(end - 1);
        }
    }
    if (PQexitPipelineMode(m_conn) != 1)
        throw lost(rows.size() - 1);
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
    const QByteArray text = parameterText(value);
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

void PostgresBackend::insertRows(const QString& table, const QStringList& columns, const std::vector<QVariantList>& rows,
                                 const std::function<void(std::size_t)>& before)
{
    if (rows.size() < kCopyRows) {
        Backend::insertRows(table, columns, rows, before);
        return;
    }
    ensureConnected();
    executeScript(QStringLiteral("SAVEPOINT orvane_rows"));
    const QByteArray copy = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QLatin1String(", "))).toUtf8();
    Result started(PQexec(m_conn, copy.constData()));
    if (!started || PQresultStatus(started.get()) != PGRES_COPY_IN)
        fail(started.get());
    QByteArray buffer;
    const auto send = [&] {
        if (PQputCopyData(m_conn, buffer.constData(), int(buffer.size())) != 1)
            throw EDatabaseError(trimmedMessage(PQerrorMessage(m_conn)));
        buffer.clear();
    };
    std::size_t row = 0;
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
            if (buffer.size() > (1 << 20))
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
        throw BatchError(rows.size() - 1, trimmedMessage(PQerrorMessage(m_conn)));
    QString refusal;
    while (PGresult* r = PQgetResult(m_conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && refusal.isEmpty())
            refusal = trimmedMessage(PQresultErrorMessage(r));
        PQclear(r);
    }
    if (refusal.isEmpty() && PQstatus(m_conn) == CONNECTION_OK) {
        executeScript(QStringLiteral("RELEASE SAVEPOINT orvane_rows"));
        return;
    }
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw BatchError(rows.size() - 1, refusal.isEmpty() ? trimmedMessage(PQerrorMessage(m_conn)) : refusal);
    executeScript(QStringLiteral("ROLLBACK TO SAVEPOINT orvane_rows"));
    Backend::insertRows(table, columns, rows, {}); // raises BatchError for the refused row
    // Refused by COPY and taken row by row: the rows are in, each once.
    executeScript(QStringLiteral("RELEASE SAVEPOINT orvane_rows"));
}

void PostgresBackend::begin()
{
    executeScript(QStringLiteral("BEGIN"));
    m_inTransaction = true;
}

void PostgresBackend::commit()
{
    m_inTransaction = false;
    executeScript(QStringLiteral("COMMIT"));
}

void PostgresBackend::rollback()
{
    m_inTransaction = false;
    if (PQstatus(m_conn) != CONNECTION_OK)
        return; // the server dropped the transaction with the connection
    Result result(PQexec(m_conn, "ROLLBACK"));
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
    const DataPacket packet = query(QStringLiteral("SELECT lower(table_name) FROM information_schema.tables "
                                                   "WHERE table_schema = current_schema() ORDER BY 1"),
                                    {});
    QStringList names;
    for (qsizetype r = 0; r < packet.rowCount(); ++r)
        names << packet.value(r, 0).toString();
    return names;
}

} // namespace orvane::server
