#include "case_folding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(CaseFolding, EachCharacterByUnicodesSimpleFolding) {
    struct Case {
        std::string text;
        std::string folded;
    };
    const Case cases[] = {
        {"", ""},
        {"Fade-1 ZZ@[`{.GGR", "fade-1 zz@[`{.ggr"},
        // Latin-1: accented capitals to their small letters.
        {"\xc3\x89t\xc3\xa9 \xc3\x80\xc3\x96\xc3\x98\xc3\x9e", "\xc3\xa9t\xc3\xa9 \xc3\xa0\xc3\xb6\xc3\xb8\xc3\xbe"},
        {"\xc3\x97\xc3\xb7", "\xc3\x97\xc3\xb7"},                    // × ÷: no letters
        {"\xc5\xb8", "\xc3\xbf"},                                    // Ÿ to ÿ, from Latin Extended into Latin-1
        {"\xc5\xbb\xc3\x93\xc5\x81W", "\xc5\xbc\xc3\xb3\xc5\x82w"},  // ŻÓŁW
        // Cyrillic.
        {"\xd0\x96\xd0\x81\xd0\x9b\xd0\xa2\xd0\xab\xd0\x99", "\xd0\xb6\xd1\x91\xd0\xbb\xd1\x82\xd1\x8b\xd0\xb9"},
        // Greek: capital, small and final sigma are one letter.
        {"\xce\xa3\xcf\x83\xcf\x82", "\xcf\x83\xcf\x83\xcf\x83"},
        {"\xce\x86\xce\xa9", "\xce\xac\xcf\x89"},
        // Simple foldings only: ß stays (its full folding is "ss"), ẞ folds to
        // it (status S); İ has none but full and Turkic ones, so it stays.
        {"\xc3\x9f\xe1\xba\x9e", "\xc3\x9f\xc3\x9f"},
        {"\xc4\xb0\xc4\xb1", "\xc4\xb0\xc4\xb1"},
        // The byte length may change: the Kelvin sign is k; four-byte letters fold.
        {"\xe2\x84\xaa", "k"},
        {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8"},
        // Characters without folding.
        {"\xe2\x82\xac \xe6\x97\xa5 \xf0\x9f\x98\x80 _-~", "\xe2\x82\xac \xe6\x97\xa5 \xf0\x9f\x98\x80 _-~"},
        // Bytes of no character stay as they are: an overlong 'A' is no 'A'.
        {"\xc1\x81\xc3\x89\xff\xed\xa0\x80", "\xc1\x81\xc3\xa9\xff\xed\xa0\x80"},
        {"A\xc3", "a\xc3"},
        {"cut\0A"s, "cut\0a"s},
    };
    for (const Case& c : cases) EXPECT_EQ(FoldedCase(c.text), c.folded) << c.text;
}

TEST(CaseFolding, NamesAsWindowsTellsThemApart) {
    struct Case {
        std::string a;
        std::string b;
        bool same;
    };
    const Case cases[] = {
        {"\xc3\x89t\xc3\xa9.ggr", "\xc3\xa9t\xc3\xa9.ggr", true},
        {"\xce\xa3.ggr", "\xcf\x82.ggr", true},
        {"\xd0\x96", "\xd0\xb6", true},
        // Trailing dots and blanks are dropped; leading ones and others stay.
        {"trail ", "trail", true},
        {"dot.", "dot", true},
        {"Mixed . .. ", "mixed", true},
        {" lead", "lead", false},
        {".lead", "lead", false},
        {"a.b", "ab", false},
        {"tab\t", "tab", false},
        {"a\xc2\xa0", "a", false},  // a no-break space is no blank
        {"...", "", true},
        {"\xc3\xa9", "e", false},
        {"ss", "\xc3\x9f", false},
    };
    for (const Case& c : cases) EXPECT_EQ(NameKey(c.a) == NameKey(c.b), c.same) << c.a << " | " << c.b;
    EXPECT_EQ(WithoutTrailingDotsAndBlanks("a. b. ."), "a. b");
    EXPECT_EQ(WithoutTrailingDotsAndBlanks(". ."), "");
}

}  // namespace
