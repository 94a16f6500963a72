#include "gradient_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A stop element with the records in the given order.
c_xml Stop(std::vector<std::string> attributeLines, const std::string& name = "stop") {
    std::vector<std::string> lines{"<" + name};
    for (std::string& line : attributeLines) lines.push_back(line);
    lines.back() += "/>";
    return c_xml(lines);
}

c_xml StyleAndOffset(const std::string& style, const std::string& offset) {
    return Stop({"style=\"" + style + "\"", "offset=\"" + offset + "\"", "id=\"s\""});
}

struct Decoded {
    double r, g, b, opacity, offset;
};

void ExpectStop(const pt& stop, const Decoded& want, const std::string& label) {
    EXPECT_DOUBLE_EQ(stop.r, want.r) << label;
    EXPECT_DOUBLE_EQ(stop.g, want.g) << label;
    EXPECT_DOUBLE_EQ(stop.b, want.b) << label;
    EXPECT_DOUBLE_EQ(stop.opacity, want.opacity) << label;
    EXPECT_DOUBLE_EQ(stop.offset, want.offset) << label;
}

constexpr double k128 = 128 / 255.0;

TEST(StopDecoding, BothNotations) {
    struct Case {
        const char* style;
        const char* offset;
        Decoded want;
    };
    const Case cases[] = {
        {"stop-color:#ff8000;stop-opacity:0.5;", "0.25", {1, k128, 0, 0.5, 0.25}},
        {"stop-color:#FF8000;stop-opacity:1", "1", {1, k128, 0, 1, 1}},
        {"stop-color:#ff8000;stop-opacity:0.5;", "25%", {1, k128, 0, 0.5, 25}},
        {"stop-color:rgb(255,128,0);stop-opacity:50%", "25%", {1, k128, 0, 50, 0.25}},
        {"stop-color:rgb(255,128,0);stop-opacity:0.5;", "0.5", {1, k128, 0, 0.5, 0}},
        {"stop-color:rgb(255,128,0);stop-opacity:1", "1", {1, k128, 0, 1, 0.01}},
        {"stop-color:rgb(100%,50%,0%);stop-opacity:1", "100%", {100 / 255.0, 0, 0, 1, 1}},
        // Hexadecimal notation: fixed positions, whatever they hold.
        {"stop-color:#ff8000;stop-opacity:1;", "0.99", {1, k128, 0, 1, 0.99}},
        {"stop-color:#g0zz00;stop-opacity:1;", "0", {-16 / 255.0, -17 / 255.0, 0, 1, 0}},
        {"XXXXXXXXXXXX102030YYYYYYYYYYYYYY0.75;;", "0.5", {16 / 255.0, 32 / 255.0, 48 / 255.0, 0.75, 0.5}},
        {"stop-color:#ff8000;stop-opacity:", "", {1, k128, 0, 0, 0}},
        {"stop-color:#ff8000;stop-opacity:1", "12.5%", {1, k128, 0, 1, 12.5}},
        // "rgb(" anywhere selects the rgb notation; "RGB(" does not.
        {"stop-color:#000000;fill:rgb(255,0,0);stop-opacity:1", "50%", {1, 0, 0, 1, 0.5}},
        {"stop-color:#ff8000;stop-opacity:1;RGB(0,0,0)", "0", {1, k128, 0, 1, 0}},
        // sscanf's %i: blanks before a number, a blank before a comma, hex and octal.
        {"stop-color:rgb(255, 128, 0);stop-opacity:1", "0", {1, k128, 0, 1, 0}},
        {"stop-color:rgb(255 ,128,0);stop-opacity:1", "0", {1, 0, 0, 1, 0}},
        {"stop-color:rgb(0x10,010,16);stop-opacity:1", "0", {16 / 255.0, 8 / 255.0, 16 / 255.0, 1, 0}},
        {"stop-color:rgb(510,0,0);stop-opacity:1", "0", {2, 0, 0, 1, 0}},
        {"stop-color:rgb(-255,0,0);stop-opacity:1", "0", {-1, 0, 0, 1, 0}},
        // Without ')' the colour runs to the end; the opacity always does.
        {"stop-color:rgb(1,2,3", "0", {1 / 255.0, 2 / 255.0, 3 / 255.0, 1, 0}},
        {"stop-opacity:0.5;stop-color:rgb(1,2,3)", "0", {1 / 255.0, 2 / 255.0, 3 / 255.0, 0.5, 0}},
        {"a)stop-color:rgb(1,2,3", "0", {1 / 255.0, 2 / 255.0, 3 / 255.0, 1, 0}},
        {"stop-color:rgb(1,2,3);stop-opacity:", "0", {1 / 255.0, 2 / 255.0, 3 / 255.0, 0, 0}},
        // rgb offsets: integer percent.
        {"stop-color:rgb(0,0,0);stop-opacity:1", "0.99", {0, 0, 0, 1, 0}},
        {"stop-color:rgb(0,0,0);stop-opacity:1", "12.5%", {0, 0, 0, 1, 0.12}},
        {"stop-color:rgb(0,0,0);stop-opacity:1", "", {0, 0, 0, 1, 0}},
        // rgb without an opacity is opaque.
        {"stop-color:rgb(0,0,255)", "100%", {0, 0, 1, 1, 1}},
        // Every platform reads the same numbers: C99 notations, no 'd' exponent,
        // 32-bit integers saturated.
        {"stop-color:#ff8000;stop-opacity:inf", "0x1.8p1", {1, k128, 0, HUGE_VAL, 3}},
        {"stop-color:#ff8000;stop-opacity:5D-1", "5D-1", {1, k128, 0, 5, 5}},
        {"stop-color:rgb(4294967296,0x,-0x80000001);stop-opacity:-1e999",
         "99999999999%",
         {2147483647 / 255.0, 0, -2147483648 / 255.0, -HUGE_VAL, 21474836.47}},
        {"stop-color:rgb(0x,5,6);stop-opacity:0X.8P1", "-99999999999", {0, 5 / 255.0, 6 / 255.0, 1, -21474836.48}},
    };
    for (const Case& c : cases) ExpectStop(pt(StyleAndOffset(c.style, c.offset)), c.want, c.style);
}

