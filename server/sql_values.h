#pragma once

// Date-times are stored as "yyyy-MM-dd HH:mm:ss.zzz", always with milliseconds, so
// that SQLite compares the texts in date order; PostgreSQL reads the same text.

#include "server/export.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

namespace orvane::server {

ORVANE_SERVER_EXPORT QByteArray dateTimeToSqlText(const QDateTime& value);
// Accepts "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" with an optional fraction and "T"
// in place of the blank. An invalid QDateTime when the text is none of these.
QDateTime dateTimeFromSqlText(const char* text, qsizetype length);

// Text of a parameter value as both databases read it; a null value gives a null array.
QByteArray parameterText(const QVariant& value);

} // namespace orvane::server
