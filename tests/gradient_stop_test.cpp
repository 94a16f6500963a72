/*
 * Checks how DecodeStops turns the stop elements of a gradient into colour, opacity and offset.
 * Most tests are tables: OnlyStop builds a gradient with one stop from name and value records,
 * decodes it, and ExpectStop compares the five numbers with those in the row. The tables move
 * outward from the stop's own style and attributes to the gradient's values and then to a colour
 * text from around the gradient. The last two tests start from the line layout instead, to cover
 * which children count as stops and how the end of a tag is read.
 */
#include "gradient_stop.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

using Records = std::vector<std::pair<std::string, std::string>>;

// Records are a list of pairs and not a map, so their order and repeated names reach the element
// unchanged.
c_xml Element(const std::string& name, const Records& records) {
    std::vector<val> values;
    for (const auto& [recordName, value] : records) values.emplace_back(recordName, value);
    return c_xml(name, std::move(values));
}

// The one stop of a gradient with these records, inheriting that colour.
pt OnlyStop(const Records& stop, const Records& gradient = {}, std::string_view inheritedColour = {}) {
    // The gradient gets its own records because a stop can take color, stop-color and stop-opacity
    // from it.
    c_xml element = Element("linearGradient", gradient);
    element.childs.push_back(Element("stop", stop));
    std::vector<pt> stops = DecodeStops(element, inheritedColour);
    // EXPECT and not ASSERT, since ASSERT returns without a value and so works only in void
    // functions. The check for an empty result below then keeps a failure from turning into an
    // access past the end.
    EXPECT_EQ(stops.size(), 1u);
    return stops.empty() ? pt() : stops[0];
}

Records StyleAndOffset(const std::string& style, const std::string& offset) {
    // The style comes first because a table below labels its cases with the value of the first
    // record.
    return {{"style", style}, {"offset", offset}, {"id", "s"}};
}

struct Decoded {
    // The rows fill these by position, so reordering them would silently change what each row
    // expects. Colours run from 0 to 1, not from 0 to 255.
    double r, g, b, opacity, offset;
};

// A failure message names the case but not the component, which has to be told from the values
// printed.
void ExpectStop(const pt& stop, const Decoded& want, const std::string& label, double tolerance = 0) {
    const std::pair<double, double> fields[] = {
        {stop.r, want.r}, {stop.g, want.g}, {stop.b, want.b}, {stop.opacity, want.opacity}, {stop.offset, want.offset}};
    for (const auto& [got, expected] : fields) {
        if (tolerance == 0) {
            // Allows a difference of a few units in the last place, so expectations such as 128 /
            // 255.0 need not match to the last bit.
            EXPECT_DOUBLE_EQ(got, expected) << label;
        } else {
            // An absolute difference, for expectations that are themselves rounded decimals.
            EXPECT_NEAR(got, expected, tolerance) << label;
        }
    }
}

// The byte 0x80 is about 0.50196, a little more than half. rgb(100%,50%,0%) expects exactly 0.5,
// so the two notations are kept apart.
constexpr double k128 = 128 / 255.0;

