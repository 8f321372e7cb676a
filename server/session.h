// SPDX-License-Identifier: Apache-2.0
#pragma once

// Who is calling the application server: what a session knows of its user once the
// login is accepted, and what the server's rules (authorization.h) go by. Read from
// the database at the login and when the company changes, never taken from a client.

#include "server/export.h"

#include <QString>

#include <set>

namespace orvane::server {

class Backend;

struct SessionInfo {
    QString user; // gn_usuar.cod_usua
    QString userType; // gn_usuar.tip_usua: "D" works with every concept of the company
    int company = 0; // 0 until a company is chosen: nothing may be written
    // The concepts of |company| the user may capture: those taken by novelties
    // (res_sald 'N'), all of them for type "D", else those granted in nm_uconc.
    std::set<int> concepts;

    bool mayCapture(int code) const { return concepts.count(code) > 0; }
};

// The user's type from gn_usuar and, for |company|, the concepts granted to it.
// Raises EDatabaseError for a company that does not exist.
ORVANE_SERVER_EXPORT SessionInfo loadSessionInfo(Backend& backend, const QString& user, int company);

} // namespace orvane::server
