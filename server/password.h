#pragma once

// Passwords are kept only as libsodium argon2id hashes ("$argon2id$..."); the clear
// password is never stored, logged or sent anywhere else.

#include "server/export.h"

#include <QString>

namespace orvane::server {

ORVANE_SERVER_EXPORT QString hashPassword(const QString& password);
// False for a wrong password and for a stored value that is not a hash.
ORVANE_SERVER_EXPORT bool verifyPassword(const QString& storedHash, const QString& password);

} // namespace orvane::server
