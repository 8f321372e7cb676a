// SPDX-License-Identifier: Apache-2.0
#pragma once

// One logging category per layer, so that an administrator can pick what to read
// (QT_LOGGING_RULES="orvane.login.info=true", say). Debian's Qt writes to standard
// error, which a desktop session started by systemd passes to the journal. What is
// logged: logins and refused logins, saves and refused saves, errors; never a
// password, a hash or a connection string's password.

#include "platform/rtl/export.h"

#include <QLoggingCategory>

namespace orvane {

ORVANE_RTL_EXPORT const QLoggingCategory& lcLogin(); // orvane.login: logins, refusals
ORVANE_RTL_EXPORT const QLoggingCategory& lcSave(); // orvane.save: saves and refused saves
ORVANE_RTL_EXPORT const QLoggingCategory& lcServer(); // orvane.server: the application server
ORVANE_RTL_EXPORT const QLoggingCategory& lcSql(); // orvane.sql: the databases
ORVANE_RTL_EXPORT const QLoggingCategory& lcCapture(); // orvane.capture: the capture window
ORVANE_RTL_EXPORT const QLoggingCategory& lcHost(); // orvane.host: the host and the tools

} // namespace orvane
