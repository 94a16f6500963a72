#include "css_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "number_reading.h"

namespace {

struct ColourCase {
    const char* text;
    CssColour want;
};

// The expected values are worked out from CSS Color 4's formulas and
// matrices, to six decimals where they are not exact.
void ExpectColours(const std::vector<ColourCase>& cases, double tolerance = 1e-6) {
    for (const ColourCase& c : cases) {
        std::optional<CssColour> read = ReadCssColour(c.text);
        ASSERT_TRUE(read) << c.text;
        EXPECT_NEAR(read->r, c.want.r, tolerance) << c.text;
        EXPECT_NEAR(read->g, c.want.g, tolerance) << c.text;
        EXPECT_NEAR(read->b, c.want.b, tolerance) << c.text;
        EXPECT_NEAR(read->alpha, c.want.alpha, tolerance) << c.text;
    }
}

TEST(CssColour, HexNamesAndTransparent) {
    ExpectColours({
        {"#fff", {1, 1, 1, 1}},
        {"#F80", {1, 0x88 / 255.0, 0, 1}},
        {"#f808", {1, 0x88 / 255.0, 0, 0x88 / 255.0}},
        {"#FF8000", {1, 128 / 255.0, 0, 1}},
        {"#ff800040", {1, 128 / 255.0, 0, 64 / 255.0}},
        {"white", {1, 1, 1, 1}},
        {"RebeccaPurple", {0x66 / 255.0, 0x33 / 255.0, 0x99 / 255.0, 1}},
        {"lightgoldenrodyellow", {0xfa / 255.0, 0xfa / 255.0, 0xd2 / 255.0, 1}},
        {"darkgrey", {0xa9 / 255.0, 0xa9 / 255.0, 0xa9 / 255.0, 1}},
        {"yellowgreen", {0x9a / 255.0, 0xcd / 255.0, 0x32 / 255.0, 1}},
        {"aliceblue", {0xf0 / 255.0, 0xf8 / 255.0, 1, 1}},
        {"transparent", {0, 0, 0, 0}},
        {" red\t", {1, 0, 0, 1}},
        {"#00ff00 icc-color(x, 0.5)", {0, 1, 0, 1}},
        {"lime  ICC-COLOR(a)", {0, 1, 0, 1}},
        {"hsl(120 100% 50%) icc-color(x)", {0, 1, 0, 1}},
    });
    // A channel n is exactly n / 255.0, in every notation that gives it, so
    // that an editor's stops keep their bytes.
    EXPECT_EQ(ReadCssColour("#d0d6e5")->g, 0xd6 / 255.0);
    EXPECT_EQ(ReadCssColour("rgb(208,214,229)")->g, 0xd6 / 255.0);
    EXPECT_EQ(ReadCssColour("rgb(208 214 229)")->b, 0xe5 / 255.0);
}

TEST(CssColour, Rgb) {
    ExpectColours({
        // Legacy: commas, all numbers or all percentages, an optional alpha.
        {"rgb(255,128,0)", {1, 128 / 255.0, 0, 1}},
        {"RGB( 255 , 128 , 0 )", {1, 128 / 255.0, 0, 1}},
        {"rgb(100%,50%,0%)", {1, 0.5, 0, 1}},
        {"rgba(0,0,255,0.25)", {0, 0, 1, 0.25}},
        {"rgb(0,0,255,25%)", {0, 0, 1, 0.25}},
        {"rgba(0,0,255)", {0, 0, 1, 1}},
        {"rgb(127.5,0,0)", {0.5, 0, 0, 1}},
        // Modern: blanks, numbers and percentages mixed, "/ alpha", none as 0.
        {"rgb(255 0 0 / 50%)", {1, 0, 0, 0.5}},
        {"rgba(255 50% 0 / 0.25)", {1, 0.5, 0, 0.25}},
        {"rgb(none 255 none)", {0, 1, 0, 1}},
        {"rgb(255 255 255 / none)", {1, 1, 1, 0}},
        {"rgb(10%20%30%)", {0.1, 0.2, 0.3, 1}},
        {"rgb(\t1e2\n+.5e2 -0)", {100 / 255.0, 50 / 255.0, 0, 1}},
        // Channels and alpha beyond their range are clamped, 1e999 too.
        {"rgb(300,-5,1e3)", {1, 0, 1, 1}},
        {"rgba(0%,200%,-1%,2)", {0, 1, 0, 1}},
        {"rgb(1e999 -1e999 150% / -50%)", {1, 0, 1, 0}},
    });
}

TEST(CssColour, HslAndHwb) {
    ExpectColours({
        {"hsl(120,100%,50%)", {0, 1, 0, 1}},
        {"hsla(120, 100%, 25%, 0.5)", {0, 0.5, 0, 0.5}},
        {"hsl(30 100% 50%)", {1, 0.5, 0, 1}},
        {"HSL(210 50% 40% / 75%)", {0.2, 0.4, 0.6, 0.75}},
        // Hues wrap, in every unit.
        {"hsl(480 100% 50%)", {0, 1, 0, 1}},
        {"hsl(-240deg, 100%, 50%)", {0, 1, 0, 1}},
        {"hsl(0.5turn 100% 50%)", {0, 1, 1, 1}},
        {"hsl(200grad 100% 50%)", {0, 1, 1, 1}},
        {"hsl(3.14159265358979rad 100% 50%)", {0, 1, 1, 1}},
        {"hsl(-1TURN 100% 50%)", {1, 0, 0, 1}},
        // Modern: numbers as percentages, none as 0.
        {"hsl(120 100 50)", {0, 1, 0, 1}},
        {"hsl(none 0% 50%)", {0.5, 0.5, 0.5, 1}},
        {"hsl(120 none 50%)", {0.5, 0.5, 0.5, 1}},
        // Saturation and lightness clamped.
        {"hsl(120, 200%, 25%)", {0, 0.5, 0, 1}},
        {"hsl(0 100% 150%)", {1, 1, 1, 1}},
        {"hsl(0 -50% 50%)", {0.5, 0.5, 0.5, 1}},
        // HWB: the hue's colour mixed with white and black; a grey when they
        // add up to 100% or more.
        {"hwb(120 0% 0%)", {0, 1, 0, 1}},
        {"hwb(0 20% 30%)", {0.7, 0.2, 0.2, 1}},
        {"hwb(90 10 10 / 0.5)", {0.5, 0.9, 0.1, 0.5}},
        {"hwb(0 60% 60%)", {0.5, 0.5, 0.5, 1}},
        {"hwb(none 150% 50%)", {2 / 3.0, 2 / 3.0, 2 / 3.0, 1}},
        {"hwb(270deg 0% 100%)", {0, 0, 0, 1}},
    });
}

TEST(CssColour, LabLchOklabOklch) {
    ExpectColours({
        // L: 0-100 (lab, lch) or 0-1 (oklab, oklch), 100% the top, clamped.
        {"lab(50 0 0)", {0.466327, 0.466327, 0.466327, 1}},
        {"lab(100% 0 0)", {1, 1, 1, 1}},
        {"lab(0 0 0)", {0, 0, 0, 1}},
        {"lab(-10 0 0)", {0, 0, 0, 1}},
        {"lab(150 0 0 / 0.5)", {1, 1, 1, 0.5}},
        {"lab(54.29 80.82 69.88)", {1, 0, 0.000204, 1}},
        {"lab(50% 50% -50%)", {0.690711, 0.263402, 0.893799, 1}},  // a and b 100% = 125
        {"lab(5 10 -10)", {0.103321, 0.042550, 0.120991, 1}},      // the linear part below epsilon
        {"lab(none none none)", {0, 0, 0, 1}},
        {"lch(54.29 106.84 40.86)", {0.999990, 0.000003, 0, 1}},
        {"lch(60 40 40)", {0.796243, 0.479815, 0.396562, 1}},
        {"lch(60 40 400)", {0.796243, 0.479815, 0.396562, 1}},
        {"lch(60 40 -320deg)", {0.796243, 0.479815, 0.396562, 1}},
        {"lch(60 50% 0.25turn)", {0.654716, 0.560226, 0, 1}},  // C 100% = 150
        {"lch(60 -10 40)", {0.566866, 0.566866, 0.566866, 1}},
        {"oklab(0.5 0 0)", {0.388573, 0.388573, 0.388573, 1}},
        {"oklab(50% 0 0)", {0.388573, 0.388573, 0.388573, 1}},
        {"oklab(1.5 0 0)", {1, 1, 1, 1}},
        {"oklab(0.627955 0.224863 0.125846)", {0.999999, 0, 0.000003, 1}},
        {"oklab(0.7 100% -100%)", {1, 0, 1, 1}},  // a and b 100% = 0.4, far out of gamut
        {"oklch(0.627955 0.257683 29.2339)", {0.999999, 0.000003, 0, 1}},
        {"oklch(70% 0.1 none / 20%)", {0.821993, 0.516237, 0.610815, 0.2}},
        {"oklch(0.6 50% 3rad)", {0, 0.638962, 0.446516, 1}},  // C 100% = 0.4
        {"oklch(0.7 -0.1 100)", {0.620499, 0.620499, 0.620499, 1}},
    });
}

TEST(CssColour, PredefinedSpaces) {
    ExpectColours({
        {"color(srgb 1 0.5 0)", {1, 0.5, 0, 1}},
        {"color(srgb 120% -10% 50% / 0.5)", {1, 0, 0.5, 0.5}},
        {"color(srgb-linear 0.214041 0 1)", {0.5, 0, 1, 1}},
        {"color(srgb-linear 0.001 0.5 0.9)", {0.012920, 0.735357, 0.954687, 1}},
        {"color(display-p3 1 0 0)", {1, 0, 0, 1}},
        {"color(display-p3 0.5 0.6 0.7)", {0.473738, 0.603751, 0.710276, 1}},
        {"COLOR(Display-P3 50% 50% 50%)", {0.5, 0.5, 0.5, 1}},
        {"color(display-p3 none 1 none / 50%)", {0, 1, 0, 0.5}},
        {"color(a98-rgb 0.5 0.6 0.7)", {0.455291, 0.605638, 0.709767, 1}},
        {"color(a98-rgb -0.5 0.6 0.7)", {0, 0.605638, 0.709767, 1}},
        {"color(prophoto-rgb 0.5 0.6 0.7)", {0.399728, 0.682795, 0.766016, 1}},
        {"color(prophoto-rgb 0.02 0.02 0.02)", {0.016150, 0.016150, 0.016150, 1}},
        {"color(prophoto-rgb 1 1 1)", {1, 1, 1, 1}},
        {"color(rec2020 0.5 0.6 0.7)", {0.461746, 0.648516, 0.741567, 1}},
        {"color(rec2020 0.05 0.05 0.05)", {0.106802, 0.106802, 0.106802, 1}},
        {"color(xyz 0.2 0.3 0.4)", {0, 0.654239, 0.644299, 1}},
        {"color(xyz-d65 0.2 0.3 0.4)", {0, 0.654239, 0.644299, 1}},
        {"color(xyz-d50 0.2 0.3 0.4)", {0, 0.659523, 0.740505, 1}},
    });
}

TEST(CssColour, NotColours) {
    for (const char* text :
         {"", "#", "#ff", "#fffff", "#fffffffff", "#ggg", "# fff", "whit", "whiteish", "red;", "none", "0x10",
          "currentColor", "inherit",
          // rgb(): the legacy form mixes no numbers and
          // percentages and has no none; the forms mix no
          // commas and blanks.
          "rgba(0, 50%, 0, 0.5)", "rgb(1,none,3)", "rgb(1 2,3)", "rgb(1,2,3 / 0.5)", "rgb(1 2 3 0.5)", "rgb(1 2 3 /)",
          "rgb(1 2 / 3)", "rgb(1 2 3 / 0.5 / 1)", "rgb(1,2)", "rgb(1,2,3,4,5)", "rgb(1,,3)", "rgb(1,2,3,)",
          "rgb(,1,2,3)", "rgb (1,2,3)", "rgb(1,2,3", "rgb(1,2,3))", "rgb(1,2,3) x", "rgb(1deg 2 3)", "rgb(1px,2,3)",
          "rgb(calc(1) 2 3)", "rgb(1 2 3 / 5deg)", "rgb(1. 2 3)", "rgb(1e 2 3)", "rgb(0x10 2 3)",
          // hsl(): legacy saturation and lightness are percentages.
          "hsl(120, 100, 50)", "hsl(none, 100%, 50%)", "hsl(120px 100% 50%)", "hsl(120 100%)",
          "hsl(120deg, 100%, 50%, none)",
          // The other functions have the modern form only.
          "hwb(120, 0%, 0%)", "lab(50, 0, 0)", "lch(50 10 10deg 5)", "oklch(0.5 0.1 10px)", "lab(50 0 0deg)",
          "color(srgb 1, 0, 0)", "color(srgb 1 0)", "color(srgb 1 0 0 0)", "color(1 0 0)", "color(cmyk 0 0 0)",
          "color(srgb 10deg 0 0)", "colour(srgb 1 0 0)", "icc-color(x)", "red icc-color(x", "#fff,icc-color(x)"})
        EXPECT_FALSE(ReadCssColour(text)) << text;
}

TEST(CssColour, KeywordsAreToldApart) {
    const std::pair<const char*, CssKeyword> keywords[] = {
        {"currentColor", CssKeyword::kCurrentColour},
        {" CURRENTCOLOR ", CssKeyword::kCurrentColour},
        {"inherit", CssKeyword::kInherit},
        {"Initial", CssKeyword::kInitial},
        {"unset", CssKeyword::kUnset},
    };
    for (const auto& [text, keyword] : keywords) {
        std::optional<CssColourValue> value = ReadCssColourValue(text);
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(value->keyword, keyword) << text;
    }
    std::optional<CssColourValue> colour = ReadCssColourValue("hwb(120 0% 0% / 0.5)");
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->keyword, CssKeyword::kNone);
    EXPECT_EQ(colour->colour.g, 1);
    EXPECT_EQ(colour->colour.alpha, 0.5);
    for (const char* text : {"currentColor icc-color(x)", "inherit;", "revert", "nonsense"})
        EXPECT_FALSE(ReadCssColourValue(text)) << text;
}

