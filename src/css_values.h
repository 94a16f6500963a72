// CSS values as SVG gives them to a stop: numbers, percentages, colours and
// the declarations of a style attribute. Keywords, function, unit and
// property names are ASCII case-insensitive; numbers are read by the
// program's own number reader, so every platform gives the same values.
#pragma once

#include <optional>
#include <string_view>

// Red, green, blue (sRGB) and alpha, each from 0 to 1.
struct CssColour {
    double r = 0;
    double g = 0;
    double b = 0;
    double alpha = 1;
};

// The keywords that give a property no value of its own but take one from
// elsewhere: the element's color (currentColor), the parent's value
// (inherit), the initial value (initial; unset, for the properties that are
// not inherited).
enum class CssKeyword { kNone, kCurrentColour, kInherit, kInitial, kUnset };

// A colour property's value: a colour (keyword kNone), or a keyword.
struct CssColourValue {
    CssKeyword keyword = CssKeyword::kNone;
    CssColour colour;
};

// An opacity property's value: a number (keyword kNone), or a keyword other
// than currentColor.
struct CssOpacityValue {
    CssKeyword keyword = CssKeyword::kNone;
    double opacity = 1;
};

// The text without the CSS blanks (space, tab, LF, CR, FF) around it.
std::string_view TrimCssBlanks(std::string_view text);

// A CSS number that is the whole text: a sign, digits with an optional
// fraction, an optional exponent. Nothing when the text is anything else.
std::optional<double> ReadCssNumber(std::string_view text);

// A number, or a percentage as its fraction (50% gives 0.5); blanks around
// are allowed. Nothing when the text is neither.
std::optional<double> ReadCssNumberOrPercentage(std::string_view text);

// A colour in any form of CSS Color 4, blanks around allowed: the named
// colours and transparent; #rgb, #rgba, #rrggbb, #rrggbbaa; rgb(), rgba(),
// hsl(), hsla() with commas or blanks; hwb(), lab(), lch(), oklab(), oklch()
// and color() in the predefined spaces. Converted to sRGB, each channel and
// the alpha clipped to [0, 1]. An icc-color(...) after the colour is
// ignored. Nothing when the text is no colour (the keywords are none).
std::optional<CssColour> ReadCssColour(std::string_view text);

// A colour as above, or currentColor, inherit, initial or unset.
std::optional<CssColourValue> ReadCssColourValue(std::string_view text);

// A number or a percentage clamped to [0, 1], or inherit, initial or unset.
std::optional<CssOpacityValue> ReadCssOpacity(std::string_view text);

// Takes the next declaration "name: value" of a style attribute off the front
// of rest: both trimmed, a trailing "!important" dropped, pieces without ':'
// passed over. False when no declaration is left.
bool NextDeclaration(std::string_view& rest, std::string_view& name, std::string_view& value);
