// SPDX-License-Identifier: Apache-2.0
#include "server/connection_bounds.h"

#include <QByteArray>
#include <QtGlobal>

namespace orvane::server {

namespace {

// value comes in holding the default. Unset, non-integer or too large a text clears ok, and "0"
// parses but fails the sign test.
void setFrom(const char* name, int& value)
{
    bool ok = false;
    const int given = qEnvironmentVariableIntValue(name, &ok);
    if (ok && given > 0)
        value = given;
}

} // namespace

ConnectionBounds connectionBounds()
{
    // The keepalive settings and cancelGraceMs have no variable.
    ConnectionBounds bounds;
    setFrom("ORVANE_LOCK_TIMEOUT_MS", bounds.lockWaitMs);
    setFrom("ORVANE_READ_TIMEOUT_MS", bounds.readMs);
    setFrom("ORVANE_TCP_USER_TIMEOUT_MS", bounds.tcpUserTimeoutMs);
    setFrom("ORVANE_CONNECT_TIMEOUT_S", bounds.connectS);
    return bounds;
}

} // namespace orvane::server
