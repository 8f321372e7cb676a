// SPDX-License-Identifier: Apache-2.0
#include "module/separar_parametros.h"

#include "module/framework/login_values.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

using namespace orvane;

namespace {

TEST(SepararParametros, SplitsTokensAndTakesTheConditionOut)
{
    struct Case {
        const char16_t* text;
        const char16_t* entries; // joined with "|"
        const char16_t* condition;
    };
    const Case cases[] = {
        {u"uno dos tres", u"uno|dos|tres", u""},
        {u"uno   dos  tres", u"uno|dos|tres", u""},
        {u"\"dos palabras\" otra", u"dos palabras|otra", u""},
        {u"\"  recortado  \"", u"recortado", u""},
        {u"\"\" x", u"|x", u""},
        {u" uno", u"|uno", u""},
        {u"\t\n uno", u"|uno", u""},
        {u"\tuno dos", u"uno|dos", u""},
        {u"a\tb c", u"a\tb|c", u""},
        {u"\"sin cierre uno dos", u"|sin|cierre|uno|dos", u""},
        {u"\"a\"\"b\"", u"a|b", u""},
        {u"\"a b\"c", u"a b|c", u""},
        {u"x \"and Cod_Ccos = 1\" y", u"x|y", u"and Cod_Ccos = 1"},
        {u"AND", u"", u"AND"},
        {u"andes otro", u"otro", u"andes"},
        {u"\"AND a = 1\" \"aNd b = 2\" z", u"z", u"AND a = 1"},
        {u"x x x", u"x|x|x", u""},
        {u"An", u"An", u""},
        // A quote inside a token starts a new one; no character is lost.
        {u"ab\"cd ef\" g", u"ab|cd ef|g", u""},
        {u"\t\"x y\"", u"x y", u""},
        {u"uno \"", u"uno|", u""},
        {u"ÁND x", u"ÁND|x", u""}, // only a to z are upper-cased
        {u"uno dos\t\t\x1f\n", u"uno|dos", u""},
        {u"uno\tdos\t \t", u"uno\tdos", u""},
        {u"\"a\" b\t\t", u"a|b", u""},
        {u"andx uno AND dos and", u"uno|dos", u"andx"},
    };
    for (const Case& c : cases) {
        gSlParams = QStringList{QStringLiteral("old")};
        QString text = QString::fromUtf16(c.text);
        SepararParametros(text);
        EXPECT_EQ(gSlParams.join(QLatin1Char('|')), QString::fromUtf16(c.entries))
            << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(text, QString::fromUtf16(c.condition)) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(SepararParametros, ReadsTextsOfAnyLength)
{
    QString text;
    for (int i = 0; i < 40000; ++i)
        text += QStringLiteral("p%1 ").arg(i);
    text += QStringLiteral("\"AND x = 1\"");
    SepararParametros(text);
    ASSERT_EQ(gSlParams.size(), 40000);
    EXPECT_EQ(gSlParams.last(), QStringLiteral("p39999"));
    EXPECT_EQ(text, QStringLiteral("AND x = 1"));
    QString one(1 << 20, QLatin1Char('z')); // one token of a million characters
    SepararParametros(one);
    ASSERT_EQ(gSlParams.size(), 1);
    EXPECT_EQ(gSlParams[0].size(), 1 << 20);
}

// A null text gives what an empty one gives. It runs in a child with an alarm set: a
// reading that never ends fails here in seconds instead of filling the memory.
TEST(SepararParametrosDeathTest, ANullTextEndsAsAnEmptyOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(10);
            gSlParams = QStringList{QStringLiteral("old")};
            QString text;
            SepararParametros(text);
            std::_Exit(gSlParams.isEmpty() && text.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
