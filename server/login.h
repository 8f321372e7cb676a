// SPDX-License-Identifier: Apache-2.0
#pragma once

// The login against gn_usuar, as the application server answers it. Whatever the
// user code typed, known or not, the answer costs one argon2id verification, and the
// user row's own state (blocked, not yet active, expired) is told only to someone who
// gave its password. Failed attempts per typed code are kept in orv_fallo_login and
// slow the next attempt down, across restarts of the host.

#include "server/export.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>

namespace orvane::server {

class Backend;

enum class LoginOutcome {
    Accepted,
    Refused, // unknown user or wrong password, never said which
    Blocked,
    NotYetActive,
    Expired,
};

// What the clerk is told; empty for Accepted.
ORVANE_SERVER_EXPORT QString loginMessage(LoginOutcome outcome);

// The wait before the attempt that follows |failures| failed ones: none for the first
// three (a clerk mistyping), then 1 s doubling to at most 30 s.
ORVANE_SERVER_EXPORT std::chrono::milliseconds failedLoginDelay(int failures);

// Where the login reads the time and how it waits; tests give their own.
struct LoginClock {
    std::function<QDateTime()> now;
    std::function<void(std::chrono::milliseconds)> wait;
    static LoginClock system(); // the wall clock of rtl's now() and a sleep of the calling thread
};

// Checks |password| for |user|: waits failedLoginDelay of the code's failures so far,
// verifies, counts a failure or clears the count, checks the row's state, and stamps
// ult_entr on success. The count and the stamp are best effort: where they cannot be
// written (a read-only database) the login is answered all the same. Raises
// EDatabaseError only when gn_usuar cannot be read.
// |from|, the client's address when the login comes over the network, counts the
// failures per code and address (orv_fallo_cliente), so that guesses from one machine
// do not slow a clerk at another down; empty, per code (orv_fallo_login). Failures
// older than an hour no longer count and are forgotten; of codes that are no user's,
// the newest |unknownCodeRows| are kept, so that a flood of made-up codes leaves the
// table that size.
inline constexpr int kUnknownCodeRows = 1000;
ORVANE_SERVER_EXPORT LoginOutcome checkUserLogin(Backend& backend, const QString& user, const QString& password,
                                                 const LoginClock& clock, const QString& from = {},
                                                 int unknownCodeRows = kUnknownCodeRows);

// The wait checkUserLogin would make before the attempt of |user| from |from| at
// |now|, so that a caller holding a shared database connection can wait it out
// without it and then check with a clock that does not wait again.
ORVANE_SERVER_EXPORT std::chrono::milliseconds loginDelay(Backend& backend, const QString& user, const QString& from,
                                                          const QDateTime& now);

// The failed attempts kept for a typed user code (0 when none or unreadable), however
// old; a login counts only those of the last hour.
ORVANE_SERVER_EXPORT int loginFailures(Backend& backend, const QString& user);

} // namespace orvane::server