// What editors write keeps its values; what the old fixed readings got
// wrong is read by the rules.
TEST(StopDecoding, EditorStyles) {
    struct Case {
        const char* style;
        const char* offset;
        Decoded want;
    };
    // Percentages are divided by 100 with their fraction, so 12.5% is 0.125. Out of range is not
    // invalid: opacity 50 becomes 1, and rgb(510,-255,0) becomes full red. Invalid text falls back
    // to the initial values, black, opacity 1 and offset 0. That includes forms the C function
    // strtod would accept, such as inf and 0x1.8p1, as well as 5D-1 with its foreign exponent
    // letter.
    const Case cases[] = {
        {"stop-color:#ff8000;stop-opacity:0.5;", "0.25", {1, k128, 0, 0.5, 0.25}},
        {"stop-color:#FF8000;stop-opacity:1", "1", {1, k128, 0, 1, 1}},
        {"stop-color:rgb(255,128,0);stop-opacity:0.5", "25%", {1, k128, 0, 0.5, 0.25}},
        {"stop-color:rgb(0,0,255)", "100%", {0, 0, 1, 1, 1}},
        // Offsets as numbers or percentages in either notation, fractions kept.
        {"stop-color:#ff8000;stop-opacity:0.5;", "25%", {1, k128, 0, 0.5, 0.25}},
        {"stop-color:rgb(255,0,0);stop-opacity:50%", "1", {1, 0, 0, 0.5, 1}},
        {"stop-color:rgb(255,0,0);stop-opacity:1", "12.5%", {1, 0, 0, 1, 0.125}},
        {"stop-color:rgb(255,0,0);stop-opacity:1", "0.5", {1, 0, 0, 1, 0.5}},
        {"stop-color:rgb(100%,50%,0%);stop-opacity:1", "100%", {1, 0.5, 0, 1, 1}},
        {"stop-color:rgb(255, 128, 0);stop-opacity:1", "0", {1, k128, 0, 1, 0}},
        // Opacities clamped, colours no longer read at fixed positions.
        {"stop-color:#ff8000;stop-opacity:50", "0", {1, k128, 0, 1, 0}},
        {"stop-color:rgb(510,-255,0);stop-opacity:-1", "0", {1, 0, 0, 0, 0}},
        {"stop-color:#ff8000;stop-opacity:0.5;stroke:none", "0", {1, k128, 0, 0.5, 0}},
        {"stop-opacity:0.5;stop-color:rgb(1,2,3)", "0", {1 / 255.0, 2 / 255.0, 3 / 255.0, 0.5, 0}},
        // Invalid values are ignored: black and 1 stand.
        {"stop-color:#g0zz00;stop-opacity:1;", "0", {0, 0, 0, 1, 0}},
        {"stop-color:rgb(1,2,3;stop-opacity:", "0", {0, 0, 0, 1, 0}},
        {"stop-color:rgb(0x10,010,16);stop-opacity:inf", "0x1.8p1", {0, 0, 0, 1, 0}},
        {"stop-color:rgb(255 ,128,0);stop-opacity:5D-1", "5D-1", {1, k128, 0, 1, 0}},
    };
    for (const Case& c : cases) ExpectStop(OnlyStop(StyleAndOffset(c.style, c.offset)), c.want, c.style);
}

// The colour forms reach the stops from the style and from the attribute.
TEST(StopDecoding, EveryColourForm) {
    struct Case {
        Records stop;
        Decoded want;
    };
    // A colour's own alpha is multiplied by stop-opacity: 0.5 in hsla times 0.5 gives 0.25. For
    // hwb(0 20% 30%) the pure hue is scaled by 1 - 0.2 - 0.3 = 0.5 and the whiteness 0.2 is added,
    // so red is 0.7 and the others are 0.2. transparent is black with alpha 0.
    const Case cases[] = {
        {{{"style", "stop-color:hsl(120,100%,50%)"}}, {0, 1, 0, 1, 0}},
        {{{"stop-color", "hsla(240, 100%, 50%, 0.5)"}, {"stop-opacity", "0.5"}}, {0, 0, 1, 0.25, 0}},
        {{{"style", "stop-color:rgb(255 0 0 / 50%);stop-opacity:50%"}}, {1, 0, 0, 0.25, 0}},
        {{{"style", "stop-color:hwb(0 20% 30%)"}, {"offset", "1"}}, {0.7, 0.2, 0.2, 1, 1}},
        {{{"stop-color", "lab(50 0 0)"}}, {0.466327, 0.466327, 0.466327, 1, 0}},
        {{{"stop-color", "oklch(50% 0 0)"}}, {0.388573, 0.388573, 0.388573, 1, 0}},
        {{{"style", "stop-color:color(display-p3 0.5 0.6 0.7)"}}, {0.473738, 0.603751, 0.710276, 1, 0}},
        {{{"style", "stop-color:transparent"}, {"offset", "1"}}, {0, 0, 0, 0, 1}},
    };
    // The lab, oklch and display-p3 expectations are written with six decimals, hence the
    // tolerance of one millionth.
    for (const Case& c : cases) ExpectStop(OnlyStop(c.stop), c.want, c.stop[0].second, 1e-6);
}

