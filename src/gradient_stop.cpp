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

// stop-color and stop-opacity as an element declares them: its style's last
// valid declarations, else its presentation attributes when valid.
struct StopProperties {
    std::optional<CssColourValue> colour;
    std::optional<CssOpacityValue> opacity;
};

// Calls use(name, value) for each declaration of the element's style, in order.
template <typename Use>
void ForEachDeclaration(const c_xml& element, Use use) {
    std::optional<std::string_view> style = AttributeText(element, kStyle);
    if (!style) return;
    std::string_view rest = *style, name, value;
    while (NextDeclaration(rest, name, value)) use(name, value);
}

// A later valid declaration wins; an invalid one is ignored.
template <typename Value>
void KeepIfValid(std::optional<Value>& declared, std::optional<Value> read) {
    if (read) declared = read;
}

// A presentation attribute's value, when it is valid.
template <typename Value>
std::optional<Value> AttributeValue(const c_xml& element, const std::string& name,
                                    std::optional<Value> (*read)(std::string_view)) {
    std::optional<std::string_view> text = AttributeText(element, name);
    if (!text) return std::nullopt;
    return read(*text);
}

// Both in one pass over the style, as every stop is read so.
StopProperties StopPropertiesOf(const c_xml& element) {
    StopProperties declared;
    ForEachDeclaration(element, [&](std::string_view name, std::string_view value) {
        if (EqualsIgnoringAsciiCase(name, kStopColour)) {
            KeepIfValid(declared.colour, ReadCssColourValue(value));
        } else if (EqualsIgnoringAsciiCase(name, kStopOpacity)) {
            KeepIfValid(declared.opacity, ReadCssOpacity(value));
        }
    });
    if (!declared.colour) declared.colour = AttributeValue(element, kStopColour, ReadCssColourValue);
    if (!declared.opacity) declared.opacity = AttributeValue(element, kStopOpacity, ReadCssOpacity);
    return declared;
}

// The element's color as it declares it, with its text: its style's last
// valid declaration, else its attribute when valid.
struct DeclaredColourText {
    CssColourValue value;
    std::string_view text;
};

std::optional<DeclaredColourText> DeclaredColourWithText(const c_xml& element) {
    std::optional<DeclaredColourText> declared;
    ForEachDeclaration(element, [&](std::string_view name, std::string_view value) {
        if (!EqualsIgnoringAsciiCase(name, kColour)) return;
        if (std::optional<CssColourValue> read = ReadCssColourValue(value)) declared = DeclaredColourText{*read, value};
    });
    if (declared) return declared;
    std::optional<std::string_view> text = AttributeText(element, kColour);
    if (!text) return std::nullopt;
    std::optional<CssColourValue> read = ReadCssColourValue(*text);
    if (!read) return std::nullopt;
    return DeclaredColourText{*read, *text};
}

std::optional<CssColourValue> DeclaredColour(const c_xml& element) {
    std::optional<DeclaredColourText> declared = DeclaredColourWithText(element);
    if (!declared) return std::nullopt;
    return declared->value;
}

// The color property, which is inherited: the element's own value, else the
// one it inherits.
CssColour ColourProperty(const c_xml& element, const CssColour& inherited) {
    std::optional<CssColourValue> declared = DeclaredColour(element);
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
// its own stop-color and stop-opacity for the stops that inherit them. Read
// when a stop first asks, as most gradients pass nothing on.
class GradientValues {
public:
    GradientValues(const c_xml& gradient, std::string_view inheritedColour)
        : gradient_(gradient), inheritedColour_(inheritedColour) {}

    const CssColour& Colour() {
        if (!colour_) {
            std::optional<CssColourValue> above = ReadCssColourValue(inheritedColour_);
            colour_ = ColourProperty(gradient_, above && above->keyword == CssKeyword::kNone ? above->colour : kBlack);
        }
        return *colour_;
    }

    const StopProperties& Properties() {
        if (!properties_) properties_ = StopPropertiesOf(gradient_);
        return *properties_;
    }

private:
    const c_xml& gradient_;
    std::string_view inheritedColour_;
    std::optional<CssColour> colour_;
    std::optional<StopProperties> properties_;
};

// A stop-color of the stop or, for inherit, of its gradient; currentColor
// is the stop's color either way (the keyword is what inherits).
CssColour StopColour(const std::optional<CssColourValue>& value, const c_xml& stop, GradientValues& gradient,
                     bool ofGradient) {
    if (!value) return kBlack;
    switch (value->keyword) {
        case CssKeyword::kNone:
            return value->colour;
        case CssKeyword::kCurrentColour:
            return ColourProperty(stop, gradient.Colour());
        case CssKeyword::kInherit:
            // Beyond the gradient the reading gives no stop-color: the initial one.
            return ofGradient ? kBlack : StopColour(gradient.Properties().colour, stop, gradient, true);
        default:  // initial, unset: the property is not inherited
            return kBlack;
    }
}

double StopOpacity(const std::optional<CssOpacityValue>& value, GradientValues& gradient, bool ofGradient) {
    if (!value) return 1;
    if (value->keyword == CssKeyword::kNone) return value->opacity;
    if (value->keyword == CssKeyword::kInherit && !ofGradient)
        return StopOpacity(gradient.Properties().opacity, gradient, true);
    return 1;
}

pt DecodeStop(const c_xml& stop, GradientValues& gradient) {
    const StopProperties declared = StopPropertiesOf(stop);
    CssColour colour = StopColour(declared.colour, stop, gradient, false);
    double opacity = StopOpacity(declared.opacity, gradient, false);
    std::optional<double> offset = ReadCssNumberOrPercentage(AttributeText(stop, kOffset).value_or(""));
    return pt(colour.r, colour.g, colour.b, opacity * colour.alpha, std::clamp(offset.value_or(0.0), 0.0, 1.0));
}

}  // namespace

std::string PassedOnColour(const c_xml& element, std::string_view inherited) {
    std::optional<DeclaredColourText> declared = DeclaredColourWithText(element);
    if (!declared) return std::string(inherited);
    switch (declared->value.keyword) {
        case CssKeyword::kNone:
            return std::string(declared->text);
        case CssKeyword::kInitial:
            return "black";
        default:  // currentColor, inherit and unset: the inherited colour
            return std::string(inherited);
    }
}

std::vector<pt> DecodeStops(const c_xml& gradient, std::string_view inheritedColour) {
    GradientValues values(gradient, inheritedColour);
    std::vector<pt> stops;
    stops.reserve(gradient.childs.size());
    for (const c_xml& child : gradient.childs) {
        if (IsStop(child)) stops.push_back(DecodeStop(child, values));
    }
    return stops;
}
