#include "gradient_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// A stop element with the records in the given order; the last line ends the
// tag with "/>" unless it already ends with '>'.
c_xml Stop(std::vector<std::string> attributeLines, const std::string& name = "stop") {
    std::vector<std::string> lines{"<" + name};
    for (std::string& line : attributeLines) lines.push_back(line);
    if (lines.back().back() != '>') lines.back() += "/>";
    return TreeOfLines(lines);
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

TEST(StopDecoding, OnlyElementsOfAnotherNameRepeatThePreviousStop) {
    const pt previous(StyleAndOffset("stop-color:#ff8000;stop-opacity:0.5;", "0.25"));
    const std::string style = "style=\"stop-color:#ffffff;stop-opacity:0.1;\"";
    for (const char* name : {"Stop", "linearGradient", "stop "}) {
        const c_xml element = Stop({style, "offset=\"1\"", "id=\"s\""}, name);
        ExpectStop(pt(element), {0, 0, 0, 1, 0}, name);
        ExpectStop(pt(element, previous), {1, k128, 0, 0.5, 0.25}, name);
    }
    // Every stop gives its own values, whatever came before it.
    ExpectStop(pt(StyleAndOffset("stop-color:rgb(0,0,0)", "0"), previous), {0, 0, 0, 1, 0}, "rgb");
    ExpectStop(pt(Stop({"offset=\"1\""}), previous), {0, 0, 0, 1, 1}, "SVG's rules");
}

// Stops outside the two notations, read as SVG reads them. Each case gives the
// attribute lines of one <stop, the last one ending the tag.
TEST(StopDecoding, SvgRules) {
    struct Case {
        std::vector<std::string> lines;
        Decoded want;
    };
    constexpr double k0x77 = 0x77 / 255.0;
    const Case cases[] = {
        // Styles the fixed positions would misread: names, short forms, no
        // opacity, other properties after the colour.
        {{"style=\"stop-color:white;stop-opacity:0.67487687\"", "offset=\"0\"", "id=\"s\" />"},
         {1, 1, 1, 0.67487687, 0}},
        {{"style=\"stop-color:black;stop-opacity:1;\"", "offset=\"1\"", "id=\"s\""}, {0, 0, 0, 1, 1}},
        {{"style=\"stop-color:#777;stop-opacity:0.5\"", "offset=\"0.5\"", "id=\"s\""}, {k0x77, k0x77, k0x77, 0.5, 0.5}},
        {{"style=\"stop-color:#D0D6E5;stroke-dasharray:none\"", "offset=\"1\"", "id=\"s\""},
         {0xD0 / 255.0, 0xD6 / 255.0, 0xE5 / 255.0, 1, 1}},
        {{"style=\"stop-color:#ff8000\"", "offset=\"1\"", "id=\"s\""}, {1, k128, 0, 1, 1}},
        // One layout byte off: a blank after the colon.
        {{"style=\"stop-color: #ff8000;stop-opacity:0.5\"", "offset=\"1\"", "id=\"s\""}, {1, k128, 0, 0.5, 1}},
        // Attributes instead of a style, no offset: the record of the tag's last
        // line keeps its closing quote, which SVG's reading cuts off.
        {{"stop-color=\"#d0d0d0\"", "stop-opacity=\"0\" />"}, {0xD0 / 255.0, 0xD0 / 255.0, 0xD0 / 255.0, 0, 0}},
        {{"offset=\"0.3\"", "stop-color=\"#fff\"/>"}, {1, 1, 1, 1, 0.3}},
        // The style wins over the attribute; the last valid declaration wins;
        // an invalid one is ignored.
        {{"style=\"stop-color:red\"", "stop-color=\"blue\"", "offset=\"0\"", "id=\"s\""}, {1, 0, 0, 1, 0}},
        {{"style=\"stop-color:red;stop-color:lime\"", "offset=\"0\""}, {0, 1, 0, 1, 0}},
        {{"style=\"stop-color:lime;stop-color:#ggg;stop-opacity:0.5;stop-opacity:x\"", "offset=\"0\""},
         {0, 1, 0, 0.5, 0}},
        {{"style=\"stop-color:nocolour\"", "stop-color=\"blue\"", "offset=\"0\""}, {0, 0, 1, 1, 0}},
        {{"stop-color=\"nocolour\"", "stop-opacity=\"-\"", "offset=\"x\""}, {0, 0, 0, 1, 0}},
        // Names in any case, blanks, !important, icc-color.
        {{"style=\" Stop-Color : Lime ! IMPORTANT ; stop-opacity : 25% \"", "offset=\" 50% \""}, {0, 1, 0, 0.25, 0.5}},
        {{"style=\"stop-color:#ff0000 icc-color(profile, 0.1, 0.2)\"", "offset=\"0\""}, {1, 0, 0, 1, 0}},
        // Alpha times opacity; opacity and offsets not clamped at reading
        // except the opacity.
        {{"style=\"stop-color:rgba(255,0,0,0.5);stop-opacity:0.5\"", "offset=\"150%\""}, {1, 0, 0, 0.25, 1.5}},
        {{"style=\"stop-color:#ff000080;stop-opacity:2\"", "offset=\"-1e-1\""}, {1, 0, 0, 128 / 255.0, -0.1}},
        {{"style=\"stop-color:transparent\"", "offset=\"1\""}, {0, 0, 0, 0, 1}},
        {{"style=\"stop-color:lime;stop-opacity:inherit\"", "offset=\"1\""}, {0, 1, 0, 1, 1}},
        // Four records and an rgb() with percentages: SVG's rules, not the
        // integer-percent offset of the rgb notation.
        {{"style=\"stop-color:rgb(100%,50%,0%);stop-opacity:0.5\"", "offset=\"0.5\"", "id=\"s\"", "x=\"1\""},
         {1, 0.5, 0, 0.5, 0.5}},
        // Neither a style nor an offset: black, opaque, at 0.
        {{"id=\"s\""}, {0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) ExpectStop(pt(Stop(c.lines)), c.want, c.lines[0]);
}

// Which style the fixed positions take: 32 bytes or more, bytes 0-11 and 18-31
// as an editor writes them, whatever bytes 12-17 hold.
TEST(StopDecoding, FixedLayoutBoundary) {
    struct Case {
        const char* style;
        Decoded want;
    };
    const Case cases[] = {
        {"stop-color:#fff;stop-opacity:1;", {1, 1, 1, 1, 0.5}},          // 31 bytes: SVG
        {"stop-color:#ff8000;stop-opacity:", {1, k128, 0, 0, 0.5}},      // 32 bytes: fixed, empty opacity
        {"stop-color:#ff8000;stop-opacity:1\"", {1, k128, 0, 1, 0.5}},   // a tag's last line
        {"stop-color:#ff8000:stop-opacity:0.25", {0, 0, 0, 1, 0.5}},     // byte 18 off: SVG, invalid colour
        {"stop-colour#ff8000;stop-opacity:0.25", {0, 0, 0, 0.25, 0.5}},  // byte 10 off: SVG
        {"stop-color:#g0zz00;stop-opacity:0.25", {-16 / 255.0, -17 / 255.0, 0, 0.25, 0.5}},  // fixed
        {"XXXXXXXXXXXX102030YYYYYYYYYYYYYY0.75;;", {0, 0, 0, 1, 0.5}},                       // SVG
    };
    for (const Case& c : cases) ExpectStop(pt(StyleAndOffset(c.style, "0.5")), c.want, c.style);
}

TEST(StopDecoding, StopsRepeatTheStopBeforeAnUndecodedChild) {
    // One element per line, as in a drawing.
    // clang-format off
    const std::vector<std::string> lines = {
        "<linearGradient", "id=\"g\">",
        "<stop", "style=\"stop-color:#ff0000;stop-opacity:0.5\"", "offset=\"0.3\"", "id=\"a\"/>",
        "<text", "x=\"1\"/>",
        "</linearGradient>"};
    // clang-format on
    std::vector<pt> stops = DecodeStops(TreeOfLines(lines));
    ASSERT_EQ(stops.size(), 2u);
    ExpectStop(stops[1], {1, 0, 0, 0.5, 0.3}, "after a stop");
    // A first child that is no stop: black, opaque, at 0.
    pt lone = DecodeStops(TreeOfLines({"<linearGradient", ">", "<text", "/>", "</linearGradient>"})).at(0);
    ExpectStop(lone, {0, 0, 0, 1, 0}, "first");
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
