// SPDX-License-Identifier: Apache-2.0
#include "module/framework/layout_font.h"

#include <QStringList>

namespace orvane {

// Names the families in order of preference, with a sans-serif hint for when none is installed.
QFont layoutFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

} // namespace orvane
