// SPDX-License-Identifier: Apache-2.0
#pragma once

// The server's side of the protocol: AppService answered by application servers
// over a pool of database connections, one connection per call while it runs.
// Each call's session is read from the database, so that any server in front of it
// serves it, and the AppServer runs the call under that session's rules.

#include "server/backend.h"
#include "server/remote/export.h"

#include <QString>

#include <functional>
#include <memory>

namespace grpc {
class Service;
}

namespace orvane::server::remote {

struct ServiceOptions {
    ConnectionParams database;
    int connections = 4;
    // One line per login, refused login, save, refusal and error; never a secret.
    std::function<void(const QString&)> log;
};

// The service, its connections opened now (raises EDatabaseError when the database
// cannot be reached or its schema is not this program's).
ORVANE_REMOTE_EXPORT std::unique_ptr<grpc::Service> makeAppService(const ServiceOptions& options);

} // namespace orvane::server::remote
