// SPDX-License-Identifier: Apache-2.0
#include "server/sql_values.h"

#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

#include <QCoreApplication>

namespace orvane::server {

namespace {

// Turns dates, numbers and parameters into the text the databases read, and column text back into
// values. Writing goes through appendParameterText, which picks a formatter by the variant's type
// and appends to the caller's array; parameterText and dateTimeToSqlText wrap the same formatters
// for callers wanting an array of their own. Reading is strict: a parser returns false on the
// first character out of place and leaves its output alone, and unreadableValue turns a refusal
// into an exception. Apart from the counters and entries of each TextCache, nothing here keeps
// state between calls.
struct WallClock {
    int year, month, day, hour, minute, second, msec;
};

WallClock wallClock(const QDateTime& value)
{
    // A UTC value's wall clock is its count of milliseconds: read so, without the
    // zone handling of date() and time(). Every date the application saves is one.
    if (value.timeSpec() == Qt::UTC && value.isValid()) {
        constexpr qint64 kDay = 86400000;
        constexpr qint64 kEpochDay = 2440588; // 1 January 1970
        const qint64 msecs = value.toMSecsSinceEpoch();
        qint64 days = msecs / kDay;
        qint64 rest = msecs % kDay;
        // Division truncates towards zero, so a moment before 1970 leaves a negative rest and must
        // move back a day: -1 ms gives day 0 and rest -1, corrected to day -1 and 86399999, which
        // is 31 December 1969 23:59:59.999.
        if (rest < 0) {
            rest += kDay;
            --days;
        }
        WallClock c{};
        QDate::fromJulianDay(days + kEpochDay).getDate(&c.year, &c.month, &c.day);
        const int ms = int(rest);
        c.hour = ms / 3600000;
        c.minute = ms / 60000 % 60;
        c.second = ms / 1000 % 60;
        c.msec = ms % 1000;
        return c;
    }
    // Any other time spec needs Qt's zone rules to find the date and time shown on its own clock.
    const QDate d = value.date();
    const QTime t = value.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
}

// The text of dateTimeToSqlText in |buffer|; returns its length.
int formatDateTime(char (&buffer)[40], const QDateTime& value)
{
    const WallClock c = wallClock(value);
    // The fixed layout below has room for four year digits and no sign, so years outside that
    // range go to snprintf, whose length varies.
    if (c.year < 0 || c.year > 9999)
        return std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", c.year, c.month, c.day,
                             c.hour, c.minute, c.second, c.msec);
    // Written digit by digit: this runs for every date of every row saved.
    std::memcpy(buffer, "0000-00-00 00:00:00.000", 24);
    // Fills a field from its last digit backwards, padding with zeros: put(20, 7, 3) writes "007".
    // The separators of the template are never touched.
    const auto put = [&buffer](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            buffer[at + i] = char('0' + value % 10);
    };
    put(0, c.year, 4);
    put(5, c.month, 2);
    put(8, c.day, 2);
    put(11, c.hour, 2);
    put(14, c.minute, 2);
    put(17, c.second, 2);
    put(20, c.msec, 3);
    return 23;
}

} // namespace

QByteArray dateTimeToSqlText(const QDateTime& value)
{
    char buffer[40];
    // The formatter fills the buffer while the arguments are evaluated, before the constructor
    // copies from it.
    return QByteArray(buffer, formatDateTime(buffer, value));
}

