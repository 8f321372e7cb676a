// SPDX-License-Identifier: Apache-2.0
#pragma once

// Passwords are kept only as libsodium argon2id hashes ("$argon2id$..."); the clear
// password is never stored, logged or sent anywhere else.

#include "server/export.h"

#include <QString>

#include <cstdint>

namespace orvane::server {

ORVANE_SERVER_EXPORT QString hashPassword(const QString& password);
// False for a wrong password and for a stored value that is not a hash.
ORVANE_SERVER_EXPORT bool verifyPassword(const QString& storedHash, const QString& password);
// True for a value that verifyPassword would check (an argon2id hash).
ORVANE_SERVER_EXPORT bool isPasswordHash(const QString& storedValue);

// A hash made with hashPassword's parameters of 32 random bytes nobody kept: what the
// login verifies against when the user has no hash, so that costs what a wrong
// password costs. Fixed in the source, so it costs nothing to have at hand.
ORVANE_SERVER_EXPORT QString unknownUserHash();

// How many argon2id verifications this process has run, for the tests and the
// benchmark that show every login path running exactly one.
ORVANE_SERVER_EXPORT std::uint64_t passwordVerifications();

} // namespace orvane::server
