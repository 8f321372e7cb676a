// SPDX-License-Identifier: Apache-2.0
#include "module/framework/login_values.h"

namespace orvane {

// Defines the login values shared by the whole process. They start empty, and nothing here guards
// them against use from several threads.
QString gStProtocolo;
QString gStAliasCnx;
QString gStParSrv;
QString gStParUsu;
QString gStParPas;
QString gStParEmp;
QString gStParHpv;
QString gStVersionCliente;
QString gStFechaCliente;
QString gStServerGUID;
QString gStServerName;
QString gStServerGUIDNet;
QString gStServerNameNet;
QString gStPublicKeyToken;
QString gStNombProg;
QString gStCodiUsua;
QStringList gSlParams;

} // namespace orvane
