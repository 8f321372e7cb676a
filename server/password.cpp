// SPDX-License-Identifier: Apache-2.0
#include "server/password.h"

#include "platform/rtl/exception.h"

#include <sodium.h>

#include <atomic>

#include <QCoreApplication>

namespace orvane::server {

namespace {

// A count on its own that orders no other data, so relaxed atomic access is enough.
std::atomic<std::uint64_t> gVerifications{0};

void ensureSodium()
{
    // The static runs sodium_init once, even with several threads arriving together. A failure is
    // remembered, so each later call throws as well.
    static const int ready = sodium_init();
    if (ready < 0)
        throw Exception(QCoreApplication::translate("Password", "The cryptography library could not be initialised"));
}

} // namespace

QString hashPassword(const QString& password)
{
    ensureSodium();
    QByteArray clear = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    // Interactive limits keep a login under a second; the hash fits pas_usua's 100 characters.
    const int rc =
        crypto_pwhash_str_alg(hash, clear.constData(), std::size_t(clear.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13);
    // Wiped before the result is looked at, so the throw below leaves no clear copy in this
    // buffer.
    sodium_memzero(clear.data(), std::size_t(clear.size()));
    if (rc != 0)
        throw Exception(QCoreApplication::translate("Password", "Not enough memory to hash the password"));
    // The text carries its own salt and cost parameters, so verifyPassword needs nothing else.
    return QString::fromLatin1(hash);
}

bool verifyPassword(const QString& storedHash, const QString& password)
{
    ensureSodium();
    // Returns before the counter and the argon2id work, so such a value costs almost no time.
    if (!isPasswordHash(storedHash))
        return false;
    const QByteArray hash = storedHash.trimmed().toLatin1();
    QByteArray clear = password.toUtf8();
    gVerifications.fetch_add(1, std::memory_order_relaxed);
    const bool ok = crypto_pwhash_str_verify(hash.constData(), clear.constData(), std::size_t(clear.size())) == 0;
    sodium_memzero(clear.data(), std::size_t(clear.size()));
    return ok;
}

bool isPasswordHash(const QString& storedValue)
{
    return storedValue.trimmed().startsWith(QLatin1String("$argon2id$"));
}

QString unknownUserHash()
{
    // m=65536 KiB and t=2 equal the interactive limits used in hashPassword; changing those means
    // making this hash anew.
    return QStringLiteral(
        "$argon2id$v=19$m=65536,t=2,p=1$dlfIDDA6rWj7Rj5ahBAf7w$a3UEQR34zyZZWyDZseERpSpL7i+0n/tg1y7kf61ydXA");
}

std::uint64_t passwordVerifications()
{
    return gVerifications.load(std::memory_order_relaxed);
}

} // namespace orvane::server
