// SPDX-License-Identifier: Apache-2.0
#include "server/sessions.h"

#include "server/backend.h"

#include <sodium.h>

namespace orvane::server {

// Keeps login sessions in orv_sesion under the SHA-256 of their token, so the table never holds
// the token itself. createSession hands the token out once, and the later calls hash what the
// client presents to find the row. The caller passes in the time, which decides expiry.
QString sessionHash(const QString& token)
{
    const QByteArray bytes = token.toLatin1();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
}

QString createSession(Backend& backend, const QString& user, const QDateTime& now)
{
    // A repeated call returns 1, not an error, so only a negative result counts as failure.
    if (sodium_init() < 0)
        throw EDatabaseError(QStringLiteral("libsodium could not start"));
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    const QString token = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());
    sodium_memzero(random, sizeof random);
    // Company 0 means none chosen yet; setSessionCompany fills it in later.
    backend.execute(QStringLiteral("insert into orv_sesion (has_sesi, cod_usua, cod_empr, fec_expi) "
                                   "values (:phash, :pcodusua, 0, :pexpira)"),
                    {sessionHash(token), user, now.addSecs(std::chrono::seconds(kSessionIdle).count())});
    return token;
}

std::optional<StoredSession> findSession(Backend& backend, const QString& token, const QDateTime& now)
{
    // 32 random bytes written in hex make 64 characters, so any other length is turned away
    // without a query.
    if (token.size() != 64)
        return std::nullopt;
    const QString hash = sessionHash(token);
    const DataPacket row = backend.query(
        QStringLiteral("select cod_usua, cod_empr, fec_expi from orv_sesion where has_sesi = :phash"), {hash});
    if (row.rowCount() != 1)
        return std::nullopt;
    const QDateTime expires = row.value(0, 2).toDateTime();
    if (!(now < expires))
        return std::nullopt;
    const qint64 idle = std::chrono::seconds(kSessionIdle).count();
    // Renews only once less than half the idle time is left, which spares a write on most calls:
    // with an idle time of 60 minutes, 40 left changes nothing and 25 left goes back to 60.
    if (now.secsTo(expires) < idle / 2)
        backend.execute(QStringLiteral("update orv_sesion set fec_expi = :pexpira where has_sesi = :phash"),
                        {now.addSecs(idle), hash});
    return StoredSession{row.value(0, 0).toString(), row.value(0, 1).toInt()};
}

void setSessionCompany(Backend& backend, const QString& token, int company)
{
    backend.execute(QStringLiteral("update orv_sesion set cod_empr = :pcodempr where has_sesi = :phash"),
                    {company, sessionHash(token)});
}

void endSession(Backend& backend, const QString& token)
{
    backend.execute(QStringLiteral("delete from orv_sesion where has_sesi = :phash"), {sessionHash(token)});
}

void dropExpiredSessions(Backend& backend, const QDateTime& now)
{
    // A row expiring exactly now survives this pass, though findSession already refuses it.
    backend.execute(QStringLiteral("delete from orv_sesion where fec_expi < :pahora"), {now});
}

} // namespace orvane::server
