// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

namespace orvane {

// Splits the host's filter-parameter text S into gSlParams (a new list each run) and
// leaves in S the first entry that begins with "AND" (any case), or nothing.
// The grammar is in separar_parametros.cpp.
void SepararParametros(QString& S);

} // namespace orvane
