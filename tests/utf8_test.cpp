/*
 * Holds the conversions between UTF-8 and UTF-16 to exact results, by tables and then by random
 * input. Lone surrogates must survive both directions as well as ordinary text. Ill-formed bytes
 * are checked in one direction, since U+FFFD no longer tells which byte it replaced.
 */
#include "utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

namespace {

TEST(Utf16, ConvertsBothWaysAndKeepsLoneSurrogates) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    // A lone surrogate takes the three-byte form of its own number: d800 is ed a0 80. Literals are
    // split before a "b", which the hex escape would otherwise take as one more digit.
    const Case cases[] = {
        {"", u""},
        {"fade", u"fade"},
        {"z\xc5\x82oty \xe2\x82\xac", u"z\u0142oty \u20ac"},
        {"\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", u"\xd83d\xde00\xdbff\xdfff"},
        // Lone surrogates and a pair in the wrong order, as Windows names may hold them.
        {"a\xed\xa0\x80", u"a\xd800"},
        {"\xed\xbf\xbf"
         "b",
         u"\xdfff"
         "b"},
        {"\xed\xb0\x80\xed\xa0\x80", u"\xdc00\xd800"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8) << c.utf8;
    }
    // Any sequence of UTF-16 units comes back unchanged.
    const char16_t units[] = {u'a',   u'/',   0x7f,   0x80,   0x7ff,  0x800,  0xd7ff,
                              0xd800, 0xdbff, 0xdc00, 0xdfff, 0xe000, 0xfffd, 0xffff};
    std::mt19937 random(11);
    for (int n = 0; n < 2000; ++n) {
        std::u16string text;
        // Lengths run from 0 to 7. A high unit drawn just before a low one makes a pair, which
        // goes through four bytes instead of two threes.
        for (std::size_t length = random() % 8; length > 0; --length) text += units[random() % std::size(units)];
        EXPECT_EQ(Utf16FromUtf8(Utf8FromUtf16(text)), text);
    }
}

TEST(Utf16, BytesOfNoCharacterBecomeReplacementCharacters) {
    // One U+FFFD stands for one byte, not for one broken sequence: e2 82 cut short gives two, and
    // an "a" after it is kept.
    const std::pair<std::string, std::u16string> cases[] = {
        {"\xff", u"\xfffd"},
        {"a\x80"
         "b",
         u"a\xfffd"
         "b"},
        {"\xc0\xaf", u"\xfffd\xfffd"},                      // overlong
        {"\xe0\x80\xaf", u"\xfffd\xfffd\xfffd"},            // overlong
        {"\xe0\x9f\xbf", u"\xfffd\xfffd\xfffd"},            // U+07FF, the largest two bytes hold, overlong
        {"\xf0\x8f\xbf\xbf", u"\xfffd\xfffd\xfffd\xfffd"},  // U+FFFF overlong
        {"\xf4\x90\x80\x80", u"\xfffd\xfffd\xfffd\xfffd"},  // above U+10FFFF
        {"\xe2\x82", u"\xfffd\xfffd"},                      // cut short
        {"\xe2\x82"
         "a",
         u"\xfffd\xfffd"
         "a"},
    };
    for (const auto& [utf8, utf16] : cases) EXPECT_EQ(Utf16FromUtf8(utf8), utf16) << utf8;
}

}  // namespace
