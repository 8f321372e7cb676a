// SPDX-License-Identifier: Apache-2.0
#include "platform/com/bstr.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Bstr, CopiesTextAndKnowsItsLength)
{
    const char16_t text[] = u"Nómina";
    BSTR copy = SysAllocString(text);
    ASSERT_NE(copy, nullptr);
    // A different address means the characters were copied, so freeing the copy leaves the local
    // array alone.
    EXPECT_NE(copy, text);
    EXPECT_EQ(SysStringLen(copy), 6u);
    EXPECT_EQ(std::u16string(copy), std::u16string(text));
    // Index 6 is one past the six counted characters: the terminator exists but is not part of the
    // length.
    EXPECT_EQ(copy[6], u'\0');
    SysFreeString(copy);
}

TEST(Bstr, NullReadsAsEmpty)
{
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(nullptr); // must not crash
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
}

TEST(Bstr, LengthFormKeepsEmbeddedNullsAndZeroesWithoutSource)
{
    // The array has no terminator, so only the length argument tells where it ends.
    const char16_t withNull[] = {u'a', u'\0', u'b'};
    BSTR copy = SysAllocStringLen(withNull, 3);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(SysStringLen(copy), 3u);
    EXPECT_EQ(std::memcmp(copy, withNull, sizeof withNull), 0);
    SysFreeString(copy);

    BSTR zeroed = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(SysStringLen(zeroed), 4u);
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(zeroed[i], u'\0');
    SysFreeString(zeroed);
}

TEST(Bstr, RefusesALengthThePrefixCannotHold)
{
    // At two bytes a character this count needs 8589934590 bytes, more than a 32-bit byte length
    // can express.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}

} // namespace
