// SPDX-License-Identifier: Apache-2.0
#pragma once

// How long a connection waits for each thing before it gives up. Every wait has a
// bound by default; an administrator changes one through the environment of the
// program (ORVANE_LOCK_TIMEOUT_MS, ORVANE_READ_TIMEOUT_MS, ORVANE_TCP_USER_TIMEOUT_MS,
// ORVANE_CONNECT_TIMEOUT_S; ORVANE_SQLITE_BUSY_TIMEOUT_MS is the lock wait of SQLite
// alone). A value that is not a positive number leaves the default.

#include "server/export.h"

namespace orvane::server {

struct ConnectionBounds {
    // For another session's lock: PostgreSQL's lock_timeout, SQLite's busy wait.
    int lockWaitMs = 10000;
    // For any answer of the server once a request is sent, from the last byte that
    // came: past it the link is taken for dead. Longer than the lock wait, which a
    // healthy server spends in silence.
    int readMs = 30000;
    // Unacknowledged data on a dead link (tcp_user_timeout), and keepalives on an
    // idle one: idle seconds, then probes every interval, count of them.
    int tcpUserTimeoutMs = 10000;
    int keepaliveIdleS = 10;
    int keepaliveIntervalS = 3;
    int keepaliveCount = 3;
    // For a connection to be made.
    int connectS = 10;
    // After a cancel is sent, how long its answer is waited for before the link is
    // closed: a server that does not answer a cancel does not answer anything.
    int cancelGraceMs = 3000;
};

// The defaults, with what the environment changes.
ORVANE_SERVER_EXPORT ConnectionBounds connectionBounds();

} // namespace orvane::server
