// SPDX-License-Identifier: Apache-2.0
#include "platform/rtl/conversions.h"

#include "platform/rtl/exception.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

namespace orvane {

namespace {

// Converts between text and numbers, dates and variants, taking the decimal separator and the date
// order from the default QLocale. The parsers accept a text whole or throw EConvertError through
// refuse, so a caller never receives a partly read value. Dates go both ways through one cached
// DateLayout, which keeps what is printed and what is read in the same field order. strToFloat and
// strToDateTime trim their input; strToInt does not, so variantToInteger trims text before handing
// it over.
QString decimalSeparator()
{
    return QLocale().decimalPoint();
}

// Order of day, month and year in the locale's short format and the character
// between them; month names fall back to day/month/year with a slash.
struct DateLayout {
    // Holds 'd', 'M' and 'y' in the order the fields are written; strToDateTime assigns the parts
    // by it.
    char order[3];
    QChar separator;
    // The locale's own format with the year widened to four digits, used for output.
    QString displayFormat;
};

DateLayout readDateLayout(const QLocale& locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    DateLayout layout{{'d', 'M', 'y'}, QLatin1Char('/'), QStringLiteral("dd/MM/yyyy")};
    if (format.contains(QLatin1String("MMM")))
        return layout;
    int found = 0;
    QString display;
    QChar separator;
    // Goes by runs of one repeated character: "d/M/yy" gives the order d, M, y, the separator '/'
    // and the display format "d/M/yyyy".
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) {
            if (found < 3)
                layout.order[found] = char(c.unicode());
            // Counts past three on purpose: the array is written only for the first three fields,
            // and a format with more is turned down after the loop.
            ++found;
            display += c == QLatin1Char('y') ? QStringLiteral("yyyy") : QString(run, c);
        } else {
            if (separator.isNull() && !c.isSpace() && c != QLatin1Char('\''))
                separator = c;
            display += QString(run, c);
        }
        i += run;
    }
    // Reading a date back needs three fields and a visible separator; a format without them gets
    // the day/month/year layout instead.
    if (found != 3 || separator.isNull())
        return DateLayout{{'d', 'M', 'y'}, QLatin1Char('/'), QStringLiteral("dd/MM/yyyy")};
    layout.separator = separator;
    layout.displayFormat = display;
    return layout;
}

// Conversions run for each row of a walk; the layout is read once per locale.
DateLayout dateLayout()
{
    // One cache per thread needs no lock, and comparing locales on each call picks up a change of
    // the default locale.
    thread_local QLocale cachedLocale;
    thread_local DateLayout cached = readDateLayout(cachedLocale);
    const QLocale locale;
    if (!(locale == cachedLocale)) {
        cachedLocale = locale;
        cached = readDateLayout(locale);
    }
    return cached;
}

// Only ASCII digits pass and the empty text fails, so the toInt calls after it meet no sign, blank
// or digit of another script.
bool allDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

int twoDigitYear(int year)
{
    // Within fifty years of today, as a clerk reading "26" or "80" means it.
    const int base = QDate::currentDate().year() - 50;
    // If the current year is 2026, base is 1976: 80 gives 1980, while 26 gives 1926, which lies
    // below base and becomes 2026. The result falls between base and base + 99.
    int result = year + (base / 100) * 100;
    if (result < base)
        result += 100;
    return result;
}

// Takes hours and minutes, then optional seconds with up to three decimals; *time is written only
// on success, so the caller's default survives a failure.
bool parseTime(QStringView text, QTime* time)
{
    const auto parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int msec = 0;
    QStringView secondsPart = parts.size() == 3 ? parts[2] : QStringView();
    if (!secondsPart.isEmpty()) {
        const qsizetype dot = secondsPart.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            const QStringView ms = secondsPart.mid(dot + 1);
            if (!allDigits(ms) || ms.size() > 3)
                return false;
            // The digits are a fraction of a second, not a count of milliseconds: ".5" is 500 and
            // ".25" is 250.
            msec = ms.toInt() * (ms.size() == 1 ? 100 : ms.size() == 2 ? 10 : 1);
            secondsPart = secondsPart.left(dot);
        }
    }
    if (!allDigits(parts[0]) || parts[0].size() > 2 || !allDigits(parts[1]) || parts[1].size() != 2)
        return false;
    // A trailing colon, as in "10:30:", leaves an empty third part and is refused here.
    if (parts.size() == 3 && (!allDigits(secondsPart) || secondsPart.size() != 2))
        return false;
    const QTime t(parts[0].toInt(), parts[1].toInt(), parts.size() == 3 ? secondsPart.toInt() : 0, msec);
    if (!t.isValid())
        return false;
    *time = t;
    return true;
}

[[noreturn]] void refuse(const QString& text, const char* what)
{
    // Both texts go in through a single arg call, so a "%2" inside the user's text is not taken
    // for a placeholder.
    throw EConvertError(QCoreApplication::translate("Conversions", "'%1' is not a valid %2")
                            .arg(text, QCoreApplication::translate("Conversions", what)));
}

} // namespace

