#include "utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, DecodesWellFormedCharactersOnly) {
    struct Case {
        const char* text;
        char32_t code;  // 0: not valid
        std::size_t length;
        bool surrogate;
    };
    const Case cases[] = {
        {"a", 'a', 1, false},
        {"\xc5\x82", 0x142, 2, false},
        {"\xe2\x82\xac", 0x20AC, 3, false},
        {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4, false},
        {"\xed\xa0\x80", 0xD800, 3, true},
        {"\xc0\xaf", 0, 1, false},          // overlong
        {"\xe0\x80\xaf", 0, 1, false},      // overlong
        {"\xf4\x90\x80\x80", 0, 1, false},  // above U+10FFFF
        {"\xe2\x82", 0, 1, false},          // cut short
        {"\x80", 0, 1, false},              // a stray continuation byte
        {"\xe2(\xac", 0, 1, false},
    };
    for (const Case& c : cases) {
        for (bool allowed : {false, true}) {
            Utf8Character character = DecodeUtf8(c.text, 0, allowed);
            bool valid = c.code != 0 && (!c.surrogate || allowed);
            EXPECT_EQ(character.valid, valid) << c.text << allowed;
            EXPECT_EQ(character.length, valid ? c.length : 1) << c.text << allowed;
            if (valid) {
                EXPECT_EQ(character.code, c.code) << c.text;
                std::string encoded;
                AppendUtf8(encoded, character.code);
                EXPECT_EQ(encoded, c.text);
            }
        }
    }
}

}  // namespace
