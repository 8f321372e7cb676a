// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the host remembers between runs, per named connection profile: where it
// connected and who logged in, never a password. QSettings keeps it in the user's
// configuration folder ($XDG_CONFIG_HOME/orvane/orvane.conf, ~/.config by default).

#include <QString>

struct LoginProfile {
    QString protocol;
    QString alias;
    QString server;
    QString user;
    QString company;
};

// True for a name a profile may have: not empty, no "/" or "\" (which the settings
// file would read as nested groups).
bool isProfileName(const QString& name);

// The profile that was used last; "default" before any was.
QString lastProfileName();

// The profile |name| as kept; empty texts for what is not.
LoginProfile loadProfile(const QString& name);

// Keeps |profile| as |name| and makes it the last one used, in a file only its owner
// may read. An alias that carries a password is not kept, and the one kept before is
// removed, so that no alias is read back beside another protocol or server.
void saveProfile(const QString& name, const LoginProfile& profile);

// True when |alias| carries a password of its own, as libpq's PQconninfoParse reads
// it (keywords, URIs, percent escapes); text libpq cannot parse counts when it reads
// like a password setting.
bool aliasHoldsPassword(const QString& alias);