QDateTime makeDateTime(QDate date, QTime time)
{
    // The wall-clock time is only labelled UTC, not converted: UTC has no daylight-saving gaps, so
    // each valid date and time stays as given.
    return QDateTime(date, time, Qt::UTC);
}

QDateTime now()
{
    // The C library's local time, once its zone is loaded, costs a fraction of a
    // local QDateTime, and every saved row is stamped with it.
    timespec clock{};
    clock_gettime(CLOCK_REALTIME, &clock);
    tm local{};
    if (!localtime_r(&clock.tv_sec, &local)) {
        const QDateTime fallback = QDateTime::currentDateTime();
        return makeDateTime(fallback.date(), fallback.time());
    }
    // tm counts years from 1900 and months from 0. Its seconds can reach 60 in a leap second,
    // which QTime would treat as invalid, hence the cap at 59.
    return makeDateTime(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                        QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), int(clock.tv_nsec / 1000000)));
}

// Control characters go along with blanks, but only at the ends; a no-break space (U+00A0) stays.
QString trimText(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

QString shortDateFormat()
{
    return dateLayout().displayFormat;
}

// Rewrites the text in the form std::from_chars reads, which ignores the locale: with a comma as
// separator, " -1,5E3" becomes "-1.5e3". Thousands separators are refused like any other stray
// character.
double strToFloat(const QString& text)
{
    const QString trimmed = trimText(text);
    const QString separator = decimalSeparator();
    std::string ascii;
    ascii.reserve(std::size_t(trimmed.size()));
    bool seenDigit = false;
    bool seenPoint = false;
    bool inExponent = false;
    qsizetype i = 0;
    if (i < trimmed.size() && (trimmed.at(i) == QLatin1Char('-') || trimmed.at(i) == QLatin1Char('+'))) {
        // from_chars accepts no leading plus, so only a minus is carried over.
        if (trimmed.at(i) == QLatin1Char('-'))
            ascii += '-';
        ++i;
    }
    for (; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ascii += char(c.unicode());
            seenDigit = true;
        } else if (!inExponent && !seenPoint && QStringView(trimmed).mid(i).startsWith(separator)) {
            ascii += '.';
            seenPoint = true;
            // A separator may be longer than one code unit; the loop's own step accounts for the
            // last of them.
            i += separator.size() - 1;
        } else if (!inExponent && seenDigit && (c == QLatin1Char('e') || c == QLatin1Char('E'))) {
            ascii += 'e';
            inExponent = true;
            // The exponent needs digits of its own: resetting the flag makes "1e" fail the check
            // after the loop.
            seenDigit = false;
            if (i + 1 < trimmed.size()
                && (trimmed.at(i + 1) == QLatin1Char('-') || trimmed.at(i + 1) == QLatin1Char('+')))
                ascii += char(trimmed.at(++i).unicode());
        } else {
            refuse(text, QT_TRANSLATE_NOOP("Conversions", "floating point value"));
        }
    }
    if (!seenDigit)
        refuse(text, QT_TRANSLATE_NOOP("Conversions", "floating point value"));
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // Also turns away numbers beyond the range of a double, such as "1e999".
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value))
        refuse(text, QT_TRANSLATE_NOOP("Conversions", "floating point value"));
    return value;
}

QDateTime strToDateTime(const QString& text)
{
    const QString trimmed = trimText(text);
    const DateLayout layout = dateLayout();
    // The first blank ends the date; without one the time stays at midnight.
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    const QStringView datePart = blank < 0 ? QStringView(trimmed) : QStringView(trimmed).left(blank);
    QTime time(0, 0);
    if (blank >= 0 && !parseTime(QStringView(trimmed).mid(blank + 1).trimmed(), &time))
        refuse(text, QT_TRANSLATE_NOOP("Conversions", "date and time"));
    const auto parts = datePart.split(layout.separator);
    if (parts.size() != 3)
        refuse(text, QT_TRANSLATE_NOOP("Conversions", "date and time"));
    int day = 0, month = 0, year = 0;
    for (int k = 0; k < 3; ++k) {
        const QStringView part = parts[k];
        if (!allDigits(part) || part.size() > 4)
            refuse(text, QT_TRANSLATE_NOOP("Conversions", "date and time"));
        const int number = part.toInt();
        switch (layout.order[k]) {
        case 'd':
            // A day or month of three or four digits becomes -1, which makes the QDate invalid and
            // so refuses the text.
            day = part.size() <= 2 ? number : -1;
            break;
        case 'M':
            month = part.size() <= 2 ? number : -1;
            break;
        default:
            // One or two digits go through the century window; "0026" is taken as the year 26.
            year = part.size() <= 2 ? twoDigitYear(number) : number;
            break;
        }
    }
    const QDate date(year, month, day);
    if (!date.isValid() || year < 1)
        refuse(text, QT_TRANSLATE_NOOP("Conversions", "date and time"));
    return makeDateTime(date, time);
}

