/*
 * Feeds CSS text to the readers of colours, numbers, opacities and declarations, and checks both
 * the values and the refusals. The readers of single values return an optional, empty when the
 * text does not fit the grammar, while NextDeclaration works through a list by shortening the view
 * it is given. Plain numbers and percentages keep their size; colour channels and opacities are
 * clamped to 0 to 1.
 */
#include "css_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(CssColour, EveryForm) {
    struct Case {
        const char* text;
        CssColour want;
    };
    // Short forms double each digit, so the 8 in #F80 becomes 0x88, which is 136 / 255. In rgb() a
    // plain channel is divided by 255 and a percentage by 100, and the two may be mixed: 127.5 and
    // 50% both give 0.5. The fourth value is alpha, already on the scale of 0 to 1. currentColor
    // and inherit read as opaque black, and an icc-color() after a colour changes nothing.
    const Case cases[] = {
        {"#fff", {1, 1, 1, 1}},
        {"#F80", {1, 0x88 / 255.0, 0, 1}},
        {"#f808", {1, 0x88 / 255.0, 0, 0x88 / 255.0}},
        {"#FF8000", {1, 128 / 255.0, 0, 1}},
        {"#ff800040", {1, 128 / 255.0, 0, 64 / 255.0}},
        {"rgb(255,128,0)", {1, 128 / 255.0, 0, 1}},
        {"RGB( 255 , 128 , 0 )", {1, 128 / 255.0, 0, 1}},
        {"rgb(100%,50%,0%)", {1, 0.5, 0, 1}},
        {"rgb(127.5,0,50%)", {0.5, 0, 0.5, 1}},
        {"rgba(0,0,255,0.25)", {0, 0, 1, 0.25}},
        {"rgb(0,0,255,25%)", {0, 0, 1, 0.25}},
        {"rgba(0,0,255)", {0, 0, 1, 1}},
        // Channels and alpha clamped.
        {"rgb(300,-5,1e3)", {1, 0, 1, 1}},
        {"rgba(0,200%,-1%,2)", {0, 1, 0, 1}},
        {"white", {1, 1, 1, 1}},
        {"RebeccaPurple", {0x66 / 255.0, 0x33 / 255.0, 0x99 / 255.0, 1}},
        {"lightgoldenrodyellow", {0xfa / 255.0, 0xfa / 255.0, 0xd2 / 255.0, 1}},
        {"darkgrey", {0xa9 / 255.0, 0xa9 / 255.0, 0xa9 / 255.0, 1}},
        {"yellowgreen", {0x9a / 255.0, 0xcd / 255.0, 0x32 / 255.0, 1}},
        {"aliceblue", {0xf0 / 255.0, 0xf8 / 255.0, 1, 1}},
        {"transparent", {0, 0, 0, 0}},
        {"currentColor", {0, 0, 0, 1}},
        {"inherit", {0, 0, 0, 1}},
        {" red\t", {1, 0, 0, 1}},
        {"#00ff00 icc-color(x, 0.5)", {0, 1, 0, 1}},
        {"lime  ICC-COLOR(a)", {0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        std::optional<CssColour> read = ReadCssColour(c.text);
        // Stops the test at a text that is not read, since the lines below dereference the result.
        ASSERT_TRUE(read) << c.text;
        // Allows a few units of rounding, because the reader may reach the same fraction by
        // another order of operations.
        EXPECT_DOUBLE_EQ(read->r, c.want.r) << c.text;
        EXPECT_DOUBLE_EQ(read->g, c.want.g) << c.text;
        EXPECT_DOUBLE_EQ(read->b, c.want.b) << c.text;
        EXPECT_DOUBLE_EQ(read->alpha, c.want.alpha) << c.text;
    }
    // A hexadecimal channel n is exactly n / 255.0, as in the editor's notation.
    EXPECT_EQ(ReadCssColour("#d0d6e5")->g, 0xd6 / 255.0);
}

TEST(CssColour, NotColours) {
    // The whole text has to match: a hexadecimal colour has 3, 4, 6 or 8 digits, a name may be
    // neither cut short nor continued, no blank may stand before the bracket, and icc-color()
    // needs a colour and a blank before it.
    for (const char* text : {"",
                             "#",
                             "#ff",
                             "#fffff",
                             "#fffffffff",
                             "#ggg",
                             "# fff",
                             "rgb(1,2)",
                             "rgb(1,2,3,4,5)",
                             "rgb(1 2 3)",
                             "rgb(1,,3)",
                             "rgb (1,2,3)",
                             "rgb(1,2,3",
                             "rgb(1,2,3) x",
                             "hsl(0,0%,0%)",
                             "whit",
                             "whiteish",
                             "red;",
                             "icc-color(x)",
                             "red icc-color(x",
                             "#fff,icc-color(x)",
                             "0x10",
                             "none"})
        EXPECT_FALSE(ReadCssColour(text)) << text;
}

TEST(CssNumbers, TheGrammarDecides) {
    // A number too large for a double is still a number and reads as infinity, as 1e999 shows.
    const std::pair<const char*, double> numbers[] = {
        {"0", 0},       {"1", 1},       {"-0.5", -0.5}, {"+.25", 0.25},      {"1e2", 100},
        {"1E-2", 0.01}, {"2.5e+1", 25}, {"007", 7},     {"1e999", HUGE_VAL},
    };
    // An empty optional equals no number, so this also fails when the text is refused.
    for (const auto& [text, want] : numbers) EXPECT_EQ(ReadCssNumber(text), want) << text;
    // Several of these, such as "1.", "0x10", "inf" and " 1", would pass strtod, which is wider
    // than the CSS grammar.
    for (const char* text : {"", "1.", ".", "+", "1e", "1e+", "0x10", "inf", "nan", " 1", "1 ", "1%", "1,5", "--1"})
        EXPECT_FALSE(ReadCssNumber(text)) << text;

    // Blanks around the value are dropped, but none may stand between the number and its percent
    // sign. Nothing is clamped here, so 150% stays 1.5.
    EXPECT_EQ(ReadCssNumberOrPercentage(" 50% "), 0.5);
    EXPECT_EQ(ReadCssNumberOrPercentage("0.3"), 0.3);
    EXPECT_EQ(ReadCssNumberOrPercentage("150%"), 1.5);
    for (const char* text : {"50%%", "%", "50 %", "x"}) EXPECT_FALSE(ReadCssNumberOrPercentage(text)) << text;
}

TEST(CssOpacity, ClampedAndKeywords) {
    // Clamping comes after reading, so the infinity from 1e999 ends as 1. The keywords, in any
    // case, mean fully opaque.
    const std::pair<const char*, double> opacities[] = {
        {"0.5", 0.5}, {"50%", 0.5}, {"2", 1}, {"-1", 0}, {"1e999", 1}, {"inherit", 1}, {"Initial", 1}, {"unset", 1},
    };
    for (const auto& [text, want] : opacities) EXPECT_EQ(ReadCssOpacity(text), want) << text;
    for (const char* text : {"", "none", "0.5;", "half"}) EXPECT_FALSE(ReadCssOpacity(text)) << text;
}

TEST(CssDeclarations, NamesValuesAndImportant) {
    // The pieces cover each rule: blanks around name and value go, as does !important in any case
    // and with a blank inside; an empty piece and "junk", which has no colon, are skipped; ":x" is
    // given with an empty name; "a:b:c" is cut at its first colon.
    std::string_view rest = " stop-color : red !important;;junk; stop-opacity:0.5 ! Important ;:x;a:b:c";
    std::vector<std::pair<std::string, std::string>> read;
    // Both views are set anew by each call, so the loop copies them into strings.
    std::string_view name, value;
    while (NextDeclaration(rest, name, value)) read.emplace_back(name, value);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"stop-color", "red"}, {"stop-opacity", "0.5"}, {"", "x"}, {"a", "b:c"}};
    EXPECT_EQ(read, want);
}

}  // namespace
