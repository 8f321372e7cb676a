// SPDX-License-Identifier: Apache-2.0
#include "platform/rtl/secret_text.h"

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

TEST(SecretText, WipesTheSharedCharactersNotADetachedCopy)
{
    QString typed = QString::fromUtf8("Clave-Ñ-9");
    const QString sharer = typed; // as a login value assigned from an argument would
    wipeText(typed);
    EXPECT_TRUE(typed.isEmpty());
    EXPECT_EQ(sharer.toStdU16String(), std::u16string(9, u'\0'));
}

TEST(SecretText, LetsGoOfTextItDoesNotOwn)
{
    QString literal = QStringLiteral("literal");
    wipeText(literal); // read-only memory: writing it would crash
    EXPECT_TRUE(literal.isEmpty());
    QString empty;
    wipeText(empty);
    EXPECT_TRUE(empty.isNull());
}

TEST(SecretText, WipesAUtf16String)
{
    std::u16string text(40, u'x'); // longer than the small-string buffer
    const char16_t* at = text.data();
    wipeText(text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(std::u16string(at, 40), std::u16string(40, u'\0'));
}

} // namespace
} // namespace orvane::test
