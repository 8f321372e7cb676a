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

// Keeps |profile| as |name| and makes it the last one used. An alias that carries a
// password (a libpq "password=" or a URI's "user:password@") is not kept: the one that
// was, if any, stays.
void saveProfile(const QString& name, const LoginProfile& profile);

// True when |alias| carries a password of its own.
bool aliasHoldsPassword(const QString& alias);