// Stops read as SVG reads them: the style's declarations, then the
// attributes, then black and 1.
TEST(StopDecoding, DeclarationsAndAttributes) {
    struct Case {
        Records stop;
        Decoded want;
    };
    // Each digit of a three-digit colour is doubled, so #777 means 0x77 = 119 per channel.
    constexpr double k0x77 = 0x77 / 255.0;
    // An invalid declaration does not wipe out an earlier valid one: after lime, #ggg changes
    // nothing. If no declaration in the style is valid, the attribute is read, as with rgba(0,
    // 50%, 0, 0.5), which mixes numbers and percentages and so gives way to blue. Opacity is
    // clamped before it is multiplied: #ff000080 with opacity 2 stays at 128 / 255. An offset too
    // large for a double, 1e999, counts as beyond 1 and not as invalid.
    const Case cases[] = {
        {StyleAndOffset("stop-color:white;stop-opacity:0.67487687", "0"), {1, 1, 1, 0.67487687, 0}},
        {StyleAndOffset("stop-color:#777;stop-opacity:0.5", "0.5"), {k0x77, k0x77, k0x77, 0.5, 0.5}},
        {StyleAndOffset("stop-color:#D0D6E5;stroke-dasharray:none", "1"),
         {0xD0 / 255.0, 0xD6 / 255.0, 0xE5 / 255.0, 1, 1}},
        {StyleAndOffset("stop-color: #ff8000;stop-opacity:0.5", "1"), {1, k128, 0, 0.5, 1}},
        // Attributes instead of a style, no offset.
        {{{"stop-color", "#d0d0d0"}, {"stop-opacity", "0"}}, {0xD0 / 255.0, 0xD0 / 255.0, 0xD0 / 255.0, 0, 0}},
        // The style wins over the attribute; the last valid declaration wins;
        // an invalid one is ignored, and so is an invalid attribute.
        {{{"style", "stop-color:red"}, {"stop-color", "blue"}}, {1, 0, 0, 1, 0}},
        {{{"style", "stop-color:red;stop-color:lime"}}, {0, 1, 0, 1, 0}},
        {{{"style", "stop-color:lime;stop-color:#ggg;stop-opacity:0.5;stop-opacity:x"}}, {0, 1, 0, 0.5, 0}},
        {{{"style", "stop-color:nocolour"}, {"stop-color", "blue"}}, {0, 0, 1, 1, 0}},
        {{{"style", "stop-color:rgba(0, 50%, 0, 0.5)"}, {"stop-color", "blue"}}, {0, 0, 1, 1, 0}},
        {{{"stop-color", "nocolour"}, {"stop-opacity", "-"}, {"offset", "x"}}, {0, 0, 0, 1, 0}},
        // Names in any case, blanks, !important, icc-color.
        {{{"style", " Stop-Color : Lime ! IMPORTANT ; stop-opacity : 25% "}, {"offset", " 50% "}},
         {0, 1, 0, 0.25, 0.5}},
        {{{"style", "stop-color:#ff0000 icc-color(profile, 0.1, 0.2)"}}, {1, 0, 0, 1, 0}},
        // Alpha times opacity; offsets clamped to [0, 1].
        {{{"style", "stop-color:rgba(255,0,0,0.5);stop-opacity:0.5"}, {"offset", "150%"}}, {1, 0, 0, 0.25, 1}},
        {{{"style", "stop-color:#ff000080;stop-opacity:2"}, {"offset", "-1e-1"}}, {1, 0, 0, 128 / 255.0, 0}},
        {{{"offset", "1e999"}}, {0, 0, 0, 1, 1}},
        {{{"id", "s"}}, {0, 0, 0, 1, 0}},
    };
    // The label is the value of the first record, so each row needs at least one record and is
    // easiest to find when its telling value comes first.
    for (const Case& c : cases) ExpectStop(OnlyStop(c.stop), c.want, c.stop[0].second);
}

