// SPDX-License-Identifier: Apache-2.0
#include "tools/capture/report_lines.h"

#include <QLocale>

// Formats figures with fixed decimals: 1234.5 with two gives 1234.50 in plain form.
QString ReportLines::number(double value, int decimals) const
{
    const QLocale locale = m_form == Form::Plain ? QLocale::c() : QLocale();
    return locale.toString(value, 'f', decimals);
}
