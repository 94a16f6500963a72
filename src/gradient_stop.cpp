#include "gradient_stop.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <string_view>

#include "ascii_text.h"
#include "css_values.h"
#include "number_reading.h"

namespace {

constexpr std::size_t kHexOpacityStart = 32;
constexpr std::string_view kOpacityMarker = "stop-opacity:";

// Each digit times its power of 16, the sum kept in the int range at every
// step, as the value of a long text of digits needs.
int HexValueByPowers(std::string_view digits) {
    int sum = 0;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        int digit = HexSingleValue(digits[i]);
        if (digit == 0) continue;  // 0 times an overflowing power would be NaN
        double term = sum + digit * std::pow(16.0, static_cast<double>(n - 1 - i));
        sum = static_cast<int>(std::clamp(term, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
    }
    return sum;
}

// CharHexToInt's value, without a copy. Up to seven digits no step can
// leave the int range, so integers give exactly what the powers of 16 give.
int HexValue(std::string_view digits) {
    constexpr std::size_t kExactDigits = 7;
    if (digits.size() > kExactDigits) return HexValueByPowers(digits);
    int sum = 0;
    for (char c : digits) sum = sum * 16 + HexSingleValue(c);
    return sum;
}

std::string_view WithoutLast(std::string_view text, char c) {
    if (!text.empty() && text.back() == c) text.remove_suffix(1);
    return text;
}

void DecodeHexNotation(std::string_view style, std::string_view offset, pt& stop) {
    stop.r = HexValue(style.substr(12, 2)) / 255.0;
    stop.g = HexValue(style.substr(14, 2)) / 255.0;
    stop.b = HexValue(style.substr(16, 2)) / 255.0;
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

}  // namespace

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

pt::pt(c_xml element) { DecodeStop(element, *this); }

pt::pt(c_xml element, const pt& previous) : pt(previous) { DecodeStop(element, *this); }

int HexSingleValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int CharHexToInt(std::string digits) { return HexValue(digits); }
