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

// The key of a typed code in orv_fallo_login: gn_usuar's codes have 8 characters, so a
// longer text is no user's and is counted under its first 8 (never half a surrogate
// pair), which keeps a megabyte typed by mistake out of the table.
QString failureKey(const QString& user)
{
    qsizetype size = std::min<qsizetype>(user.size(), 8);
    if (size > 0 && size < user.size() && user.at(size - 1).isHighSurrogate())
        --size;
    return user.left(size);
}

// The upgrade to schema version 2 makes the table; one dropped since comes back at the
// next login, IF NOT EXISTS covering two hosts doing it at once. A read-only database
// (or a role without CREATE) goes without it: the login is answered, only not counted.
bool ensureFailureTable(Backend& backend)
{
    try {
        if (backend.tableNames().contains(kFailures))
            return true;
        backend.executeScript(createTableSql(backend, *findTable(kFailures), true));
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

int readFailures(Backend& backend, const QString& key)
{
    try {
        const DataPacket packet =
            backend.query(QStringLiteral("select num_fall from orv_fallo_login where cod_usua = :pcodusua"), {key});
        return packet.rowCount() == 1 ? packet.value(0, 0).toInt() : 0;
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

void recordFailure(Backend& backend, const QString& key, const QDateTime& at)
{
    // One statement, so two hosts failing at once both count.
    tryExecute(backend,
               QStringLiteral("insert into orv_fallo_login (cod_usua, num_fall, fec_fall) values (:pcodusua, 1, :pfecha) "
                              "on conflict (cod_usua) do update set num_fall = orv_fallo_login.num_fall + 1, "
                              "fec_fall = excluded.fec_fall"),
               {key, at});
}

} // namespace

QString loginMessage(LoginOutcome outcome)
{
    switch (outcome) {
    case LoginOutcome::Accepted: return {};
    case LoginOutcome::Refused: return QStringLiteral("Usuario o contraseña incorrectos");
    case LoginOutcome::Blocked: return QStringLiteral("El usuario está bloqueado");
    case LoginOutcome::NotYetActive: return QStringLiteral("El usuario aún no está activo");
    case LoginOutcome::Expired: return QStringLiteral("El usuario está vencido");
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

int loginFailures(Backend& backend, const QString& user)
{
    return readFailures(backend, failureKey(user));
}

namespace {

LoginOutcome decideLogin(Backend& backend, const QString& user, const QString& password, const LoginClock& clock)
{
    // Every step up to the answer is the same for an unknown user as for a wrong
    // password: the same reads, one verification, one counted failure.
    const QString key = failureKey(user);
    const bool counting = ensureFailureTable(backend);
    if (const auto delay = failedLoginDelay(counting ? readFailures(backend, key) : 0); delay.count() > 0)
        clock.wait(delay);
    const DataPacket row = backend.query(
        QStringLiteral("select pas_usua, blo_usua, fec_acti, fec_expi from gn_usuar where cod_usua = :pcodusua"), {user});
    const bool known = row.rowCount() == 1;
    const QString stored = known ? row.value(0, 0).toString() : QString();
    const bool hashed = isPasswordHash(stored);
    const bool verified = verifyPassword(hashed ? stored : unknownUserHash(), password) && known && hashed;
    const QDateTime now = clock.now();
    if (!verified) {
        if (counting)
            recordFailure(backend, key, now);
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
        tryExecute(backend, QStringLiteral("delete from orv_fallo_login where cod_usua = :pcodusua"), {key});
    tryExecute(backend, QStringLiteral("update gn_usuar set ult_entr = :pahora where cod_usua = :pcodusua"), {now, user});
    return LoginOutcome::Accepted;
}

const char* outcomeName(LoginOutcome outcome)
{
    switch (outcome) {
    case LoginOutcome::Accepted: return "accepted";
    case LoginOutcome::Refused: return "refused: unknown user or wrong password";
    case LoginOutcome::Blocked: return "refused: the user is blocked";
    case LoginOutcome::NotYetActive: return "refused: the user is not active yet";
    case LoginOutcome::Expired: return "refused: the user has expired";
    }
    return "refused";
}

} // namespace

LoginOutcome checkUserLogin(Backend& backend, const QString& user, const QString& password, const LoginClock& clock)
{
    const LoginOutcome outcome = decideLogin(backend, user, password, clock);
    // The user's code and the outcome; never what was typed as the password.
    if (outcome == LoginOutcome::Accepted)
        qCInfo(lcLogin).noquote() << "login of" << user << "on" << backend.engineName() << outcomeName(outcome);
    else
        qCWarning(lcLogin).noquote() << "login of" << user << "on" << backend.engineName() << outcomeName(outcome);
    return outcome;
}

} // namespace orvane::server
