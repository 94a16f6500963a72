// CSS values as SVG gives them to a stop: numbers, percentages, colours and
// the declarations of a style attribute. Keywords, function and property
// names are ASCII case-insensitive; numbers are read by the program's own
// number reader, so every platform gives the same values.
#pragma once

#include <optional>
#include <string_view>

// Red, green, blue and alpha, each from 0 to 1.
struct CssColour {
    double r = 0;
    double g = 0;
    double b = 0;
    double alpha = 1;
};

// The text without the CSS blanks (space, tab, LF, CR, FF) around it.
std::string_view TrimCssBlanks(std::string_view text);

// A CSS number that is the whole text: a sign, digits with an optional
// fraction, an optional exponent. Nothing when the text is anything else.
std::optional<double> ReadCssNumber(std::string_view text);

// A number, or a percentage as its fraction (50% gives 0.5); blanks around
// are allowed. Nothing when the text is neither.
std::optional<double> ReadCssNumberOrPercentage(std::string_view text);

// #rgb, #rgba, #rrggbb, #rrggbbaa, rgb() and rgba(), the named colours,
// transparent, and the keywords that give black; an icc-color(...) after the
// colour is ignored. Nothing when the text is no colour.
std::optional<CssColour> ReadCssColour(std::string_view text);

// A number or a percentage clamped to [0, 1]; the keywords that give 1.
std::optional<double> ReadCssOpacity(std::string_view text);

// Takes the next declaration "name: value" of a style attribute off the front
// of rest: both trimmed, a trailing "!important" dropped, pieces without ':'
// passed over. False when no declaration is left.
bool NextDeclaration(std::string_view& rest, std::string_view& name, std::string_view& value);
