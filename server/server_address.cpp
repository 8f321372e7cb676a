// SPDX-License-Identifier: Apache-2.0
#include "server/server_address.h"

#include "platform/rtl/exception.h"

#include <QCoreApplication>

namespace orvane::server {

// Splits the text of a server address into host and port by looking at brackets first and then at
// the number of colons. The port stays text and is not checked to be a number.
ServerAddress parseServerAddress(const QString& text)
{
    const QString server = text.trimmed();
    if (server.startsWith(QLatin1Char('['))) {
        const qsizetype close = server.indexOf(QLatin1Char(']'));
        const QString after = close < 0 ? QString() : server.mid(close + 1);
        if (close < 0 || !(after.isEmpty() || after.startsWith(QLatin1Char(':'))))
            throw EDatabaseError(QCoreApplication::translate(
                                     "ServerAddress", "The server %1 is not host[:port] or [IPv6 address][:port]")
                                     .arg(server));
        // For "[::1]:5432" the bracket closes at 4, giving the host "::1" and, without its colon,
        // the port "5432".
        return {server.mid(1, close - 1), after.mid(1)};
    }
    const qsizetype colon = server.indexOf(QLatin1Char(':'));
    // Two colons or more: an IPv6 address without brackets, which cannot carry a port.
    if (colon > 0 && server.indexOf(QLatin1Char(':'), colon + 1) < 0)
        return {server.left(colon), server.mid(colon + 1)};
    // A name without a port, a bare IPv6 address and blank text end here, with the port empty.
    return {server, {}};
}

} // namespace orvane::server
