#include "gradient_stop.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ascii_text.h"
#include "css_values.h"

namespace {

const std::string kStyle = "style", kOffset = "offset", kStopColour = "stop-color", kStopOpacity = "stop-opacity",
                  kColour = "color";

constexpr CssColour kBlack{0, 0, 0, 1};

// An attribute's text as SVG takes it: up to the first quote (the record of a
// tag's last line keeps its closing quote), without blanks around.
std::optional<std::string_view> AttributeText(const c_xml& element, const std::string& name) {
    std::int32_t index = element.FindValueIndex(name);
    if (index < 0) return std::nullopt;
    std::string_view value = element.values[static_cast<std::size_t>(index)].value;
    return TrimCssBlanks(value.substr(0, value.find('"')));
}

// A property's value as the element declares it: its style's last valid
// declaration, else its presentation attribute when valid, else nothing.
template <typename Value>
std::optional<Value> Declared(const c_xml& element, const std::string& property,
                              std::optional<Value> (*read)(std::string_view)) {
    std::optional<Value> declared;
    if (std::optional<std::string_view> style = AttributeText(element, kStyle)) {
        std::string_view rest = *style, name, value;
        while (NextDeclaration(rest, name, value)) {
            if (!EqualsIgnoringAsciiCase(name, property)) continue;
            if (std::optional<Value> read_ = read(value)) declared = read_;
        }
    }
    if (declared) return declared;
    if (std::optional<std::string_view> text = AttributeText(element, property)) return read(*text);
    return std::nullopt;
}

// The color property, which is inherited: the element's own value, else the
// one it inherits.
CssColour ColourProperty(const c_xml& element, const CssColour& inherited) {
    std::optional<CssColourValue> declared = Declared(element, kColour, ReadCssColourValue);
    if (!declared) return inherited;
    switch (declared->keyword) {
        case CssKeyword::kNone:
            return declared->colour;
        case CssKeyword::kInitial:
            return kBlack;
        default:  // currentColor, inherit and unset: the inherited colour
            return inherited;
    }
}

// What the stops of one gradient take from it: the color it passes on, and
// its own stop-color and stop-opacity for the stops that inherit them.
struct GradientValues {
    CssColour colour;
    std::optional<CssColourValue> stopColour;
    std::optional<CssOpacityValue> stopOpacity;
};

GradientValues ValuesOf(const c_xml& gradient, std::string_view inheritedColour) {
    std::optional<CssColourValue> above = ReadCssColourValue(inheritedColour);
    CssColour inherited = above && above->keyword == CssKeyword::kNone ? above->colour : kBlack;
    return {ColourProperty(gradient, inherited), Declared(gradient, kStopColour, ReadCssColourValue),
            Declared(gradient, kStopOpacity, ReadCssOpacity)};
}

// A stop-color of the stop or, for inherit, of its gradient; currentColor
// is the stop's color either way (the keyword is what inherits).
CssColour StopColour(const std::optional<CssColourValue>& value, const c_xml& stop, const GradientValues& gradient,
                     bool ofGradient) {
    if (!value) return kBlack;
    switch (value->keyword) {
        case CssKeyword::kNone:
            return value->colour;
        case CssKeyword::kCurrentColour:
            return ColourProperty(stop, gradient.colour);
        case CssKeyword::kInherit:
            // Beyond the gradient the reading gives no stop-color: the initial one.
            return ofGradient ? kBlack : StopColour(gradient.stopColour, stop, gradient, true);
        default:  // initial, unset: the property is not inherited
            return kBlack;
    }
}

double StopOpacity(const std::optional<CssOpacityValue>& value, const GradientValues& gradient, bool ofGradient) {
    if (!value) return 1;
    if (value->keyword == CssKeyword::kNone) return value->opacity;
    if (value->keyword == CssKeyword::kInherit && !ofGradient) return StopOpacity(gradient.stopOpacity, gradient, true);
    return 1;
}

pt DecodeStop(const c_xml& stop, const GradientValues& gradient) {
    CssColour colour = StopColour(Declared(stop, kStopColour, ReadCssColourValue), stop, gradient, false);
    double opacity = StopOpacity(Declared(stop, kStopOpacity, ReadCssOpacity), gradient, false);
    std::optional<double> offset = ReadCssNumberOrPercentage(AttributeText(stop, kOffset).value_or(""));
    return pt(colour.r, colour.g, colour.b, opacity * colour.alpha, std::clamp(offset.value_or(0.0), 0.0, 1.0));
}

}  // namespace

std::vector<pt> DecodeStops(const c_xml& gradient, std::string_view inheritedColour) {
    const GradientValues values = ValuesOf(gradient, inheritedColour);
    std::vector<pt> stops;
    stops.reserve(gradient.childs.size());
    for (const c_xml& child : gradient.childs) {
        if (IsStop(child)) stops.push_back(DecodeStop(child, values));
    }
    return stops;
}
