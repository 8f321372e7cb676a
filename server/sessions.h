// SPDX-License-Identifier: Apache-2.0
#pragma once

// Sessions kept in the database (orv_sesion), so that every server in front of it
// serves them: a token of 256 random bits goes to the client once, and only its
// SHA-256 is stored. A session expires a while after its last use and ends at logout.

#include "server/export.h"
#include "server/session.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace orvane::server {

class Backend;

// How long a session lasts unused.
inline constexpr std::chrono::hours kSessionIdle{12};

// A new session for |user| in no company yet; the token, to be given to the client only.
ORVANE_SERVER_EXPORT QString createSession(Backend& backend, const QString& user, const QDateTime& now);

// The user and company of the session whose token is |token|; nothing for a token
// that is unknown, forged, ended or expired. Moves the expiry on when half of it is gone.
struct StoredSession {
    QString user;
    int company = 0;
};
ORVANE_SERVER_EXPORT std::optional<StoredSession> findSession(Backend& backend, const QString& token,
                                                              const QDateTime& now);

ORVANE_SERVER_EXPORT void setSessionCompany(Backend& backend, const QString& token, int company);
ORVANE_SERVER_EXPORT void endSession(Backend& backend, const QString& token);
// Forgets sessions expired before |now|.
ORVANE_SERVER_EXPORT void dropExpiredSessions(Backend& backend, const QDateTime& now);

// The stored form of a token.
ORVANE_SERVER_EXPORT QString sessionHash(const QString& token);

} // namespace orvane::server
