// SPDX-License-Identifier: Apache-2.0
#pragma once

// The font the forms' pixel layout was drawn for: the 8-point dialog font of 96-dpi
// Windows. Qt's default (9-point Sans Serif) runs wider, and texts that fitted there
// are cut here.

#include "module/framework/export.h"

#include <QFont>

namespace orvane {

// Liberation Sans (Arial's metrics, close to the old dialog font's) at 8 points; the
// next family installed when it is not.
ORVANE_FRAMEWORK_EXPORT QFont layoutFont();

} // namespace orvane