TEST(StopDecoding, RecordOrderDoesNotMatter) {
    const Decoded want{1, k128, 0, 0.5, 0.25};
    const std::string style = "style=\"stop-color:#ff8000;stop-opacity:0.5;\"";
    ExpectStop(pt(Stop({"offset=\"0.25\"", style, "id=\"s\""})), want, "offset first");
    ExpectStop(pt(Stop({"id=\"s\"", "offset=\"0.25\"", style})), want, "id first");
}

TEST(StopDecoding, UndecodedElementsKeepTheStartingValues) {
    const pt previous(StyleAndOffset("stop-color:#ff8000;stop-opacity:0.5;", "0.25"));
    const Decoded defaults{0, 0, 0, 1, 0};
    const Decoded repeated{1, k128, 0, 0.5, 0.25};
    const std::string style = "style=\"stop-color:#ffffff;stop-opacity:0.1;\"";
    const std::vector<std::pair<const char*, c_xml>> undecoded = {
        {"name Stop", Stop({style, "offset=\"1\"", "id=\"s\""}, "Stop")},
        {"name linearGradient", Stop({style, "offset=\"1\"", "id=\"s\""}, "linearGradient")},
        {"two records", Stop({style, "offset=\"1\""})},
        {"four records", Stop({style, "offset=\"1\"", "id=\"s\"", "x=\"1\""})},
        {"no offset", Stop({style, "id=\"s\"", "x=\"1\""})},
        {"no style", Stop({"offset=\"1\"", "id=\"s\"", "x=\"1\""})},
        {"three-digit colour", StyleAndOffset("stop-color:#fff;stop-opacity:1;", "1")},
        {"no opacity", StyleAndOffset("stop-color:#ffffff", "1")},
    };
    for (const auto& [label, element] : undecoded) {
        ExpectStop(pt(element), defaults, label);
        ExpectStop(pt(element, previous), repeated, label);
    }
    // A stop that does decode ignores the previous one.
    ExpectStop(pt(StyleAndOffset("stop-color:rgb(0,0,0)", "0"), previous), defaults, "decoded");
}

TEST(StopDecoding, TheElementIsNotChanged) {
    c_xml element = StyleAndOffset("stop-color:rgb(1,2,3);stop-opacity:50%", "25%");
    pt stop(element);
    EXPECT_EQ(element.values[0].value, "stop-color:rgb(1,2,3);stop-opacity:50%");
    EXPECT_EQ(element.values[1].value, "25%");
}

TEST(HexDigits, SingleValues) {
    EXPECT_EQ(HexSingleValue('0'), 0);
    EXPECT_EQ(HexSingleValue('9'), 9);
    EXPECT_EQ(HexSingleValue('a'), 10);
    EXPECT_EQ(HexSingleValue('F'), 15);
    for (char c : {' ', '#', 'g', 'G', '\0', static_cast<char>(0x80), static_cast<char>(0xff)})
        EXPECT_EQ(HexSingleValue(c), -1) << static_cast<int>(c);
}

TEST(HexDigits, Texts) {
    EXPECT_EQ(CharHexToInt(""), 0);
    EXPECT_EQ(CharHexToInt("ff"), 255);
    EXPECT_EQ(CharHexToInt("FF"), 255);
    EXPECT_EQ(CharHexToInt("f;"), 239);
    EXPECT_EQ(CharHexToInt("g0"), -16);
    EXPECT_EQ(CharHexToInt("7fffffff"), 2147483647);
    // Past the 32-bit range the sum is clamped, never undefined.
    EXPECT_EQ(CharHexToInt("fffffffff"), 2147483647);
    EXPECT_EQ(CharHexToInt("ggggggggg"), -2147483647 - 1);
    EXPECT_EQ(CharHexToInt(std::string(400, '0') + "1"), 1);
}

}  // namespace
