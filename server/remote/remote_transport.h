// SPDX-License-Identifier: Apache-2.0
#pragma once

// The client's side of the protocol: the application server in orvane-server,
// reached over gRPC. Every call has a deadline; a server that does not answer is left
// for the next address given, except during a save, whose outcome only the server
// that took it can tell.

#include "server/remote/export.h"
#include "server/transport.h"

#include <QString>

#include <memory>

namespace orvane::server::remote {

// |servers|: "HOST:PORT" or several separated by commas, tried in turn. |caFile|: the
// certificate of the CA that signed the servers' certificates, PEM; empty for plain
// TCP, which is refused unless every server is on a loopback address (a password
// does not cross a network in the clear). Connects lazily: the first call reaches
// a server. Raises EDatabaseError for an address list or CA file that cannot be used.
ORVANE_REMOTE_EXPORT std::unique_ptr<Transport> connectRemote(const QString& servers, const QString& caFile);

// Whether |host| ("127.0.0.1", "::1", "localhost", "[::1]") names this machine's loopback.
ORVANE_REMOTE_EXPORT bool isLoopbackHost(const QString& host);

} // namespace orvane::server::remote
