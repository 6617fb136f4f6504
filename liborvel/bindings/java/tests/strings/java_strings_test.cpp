// The conversions between Java's UTF-16 and the API's UTF-8, which the JNI's modified UTF-8 would
// get wrong for characters outside the basic plane and for U+0000.
#include <gtest/gtest.h>

#include <string>

#include "java_strings.h"

namespace {

using OrvelJava::utf16_to_utf8;
using OrvelJava::utf8_to_utf16;

TEST(JavaStrings, ValidTextRoundTripsBothWays)
{
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    Case const cases[] = {
        {u"", ""},
        {u"a -> b", "a -> b"},
        {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {u"\U0010FFFF\uFFFF\u0800\u07FF", "\xF4\x8F\xBF\xBF\xEF\xBF\xBF\xE0\xA0\x80\xDF\xBF"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8);
        EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16);
    }
}

TEST(JavaStrings, UnpairedSurrogatesBecomeReplacementCharacters)
{
    EXPECT_EQ(utf16_to_utf8(u"a\xD83D" u"b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(utf16_to_utf8(u"\xDE00\xD83D"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(JavaStrings, InvalidBytesBecomeOneReplacementEach)
{
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    Case const cases[] = {
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xC0\x80", u"\uFFFD\uFFFD"},                 // overlong U+0000 (modified UTF-8)
        {"\xED\xA0\xBD", u"\uFFFD\uFFFD\uFFFD"},       // an encoded surrogate
        {"\xF0\x9F\x98", u"\uFFFD\uFFFD\uFFFD"},       // cut short at the end
        {"\xE2\x82" "x", u"\uFFFD\uFFFDx"},            // cut short by a plain byte
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
    };
    for (Case const& c : cases)
        EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << testing::PrintToString(c.utf8);
}

} // namespace
