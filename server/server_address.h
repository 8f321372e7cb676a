// SPDX-License-Identifier: Apache-2.0
#pragma once

// The host and port of a "--server" text: "host", "host:port", "1.2.3.4:5432", a bare
// IPv6 address ("::1", no port: its colons are the address's own) or a bracketed one
// with or without a port ("[::1]:5432"). Blank gives neither.

#include <QString>

namespace orvane::server {

struct ServerAddress {
    QString host;
    QString port; // empty: libpq's default
};

// Raises EDatabaseError for a bracket left open or followed by anything but ":port".
ServerAddress parseServerAddress(const QString& text);

} // namespace orvane::server