TEST(CssNumbers, TheGrammarDecides) {
    const std::pair<const char*, double> numbers[] = {
        {"0", 0},       {"1", 1},       {"-0.5", -0.5}, {"+.25", 0.25},      {"1e2", 100},
        {"1E-2", 0.01}, {"2.5e+1", 25}, {"007", 7},     {"1e999", HUGE_VAL},
    };
    for (const auto& [text, want] : numbers) EXPECT_EQ(ReadCssNumber(text), want) << text;
    for (const char* text : {"", "1.", ".", "+", "1e", "1e+", "0x10", "inf", "nan", " 1", "1 ", "1%", "1,5", "--1"})
        EXPECT_FALSE(ReadCssNumber(text)) << text;

    // Short decimals take a path of their own: the same doubles as the full reading.
    for (const char* text : {"0.1", "0.3", "-0.7", "+.25", "0.123456789012345", "123456789.123456", "999999999999999",
                             "9007199254740993", "0.0000000000000001", "1.5e-3", "00000000000000.1"})
        EXPECT_EQ(ReadCssNumber(text), ReadReal(text)) << text;
    EXPECT_TRUE(std::signbit(*ReadCssNumber("-0")));

    EXPECT_EQ(ReadCssNumberOrPercentage(" 50% "), 0.5);
    EXPECT_EQ(ReadCssNumberOrPercentage("0.3"), 0.3);
    EXPECT_EQ(ReadCssNumberOrPercentage("150%"), 1.5);
    for (const char* text : {"50%%", "%", "50 %", "x"}) EXPECT_FALSE(ReadCssNumberOrPercentage(text)) << text;
}

TEST(CssOpacity, ClampedAndKeywords) {
    const std::pair<const char*, double> opacities[] = {
        {"0.5", 0.5}, {"50%", 0.5}, {" 2 ", 1}, {"-1", 0}, {"1e999", 1}, {"150%", 1},
    };
    for (const auto& [text, want] : opacities) {
        std::optional<CssOpacityValue> value = ReadCssOpacity(text);
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(value->keyword, CssKeyword::kNone) << text;
        EXPECT_EQ(value->opacity, want) << text;
    }
    const std::pair<const char*, CssKeyword> keywords[] = {
        {"inherit", CssKeyword::kInherit}, {"Initial", CssKeyword::kInitial}, {"UNSET", CssKeyword::kUnset}};
    for (const auto& [text, keyword] : keywords) EXPECT_EQ(ReadCssOpacity(text)->keyword, keyword) << text;
    for (const char* text : {"", "none", "0.5;", "half", "currentColor"}) EXPECT_FALSE(ReadCssOpacity(text)) << text;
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