QString dateToStr(QDate date)
{
    // An invalid date gives an empty text.
    return date.toString(dateLayout().displayFormat);
}

QString floatToStr(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Negative zero compares equal to 0, so it prints without a sign.
    if (value == 0)
        return QStringLiteral("0");
    // Whole numbers (identifications, codes) print as they are, without the detour.
    if (std::fabs(value) < 1e15 && value == std::trunc(value))
        return QString::number(static_cast<qint64>(value));
    // 15 significant digits, then placed by hand so the rule for fixed notation is ours.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    std::string mantissa;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.')
            mantissa += *p;
    const int exponent = std::atoi(p + 1);
    // At least one digit stays, since the scientific branch reads mantissa[0].
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();
    const QString separator = decimalSeparator();
    QString result = value < 0 ? QStringLiteral("-") : QString();
    // Fixed notation covers exponents from -5 to 14; outside them a value prints like 1.5E20, with
    // no plus sign in the exponent.
    if (exponent >= 15 || exponent < -5) {
        result += QLatin1Char(mantissa[0]);
        if (mantissa.size() > 1)
            result += separator + QString::fromLatin1(mantissa.substr(1));
        result += QStringLiteral("E%1").arg(exponent);
    } else if (exponent < 0) {
        // For 0.00025 the mantissa is "25" and the exponent -4, so three zeros follow the
        // separator.
        result +=
            QLatin1Char('0') + separator + QString(-exponent - 1, QLatin1Char('0')) + QString::fromLatin1(mantissa);
    } else {
        const std::size_t integerDigits = std::size_t(exponent) + 1;
        // Reached when rounding to 15 digits leaves no fraction: 123456789012345.25 prints as
        // 123456789012345.
        if (mantissa.size() <= integerDigits) {
            result +=
                QString::fromLatin1(mantissa) + QString(qsizetype(integerDigits - mantissa.size()), QLatin1Char('0'));
        } else {
            // Mantissa "12345" with exponent 3 has four integer digits: "1234", the separator,
            // then "5".
            result += QString::fromLatin1(mantissa.substr(0, integerDigits)) + separator
                + QString::fromLatin1(mantissa.substr(integerDigits));
        }
    }
    return result;
}

// Accepts an optional sign and ASCII digits only; blanks around the number are refused.
std::int32_t strToInt(const QString& text)
{
    const QByteArray ascii = text.toLatin1();
    qsizetype i = 0;
    if (!ascii.isEmpty() && (ascii[0] == '-' || ascii[0] == '+'))
        i = 1;
    // Refuses the empty text and a lone sign, which also guarantees that ascii[0] exists below.
    if (i == ascii.size() || text.size() != ascii.size())
        refuse(text, QT_TRANSLATE_NOOP("Conversions", "integer value"));
    for (qsizetype k = i; k < ascii.size(); ++k)
        if (ascii[k] < '0' || ascii[k] > '9')
            refuse(text, QT_TRANSLATE_NOOP("Conversions", "integer value"));
    std::int32_t value = 0;
    const char* begin = ascii.constData() + (ascii[0] == '+' ? 1 : 0);
    // Overflow comes back as an error and does not wrap: "2147483648" is refused.
    const auto [end, error] = std::from_chars(begin, ascii.constData() + ascii.size(), value);
    if (error != std::errc() || end != ascii.constData() + ascii.size())
        refuse(text, QT_TRANSLATE_NOOP("Conversions", "integer value"));
    return value;
}

std::int32_t variantToInteger(const QVariant& value)
{
    // The declared return type lets callers write "return refuseType(...)", although the lambda
    // always throws.
    const auto refuseType = [&](const char* type) -> std::int32_t {
        throw EConvertError(
            QCoreApplication::translate("Conversions", "Could not convert variant of type (%1) into type (Integer)")
                .arg(QLatin1String(type)));
    };
    if (value.isNull())
        return refuseType("Null");
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        // These types all fit in 32 bits, so no range check is needed.
        return value.toInt();
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        // Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5
        // gives 4. The detour through double loses digits only in 64-bit values far outside the
        // accepted range.
        const double number = std::nearbyint(value.toDouble());
        // Written as a negation so that NaN, for which both comparisons are false, is refused too;
        // the cast below is undefined for values out of range.
        if (!(number >= -2147483648.0 && number <= 2147483647.0))
            throw EConvertError(QCoreApplication::translate(
                "Conversions", "Overflow while converting variant of type (Double) into type (Integer)"));
        return std::int32_t(number);
    }
    case QMetaType::Bool:
        // True becomes -1, the value of VARIANT_TRUE in COM, so callers should test for nonzero,
        // not for 1.
        return value.toBool() ? -1 : 0;
    case QMetaType::QString:
        // Text must hold a whole number: "2.5" is refused, whereas a double of 2.5 is rounded.
        return strToInt(trimText(value.toString()));
    default:
        return refuseType(value.typeName());
    }
}

} // namespace orvane
