// SPDX-License-Identifier: Apache-2.0
#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>

using namespace orvane;

namespace {

// Pins the default locale for one test and restores it afterwards.
class LocaleScope {
public:
    // The member initialiser saves the old default before the body replaces it; the other way
    // round, the destructor would restore the test's own locale.
    explicit LocaleScope(const char* name)
        : m_saved(QLocale())
    {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    }
    // Runs on each way out of the scope, a thrown error included, so one case's locale does not
    // reach the next.
    ~LocaleScope() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

struct FloatCase {
    const char* locale;
    const char* text;
    double expected; // NAN: must be refused
};

TEST(Conversions, StrToFloat)
{
    const FloatCase cases[] = {
        {"es_CO", "12,5", 12.5}, {"es_CO", "  -3,25\t", -3.25}, {"es_CO", "100", 100},
        {"es_CO", "0,01", 0.01}, {"es_CO", "1,5E3", 1500},      {"es_CO", ",5", 0.5},
        {"es_CO", "12.5", NAN},  {"es_CO", "1.000,5", NAN},     {"es_CO", "", NAN},
        {"es_CO", "   ", NAN},   {"es_CO", "abc", NAN},         {"es_CO", "12,5,1", NAN},
        {"es_CO", "1e999", NAN}, {"es_CO", "-", NAN},           {"es_CO", "inf", NAN},
        {"en_US", "12.5", 12.5}, {"en_US", "12,5", NAN},        {"en_US", "+7", 7},
    };
    for (const FloatCase& c : cases) {
        // Made anew for each row, so the separator is that of the row's locale: "12,5" is 12.5
        // under es_CO and refused under en_US.
        LocaleScope scope(c.locale);
        const QString text = QString::fromUtf8(c.text);
        // NAN is not equal even to itself, so the marker for a refusal is found with isnan and not
        // with ==.
        if (std::isnan(c.expected)) {
            try {
                strToFloat(text);
                ADD_FAILURE() << c.locale << " accepted '" << c.text << "'";
            } catch (const EConvertError& e) {
                // The message must quote the input as it was given, blanks included: for the text
                // of three spaces, three spaces between quotes are looked for.
                EXPECT_TRUE(e.message().contains(QLatin1Char('\'') + text + QLatin1Char('\''))) << e.what();
            }
        } else {
            EXPECT_DOUBLE_EQ(strToFloat(text), c.expected) << c.locale << " '" << c.text << "'";
        }
    }
}

TEST(Conversions, FloatToStrInTheGeneralForm)
{
    struct Case {
        const char* locale;
        double value;
        const char* expected;
    };
    // The rows mark where the plain form gives way to the exponent: 0.00001 stays plain and
    // 0.000001 becomes 1E-6; fifteen nines stay plain and 1e15 becomes 1E15. The sum 0.1 + 0.2 is
    // stored slightly above 0.3, and that tail must be rounded away.
    const Case cases[] = {
        {"es_CO", 1500, "1500"},
        {"es_CO", 12.5, "12,5"},
        {"es_CO", -0.25, "-0,25"},
        {"es_CO", 79845123, "79845123"},
        {"es_CO", -42, "-42"},
        {"es_CO", 1020345678, "1020345678"},
        {"es_CO", 0.1 + 0.2, "0,3"},
        {"es_CO", 0.00001, "0,00001"},
        {"es_CO", 0.000001, "1E-6"},
        {"es_CO", 1e15, "1E15"},
        {"es_CO", 999999999999999, "999999999999999"},
        {"es_CO", 1.5e20, "1,5E20"},
        {"en_US", 12.5, "12.5"},
        {"en_US", 0, "0"},
    };
    for (const Case& c : cases) {
        LocaleScope scope(c.locale);
        EXPECT_EQ(floatToStr(c.value).toStdString(), c.expected) << c.locale << " " << c.value;
    }
}

TEST(Conversions, StrToDateTimeReadsTheShortFormat)
{
    LocaleScope scope("es_CO");
    EXPECT_EQ(strToDateTime(QStringLiteral("31/01/2026")), makeDateTime(QDate(2026, 1, 31)));
    EXPECT_EQ(strToDateTime(QStringLiteral(" 5/2/2026 ")), makeDateTime(QDate(2026, 2, 5)));
    EXPECT_EQ(strToDateTime(QStringLiteral("29/02/2028")), makeDateTime(QDate(2028, 2, 29)));
    EXPECT_EQ(strToDateTime(QStringLiteral("15/06/2026 14:30")), makeDateTime(QDate(2026, 6, 15), QTime(14, 30)));
    EXPECT_EQ(strToDateTime(QStringLiteral("15/06/2026 08:05:09")), makeDateTime(QDate(2026, 6, 15), QTime(8, 5, 9)));
    // Two-digit years fall within fifty years of today.
    const int thisYear = QDate::currentDate().year();
    EXPECT_EQ(strToDateTime(QStringLiteral("1/1/%1").arg(thisYear % 100, 2, 10, QLatin1Char('0'))).date().year(),
              thisYear);
    // The remainder drops the century: with 2026 as this year, 1986 is written as 86 and must be
    // read as 1986, not 2086.
    EXPECT_EQ(strToDateTime(QStringLiteral("1/1/%1").arg((thisYear - 40) % 100, 2, 10, QLatin1Char('0'))).date().year(),
              thisYear - 40);

    // 31/02 and 30/02 have the right shape but name days that do not exist, 30/02 even in a leap
    // year. One digit is enough for a day or a month, as in 5/2/2026, but not for the minutes, as
    // 10:7 shows.
    for (const char* bad : {"31/02/2026", "30/02/2028", "2026-01-31", "31/13/2026", "00/01/2026", "", "hoy", "1/1",
                            "1/1/2026/1", "15/06/2026 25:00", "15/06/2026 10:7", "15/06/2026 x", "a/b/c", "1//2026"}) {
        EXPECT_THROW(strToDateTime(QString::fromLatin1(bad)), EConvertError) << bad;
    }
}

TEST(Conversions, DatesFollowTheLocaleWithFourDigitYears)
{
    {
        LocaleScope scope("es_CO");
        EXPECT_TRUE(shortDateFormat().contains(QLatin1String("yyyy"))) << shortDateFormat().toStdString();
        const QString text = dateToStr(QDate(2026, 3, 7));
        EXPECT_TRUE(text.endsWith(QLatin1String("2026"))) << text.toStdString();
        // The day may come with or without its zero, as the locale's pattern has it; the month
        // must have two digits.
        EXPECT_TRUE(text.startsWith(QLatin1String("7/03")) || text.startsWith(QLatin1String("07/03")))
            << text.toStdString();
        EXPECT_EQ(strToDateTime(text).date(), QDate(2026, 3, 7));
    }
    {
        LocaleScope scope("en_US");
        const QString text = dateToStr(QDate(2026, 3, 7));
        EXPECT_EQ(text.toStdString(), "3/7/2026");
        EXPECT_EQ(strToDateTime(QStringLiteral("12/31/2026")).date(), QDate(2026, 12, 31));
        // Under en_US the 31 stands where the month goes, so the text is refused and the two
        // numbers are not swapped.
        EXPECT_THROW(strToDateTime(QStringLiteral("31/12/2026")), EConvertError);
    }
}

TEST(Conversions, NowIsTheLocalWallClockKeptAsUtc)
{
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime stamp = now();
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_EQ(stamp.timeSpec(), Qt::UTC);
    // Rebuilds the local date and time as they read on the clock, with no shift by the zone's
    // offset; converting to UTC would differ from the stamp by that offset.
    const auto wall = [](const QDateTime& local) { return makeDateTime(local.date(), local.time()); };
    EXPECT_GE(stamp, wall(before).addMSecs(-1));
    EXPECT_LE(stamp, wall(after).addMSecs(1));
}

TEST(Conversions, StrToIntTakesDecimalDigitsOnly)
{
    struct Case {
        const char* text;
        bool ok;
        int expected;
    };
    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // the minus is applied. Blanks around the number are refused here, while strToFloat accepts
    // them.
    const Case cases[] = {
        {"0", true, 0},
        {"757", true, 757},
        {"-12", true, -12},
        {"+8", true, 8},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"12a", false, 0},
        {"ancho", false, 0},
        {"0x10", false, 0},
        {"1.5", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"١٢", false, 0},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        if (c.ok) {
            EXPECT_EQ(strToInt(text), c.expected) << c.text;
        } else {
            EXPECT_THROW(strToInt(text), EConvertError) << c.text;
        }
    }
}

TEST(Conversions, TrimTextRemovesControlCharactersAndBlanks)
{
    EXPECT_EQ(trimText(QStringLiteral("\t\r\n  AND x = 1 \x01")), QStringLiteral("AND x = 1"));
    // QString's == treats null and empty alike, so either result passes.
    EXPECT_EQ(trimText(QStringLiteral("\x1f\x20")), QString());
    EXPECT_EQ(trimText(QStringLiteral("a\tb")), QStringLiteral("a\tb"));
}

TEST(Exception, MessageAndWhatAgree)
{
    const EDatabaseError error(QStringLiteral("Período bloqueado"));
    EXPECT_EQ(error.message(), QStringLiteral("Período bloqueado"));
    EXPECT_STREQ(error.what(), "Período bloqueado");
    // Going through the base reference makes the cast depend on the run-time type, so a handler
    // that holds an Exception can still tell a database error.
    const Exception& base = error;
    EXPECT_NE(dynamic_cast<const EDatabaseError*>(&base), nullptr);
}

} // namespace