namespace {

// Reads exactly |count| characters, so the caller must have checked the length. Signs and blanks
// are refused, and |out| is set only on success.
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

bool msecsFromSqlText(const char* text, qsizetype length, std::int64_t* msecs)
{
    int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
    // The length is tested first: the short circuit keeps a shorter text from being read past its
    // end.
    if (length < 10 || !digits(text, 4, &y) || text[4] != '-' || !digits(text + 5, 2, &mo) || text[7] != '-'
        || !digits(text + 8, 2, &d))
        return false;
    if (length > 10) {
        // A time must be complete down to the seconds: "2024-03-05 10:30" has 16 characters and is
        // refused before its hour is read.
        if ((text[10] != ' ' && text[10] != 'T') || length < 19 || !digits(text + 11, 2, &h) || text[13] != ':'
            || !digits(text + 14, 2, &mi) || text[16] != ':' || !digits(text + 17, 2, &s))
            return false;
        if (length > 19) {
            if (text[19] != '.')
                return false;
            // Each fraction digit weighs a tenth of the one before, so ".5" adds 500 ms and
            // ".123456" gives 123. From the fourth digit the scale is 0: those digits are dropped
            // without rounding, but must still be digits.
            int scale = 100;
            for (qsizetype i = 20; i < length; ++i) {
                if (text[i] < '0' || text[i] > '9')
                    return false;
                ms += (text[i] - '0') * scale;
                scale /= 10;
            }
        }
    }
    // The calendar of QDate (proleptic Gregorian, no year 0) without building one:
    // this runs for every date of every row read.
    using namespace std::chrono;
    const year_month_day date{year(y), month(unsigned(mo)), day(unsigned(d))};
    // Only upper limits need testing, since digits() yields no negatives. The ok() call refuses
    // days such as 30 February, and a leap second of 60 is refused too.
    if (y == 0 || !date.ok() || h > 23 || mi > 59 || s > 59)
        return false;
    // The wall clock counted as UTC, as makeDateTime does.
    const std::int64_t days = sys_days(date).time_since_epoch().count();
    *msecs = days * 86400000LL + ((h * 60 + mi) * 60 + s) * 1000LL + ms;
    return true;
}

QDateTime dateTimeFromSqlText(const char* text, qsizetype length)
{
    std::int64_t msecs = 0;
    if (!msecsFromSqlText(text, length, &msecs))
        return {};
    // Being UTC, the result takes the short path of wallClock when it is saved again, and no zone
    // shift can alter it.
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

bool integerFromText(const char* text, qsizetype length, std::int64_t* value)
{
    qsizetype i = 0;
    const bool negative = length > 0 && text[0] == '-';
    if (length > 0 && (text[0] == '-' || text[0] == '+'))
        ++i;
    // Refuses an empty text as well as a lone sign.
    if (i == length)
        return false;
    // Counted towards the negative side, which holds one more value.
    std::int64_t result = 0;
    for (; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        const int digit = text[i] - '0';
        // Tests before multiplying, because signed overflow is undefined. At -922337203685477580 a
        // further 8 still fits and gives the minimum, while for a 9 the limit truncates to
        // -922337203685477579 and the text is refused.
        if (result < (std::numeric_limits<std::int64_t>::min() + digit) / 10)
            return false;
        result = result * 10 - digit;
    }
    // 9223372036854775808 without a minus sign reaches the minimum, which has no positive
    // counterpart, so negating it would overflow.
    if (!negative && result == std::numeric_limits<std::int64_t>::min())
        return false;
    *value = negative ? result : -result;
    return true;
}

bool fitsField(std::int64_t value, FieldType type)
{
    if (type == FieldType::Smallint)
        return value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max();
    // Every type other than Smallint is held to 32 bits.
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

void unreadableValue(const QString& sql, const ColumnDesc& column, qsizetype row, const QByteArray& text)
{
    QString what;
    switch (column.type) {
    case FieldType::Smallint:
        what = QCoreApplication::translate("SqlValues", "a smallint (-32768 to 32767)");
        break;
    case FieldType::Integer:
        what = QCoreApplication::translate("SqlValues", "an integer (-2147483648 to 2147483647)");
        break;
    case FieldType::Float:
        what = QCoreApplication::translate("SqlValues", "a number");
        break;
    case FieldType::DateTime:
        what = QCoreApplication::translate("SqlValues", "a date-time from year 0 to 9999");
        break;
    case FieldType::String:
        what = QCoreApplication::translate("SqlValues", "a text");
        break;
    }
    // Line breaks and runs of blanks are collapsed before cutting, so the 120 characters shown
    // hold as much of the query as possible.
    QString query = sql.simplified();
    constexpr qsizetype kShown = 120;
    if (query.size() > kShown)
        query = query.left(kShown) + QStringLiteral("...");
    throw EDatabaseError(
        QCoreApplication::translate("SqlValues", "Reading \"%1\": row %2, column %3 holds \"%4\", which is not %5")
            .arg(query)
            .arg(row + 1)
            .arg(column.name, QString::fromUtf8(text.left(40)), what));
}

QString TextCache::text(const char* bytes, int size)
{
    // The first 256 short texts are the trial. Then both counters stand still and the verdict is
    // final: with 64 hits or more the column goes on being searched, with 63 it converts every
    // text directly. Long texts count for neither.
    const bool trying = m_lookups < kTrial;
    if (size > kShortText || (!trying && m_hits < kTrial / 4))
        return QString::fromUtf8(bytes, size);
    if (trying)
        ++m_lookups;
    // The words must start at zero, as the copy may fill only part of them and the comparison
    // reads them whole. The size tells a text from the same one ending in zero bytes.
    Key key{{0, 0}, size};
    std::memcpy(key.words, bytes, std::size_t(size));
    for (const Entry& e : m_entries) {
        if (e.key == key) {
            if (trying)
                ++m_hits;
            return e.text;
        }
    }
    QString text = QString::fromUtf8(bytes, size);
    // The first sixteen distinct texts stay for good; later ones are converted each time, so a
    // search never exceeds sixteen comparisons.
    if (m_entries.size() < kEntries)
        m_entries.push_back({key, text});
    return text;
}

namespace {

// UTF-8 of |text|; a text of ASCII alone, as most are, is copied without converting.
void appendUtf8(QByteArray& out, const QString& text)
{
    const qsizetype at = out.size();
    const qsizetype n = text.size();
    // Reserves one byte per UTF-16 unit, which is exact for ASCII. The write pointer is taken
    // afterwards, since resizing may move the data.
    out.resize(at + n);
    char* to = out.data() + at;
    const QChar* from = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = from[i].unicode();
        if (c >= 0x80) {
            // Drops the partial copy and converts the whole text anew, leaving what |out| held
            // before the call intact.
            out.resize(at);
            out += text.toUtf8();
            return;
        }
        to[i] = char(c);
    }
}

void appendInteger(QByteArray& out, qlonglong value)
{
    // Room for the longest 64-bit value, 20 characters with its sign; to_chars adds no terminator,
    // so the length comes from its end pointer.
    char buffer[24];
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end.ptr - buffer);
}

// As printf's "%.17g" writes it, which gives every double back exactly.
void appendDouble(QByteArray& out, double value)
{
    char buffer[40];
    const std::to_chars_result end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    // With 17 significant digits 0.1 is written as 0.10000000000000001.
    out.append(buffer, end.ptr - buffer);
}

} // namespace

// The caller must rule out nulls first, as prepared() and parameterText do: a null variant still
// has a type, and a null integer would be written as 0.
void appendParameterText(QByteArray& out, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        appendDouble(out, value.toDouble());
        return;
    case QMetaType::QDateTime: {
        char buffer[40];
        // The type was just matched, so the value can be read where the variant holds it, without
        // a conversion.
        out.append(buffer, formatDateTime(buffer, *static_cast<const QDateTime*>(value.constData())));
        return;
    }
    case QMetaType::QDate: {
        char buffer[40];
        // A plain date is widened to a date-time first, so it is stored in the same layout and
        // compares as text with the others.
        out.append(buffer, formatDateTime(buffer, makeDateTime(value.toDate())));
        return;
    }
    case QMetaType::Bool:
        out += value.toBool() ? '1' : '0';
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULongLong:
        appendInteger(out, value.toLongLong());
        return;
    case QMetaType::QString:
        appendUtf8(out, *static_cast<const QString*>(value.constData()));
        return;
    default:
        // Thrown before anything is appended, so |out| is unchanged.
        throw EDatabaseError(
            QCoreApplication::translate("SqlValues", "A parameter of type %1 cannot be sent to the database")
                .arg(QString::fromLatin1(value.typeName())));
    }
}

QByteArray parameterText(const QVariant& value)
{
    QByteArray text;
    if (!value.isNull())
        appendParameterText(text, value);
    return text;
}

} // namespace orvane::server