// currentColor is the stop's color property, which the stop inherits from
// the gradient, which inherits it from the elements around it.
TEST(StopDecoding, CurrentColourThroughTheAncestors) {
    struct Case {
        const char* label;
        Records stop;
        Records gradient;
        // Colour text handed to DecodeStops beside the element, standing for what the surrounding
        // elements set.
        const char* inherited;
        Decoded want;
    };
    const Records current = {{"stop-color", "currentColor"}};
    // Copies the shared records and appends to the copy, so each row starts again from the bare
    // currentColor.
    auto with = [&](Records more) {
        Records records = current;
        records.insert(records.end(), more.begin(), more.end());
        return records;
    };
    // The search for color ends at the first level with a usable value: the stop, then the
    // gradient, then the text from around it. inherit, unset, currentColor and invalid values pass
    // the question outward, whereas initial ends it with black even if lime waits further out. The
    // outermost text has nothing beyond it, so inherit or bogus there also gives black. The alpha
    // of color counts too: 0.5 times stop-opacity 0.5 is 0.25.
    const Case cases[] = {
        {"no color anywhere", current, {}, "", {0, 0, 0, 1, 0}},
        {"the stop's own", with({{"color", "#00ff00"}}), {{"color", "red"}}, "blue", {0, 1, 0, 1, 0}},
        {"the gradient's", current, {{"color", "#00ff00"}}, "blue", {0, 1, 0, 1, 0}},
        {"from around the gradient", current, {}, "#00ff00", {0, 1, 0, 1, 0}},
        {"in a style, in any case", {{"style", "STOP-COLOR:CurrentColor;Color:lime"}}, {}, "", {0, 1, 0, 1, 0}},
        {"the gradient's style", current, {{"style", "color:lime"}, {"color", "red"}}, "", {0, 1, 0, 1, 0}},
        {"an invalid style value", with({{"style", "color:bogus"}, {"color", "lime"}}), {}, "", {0, 1, 0, 1, 0}},
        {"inherit on the stop", with({{"color", "inherit"}}), {{"color", "lime"}}, "", {0, 1, 0, 1, 0}},
        {"unset on the stop", with({{"color", "unset"}}), {{"color", "lime"}}, "", {0, 1, 0, 1, 0}},
        {"currentColor as color", with({{"color", "currentColor"}}), {{"color", "lime"}}, "", {0, 1, 0, 1, 0}},
        {"initial on the stop", with({{"color", "initial"}}), {{"color", "lime"}}, "", {0, 0, 0, 1, 0}},
        {"inherit on the gradient", current, {{"color", "inherit"}}, "lime", {0, 1, 0, 1, 0}},
        {"initial on the gradient", current, {{"color", "initial"}}, "lime", {0, 0, 0, 1, 0}},
        {"an invalid gradient value", current, {{"color", "bogus"}}, "lime", {0, 1, 0, 1, 0}},
        {"no colour around", current, {}, "inherit", {0, 0, 0, 1, 0}},
        {"an invalid text around", current, {}, "bogus", {0, 0, 0, 1, 0}},
        {"its alpha", with({{"color", "rgb(0 0 255 / 0.5)"}, {"stop-opacity", "0.5"}}), {}, "", {0, 0, 1, 0.25, 0}},
        {"a modern form around", current, {}, " hsl(120 100% 50%) ", {0, 1, 0, 1, 0}},
    };
    for (const Case& c : cases) ExpectStop(OnlyStop(c.stop, c.gradient, c.inherited), c.want, c.label);
}

