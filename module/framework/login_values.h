// SPDX-License-Identifier: Apache-2.0
#pragma once

// The login as the host hands it over, kept once per process for the framework and
// every module. The load entries write them; the master form reads them.

#include "module/framework/export.h"

#include <QString>
#include <QStringList>

namespace orvane {

extern ORVANE_FRAMEWORK_EXPORT QString gStProtocolo; // "sqlite" or "postgresql"
extern ORVANE_FRAMEWORK_EXPORT QString gStAliasCnx; // database file, or libpq connection string or service
extern ORVANE_FRAMEWORK_EXPORT QString gStParSrv; // server host[:port], when the alias does not say
extern ORVANE_FRAMEWORK_EXPORT QString gStParUsu; // user code typed at login
// The password typed at login. The master form clears it once it has checked it.
extern ORVANE_FRAMEWORK_EXPORT QString gStParPas;
extern ORVANE_FRAMEWORK_EXPORT QString gStParEmp; // company code, as text
extern ORVANE_FRAMEWORK_EXPORT QString gStParHpv; // the host's condition text ("AND ...")
extern ORVANE_FRAMEWORK_EXPORT QString gStVersionCliente;
extern ORVANE_FRAMEWORK_EXPORT QString gStFechaCliente;
extern ORVANE_FRAMEWORK_EXPORT QString gStServerGUID;
extern ORVANE_FRAMEWORK_EXPORT QString gStServerName;
extern ORVANE_FRAMEWORK_EXPORT QString gStServerGUIDNet;
extern ORVANE_FRAMEWORK_EXPORT QString gStServerNameNet;
extern ORVANE_FRAMEWORK_EXPORT QString gStPublicKeyToken;
extern ORVANE_FRAMEWORK_EXPORT QString gStNombProg; // the running program, set by the module's form
extern ORVANE_FRAMEWORK_EXPORT QString gStCodiUsua; // the logged-in user, set after the login is checked
// The host's filter parameters; each parse replaces the whole list.
extern ORVANE_FRAMEWORK_EXPORT QStringList gSlParams;

} // namespace orvane
