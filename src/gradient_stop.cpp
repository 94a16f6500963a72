#include "gradient_stop.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ascii_text.h"
#include "css_values.h"
#include "number_reading.h"

namespace {

constexpr std::size_t kHexOpacityStart = 32;
constexpr std::string_view kOpacityMarker = "stop-opacity:";

std::string_view WithoutLast(std::string_view text, char c) {
    if (!text.empty() && text.back() == c) text.remove_suffix(1);
    return text;
}

void DecodeHexNotation(std::string_view style, std::string_view offset, pt& stop) {
    stop.r = CharHexToInt(style.substr(12, 2)) / 255.0;
    stop.g = CharHexToInt(style.substr(14, 2)) / 255.0;
    stop.b = CharHexToInt(style.substr(16, 2)) / 255.0;
    stop.opacity = ReadReal(WithoutLast(style.substr(kHexOpacityStart), ';'));
    stop.offset = ReadReal(offset);
}

void DecodeRgbNotation(std::string_view style, std::size_t rgbStart, std::string_view offset, pt& stop) {
    std::size_t colourStart = rgbStart + 4;
    std::size_t closing = style.find(')');
    std::size_t colourLength =
        closing != std::string_view::npos && closing >= colourStart ? closing - colourStart : std::string_view::npos;
    std::int32_t channels[3] = {0, 0, 0};
    ScanThreeIntegers(style.substr(colourStart, colourLength), channels);
    stop.r = channels[0] / 255.0;
    stop.g = channels[1] / 255.0;
    stop.b = channels[2] / 255.0;

    std::size_t marker = style.find(kOpacityMarker);
    stop.opacity = 1;
    if (marker != std::string_view::npos) {
        stop.opacity = ReadReal(WithoutLast(style.substr(marker + kOpacityMarker.size()), '%'));
    }
    stop.offset = ReadDecimalInt32(WithoutLast(offset, '%')) / 100.0;
}

// The style in the layout an editor writes, "stop-color:#RRGGBB;stop-opacity:N":
// the fixed positions then hold what they are read for. The colour bytes are
// not checked, so a stray digit reads as it always has.
bool IsFixedLayout(std::string_view style) {
    return style.size() >= kHexOpacityStart && style.substr(0, 12) == "stop-color:#" &&
           style.substr(18, 14) == ";stop-opacity:";
}

// An attribute's text as SVG takes it: up to the first quote (the record of a
// tag's last line keeps its closing quote), without blanks around.
std::optional<std::string_view> AttributeText(const c_xml& element, const std::string& name) {
    std::int32_t index = element.FindValueIndex(name);
    if (index < 0) return std::nullopt;
    std::string_view value = element.values[static_cast<std::size_t>(index)].value;
    return TrimCssBlanks(value.substr(0, value.find('"')));
}

// stop-color and stop-opacity from the style's declarations, the last valid
// one winning, else from the attributes, else black and opaque.
void DecodeBySvgRules(const c_xml& element, pt& stop) {
    static const std::string kStyle = "style", kColour = "stop-color", kOpacity = "stop-opacity", kOffset = "offset";
    std::optional<CssColour> colour;
    std::optional<double> opacity;
    if (std::optional<std::string_view> style = AttributeText(element, kStyle)) {
        std::string_view rest = *style, name, value;
        while (NextDeclaration(rest, name, value)) {
            if (EqualsIgnoringAsciiCase(name, kColour)) {
                if (std::optional<CssColour> read = ReadCssColour(value)) colour = read;
            } else if (EqualsIgnoringAsciiCase(name, kOpacity)) {
                if (std::optional<double> read = ReadCssOpacity(value)) opacity = read;
            }
        }
    }
    if (!colour) colour = ReadCssColour(AttributeText(element, kColour).value_or("")).value_or(CssColour{});
    if (!opacity) opacity = ReadCssOpacity(AttributeText(element, kOpacity).value_or("")).value_or(1.0);
    stop.r = colour->r;
    stop.g = colour->g;
    stop.b = colour->b;
    stop.opacity = *opacity * colour->alpha;
    stop.offset = ReadCssNumberOrPercentage(AttributeText(element, kOffset).value_or("")).value_or(0.0);
}

// The two notations an editor writes keep their fixed readings; every other
// stop is read by SVG's rules. An element of another name is no stop.
void DecodeStop(const c_xml& element, pt& stop) {
    if (element.name != "stop") return;
    static const std::string kStyle = "style", kOffset = "offset";
    std::int32_t styleIndex = element.FindValueIndex(kStyle);
    std::int32_t offsetIndex = element.FindValueIndex(kOffset);
    if (element.values.size() == 3 && styleIndex >= 0 && offsetIndex >= 0) {
        const std::string& style = element.values[static_cast<std::size_t>(styleIndex)].value;
        const std::string& offset = element.values[static_cast<std::size_t>(offsetIndex)].value;
        std::size_t rgbStart = style.find("rgb(");
        if (rgbStart != std::string::npos) return DecodeRgbNotation(style, rgbStart, offset, stop);
        if (IsFixedLayout(style)) return DecodeHexNotation(style, offset, stop);
    }
    DecodeBySvgRules(element, stop);
}

}  // namespace

pt::pt(const c_xml& element) { DecodeStop(element, *this); }

pt::pt(const c_xml& element, const pt& previous) : pt(previous) { DecodeStop(element, *this); }

std::vector<pt> DecodeStops(const c_xml& gradient) {
    std::vector<pt> stops;
    stops.reserve(gradient.childs.size());
    for (const c_xml& child : gradient.childs) stops.push_back(stops.empty() ? pt(child) : pt(child, stops.back()));
    return stops;
}

int CharHexToInt(std::string_view digits) {
    std::int64_t sum = 0;
    for (char c : digits) sum = std::clamp<std::int64_t>(sum * 16 + HexSingleValue(c), INT_MIN, INT_MAX);
    return static_cast<int>(sum);
}
