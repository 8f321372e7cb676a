#include "server/sql_values.h"

#include "rtl/conversions.h"
#include "rtl/exception.h"

#include <cstdio>

namespace orvane::server {

QByteArray dateTimeToSqlText(const QDateTime& value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(),
                                t.hour(), t.minute(), t.second(), t.msec());
    return QByteArray(buffer, n);
}

namespace {

bool digits(const char* p, int count, int* out)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        value = value * 10 + (p[i] - '0');
    }
    *out = value;
    return true;
}

} // namespace

QDateTime dateTimeFromSqlText(const char* text, qsizetype length)
{
    int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
    if (length < 10 || !digits(text, 4, &y) || text[4] != '-' || !digits(text + 5, 2, &mo) || text[7] != '-'
        || !digits(text + 8, 2, &d))
        return {};
    if (length > 10) {
        if ((text[10] != ' ' && text[10] != 'T') || length < 19 || !digits(text + 11, 2, &h) || text[13] != ':'
            || !digits(text + 14, 2, &mi) || text[16] != ':' || !digits(text + 17, 2, &s))
            return {};
        if (length > 19) {
            if (text[19] != '.')
                return {};
            int scale = 100;
            for (qsizetype i = 20; i < length; ++i) {
                if (text[i] < '0' || text[i] > '9')
                    return {};
                ms += (text[i] - '0') * scale;
                scale /= 10;
            }
        }
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, s, ms);
    if (!date.isValid() || !time.isValid())
        return {};
    return makeDateTime(date, time);
}

QByteArray parameterText(const QVariant& value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        char buffer[40];
        const int n = std::snprintf(buffer, sizeof buffer, "%.17g", value.toDouble());
        return QByteArray(buffer, n);
    }
    case QMetaType::QDateTime:
        return dateTimeToSqlText(value.toDateTime());
    case QMetaType::QDate:
        return dateTimeToSqlText(makeDateTime(value.toDate()));
    case QMetaType::Bool:
        return value.toBool() ? "1" : "0";
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULongLong:
        return QByteArray::number(value.toLongLong());
    case QMetaType::QString:
        return value.toString().toUtf8();
    default:
        throw EDatabaseError(QStringLiteral("A parameter of type %1 cannot be sent to the database")
                                 .arg(QString::fromLatin1(value.typeName())));
    }
}

} // namespace orvane::server