// inherit takes the gradient's stop-color and stop-opacity; neither property
// is inherited otherwise.
TEST(StopDecoding, InheritTakesTheGradientsValues) {
    struct Case {
        const char* label;
        Records stop;
        Records gradient;
        Decoded want;
    };
    // What is inherited from currentColor is the keyword and not the colour it had on the
    // gradient: with color lime on the stop and red on the gradient, the stop turns lime. The
    // stop-color and stop-opacity on the gradient reach the stop only through inherit. That is why
    // unset acts like initial here, although for color it means inherit. An inherit on the
    // gradient itself goes no further and gives black and 1.
    const Case cases[] = {
        {"stop-color", {{"stop-color", "inherit"}}, {{"stop-color", "green"}}, {0, 128 / 255.0, 0, 1, 0}},
        {"the gradient's style first",
         {{"style", "stop-color:inherit;stop-opacity:inherit"}},
         {{"style", "stop-color:lime;stop-opacity:40%"}, {"stop-color", "red"}, {"stop-opacity", "1"}},
         {0, 1, 0, 0.4, 0}},
        {"the gradient's alpha", {{"stop-color", "inherit"}}, {{"stop-color", "#00ff0080"}}, {0, 1, 0, 128 / 255.0, 0}},
        {"nothing on the gradient", {{"stop-color", "inherit"}, {"stop-opacity", "inherit"}}, {}, {0, 0, 0, 1, 0}},
        {"inherit on the gradient too",
         {{"stop-color", "inherit"}, {"stop-opacity", "inherit"}},
         {{"stop-color", "inherit"}, {"stop-opacity", "inherit"}},
         {0, 0, 0, 1, 0}},
        {"the gradient's currentColor, with the stop's color",
         {{"stop-color", "inherit"}, {"color", "lime"}},
         {{"stop-color", "currentColor"}, {"color", "red"}},
         {0, 1, 0, 1, 0}},
        {"the gradient's currentColor, with the gradient's color",
         {{"stop-color", "inherit"}},
         {{"stop-color", "currentColor"}, {"color", "lime"}},
         {0, 1, 0, 1, 0}},
        {"initial and unset",
         {{"style", "stop-color:initial;stop-opacity:unset"}},
         {{"stop-color", "lime"}, {"stop-opacity", "0.5"}},
         {0, 0, 0, 1, 0}},
        {"not inherited without the keyword", {}, {{"stop-color", "lime"}, {"stop-opacity", "0.5"}}, {0, 0, 0, 1, 0}},
        {"an invalid inherit", {{"stop-color", "inherit;"}}, {{"stop-color", "lime"}}, {0, 0, 0, 1, 0}},
    };
    // No colour from around the gradient is passed, so each value expected here comes from the
    // stop, the gradient or the initial values.
    for (const Case& c : cases) ExpectStop(OnlyStop(c.stop, c.gradient), c.want, c.label);
}

// A gradient in the line layout: only its stop elements are stops, so the
// title before the first one paints nothing.
TEST(StopDecoding, OnlyStopElementsAreStops) {
    // clang-format off
    const std::vector<std::string> lines = {
        "<linearGradient", "id=\"g\">",
        "<title", "id=\"t\">", "</title>",
        "<stop", "style=\"stop-color:#ff0000;stop-opacity:0.5\"", "offset=\"0.3\"", "id=\"a\"/>",
        "<desc", "id=\"d\"/>",
        "<animate", "attributeName=\"offset\"", "values=\"0;1\"/>",
        "<set", "to=\"1\"/>",
        "<Stop", "offset=\"0.6\"/>",
        "<stop", "stop-color=\"blue\"", "offset=\"1\"/>",
        "</linearGradient>"};
    // clang-format on
    std::vector<pt> stops = DecodeStops(TreeOfLines(lines));
    // The stops are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(stops.size(), 2u);
    // Of the nine element lines' children only two count. title, desc, animate and set are passed
    // over, and so is Stop: element names are compared with case, unlike property names in a
    // style.
    ExpectStop(stops[0], {1, 0, 0, 0.5, 0.3}, "first");
    // Had the capitalised Stop been accepted, its offset of 0.6 would stand here instead of 1.
    ExpectStop(stops[1], {0, 0, 1, 1, 1}, "second");
    // Children without a stop among them give an empty list, not a default stop.
    EXPECT_TRUE(DecodeStops(TreeOfLines({"<linearGradient", ">", "<text", "/>", "</linearGradient>"})).empty());
}

// The record of a tag's last line keeps its closing quote, which the
// reading cuts off.
TEST(StopDecoding, TheLastRecordOfATag) {
    // Tags end here in three ways, with a blank before >, with a blank before /> and with />
    // directly after the quote.
    const std::vector<std::string> lines = {"<linearGradient",
                                            "color=\"lime\" >",
                                            "<stop",
                                            "offset=\"0.3\"",
                                            "stop-color=\"currentColor\" />",
                                            "<stop",
                                            "stop-opacity=\"25%\"",
                                            "offset=\"1\"/>",
                                            "</linearGradient>"};
    std::vector<pt> stops = DecodeStops(TreeOfLines(lines));
    ASSERT_EQ(stops.size(), 2u);
    // Lime depends on two last records at once, the gradient's color and the stop's stop-color. A
    // quote left on either would make that value invalid and the stop black.
    ExpectStop(stops[0], {0, 1, 0, 1, 0.3}, "first");
    // Here the offset is the last record and must still read as 1. The stop names no colour, so it
    // is black despite the gradient's lime, which serves only currentColor.
    ExpectStop(stops[1], {0, 0, 0, 0.25, 1}, "second");
}

}  // namespace
