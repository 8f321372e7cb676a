// SPDX-License-Identifier: Apache-2.0
#include "server/login.h"

#include "platform/rtl/conversions.h"
#include "platform/rtl/log_categories.h"
#include "server/backend.h"
#include "server/password.h"
#include "server/schema/schema.h"

#include <algorithm>
#include <thread>

namespace orvane::server {

namespace {

const QString kFailures = QStringLiteral("orv_fallo_login");
const QString kClientFailures = QStringLiteral("orv_fallo_cliente");

// The key of a typed code in orv_fallo_login: gn_usuar's codes have 8 characters, so a
// longer text is no user's and is counted under its first 8 (never half a surrogate
// pair), which keeps a megabyte typed by mistake out of the table.
QString codeKey(const QString& user)
{
    qsizetype size = std::min<qsizetype>(user.size(), 8);
    if (size > 0 && size < user.size() && user.at(size - 1).isHighSurrogate())
        --size;
    return user.left(size);
}

// Where the failures of one attempt are counted: per typed code in orv_fallo_login,
// or, for a login that comes with the client's address (orvane-server's), per code
// and address in orv_fallo_cliente, so that guesses from one machine do not slow a
// clerk at another down.
struct FailureKey {
    QString table;
    QString where; // the key's row
    QStringList columns; // the key's columns, in the order of params
    QVariantList params;
    QString whole; // the key as one text, for the bound on unknown codes
};

FailureKey failureKey(const QString& user, const QString& from)
{
    const QString code = codeKey(user);
    if (from.isEmpty())
        return {kFailures,
                QStringLiteral("cod_usua = :pcodusua"),
                {QStringLiteral("cod_usua")},
                {code},
                QStringLiteral("cod_usua")};
    return {kClientFailures,
            QStringLiteral("cod_usua = :pcodusua and dir_clie = :pdirclie"),
            {QStringLiteral("cod_usua"), QStringLiteral("dir_clie")},
            {code, from.left(64)},
            QStringLiteral("cod_usua || '@' || dir_clie")};
}

// The upgrade to schema version 2 makes the table (3 the one per address); one dropped
// since comes back at the next login, IF NOT EXISTS covering two hosts doing it at
// once. A read-only database (or a role without CREATE) goes without it: the login is
// answered, only not counted.
bool ensureFailureTable(Backend& backend, const QString& table)
{
    try {
        if (backend.tableNames().contains(table))
            return true;
        backend.executeScript(createTableSql(backend, *findTable(table), true));
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

// Failures older than this are forgotten: the slow-down fades, and the table keeps
// only what still counts.
constexpr qint64 kFailureMemorySecs = 3600;

int readFailures(Backend& backend, const FailureKey& key, const QDateTime& now)
{
    try {
        const DataPacket packet = backend.query(
            QStringLiteral("select num_fall, fec_fall from %1 where %2").arg(key.table, key.where), key.params);
        if (packet.rowCount() != 1
            || (now.isValid() && packet.value(0, 1).toDateTime().secsTo(now) > kFailureMemorySecs))
            return 0;
        return packet.value(0, 0).toInt();
    } catch (const EDatabaseError&) {
        return 0;
    }
}

// The writes of the login are best effort: a database that takes no writes still lets
// its users in.
void tryExecute(Backend& backend, const QString& sql, const QVariantList& params)
{
    try {
        backend.executeWithoutWaiting(sql, params);
    } catch (const EDatabaseError&) {
    }
}

void recordFailure(Backend& backend, const FailureKey& key, const QDateTime& at, bool known, int unknownCodeRows)
{
    const QDateTime forgotten = at.addSecs(-kFailureMemorySecs);
    QStringList values;
    for (qsizetype i = 0; i < key.columns.size(); ++i)
        values << QStringLiteral(":pk%1").arg(i);
    // One statement, so two hosts failing at once both count; a count older than the
    // memory starts again.
    tryExecute(backend,
               QStringLiteral("insert into %1 (%2, num_fall, fec_fall) values (%3, 1, :pfecha) "
                              "on conflict (%2) do update set num_fall = case when %1.fec_fall < :pforgotten "
                              "then 1 else %1.num_fall + 1 end, fec_fall = excluded.fec_fall")
                   .arg(key.table, key.columns.join(QLatin1String(", ")), values.join(QLatin1String(", "))),
               key.params + QVariantList{at, forgotten});
    tryExecute(backend, QStringLiteral("delete from %1 where fec_fall < :pforgotten").arg(key.table), {forgotten});
    if (!known)
        tryExecute(backend,
                   QStringLiteral("delete from %1 where cod_usua not in (select cod_usua from gn_usuar) "
                                  "and %2 not in (select %2 from %1 "
                                  "where cod_usua not in (select cod_usua from gn_usuar) "
                                  "order by fec_fall desc, %2 limit %3)")
                       .arg(key.table, key.whole)
                       .arg(unknownCodeRows),
                   {});
}

} // namespace

QString loginMessage(LoginOutcome outcome)
{
    switch (outcome) {
    case LoginOutcome::Accepted:
        return {};
    case LoginOutcome::Refused:
        return QStringLiteral("Usuario o contraseña incorrectos");
    case LoginOutcome::Blocked:
        return QStringLiteral("El usuario está bloqueado");
    case LoginOutcome::NotYetActive:
        return QStringLiteral("El usuario aún no está activo");
    case LoginOutcome::Expired:
        return QStringLiteral("El usuario está vencido");
    }
    return QStringLiteral("Usuario o contraseña incorrectos");
}

std::chrono::milliseconds failedLoginDelay(int failures)
{
    using std::chrono::milliseconds;
    if (failures < 3)
        return milliseconds(0);
    const int doublings = std::min(failures - 3, 5); // 2^5 s is past the cap
    return std::min(milliseconds(1000 << doublings), milliseconds(30000));
}

LoginClock LoginClock::system()
{
    // The login is modal and runs before the module's window exists; blocking the
    // calling thread for the wait is what the clerk would see anyway.
    return {[] { return orvane::now(); }, [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }};
}

std::chrono::milliseconds loginDelay(Backend& backend, const QString& user, const QString& from, const QDateTime& now)
{
    const FailureKey key = failureKey(user, from);
    return failedLoginDelay(readFailures(backend, key, now));
}

int loginFailures(Backend& backend, const QString& user)
{
    return readFailures(backend, failureKey(user, {}), QDateTime());
}

namespace {

LoginOutcome decideLogin(Backend& backend, const QString& user, const QString& password, const LoginClock& clock,
                         const QString& from, int unknownCodeRows)
{
    // Every step up to the answer is the same for an unknown user as for a wrong
    // password: the same reads, one verification, one counted failure.
    const FailureKey key = failureKey(user, from);
    const bool counting = ensureFailureTable(backend, key.table);
    if (const auto delay = failedLoginDelay(counting ? readFailures(backend, key, clock.now()) : 0); delay.count() > 0)
        clock.wait(delay);
    DataPacket row;
    try {
        row = backend.query(
            QStringLiteral("select pas_usua, blo_usua, fec_acti, fec_expi from gn_usuar where cod_usua = :pcodusua"),
            {user});
    } catch (const PermissionDenied&) {
        // A role granted for the direct mode may not read the hashes (captureGrants):
        // the password is checked by orvane-server, where the clerk must connect.
        throw EDatabaseError(
            QStringLiteral("Este usuario de la base de datos no puede comprobar contraseñas. Conéctese a "
                           "través del servidor de la aplicación (orvane-server) con el protocolo "
                           "\"orvane\" y la dirección del servidor que le indique el administrador."));
    }
    const bool known = row.rowCount() == 1;
    const QString stored = known ? row.value(0, 0).toString() : QString();
    const bool hashed = isPasswordHash(stored);
    const bool verified = verifyPassword(hashed ? stored : unknownUserHash(), password) && known && hashed;
    const QDateTime now = clock.now();
    if (!verified) {
        if (counting)
            recordFailure(backend, key, now, known, unknownCodeRows);
        return LoginOutcome::Refused;
    }
    // Past the password: the row's state may be told now.
    const QDate today = now.date();
    const QDateTime active = row.value(0, 2).toDateTime();
    const QDateTime expires = row.value(0, 3).toDateTime();
    if (row.value(0, 1).toString().trimmed() == QLatin1String("S"))
        return LoginOutcome::Blocked;
    if (active.isValid() && active.date() > today)
        return LoginOutcome::NotYetActive;
    if (expires.isValid() && expires.date() < today)
        return LoginOutcome::Expired;
    if (counting)
        tryExecute(backend, QStringLiteral("delete from %1 where %2").arg(key.table, key.where), key.params);
    tryExecute(backend, QStringLiteral("update gn_usuar set ult_entr = :pahora where cod_usua = :pcodusua"),
               {now, user});
    return LoginOutcome::Accepted;
}

const char* outcomeName(LoginOutcome outcome)
{
    switch (outcome) {
    case LoginOutcome::Accepted:
        return "accepted";
    case LoginOutcome::Refused:
        return "refused: unknown user or wrong password";
    case LoginOutcome::Blocked:
        return "refused: the user is blocked";
    case LoginOutcome::NotYetActive:
        return "refused: the user is not active yet";
    case LoginOutcome::Expired:
        return "refused: the user has expired";
    }
    return "refused";
}

} // namespace

LoginOutcome checkUserLogin(Backend& backend, const QString& user, const QString& password, const LoginClock& clock,
                            const QString& from, int unknownCodeRows)
{
    const LoginOutcome outcome = decideLogin(backend, user, password, clock, from, unknownCodeRows);
    // The user's code and the outcome; never what was typed as the password.
    if (outcome == LoginOutcome::Accepted)
        qCInfo(lcLogin).noquote() << "login of" << user << "on" << backend.engineName() << outcomeName(outcome);
    else
        qCWarning(lcLogin).noquote() << "login of" << user << "on" << backend.engineName() << outcomeName(outcome);
    return outcome;
}

} // namespace orvane::server
