// SPDX-License-Identifier: Apache-2.0
#pragma once

// The locale's conversions between text, numbers and dates, on QLocale's default
// locale (which the host sets). Failures raise EConvertError naming the text.
//
// Date-times are wall-clock values with no time zone: a QDateTime in Qt::UTC,
// so that nothing ever shifts them between zones or looks up daylight
// saving. makeDateTime, now and the parsers below all produce that form.

#include "platform/rtl/export.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include <cstdint>

namespace orvane {

ORVANE_RTL_EXPORT QDateTime makeDateTime(QDate date, QTime time = QTime(0, 0));
// The local clock as a wall-clock value.
ORVANE_RTL_EXPORT QDateTime now();

// The locale's short date format with the year widened to four digits, in
// QDate::toString notation ("d/MM/yyyy" for es_CO, "M/d/yyyy" for en_US).
ORVANE_RTL_EXPORT QString shortDateFormat();

// Floating point in the locale's decimal separator. Blanks and control characters
// around the number are allowed; grouping separators, letters, an empty text or a
// value out of range are not.
ORVANE_RTL_EXPORT double strToFloat(const QString& text);

// A date in the short date format, optionally followed by a blank and a time
// "H:mm", "H:mm:ss" or "H:mm:ss.zzz". Two-digit years fall within fifty years of
// today. 31 February and the like are refused.
ORVANE_RTL_EXPORT QDateTime strToDateTime(const QString& text);

// The date in the short date format with a four-digit year.
ORVANE_RTL_EXPORT QString dateToStr(QDate date);

// The general form: at most 15 significant digits, fixed notation from 0.00001
// up to 15 integer digits and scientific ("1,5E20") outside it; a whole number
// shows no decimal separator.
ORVANE_RTL_EXPORT QString floatToStr(double value);

// Decimal digits with an optional sign, within 32 bits; nothing else.
ORVANE_RTL_EXPORT std::int32_t strToInt(const QString& text);

// The variant-to-integer conversion: numbers are rounded, texts read as integers;
// null, an empty variant or anything else raises EConvertError naming the type.
ORVANE_RTL_EXPORT std::int32_t variantToInteger(const QVariant& value);

// Removes every character up to U+0020 at both ends, as the platform's Trim does.
ORVANE_RTL_EXPORT QString trimText(const QString& text);

} // namespace orvane
