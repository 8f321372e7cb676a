// SPDX-License-Identifier: Apache-2.0
#pragma once

// The field objects (and stored column definitions) of the data module's datasets.

#include "module/framework/dataset/field.h"

#include <vector>

namespace orvane::layouts {

std::vector<FieldDef> novelty(); // QryNmNoved: 27 columns and DtfInfo
std::vector<FieldDef> conceptRow(); // QryNmConce: 14 columns and DtfTipConcepto
std::vector<FieldDef> employee(); // QryEmpleados: 5 columns, also its stored definitions
std::vector<FieldDef> contractFields(); // QryNmContr: 39 columns and 4 calculated fields
std::vector<FieldDef> contractDefs(); // QryNmContr: the 96 stored column definitions
std::vector<FieldDef> user(); // QryGnUsuar: 50 columns, also its stored definitions
std::vector<FieldDef> jobs(); // QryCargos: 6 columns with generic field object names
std::vector<FieldDef> period(); // QrynmPerio
std::vector<FieldDef> noveltyKeys(); // QrNovFilter
std::vector<FieldDef> conceptNames(); // QrConcFilter

} // namespace orvane::layouts
