// SPDX-License-Identifier: Apache-2.0
#include "server/app_server.h"

#include "server/novelty_check.h"
#include "server/authorization.h"
#include "server/providers.h"
#include "server/schema/schema.h"
#include "server/schema/schema_version.h"
#include "platform/rtl/conversions.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>

namespace orvane::server {

namespace {

// Runs queries and saves against one database backend. A query goes through a named provider,
// which supplies the SQL or lets the client's text through; it is authorized when a session is
// set, and its hidden columns are blanked on return. A save turns each delta into a plan (table,
// columns, key positions), checks it, then writes its rows in one transaction, so a refused row
// stops it before the commit. With a save token, a marker row joins that transaction and later
// tells whether a commit whose answer was lost took effect.
const ProviderDef& provider(const QString& name)
{
    const ProviderDef* found = findProvider(name);
    if (!found)
        throw EDatabaseError(QCoreApplication::translate("AppServer", "The application server has no provider named \"%1\"").arg(name));
    return *found;
}

// Renders a value for an error message. Text is quoted and null is bare, so an empty string ("")
// can be told from a null.
QString describeValue(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("null");
    if (value.typeId() == QMetaType::QString)
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return value.toString();
}

// What one delta means against its table: canonical column names and the key.
struct Plan {
    const TableDef* table = nullptr;
    std::vector<const ColumnDef*> columns; // per delta column
    std::vector<int> keyPositions;          // delta positions that find a row
};

// Resolves a delta's names before anything is written, and throws if the provider takes no updates
// or a column is unknown. The plan's columns stay parallel to the delta's, so one index serves the
// plan, the old values and the new ones.
Plan plan(const Delta& delta, bool guarded)
{
    const ProviderDef& p = provider(delta.providerName);
    if (p.mainTable.isEmpty())
        throw EDatabaseError(QCoreApplication::translate("AppServer", "The provider \"%1\" does not take updates").arg(p.name));
    Plan result;
    result.table = findTable(p.mainTable);
    for (const QString& name : delta.columns) {
        const ColumnDef* column = result.table->column(name);
        if (!column)
            throw EDatabaseError(QCoreApplication::translate("AppServer", "The table %1 has no column %2").arg(result.table->name, name));
        result.columns.push_back(column);
    }
    for (const QString& keyName : result.table->primaryKey) {
        int at = -1;
        for (int i = 0; i < delta.columns.size() && at < 0; ++i)
            if (delta.columns[i].compare(keyName, Qt::CaseInsensitive) == 0)
                at = i;
        // Part of a key could match several rows, so one missing key column discards the positions
        // found so far. A key (A, B) with only A in the delta ends with no positions.
        if (at < 0) {
            result.keyPositions.clear();
            break;
        }
        result.keyPositions.push_back(at);
    }
    // Falls back on the columns the delta itself marks as keys. If it marks none the list stays
    // empty, and appendWhere compares every column instead.
    if (result.keyPositions.empty()) {
        for (int i = 0; i < int(delta.keyColumns.size()) && i < int(delta.columns.size()); ++i)
            if (delta.keyColumns[std::size_t(i)])
                result.keyPositions.push_back(i);
    }
    // A session's change reaches a row only if the row is still of the company and
    // concept that were checked (authorization.h), whatever its key names.
    if (guarded && !result.keyPositions.empty()) {
        // A column that is already part of the key is not added twice. Without a key there is
        // nothing to add, because appendWhere then compares these two columns with the rest.
        for (const char* name : {"cod_empr", "cod_conc"})
            for (int i = 0; i < int(delta.columns.size()); ++i)
                if (delta.columns[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0 &&
                    std::find(result.keyPositions.begin(), result.keyPositions.end(), i) == result.keyPositions.end())
                    result.keyPositions.push_back(i);
    }
    return result;
}

// Names a row for an error message by its key values. An insertion has no old values to show, so
// its new ones are used; a modification or deletion shows what was fetched. Without key positions,
// up to three required columns stand in.
QString rowName(const Plan& plan, const RowChange& change, int index)
{
    const std::vector<QVariant>& values = change.kind == ChangeKind::Insert ? change.newValues : change.oldValues;
    std::vector<int> shown = plan.keyPositions;
    if (shown.empty()) {
        for (int i = 0; i < int(plan.columns.size()) && shown.size() < 3; ++i)
            if (plan.columns[std::size_t(i)]->flags & Required)
                shown.push_back(i);
    }
    QStringList parts;
    for (int i : shown)
        if (std::size_t(i) < values.size())
            parts << plan.columns[std::size_t(i)]->name + QLatin1Char('=') + describeValue(values[std::size_t(i)]);
    const char* kind = change.kind == ChangeKind::Insert   ? QT_TRANSLATE_NOOP("AppServer", "insert")
                       : change.kind == ChangeKind::Modify ? QT_TRANSLATE_NOOP("AppServer", "modify")
                                                           : QT_TRANSLATE_NOOP("AppServer", "delete");
    // Index 0 reads as "row 1". The texts go in through a single arg call, so a "%1" inside a
    // row's value is not taken for a placeholder.
    return QCoreApplication::translate("AppServer", "row %1 of %2 (%3%4%5)")
        .arg(index + 1)
        .arg(plan.table->name, QCoreApplication::translate("AppServer", kind), parts.isEmpty() ? QString() : QStringLiteral(": "),
             parts.join(QLatin1String(", ")));
}

void appendWhere(const Plan& plan, const RowChange& change, QString* sql, QVariantList* params)
{
    // Without a key the row is the one whose every column still holds what was fetched.
    std::vector<int> positions = plan.keyPositions;
    if (positions.empty())
        for (int i = 0; i < int(plan.columns.size()); ++i)
            positions.push_back(i);
    QStringList terms;
    // Each placeholder is numbered by the parameters gathered so far, so the numbering carries on
    // from the SET part: after :v0 and :v1 the first key value is :k2. The name has to be built
    // before the value is appended.
    for (int at : positions) {
        const QVariant& old = change.oldValues.at(std::size_t(at));
        const QString& name = plan.columns[std::size_t(at)]->name;
        // In SQL a comparison with "= NULL" is not true for any row, so a null old value needs its
        // own test and adds no parameter.
        if (old.isNull()) {
            terms << name + QLatin1String(" IS NULL");
        } else {
            terms << QStringLiteral("%1 = :k%2").arg(name).arg(params->size());
            *params << old;
        }
    }
    *sql += QLatin1String(" WHERE ") + terms.join(QLatin1String(" AND "));
}

// The columns an insertion writes: all but a self-numbering key left without value.
std::vector<bool> insertedColumns(const Plan& plan, const RowChange& change)
{
    std::vector<bool> used(plan.columns.size());
    // A null in any column without the Serial flag is still written as a null; it is not left to
    // the database.
    for (std::size_t i = 0; i < plan.columns.size(); ++i)
        used[i] = !((plan.columns[i]->flags & Serial) && change.newValues.at(i).isNull());
    return used;
}

QStringList insertedNames(const Plan& plan, const std::vector<bool>& used)
{
    QStringList names;
    for (std::size_t i = 0; i < plan.columns.size(); ++i)
        if (used[i])
            names << plan.columns[i]->name; // else the database numbers it
    return names;
}

// Whether |change| writes the columns |used| says.
bool writesColumns(const Plan& plan, const RowChange& change, const std::vector<bool>& used)
{
    // The right-hand side is true when the column would be left out, so equality with used[i]
    // means that the two disagree. A used Serial column with a null value, or an unused one with a
    // value, ends the batch.
    for (std::size_t i = 0; i < plan.columns.size(); ++i)
        if (used[i] == ((plan.columns[i]->flags & Serial) && change.newValues.at(i).isNull()))
            return false;
    return true;
}

// A modification or a deletion that found no row to change.
class NotFound : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};
// Every text a change writes fits its column: a database that does not enforce the
// size (SQLite) would keep a longer one, and a database that cuts would name another
// row by it. Code points, as the client's fields count them.
void checkTextSizes(const Plan& plan, const std::vector<RowChange>& changes, int deltaIndex)
{
    for (std::size_t c = 0; c < changes.size(); ++c) {
        const RowChange& change = changes[c];
        if (change.kind == ChangeKind::Delete)
            continue;
        for (std::size_t i = 0; i < plan.columns.size() && i < change.newValues.size(); ++i) {
            const ColumnDef& column = *plan.columns[i];
            const QVariant& value = change.newValues[i];
            // An edit is answerable for the values it changes, not for what it fetched.
            if (change.kind == ChangeKind::Modify && !(i < change.changed.size() && change.changed[i]))
                continue;
            if (column.type != FieldType::String || column.size <= 0 || value.typeId() != QMetaType::QString)
                continue;
            const QString text = value.toString();
            // The UTF-16 length is at least the code point count, so the cheap test goes first and
            // the conversion runs just for texts that might be too long. Six emoji of two units
            // each give 12 against a size of 10, but count as 6 and pass.
            if (text.size() > column.size && text.toUcs4().size() > column.size) {
                const QString message = QCoreApplication::translate("AppServer", "the text \"%1\" is longer than the %2 characters of column %3")
                                            .arg(text)
                                            .arg(column.size)
                                            .arg(column.name);
                // The same text serves as message and as detail, since no database error lies
                // behind it. The indexes point the caller at the delta and the change.
                throw ApplyError(message, deltaIndex, int(c), Refusal::TooLong, message);
            }
        }
    }
}

// A modification or a deletion, which must touch exactly one row; insertions go out
// in batches from applyUpdates.
void applyChange(Backend& backend, const Plan& plan, const RowChange& change)
{
    QString sql;
    QVariantList params;
    switch (change.kind) {
    case ChangeKind::Insert:
        throw EDatabaseError(QStringLiteral("an insertion reached the row-by-row path"));
    case ChangeKind::Modify: {
        QStringList sets;
        for (std::size_t i = 0; i < plan.columns.size(); ++i) {
            if (i < change.changed.size() && change.changed[i]) {
                sets << QStringLiteral("%1 = :v%2").arg(plan.columns[i]->name).arg(params.size());
                params << change.newValues.at(i);
            }
        }
        // A modification that marks no column as changed succeeds without a statement, so it does
        // not find out whether the row still exists.
        if (sets.isEmpty())
            return;
        sql = QStringLiteral("UPDATE %1 SET %2").arg(plan.table->name, sets.join(QLatin1String(", ")));
        break;
    }
    case ChangeKind::Delete:
        sql = QStringLiteral("DELETE FROM %1").arg(plan.table->name);
        break;
    }
    appendWhere(plan, change, &sql, &params);
    // The WHERE clause holds the old values, so a row whose key or compared columns have changed
    // since it was fetched no longer matches and the count is 0. Any count but 1 raises, which
    // keeps the save from reaching its commit.
    if (backend.execute(sql, params) != 1)
        throw NotFound(QCoreApplication::translate("AppServer", "the row was not found: another user changed or deleted it"));
}

} // namespace

// Carries the position of the refused row, delta and change both counted from 0, beside the text.
// In applyAuthorized the message names the row and the detail holds just the reason.
ApplyError::ApplyError(QString message, int deltaIndex, int changeIndex, Refusal refusal, QString detail)
    : EDatabaseError(std::move(message))
    , m_deltaIndex(deltaIndex)
    , m_changeIndex(changeIndex)
    , m_refusal(refusal)
    , m_detail(std::move(detail))
{
}

ApplyError::~ApplyError() = default;

namespace {

// Lists the novelties found in one message, separated by semicolons. The identification passes
// through a 64-bit integer so that it prints as plain digits.
QString duplicatesMessage(const std::vector<SavedNovelty>& found)
{
    QStringList contracts;
    for (const SavedNovelty& n : found)
        contracts << QCoreApplication::translate("AppServer", "%1 (identification %2, saved by %3 on %4)")
                         .arg(n.nroCont, QString::number(qint64(n.codEmpl)), n.savedBy,
                              n.savedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    return QCoreApplication::translate("AppServer", "Novelties already saved for the same concept and payment day (%1): %2")
        .arg(found.size())
        .arg(contracts.join(QLatin1String("; ")));
}

} // namespace

// The base class is initialized before the members, so the message is built from the full list
// before the list is moved into m_found.
DuplicateNovelties::DuplicateNovelties(std::vector<SavedNovelty> found)
    : EDatabaseError(duplicatesMessage(found))
    , m_found(std::move(found))
{
}

DuplicateNovelties::~DuplicateNovelties() = default;

AppServer::AppServer(std::unique_ptr<Backend> backend)
    : m_backend(std::move(backend))
{
}

AppServer::~AppServer() = default;

std::unique_ptr<AppServer> AppServer::connect(const ConnectionParams& params)
{
    return std::make_unique<AppServer>(Backend::open(params));
}

namespace {

// The text a provider runs for a client's command text.
const QString& providerQuery(const ProviderDef& p, const QString& commandText)
{
    // A provider's own query wins, and the client's text is then ignored. The result refers to one
    // of the two arguments, so both must outlive its use.
    const QString& sql = p.serverQuery.isEmpty() ? commandText : p.serverQuery;
    // all_of also holds for an empty range, so an empty text is refused along with a blank one.
    if (std::all_of(sql.cbegin(), sql.cend(), [](QChar c) { return c.isSpace(); }))
        throw EDatabaseError(QCoreApplication::translate("AppServer", "No query text was sent to the provider \"%1\"").arg(p.name));
    return sql;
}

// The values of a provider's hidden columns are not sent: every row reads null there.
void hideColumns(const ProviderDef& p, DataPacket& packet)
{
    if (packet.rowCount() == 0)
        return;
    for (const QString& name : p.hidden) {
        const int at = packet.indexOf(name);
        if (at < 0)
            continue;
        PacketColumn& column = packet.column(at);
        if (!column.kept)
            continue;
        // The replacement keeps the column's type and has one null per row, so the packet's column
        // positions and row count do not change for the reader.
        PacketColumn nulls{column.type, {}, {}, {}, {}, {}, true};
        for (qsizetype r = 0; r < packet.rowCount(); ++r)
            nulls.addNull();
        column = std::move(nulls);
    }
}

} // namespace

// Authorizes the query before it reaches the backend, but just when a session is set. Errors come
// back with the provider's name in front.
DataPacket AppServer::getRecords(const QString& providerName, const QString& commandText, const QVariantList& params,
                                  const QStringList& keep)
{
    const ProviderDef& p = provider(providerName);
    if (m_session)
        authorizeQuery(p, commandText, params, *m_session);
    const QString& sql = providerQuery(p, commandText);
    try {
        DataPacket packet = m_backend->query(sql, params, keep);
        hideColumns(p, packet);
        return packet;
    } catch (const ServerUnreachable& e) {
        // Each kind is rethrown as its own type, so that a caller can still tell a lost link, a
        // cancellation and a lock timeout from a failed query. The general handler comes last and
        // takes the rest.
        throw ServerUnreachable(QStringLiteral("%1: %2").arg(p.name, e.message())); // the link's, not the query's
    } catch (const Cancelled& e) {
        throw Cancelled(QStringLiteral("%1: %2").arg(p.name, e.message()));
    } catch (const LockTimeout& e) {
        throw LockTimeout(QStringLiteral("%1: %2").arg(p.name, e.message()));
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(QStringLiteral("%1: %2").arg(p.name, e.message()));
    }
}

// Authorization happens here because takeAhead makes no check of its own. The provider's name is
// queued after the backend has taken the query, so an exception leaves no name without a query.
// Results must be taken in the order sent.
void AppServer::sendAhead(const QString& providerName, const QString& commandText, const QVariantList& params)
{
    const ProviderDef& p = provider(providerName);
    if (m_session)
        authorizeQuery(p, commandText, params, *m_session);
    m_backend->sendAhead(providerQuery(p, commandText), params);
    m_aheadProviders.push_back(p.name);
}

DataPacket AppServer::takeAhead()
{
    // The name leaves the queue before the result is taken, so a query that fails uses up its
    // place too and the next call pairs with its own provider.
    const QString name = m_aheadProviders.empty() ? QString() : m_aheadProviders.front();
    if (!m_aheadProviders.empty())
        m_aheadProviders.pop_front();
    try {
        DataPacket packet = m_backend->takeAhead();
        if (const ProviderDef* p = findProvider(name))
            hideColumns(*p, packet);
        return packet;
    } catch (const ServerUnreachable& e) {
        throw ServerUnreachable(QStringLiteral("%1: %2").arg(name, e.message())); // the link's, not the query's
    } catch (const Cancelled& e) {
        throw Cancelled(QStringLiteral("%1: %2").arg(name, e.message()));
    } catch (const LockTimeout& e) {
        throw LockTimeout(QStringLiteral("%1: %2").arg(name, e.message()));
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(QStringLiteral("%1: %2").arg(name, e.message()));
    }
}

// Gives up the oldest query sent ahead. Both queues drop their front together; otherwise later
// results would be blanked by the wrong provider's hidden columns.
void AppServer::skipAhead()
{
    if (!m_aheadProviders.empty())
        m_aheadProviders.pop_front();
    m_backend->skipAhead();
}

void AppServer::dropAhead()
{
    m_aheadProviders.clear();
    m_backend->dropAhead();
}

namespace {

// How long asking about a token waits for a transaction that holds it to end.
constexpr int kTokenLockWaitMs = 2000;

bool validToken(const QString& token)
{
    // Uppercase A to F does not pass, and neither does an empty token; callers that allow a save
    // without a token test for that first.
    return token.size() == 32 && std::all_of(token.cbegin(), token.cend(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

} // namespace

SaveResult AppServer::applyUpdates(const std::vector<Delta>& sent, const SaveOptions& options)
{
    if (!m_session)
        return applyAuthorized(sent, options);
    // A session's deltas are checked, and their act_usua set, on a copy.
    std::vector<Delta> authorized = sent;
    return applyUpdates(std::move(authorized), options);
}

// Takes the vector over because authorizeDeltas changes it in place. The token is checked first,
// so a malformed one is refused before any authorization work.
SaveResult AppServer::applyUpdates(std::vector<Delta>&& deltas, const SaveOptions& options)
{
    if (m_session) {
        checkSaveToken(options);
        authorizeDeltas(deltas, *m_session);
    }
    return applyAuthorized(deltas, options);
}

// An empty token is accepted: the save then leaves no marker row, and a lost commit cannot be
// looked up afterwards.
void AppServer::checkSaveToken(const SaveOptions& options)
{
    if (!options.saveToken.isEmpty() && !validToken(options.saveToken))
        throw EDatabaseError(QCoreApplication::translate("AppServer", "The save's token is not 32 hexadecimal digits"));
}

// Carries out a save in a fixed order: plans and text sizes first, then the transaction, the rule
// check, the rows, the token's marker and the commit. Every exception raised before the commit
// leaves without reaching it.
SaveResult AppServer::applyAuthorized(const std::vector<Delta>& deltas, const SaveOptions& options)
{
    // Repeated here because a save without a session arrives without having passed the earlier
    // check.
    checkSaveToken(options);
    std::vector<Plan> plans;
    plans.reserve(deltas.size());
    for (const Delta& delta : deltas)
        plans.push_back(plan(delta, m_session.has_value()));
    for (std::size_t d = 0; d < deltas.size(); ++d)
        checkTextSizes(plans[d], deltas[d].changes, int(d));
    Transaction transaction(*m_backend);
    SaveResult result;
    // A login's save is checked before anything is written (see novelty_check.h).
    // The user whose save is checked: the session's in orvane-server, the login's in-process.
    const QString checker = m_session ? m_session->user : m_sessionUser;
    // Indexed by delta, then by change. When no user is known the rules are not run, and one empty
    // list per delta keeps skip[d] valid; the lambda below reads a missing entry as not skipped.
    const std::vector<std::vector<bool>> skip =
        checker.isEmpty() ? std::vector<std::vector<bool>>(deltas.size()) : checkSave(*m_backend, checker, deltas, options, &result);
    const auto skipped = [&](std::size_t d, std::size_t c) { return c < skip[d].size() && skip[d][c]; };
    // Reading the setting also resets it, so an injected failure hits one save. The counter starts
    // at 0, so -1 does not match it.
    const int failAfter = std::exchange(m_failAfter, -1);
    int statements = 0;
    const auto beforeStatement = [&] {
        if (m_beforeStatement)
            m_beforeStatement(statements);
        // With failAfter at 2, the calls that see 0 and 1 go on and the third throws before its
        // statement runs.
        if (statements++ == failAfter)
            throw StatementError(QStringLiteral("injected failure after %1 statements").arg(failAfter), Refusal::WholeSave);
    };
    for (std::size_t d = 0; d < deltas.size(); ++d) {
        const std::vector<RowChange>& changes = deltas[d].changes;
        // Either rethrows the error being handled or returns an ApplyError for the handler to
        // throw. It may therefore be called just inside a catch block.
        const auto refused = [&](std::size_t c, const EDatabaseError& e, Refusal refusal) -> ApplyError {
            // No row's doing (a timeout, a full disk, a missing privilege, the server
            // gone): the error goes on as it came, and no row is blamed. Called in a
            // handler, so that this rethrows what it handles.
            if (refusal == Refusal::WholeSave || dynamic_cast<const PermissionDenied*>(&e)
                || dynamic_cast<const ServerUnreachable*>(&e))
                throw;
            return ApplyError(QCoreApplication::translate("AppServer", "Saving %1 failed: %2").arg(rowName(plans[d], changes[c], int(c)), e.message()), int(d),
                              int(c), refusal, e.message());
        };
        // The header has no increment: the body moves on by one change, or to the end of a batch.
        // Changes are written in the order they were sent.
        for (std::size_t c = 0; c < changes.size();) {
            if (skipped(d, c)) {
                ++c;
                continue;
            }
            if (changes[c].kind != ChangeKind::Insert) {
                try {
                    beforeStatement();
                    applyChange(*m_backend, plans[d], changes[c]);
                } catch (const ConnectionLost&) {
                    throw; // no row was refused
                } catch (const LockTimeout&) {
                    throw; // nor here: another session's lock, or the clerk, stopped it
                } catch (const Cancelled&) {
                    throw;
                } catch (const NotFound& e) {
                    // NotFound derives from EDatabaseError, so this handler has to stand before
                    // the general one to keep its own refusal kind.
                    throw refused(c, e, Refusal::NotFound);
                } catch (const EDatabaseError& e) {
                    throw refused(c, e, refusalOf(e));
                }
                ++c;
                continue;
            }
            // A run of insertions of the same columns goes out as one batch: one
            // statement, many rows, each row's values gathered when it is sent.
            const std::vector<bool> used = insertedColumns(plans[d], changes[c]);
            // A skipped change, another kind of change or a different set of columns closes the
            // batch. If five insertions all give the Serial key a value except the fourth, they go
            // out as three batches: the first three, the fourth, the fifth.
            std::size_t end = c + 1;
            while (end < changes.size() && !skipped(d, end) && changes[end].kind == ChangeKind::Insert
                   && writesColumns(plans[d], changes[end], used))
                ++end;
            // One list, with a slot for each written column, is reused for all rows of the batch.
            // The reference handed out is overwritten by the next call, so a row must be consumed
            // before another is asked for.
            QVariantList values(qsizetype(std::count(used.begin(), used.end(), true)));
            const BatchRows rows(end - c, [&, first = c](std::size_t i) -> const QVariantList& {
                const std::vector<QVariant>& from = changes[first + i].newValues;
                qsizetype to = 0;
                for (std::size_t k = 0; k < used.size(); ++k)
                    if (used[k])
                        values[to++] = from.at(k);
                return values;
            });
            // Follows the row whose statement is about to run, so that an error carrying no row
            // number is laid to the last row begun.
            std::size_t at = c;
            try {
                m_backend->insertRows(plans[d].table->name, insertedNames(plans[d], used), rows, [&](std::size_t i) {
                    at = c + i;
                    beforeStatement();
                });
            } catch (const ConnectionLost&) {
                throw;
            } catch (const LockTimeout&) {
                throw;
            } catch (const Cancelled&) {
                throw;
            } catch (const BatchError& e) {
                // The error counts rows from the start of the batch: row 2 of a batch that began
                // at change 4 is change 6.
                throw refused(c + e.row(), e, e.refusal());
            } catch (const EDatabaseError& e) {
                throw refused(at, e, refusalOf(e));
            }
            c = end;
        }
    }
    // Reached when the save ran exactly failAfter statements, so that no call threw: two
    // statements with failAfter at 2 fail here, with everything written but not committed.
    if (statements == failAfter)
        throw EDatabaseError(QStringLiteral("injected failure before the commit"));
    const QString& saveToken = options.saveToken;
    if (saveToken.isEmpty()) {
        transaction.commit();
        return result;
    }
    // Counts the changes sent, including those the check told this method to skip.
    qint64 rows = 0;
    for (const Delta& delta : deltas)
        rows += qint64(delta.changes.size());
    try {
        // The marker is written in the same transaction as the rows, so it is committed with them
        // or not at all. That is what lets saveOutcome take a "G" as proof that the rows are
        // there.
        m_backend->execute(QStringLiteral("INSERT INTO orv_grabacion (tok_grab, cod_usua, fec_grab, num_fila, est_grab) "
                                          "VALUES (:ptoken, :pusuario, :pfecha, :pfilas, 'G')"),
                           {saveToken, m_session ? m_session->user : m_sessionUser, orvane::now(), rows});
    } catch (const ConnectionLost&) {
        throw;
    } catch (const EDatabaseError& e) {
        // A duplicate means the token already has a row, left by an earlier save or by
        // saveOutcome's "A" mark. Throwing here skips the commit, so the rows written above are
        // not saved a second time.
        if (refusalOf(e) != Refusal::Duplicate)
            throw;
        throw EDatabaseError(QCoreApplication::translate("AppServer", "This save was settled before; nothing of it was written again"));
    }
    // Simulates a lost answer for one save with a token. Both cases throw outside the try block
    // below, so the caller gets the doubt itself and must settle it through saveOutcome.
    switch (std::exchange(m_loseCommit, LostCommit::None)) {
    case LostCommit::Committed:
        transaction.commit();
        throw CommitInDoubt(QStringLiteral("injected loss of the answer to a commit that went through"));
    case LostCommit::Aborted:
        throw CommitInDoubt(QStringLiteral("injected loss of a commit that never arrived"));
    case LostCommit::None:
        break;
    }
    try {
        transaction.commit();
        return result;
    } catch (const CommitInDoubt& e) {
        // A clerk who stopped the wait is not kept waiting for the answer: the next save asks.
        if (m_backend->interrupted())
            throw;
        // Turns the doubt into a definite answer where it can: a committed save returns as a
        // normal success, an aborted one becomes ConnectionLost, and an unknown one goes on as
        // CommitInDoubt.
        switch (saveOutcome(saveToken)) {
        case CommitOutcome::Committed:
            return result;
        case CommitOutcome::Aborted:
            throw ConnectionLost(QCoreApplication::translate("AppServer", "The connection to the database was lost at the commit, "
                                                                          "and the save is not in the database: %1")
                                     .arg(e.message()));
        case CommitOutcome::Unknown:
            break;
        }
        throw;
    }
}

// Settles what became of a save by trying to insert an "A" mark under its token. If the token
// already has a row the insertion does nothing and that row's state decides; if not, the mark
// itself makes the save read as aborted. A malformed token or a database error gives Unknown
// instead of an exception.
CommitOutcome AppServer::saveOutcome(const QString& saveToken)
{
    if (!validToken(saveToken))
        return CommitOutcome::Unknown;
    try {
        Transaction transaction(*m_backend);
        // Has to come before the insertion, which may block on a transaction still holding the
        // token. Past the limit the insertion fails and the answer is Unknown.
        m_backend->boundLockWait(kTokenLockWaitMs);
        // Waits for a transaction that holds the token to end; the given-up mark
        // then stops one that has not written it yet from ever committing.
        m_backend->execute(QStringLiteral("INSERT INTO orv_grabacion (tok_grab, cod_usua, fec_grab, num_fila, est_grab) "
                                          "VALUES (:ptoken, :pusuario, :pfecha, 0, 'A') ON CONFLICT (tok_grab) DO NOTHING"),
                           {saveToken, m_session ? m_session->user : m_sessionUser, orvane::now()});
        const DataPacket state =
            m_backend->query(QStringLiteral("SELECT est_grab FROM orv_grabacion WHERE tok_grab = :ptoken"), {saveToken});
        // The answer is given after this commit succeeds, because an "A" that was not committed
        // would not stop the save from going through later.
        transaction.commit();
        if (state.rowCount() != 1)
            return CommitOutcome::Unknown;
        return state.value(0, 0).toString() == QLatin1String("G") ? CommitOutcome::Committed : CommitOutcome::Aborted;
    } catch (const std::exception&) {
        return CommitOutcome::Unknown; // no server answers, or the holder is still open
    }
}

// Raises an exception when the database itself is unfit, and returns an outcome for the
// credentials. An accepted user is remembered in m_sessionUser, which later saves use for the rule
// check and the marker row when no session is set.
LoginOutcome AppServer::login(const QString& user, const QString& password, const QString& from)
{
    // A standby, or a database whose transactions are read-only by default, would
    // let the clerk capture and refuse the save at the end.
    if (m_backend->readOnly())
        throw EDatabaseError(QStringLiteral("El servidor de base de datos solo admite lectura (un servidor de respaldo o una "
                                            "base de datos de solo lectura): no se pueden guardar novedades en él. "
                                            "Conéctese al servidor principal."));
    requireCurrentSchema(*m_backend);
    const LoginOutcome outcome = checkUserLogin(*m_backend, user, password, m_loginClock, from);
    // The session is the last accepted login's; a refused one ends none.
    if (outcome == LoginOutcome::Accepted)
        m_sessionUser = user;
    return outcome;
}

// Moves the session to another company for the same user; without a session it does nothing.
void AppServer::selectCompany(int company)
{
    if (!m_session)
        return;
    // The new session is loaded in full before it is assigned, so a failed load leaves the old one
    // in place.
    m_session = loadSessionInfo(*m_backend, m_session->user, company);
}

// Reduces the outcome to yes or no. It is a full login all the same: an accepted user becomes the
// session user, and the exceptions of login pass through.
bool AppServer::checkLogin(const QString& user, const QString& password)
{
    return login(user, password) == LoginOutcome::Accepted;
}

} // namespace orvane::server
