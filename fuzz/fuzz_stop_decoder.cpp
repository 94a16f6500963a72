// The stop reading on arbitrary values of a stop and of its gradient (style,
// offset, stop-color, stop-opacity, color), the colour the gradient inherits,
// in many record sets and orders and among children that are no stops, and
// on every element of a tree built from arbitrary lines. Each stop is
// compared with a reading of SVG's and CSS Color 4's rules written here on
// its own, so that a fault in the program's reading shows as a difference.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "element_tree.h"
#include "fuzz_support.h"
#include "ggr_writer.h"
#include "gradient_stop.h"

namespace {

// ---- Text ----

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Works on a view: only the bounds move, no text is copied, so the caller's bytes must outlive the
// result. Blank-only input ends as an empty view.
std::string_view TrimStart(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

// Strips both ends. Later steps take trimmed values for granted, because a blank left at the end
// would make "50% " fail the test for a final '%'.
std::string_view Trim(std::string_view text) {
    text = TrimStart(text);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// ASCII only: no locale may fold other bytes.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds only the first argument, so the second must already be in lower case: comparing "red" with
// "Red" as the second argument would fail.
bool EqualNoCase(std::string_view text, std::string_view lowered) {
    if (text.size() != lowered.size()) return false;
    for (std::size_t k = 0; k < text.size(); ++k)
        if (Lower(text[k]) != lowered[k]) return false;
    return true;
}

// The length test comes first, so the cut to the same length compares like with like and a shorter
// text simply does not match.
bool StartsNoCase(std::string_view text, std::string_view lowered) {
    return text.size() >= lowered.size() && EqualNoCase(text.substr(0, lowered.size()), lowered);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Bytes from 0x80 up count as name characters, as in CSS. The cast matters where char is signed,
// since such bytes would be negative there and fail the comparison.
bool IsHigh(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Gives 0 to 15, or -1 for a byte that is no hex digit; HashColour tests for the negative value.
int HexDigit(char c) {
    if (IsDigit(c)) return c - '0';
    const char lowered = Lower(c);
    if (lowered >= 'a' && lowered <= 'f') return lowered - 'a' + 10;
    return -1;
}

// A NaN passes through unchanged, because both comparisons inside max and min are false for it.
// Paint therefore tests for NaN before it calls this.
double Clamp(double value, double low, double high) { return std::min(std::max(value, low), high); }

// Bounds values at the largest finite double, so that a number such as 1e999, which strtod turns
// into infinity, stays finite in the colour arithmetic that follows.
constexpr double kMax = std::numeric_limits<double>::max();

// ---- Numbers ----

// How many bytes of a CSS number, [+-]?([0-9]+(\.[0-9]+)?|\.[0-9]+)([eE][+-]?[0-9]+)?,
// begin the text; 0 for none.
std::size_t NumberLength(std::string_view text) {
    // Walks forward through sign, digits, fraction and exponent, moving past a piece only when it
    // is complete, so a half-written piece is left for the caller to read as something else.
    std::size_t at = 0;
    auto digits = [&](std::size_t from) {
        std::size_t end = from;
        while (end < text.size() && IsDigit(text[end])) ++end;
        return end - from;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t whole = digits(at);
    at += whole;
    // A dot belongs to the number only when a digit follows. "1." therefore has length 1, ".5" has
    // length 2, and a lone sign or dot falls to the branch that returns 0.
    if (at + 1 < text.size() && text[at] == '.' && IsDigit(text[at + 1])) {
        at += 1 + digits(at + 1);
    } else if (whole == 0) {
        return 0;
    }
    // An 'e' without digits after it is not an exponent. "2em" gives length 1 and leaves "em" as a
    // unit, "1e+" gives 1, and "1e+3" gives 4.
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t sign = at + 1 < text.size() && (text[at + 1] == '+' || text[at + 1] == '-') ? 1 : 0;
        const std::size_t exponent = digits(at + 1 + sign);
        if (exponent > 0) at += 1 + sign + exponent;
    }
    return at;
}

// A view has no terminating zero, so strtod needs a copy. Callers pass text already measured by
// NumberLength, which keeps out forms that strtod would take but CSS does not, such as hex, "inf"
// and "nan".
double Strtod(std::string_view text) {
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

std::optional<double> CssNumber(std::string_view text) {
    // The whole text must be the number. The empty test is needed because NumberLength gives 0 for
    // empty text, which equals its size and would let it through as the value 0.
    if (text.empty() || NumberLength(text) != text.size()) return std::nullopt;
    return Strtod(text);
}

// The number before one final '%', not yet divided.
std::optional<double> CssPercentage(std::string_view text) {
    // The percent sign must touch the number: "50%" gives 50, while "50 %" leaves "50 " for
    // CssNumber, which refuses the blank.
    if (text.empty() || text.back() != '%') return std::nullopt;
    return CssNumber(text.substr(0, text.size() - 1));
}

// ---- Colours ----

struct Colour {
    // Channels are fractions where 1 is full strength, not 0 to 255. They are not multiplied by
    // alpha, which ReferenceStop later combines with stop-opacity.
    double r, g, b, alpha;
};

// One table row. The name must be in lower case, since SingleColour passes it as the lowered side
// of EqualNoCase.
struct NamedColour {
    const char* name;
    // Red in bits 16 to 23, green in bits 8 to 15, blue in bits 0 to 7.
    std::uint32_t rgb;
};

// CSS Color 4's named colours.
constexpr NamedColour kNamedColours[] = {
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};
// Stops the build if a row is lost or added by mistake; it checks the count, not the names or
// values.
static_assert(std::size(kNamedColours) == 148, "CSS Color 4 names 148 colours");

// Takes the digits without the '#'. Lengths 3 and 4 hold one digit per channel, 6 and 8 hold two;
// the fourth channel, when present, is alpha.
std::optional<Colour> HashColour(std::string_view digits) {
    // Must come before the loop, because value has room for eight digits.
    if (digits.size() > 8) return std::nullopt;
    int value[8];
    for (std::size_t k = 0; k < digits.size(); ++k) {
        value[k] = HexDigit(digits[k]);
        if (value[k] < 0) return std::nullopt;
    }
    switch (digits.size()) {
        case 3:
        case 4: {
            // Multiplying by 17 doubles a digit: 8 becomes 136, which is 0x88, and f becomes 255.
            // So #f00 and #ff0000 give the same colour.
            const double alpha = digits.size() == 4 ? value[3] * 17 / 255.0 : 1;
            return Colour{value[0] * 17 / 255.0, value[1] * 17 / 255.0, value[2] * 17 / 255.0, alpha};
        }
        case 6:
        case 8: {
            const double alpha = digits.size() == 8 ? (value[6] * 16 + value[7]) / 255.0 : 1;
            return Colour{(value[0] * 16 + value[1]) / 255.0, (value[2] * 16 + value[3]) / 255.0,
                          (value[4] * 16 + value[5]) / 255.0, alpha};
        }
        // Lengths 0, 1, 2, 5 and 7 are no colour even when their digits are valid.
        default:
            return std::nullopt;
    }
}

// One component of a colour function as CSS's tokens give it: a number, a
// percentage, a number with a unit, or a word.
struct Part {
    enum Kind { kNumber, kPercent, kUnit, kWord } kind;
    // The value as written: "50%" holds 50 here, and Amount scales it later. It is 0 for a word.
    double number;
    // A view into the text being parsed, so a Part must not outlive that text.
    std::string_view text;  // the unit or the word
};

// Whether a CSS name begins here. A leading '-' needs a letter, '_', high byte or second '-' after
// it: "-a" and "--" begin a name, "-5" and a lone "-" do not.
bool StartsWord(std::string_view text) {
    if (text.empty()) return false;
    auto start = [](char c) { return IsLetter(c) || c == '_' || IsHigh(c); };
    return start(text[0]) || (text[0] == '-' && text.size() > 1 && (start(text[1]) || text[1] == '-'));
}

// Once a name has begun, digits and '-' continue it. "display-p3" is taken whole, and the '.' in
// "display-p3.5" ends it.
std::size_t WordLength(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() &&
           (IsLetter(text[end]) || IsDigit(text[end]) || text[end] == '-' || text[end] == '_' || IsHigh(text[end])))
        ++end;
    return end;
}

// Takes one part off the front of text (no blanks before it); nothing when
// none begins there.
std::optional<Part> TakePart(std::string_view& text) {
    // Numbers are tried before words, and a length of 0 falls through to the word case. What is
    // taken is removed from the caller's view, so repeated calls walk along the text.
    if (const std::size_t length = NumberLength(text)) {
        // The clamp turns an overflow to infinity into the largest finite value, which keeps later
        // products and remainders from becoming NaN here.
        Part part{Part::kNumber, Clamp(Strtod(text.substr(0, length)), -kMax, kMax), {}};
        text.remove_prefix(length);
        // A '%' or unit counts only when it touches the number. In "5 deg" the blank ends the
        // part, and "deg" is left as a word of its own.
        if (!text.empty() && text.front() == '%') {
            part.kind = Part::kPercent;
            text.remove_prefix(1);
        } else if (StartsWord(text)) {
            part.kind = Part::kUnit;
            part.text = text.substr(0, WordLength(text));
            text.remove_prefix(part.text.size());
        }
        return part;
    }
    if (!StartsWord(text)) return std::nullopt;
    Part part{Part::kWord, 0, text.substr(0, WordLength(text))};
    text.remove_prefix(part.text.size());
    return part;
}

// A text that is exactly one part.
std::optional<Part> OnePart(std::string_view text) {
    text = Trim(text);
    std::optional<Part> part = TakePart(text);
    // Anything left after one part makes the text invalid: "1 2" leaves " 2", and "3/4" leaves
    // "/4".
    if (!part || !text.empty()) return std::nullopt;
    return part;
}

// A function's arguments: three parts and maybe an alpha, and which form.
struct Arguments {
    // Holds exactly three parts once SplitArguments has succeeded, so the colour functions index 0
    // to 2 without a size test.
    std::vector<Part> parts;
    // Empty when no alpha was written, which AlphaOf reads as opaque.
    std::optional<Part> alpha;
    // True for the form with commas. It decides whether "none" is allowed and whether kinds may be
    // mixed, and some functions refuse it outright.
    bool legacy = false;
};

std::optional<Arguments> SplitArguments(std::string_view inner) {
    Arguments arguments;
    // One comma anywhere chooses the legacy form. A '/' cannot then bring in an alpha, because the
    // piece that holds it fails in OnePart.
    if (inner.find(',') != std::string_view::npos) {
        arguments.legacy = true;
        std::vector<std::string_view> pieces;
        for (std::size_t comma; (comma = inner.find(',')) != std::string_view::npos; inner.remove_prefix(comma + 1))
            pieces.push_back(inner.substr(0, comma));
        // The piece after the last comma is kept even when empty, so "1,2,3," has four pieces and
        // fails on the empty one instead of passing as three.
        pieces.push_back(inner);
        if (pieces.size() != 3 && pieces.size() != 4) return std::nullopt;
        for (std::string_view piece : pieces) {
            std::optional<Part> part = OnePart(piece);
            if (!part) return std::nullopt;
            arguments.parts.push_back(*part);
        }
        // The legacy form writes alpha as a fourth argument; moving it out leaves three parts, as
        // in the modern form.
        if (arguments.parts.size() == 4) {
            arguments.alpha = arguments.parts.back();
            arguments.parts.pop_back();
        }
        return arguments;
    }
    const std::size_t slash = inner.find('/');
    // Without a slash the position is npos, and substr then takes the whole text.
    std::string_view main = inner.substr(0, slash);
    if (slash != std::string_view::npos) {
        arguments.alpha = OnePart(inner.substr(slash + 1));
        if (!arguments.alpha) return std::nullopt;  // a second '/' among others
    }
    // Blanks between parts are optional wherever the tokens separate by themselves: "1-2+3" gives
    // 1, -2 and 3, and "10%20%30%" gives three percentages.
    for (main = TrimStart(main); !main.empty(); main = TrimStart(main)) {
        std::optional<Part> part = TakePart(main);
        if (!part) return std::nullopt;
        arguments.parts.push_back(*part);
    }
    if (arguments.parts.size() != 3) return std::nullopt;
    return arguments;
}

bool IsNoneWord(const Part& part) { return part.kind == Part::kWord && EqualNoCase(part.text, "none"); }

// A number, or a percentage of what 100% stands for; none (modern only) 0.
std::optional<double> Amount(const Part& part, double full, bool modern) {
    switch (part.kind) {
        case Part::kNumber:
            return part.number;
        case Part::kPercent:
            // 50% with a full value of 255 gives 127.5. The product can overflow for a huge
            // percentage, so it is clamped to stay finite.
            return Clamp(part.number * full / 100, -kMax, kMax);
        case Part::kWord:
            if (modern && IsNoneWord(part)) return 0.0;
            return std::nullopt;
        // A number with a unit is refused here; HueDegrees handles units by itself.
        default:
            return std::nullopt;
    }
}

// In degrees, 0 to 360.
std::optional<double> HueDegrees(const Part& part, bool modern) {
    // Accepts a plain number as degrees, a number with an angle unit, or the modern "none" as 0. A
    // percentage reaches the last branch and is refused.
    double degrees;
    if (part.kind == Part::kNumber) {
        degrees = part.number;
    } else if (part.kind == Part::kUnit) {
        double per;
        if (EqualNoCase(part.text, "deg")) {
            per = 1;
        } else if (EqualNoCase(part.text, "grad")) {
            // 400 grad make a full circle, so 100grad becomes 90 degrees.
            per = 360.0 / 400;
        } else if (EqualNoCase(part.text, "rad")) {
            per = 180 / M_PI;
        } else if (EqualNoCase(part.text, "turn")) {
            per = 360;
        } else {
            return std::nullopt;
        }
        // The conversion can overflow, and fmod of an infinity is NaN, so the product is brought
        // back to a finite value first.
        degrees = Clamp(part.number * per, -kMax, kMax);
    } else if (modern && IsNoneWord(part)) {
        degrees = 0;
    } else {
        return std::nullopt;
    }
    // fmod keeps the sign of its input: -450 gives -90, and adding 360 makes 270. A tiny negative
    // remainder can round up to exactly 360, so that end is part of the range.
    degrees = std::fmod(degrees, 360);
    if (degrees < 0) degrees += 360;
    return degrees;
}

std::optional<double> AlphaOf(const Arguments& arguments) {
    // No alpha means opaque, while an alpha that cannot be read makes the whole colour invalid;
    // the two cases must stay apart.
    if (!arguments.alpha) return 1.0;
    std::optional<double> alpha = Amount(*arguments.alpha, 1, !arguments.legacy);
    if (!alpha) return std::nullopt;
    // Written as a test for above 0, so that a negative value and -0 both come out as plain 0.
    return *alpha > 0 ? std::min(*alpha, 1.0) : 0.0;
}

// Painted: each channel within [0, 1], what is no number as 0.
double Paint(double channel) {
    // Huge inputs can make infinities that cancel to NaN in the matrix sums. Clamp would let the
    // NaN through, so it is caught first.
    if (std::isnan(channel)) return 0;
    return Clamp(channel, 0, 1);
}

// Alpha is passed on untouched, as AlphaOf has already brought it within 0 to 1.
Colour Painted(double r, double g, double b, double alpha) { return {Paint(r), Paint(g), Paint(b), alpha}; }

// The classic hue-to-channel steps, p and q from the lightness.
double HueChannel(double p, double q, double t) {
    // The callers shift the hue by a third of a circle either way, so t can fall just outside 0 to
    // 1 and is wrapped once.
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 1.0 / 2) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// For hue 0, s 1 and l 0.5, q is 1 and p is 0: red is read at t = 1/3 and gets q, green at t = 0
// gets p, and blue near 2/3 comes to about 0.
std::array<double, 3> FromHsl(double degrees, double s, double l) {
    // With no saturation the hue has no effect, and returning l directly keeps the three channels
    // exactly equal.
    if (s == 0) return {l, l, l};
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    const double h = degrees / 360;
    return {HueChannel(p, q, h + 1.0 / 3), HueChannel(p, q, h), HueChannel(p, q, h - 1.0 / 3)};
}

// Rows of a 3x3 matrix times a column.
std::array<double, 3> Apply(const double (&m)[9], const std::array<double, 3>& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// CSS Color 4's matrices, row by row.
constexpr double kToSrgb[9] = {3.2409699419045226,  -1.537383177570094,   -0.4986107602930034,
                               -0.9692436362808796, 1.8759675015077202,   0.04155505740717559,
                               0.05563007969699366, -0.20397695888897652, 1.0569715142428786};
// Moves XYZ values from the D50 white point to D65. The sRGB matrix expects D65, so D50 values
// must pass through this first.
constexpr double kD50ToD65[9] = {0.955473421488075,    -0.02309845494876471,  0.06325924320057072,
                                 -0.0283697093338637,  1.0099953980813041,    0.021041441191917323,
                                 0.012314014864481998, -0.020507649298898964, 1.330365926242124};
constexpr double kP3[9] = {0.4865709486482162,
                           0.26566769316909306,
                           0.1982172852343625,
                           0.2289745640697488,
                           0.6917385218365064,
                           0.079286914093745,
                           0,
                           0.04511338185890264,
                           1.043944368900976};
constexpr double kA98[9] = {0.5766690429101305,  0.1855582379065463,  0.1882286462349947,
                            0.29734497525053605, 0.6273635662554661,  0.07529145849399788,
                            0.02703136138641234, 0.07068885253582723, 0.9913375368376388};
// Unlike the other RGB spaces here, this one yields XYZ relative to D50, which is why
// ColorFunction passes true for it.
constexpr double kProPhoto[9] = {0.79776664490064230,
                                 0.13518129740053308,
                                 0.03134773412839220,
                                 0.28807482881940130,
                                 0.71183523424187300,
                                 0.00008993693872564,
                                 0,
                                 0,
                                 0.82510460251046020};
constexpr double kRec2020[9] = {0.6369580483012914,
                                0.14461690358620832,
                                0.1688809751641721,
                                0.2627002120112671,
                                0.6779980715188708,
                                0.05930171646986196,
                                0,
                                0.028072693049087428,
                                1.060985057710791};
// Takes Oklab to the cube roots of the cone responses. FromOk must cube the result before applying
// kLmsToXyz.
constexpr double kOklabToLms[9] = {1, 0.3963377773761749,  0.2158037573099136,
                                   1, -0.1055613458156586, -0.0638541728258133,
                                   1, -0.0894841775298119, -1.2914855480194092};
constexpr double kLmsToXyz[9] = {1.2268798758459243,  -0.5578149944602171, 0.2813910456659647,
                                 -0.0405757452148008, 1.1122868032803170,  -0.0717110580655164,
                                 -0.0763729366746601, -0.4214933324022432, 1.5869240198367816};

// Used with a power of the absolute value, since std::pow of a negative base with a fractional
// exponent is NaN. Zero counts as positive.
double Sign(double x) { return x < 0 ? -1 : 1; }

// Encoded sRGB to linear light: a straight line near 0 and a power above it, mirrored for negative
// values so that colours outside the range survive the conversion.
double SrgbDecode(double c) {
    return std::abs(c) <= 0.04045 ? c / 12.92 : Sign(c) * std::pow((std::abs(c) + 0.055) / 1.055, 2.4);
}

// The inverse of SrgbDecode. The limits match: 12.92 times 0.0031308 is about 0.04045, where the
// other function changes branch.
double SrgbEncode(double l) {
    return std::abs(l) <= 0.0031308 ? 12.92 * l : Sign(l) * (1.055 * std::pow(std::abs(l), 1 / 2.4) - 0.055);
}

// The common end of the conversions through XYZ: to linear sRGB, then encoded, then clipped. Each
// channel is clipped on its own, so a colour outside sRGB is cut off, not mapped to a near hue.
Colour FromD65(const std::array<double, 3>& xyz, double alpha) {
    const std::array<double, 3> linear = Apply(kToSrgb, xyz);
    return Painted(SrgbEncode(linear[0]), SrgbEncode(linear[1]), SrgbEncode(linear[2]), alpha);
}

Colour FromD50(const std::array<double, 3>& xyz, double alpha) { return FromD65(Apply(kD50ToD65, xyz), alpha); }

template <typename Decode>
Colour FromRgbSpace(const double (&toXyz)[9], bool d50, const std::array<double, 3>& c, Decode decode, double alpha) {
    // Decoding must come before the matrix, which holds only for linear light. The d50 flag must
    // agree with the white point of toXyz.
    const std::array<double, 3> xyz = Apply(toXyz, {decode(c[0]), decode(c[1]), decode(c[2])});
    return d50 ? FromD50(xyz, alpha) : FromD65(xyz, alpha);
}

// Undoes the CIE Lab curve and scales by the D50 white. Each axis uses a cube above its limit and
// a straight line below it.
Colour FromCieLab(double l, double a, double b, double alpha) {
    const double kappa = 24389.0 / 27, epsilon = 216.0 / 24389;
    const double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    const double x = std::pow(fx, 3) > epsilon ? std::pow(fx, 3) : (116 * fx - 16) / kappa;
    // kappa times epsilon is 8, so a lightness above 8 takes the cube and a darker one the line.
    const double y = l > kappa * epsilon ? std::pow(fy, 3) : l / kappa;
    const double z = std::pow(fz, 3) > epsilon ? std::pow(fz, 3) : (116 * fz - 16) / kappa;
    // The factors are the D50 white's X and Z, about 0.9643 and 0.8251, with Y as 1. Lightness 100
    // with a and b of 0 gives exactly that white.
    return FromD50({x * 0.3457 / 0.3585, y, z * (1 - 0.3457 - 0.3585) / 0.3585}, alpha);
}

Colour FromOk(double l, double a, double b, double alpha) {
    std::array<double, 3> lms = Apply(kOklabToLms, {l, a, b});
    // std::pow accepts a negative base when the exponent is a whole number, so no sign handling is
    // needed here.
    for (double& c : lms) c = std::pow(c, 3);
    return FromD65(Apply(kLmsToXyz, lms), alpha);
}

std::optional<Colour> RgbFunction(const Arguments& arguments) {
    const bool modern = !arguments.legacy;
    double channel[3];
    for (std::size_t k = 0; k < 3; ++k) {
        const Part& part = arguments.parts[k];
        // The comma form must use numbers throughout or percentages throughout: rgb(10%, 20, 30)
        // is refused, while the modern form may mix them.
        if (!modern && part.kind != arguments.parts[0].kind) return std::nullopt;
        std::optional<double> value = Amount(part, 255, modern);
        if (!value) return std::nullopt;
        // Clamped on the 0 to 255 scale and then divided: 300 becomes 1, and 50% becomes 127.5 and
        // then 0.5.
        channel[k] = Clamp(*value, 0, 255) / 255;
    }
    std::optional<double> alpha = AlphaOf(arguments);
    if (!alpha) return std::nullopt;
    return Colour{channel[0], channel[1], channel[2], *alpha};
}

// A percentage (or, modern, a number of percent or none) as 0 to 1, clamped.
std::optional<double> Share(const Part& part, bool modern) {
    if (!modern && part.kind != Part::kPercent) return std::nullopt;
    // With a full value of 100, "50" and "50%" both come out as 50, so the modern form treats them
    // alike.
    std::optional<double> value = Amount(part, 100, modern);
    if (!value) return std::nullopt;
    return Clamp(*value / 100, 0, 1);
}

// hsl and hwb share the reading of a hue and two shares; the flag decides what the shares mean,
// saturation and lightness or white and black.
std::optional<Colour> HslFunction(const Arguments& arguments, bool hwb) {
    const bool modern = !arguments.legacy;
    if (hwb && !modern) return std::nullopt;
    std::optional<double> hue = HueDegrees(arguments.parts[0], modern);
    std::optional<double> second = Share(arguments.parts[1], modern);
    std::optional<double> third = Share(arguments.parts[2], modern);
    std::optional<double> alpha = AlphaOf(arguments);
    if (!hue || !second || !third || !alpha) return std::nullopt;
    if (!hwb) {
        const std::array<double, 3> rgb = FromHsl(*hue, *second, *third);
        return Painted(rgb[0], rgb[1], rgb[2], *alpha);
    }
    const double white = *second, black = *third;
    // When white and black fill the colour, the hue vanishes and only their ratio counts: 60% and
    // 60% give a grey of 0.5. This also keeps the factor below from turning negative.
    if (white + black >= 1)
        return Colour{white / (white + black), white / (white + black), white / (white + black), *alpha};
    std::array<double, 3> rgb = FromHsl(*hue, 1, 0.5);
    // Squeezes the pure hue between white and 1 - black. With white 0.2 and black 0.3, a channel
    // of 1 becomes 0.7 and a channel of 0 becomes 0.2.
    for (double& c : rgb) c = c * (1 - white - black) + white;
    return Painted(rgb[0], rgb[1], rgb[2], *alpha);
}

// lab(), lch(), oklab(), oklch(): the modern form only.
std::optional<Colour> LabFunction(const Arguments& arguments, bool ok, bool polar) {
    if (arguments.legacy) return std::nullopt;
    // What 100% stands for: 50% on an a or b axis is 62.5 in lab() and 0.2 in oklab().
    const double fullL = ok ? 1 : 100, fullAB = ok ? 0.4 : 125, fullC = ok ? 0.4 : 150;
    std::optional<double> l = Amount(arguments.parts[0], fullL, true);
    std::optional<double> second = Amount(arguments.parts[1], polar ? fullC : fullAB, true);
    std::optional<double> third =
        polar ? HueDegrees(arguments.parts[2], true) : Amount(arguments.parts[2], fullAB, true);
    std::optional<double> alpha = AlphaOf(arguments);
    if (!l || !second || !third || !alpha) return std::nullopt;
    // Only lightness is limited to its scale. The a and b values may go far beyond theirs, and the
    // result is clipped after conversion to sRGB.
    const double lightness = Clamp(*l, 0, fullL);
    double a = *second, b = *third;
    if (polar) {
        // Negative chroma counts as 0; otherwise it would point to the opposite hue.
        const double chroma = std::max(*second, 0.0), radians = *third * M_PI / 180;
        a = chroma * std::cos(radians);
        b = chroma * std::sin(radians);
    }
    return ok ? FromOk(lightness, a, b, *alpha) : FromCieLab(lightness, a, b, *alpha);
}

std::optional<Colour> ColorFunction(std::string_view inner) {
    // The space is a word, as CSS cuts words: "display-p3.5" is the space and .5.
    inner = TrimStart(inner);
    // TakePart shortens inner as it reads the space name, so what remains is exactly the three
    // components and the optional alpha.
    const std::optional<Part> word = TakePart(inner);
    if (!word || word->kind != Part::kWord) return std::nullopt;
    const std::string_view space = word->text;
    std::optional<Arguments> arguments = SplitArguments(inner);
    if (!arguments || arguments->legacy) return std::nullopt;
    std::array<double, 3> c;
    for (std::size_t k = 0; k < 3; ++k) {
        std::optional<double> value = Amount(arguments->parts[k], 1, true);
        if (!value) return std::nullopt;
        // Kept unclamped, since a component outside 0 to 1 can still land inside sRGB after
        // conversion.
        c[k] = *value;
    }
    std::optional<double> alpha = AlphaOf(*arguments);
    if (!alpha) return std::nullopt;
    auto a98 = [](double x) { return Sign(x) * std::pow(std::abs(x), 563.0 / 256); };
    // Linear up to 16/512, which is 0.03125, and a power of 1.8 above that, mirrored for negative
    // values.
    auto prophoto = [](double x) { return std::abs(x) <= 16.0 / 512 ? x / 16 : Sign(x) * std::pow(std::abs(x), 1.8); };
    auto rec2020 = [](double x) {
        const double a = 1.09929682680944, b = 0.018053968510807;
        // The limit is on the encoded value, 4.5 times b or about 0.081; below it the curve is the
        // straight line x / 4.5.
        return std::abs(x) < 4.5 * b ? x / 4.5 : Sign(x) * std::pow((std::abs(x) + a - 1) / a, 1 / 0.45);
    };
    // Needs no conversion, because the components are already encoded sRGB; clipping is enough.
    if (EqualNoCase(space, "srgb")) return Painted(c[0], c[1], c[2], *alpha);
    if (EqualNoCase(space, "srgb-linear")) return Painted(SrgbEncode(c[0]), SrgbEncode(c[1]), SrgbEncode(c[2]), *alpha);
    if (EqualNoCase(space, "display-p3")) return FromRgbSpace(kP3, false, c, SrgbDecode, *alpha);
    if (EqualNoCase(space, "a98-rgb")) return FromRgbSpace(kA98, false, c, a98, *alpha);
    if (EqualNoCase(space, "prophoto-rgb")) return FromRgbSpace(kProPhoto, true, c, prophoto, *alpha);
    if (EqualNoCase(space, "rec2020")) return FromRgbSpace(kRec2020, false, c, rec2020, *alpha);
    if (EqualNoCase(space, "xyz") || EqualNoCase(space, "xyz-d65")) return FromD65(c, *alpha);
    if (EqualNoCase(space, "xyz-d50")) return FromD50(c, *alpha);
    return std::nullopt;
}

// name(inner), the name in any case.
std::optional<Colour> FunctionColour(std::string_view name, std::string_view inner) {
    // Handled before SplitArguments, because the space name would count as a part: "srgb 1 0 0"
    // would have four and be refused.
    if (EqualNoCase(name, "color")) return ColorFunction(inner);
    std::optional<Arguments> arguments = SplitArguments(inner);
    if (!arguments) return std::nullopt;
    if (EqualNoCase(name, "rgb") || EqualNoCase(name, "rgba")) return RgbFunction(*arguments);
    if (EqualNoCase(name, "hsl") || EqualNoCase(name, "hsla")) return HslFunction(*arguments, false);
    if (EqualNoCase(name, "hwb")) return HslFunction(*arguments, true);
    if (EqualNoCase(name, "lab")) return LabFunction(*arguments, false, false);
    if (EqualNoCase(name, "lch")) return LabFunction(*arguments, false, true);
    if (EqualNoCase(name, "oklab")) return LabFunction(*arguments, true, false);
    if (EqualNoCase(name, "oklch")) return LabFunction(*arguments, true, true);
    return std::nullopt;
}

// One colour without anything after it.
std::optional<Colour> SingleColour(std::string_view text) {
    // Guards the calls to front and back below, which are undefined on an empty view.
    if (text.empty()) return std::nullopt;
    if (text.front() == '#') return HashColour(text.substr(1));
    const std::size_t open = text.find('(');
    if (open != std::string_view::npos) {
        if (text.back() != ')') return std::nullopt;
        // Cuts both brackets off: in "rgb(1 2 3)" the size is 10 and the bracket is at 3, which
        // leaves 5 bytes, "1 2 3". The last byte is ')', so the length cannot wrap below 0.
        return FunctionColour(text.substr(0, open), text.substr(open + 1, text.size() - open - 2));
    }
    // Kept apart from the table because its alpha is 0, while the table's colours are opaque.
    if (EqualNoCase(text, "transparent")) return Colour{0, 0, 0, 0};
    for (const NamedColour& named : kNamedColours) {
        if (EqualNoCase(text, named.name))
            return Colour{static_cast<double>(named.rgb >> 16) / 255.0,
                          static_cast<double>((named.rgb >> 8) & 0xff) / 255.0,
                          static_cast<double>(named.rgb & 0xff) / 255.0, 1};
    }
    return std::nullopt;
}

// A trimmed value: a colour, or a colour, blanks and an icc-color(...) to the
// end.
std::optional<Colour> ColourValue(std::string_view value) {
    // The plain reading goes first. A function colour followed by an icc-color fails it, since the
    // text between the first '(' and the last ')' is no valid argument list, and then reaches the
    // loop.
    if (std::optional<Colour> whole = SingleColour(value)) return whole;
    for (std::size_t at = 1; at < value.size(); ++at) {
        // Stops only where a word begins after a blank, so "red icc-color(x)" is tried at position
        // 4 and "redicc-color(x)" is never split.
        if (!IsBlank(value[at - 1]) || IsBlank(value[at])) continue;
        const std::string_view rest = value.substr(at);
        if (StartsNoCase(rest, "icc-color(") && rest.back() == ')') return SingleColour(Trim(value.substr(0, at)));
    }
    return std::nullopt;
}

// ---- Properties ----

enum class Keyword { kNone, kCurrentColour, kInherit, kInitial, kUnset };

// Expects trimmed text. kNone says that the value is no keyword, not that it is valid; the callers
// go on to parse it.
Keyword KeywordOf(std::string_view value) {
    if (EqualNoCase(value, "currentcolor")) return Keyword::kCurrentColour;
    if (EqualNoCase(value, "inherit")) return Keyword::kInherit;
    if (EqualNoCase(value, "initial")) return Keyword::kInitial;
    if (EqualNoCase(value, "unset")) return Keyword::kUnset;
    return Keyword::kNone;
}

// A colour property's value: a keyword, or a colour.
struct ColourSetting {
    Keyword keyword;
    // Meaningful only when keyword is kNone; with a keyword it is a filler that ReferenceStop and
    // ColourOf do not read.
    Colour colour;
};

std::optional<ColourSetting> ColourSettingOf(std::string_view value) {
    value = Trim(value);
    if (const Keyword keyword = KeywordOf(value); keyword != Keyword::kNone)
        return ColourSetting{keyword, {0, 0, 0, 1}};
    if (const std::optional<Colour> colour = ColourValue(value)) return ColourSetting{Keyword::kNone, *colour};
    return std::nullopt;
}

// Like ColourSetting, the number counts only when keyword is kNone.
struct OpacitySetting {
    Keyword keyword;
    double opacity;
};

std::optional<OpacitySetting> OpacitySettingOf(std::string_view value) {
    value = Trim(value);
    const Keyword keyword = KeywordOf(value);
    // currentcolor belongs to colours, so as an opacity it is invalid, and SettingOf goes on to an
    // earlier declaration or the attribute.
    if (keyword == Keyword::kCurrentColour) return std::nullopt;
    if (keyword != Keyword::kNone) return OpacitySetting{keyword, 1};
    // "50%" becomes 0.5. A value too large for a double arrives as infinity, here or in the number
    // case below, and is clamped to 1.
    if (const std::optional<double> percent = CssPercentage(value))
        return OpacitySetting{Keyword::kNone, Clamp(*percent / 100.0, 0, 1)};
    if (const std::optional<double> number = CssNumber(value))
        return OpacitySetting{Keyword::kNone, Clamp(*number, 0, 1)};
    return std::nullopt;
}

// The first record of that name, up to its first '"', trimmed.
std::optional<std::string_view> AttributeText(const c_xml& element, const char* name) {
    for (const val& record : element.values) {
        // The name must match in exact case, and the search ends at the first hit, so a later
        // record of the same name is ignored even if the first one's value is invalid.
        if (record.name == name) {
            const std::string_view value(record.value);
            // Without a quote the whole value is used. The result is a view into the element's
            // record, so the element must outlive it and stay unchanged.
            return Trim(value.substr(0, value.find('"')));
        }
    }
    return std::nullopt;
}

// A trimmed declaration value without a final "!important".
std::string_view WithoutImportant(std::string_view value) {
    constexpr std::string_view important = "important";
    // Returns the value unchanged when the ending is missing. "red important" also comes back
    // whole further down, as no '!' stands before the word, and then fails as a colour.
    if (value.size() < important.size() || !EqualNoCase(value.substr(value.size() - important.size()), important))
        return value;
    std::string_view before = value.substr(0, value.size() - important.size());
    while (!before.empty() && IsBlank(before.back())) before.remove_suffix(1);
    if (before.empty() || before.back() != '!') return value;
    before.remove_suffix(1);
    // Blanks may stand on both sides of the '!': "red ! important" gives "red".
    return Trim(before);
}

// The style's declarations, in order: (lowered name, value).
std::vector<std::pair<std::string, std::string_view>> Declarations(const c_xml& element) {
    std::vector<std::pair<std::string, std::string_view>> found;
    const std::optional<std::string_view> style = AttributeText(element, "style");
    if (!style) return found;
    std::string_view rest = *style;
    for (;;) {
        const std::size_t semicolon = rest.find(';');
        const std::string_view piece = Trim(rest.substr(0, semicolon));
        const std::size_t colon = piece.find(':');
        if (colon != std::string_view::npos) {
            // The name is copied so it can be lowered; the value stays a view into the element. A
            // piece without a colon adds nothing.
            std::string name(Trim(piece.substr(0, colon)));
            for (char& c : name) c = Lower(c);
            found.emplace_back(name, WithoutImportant(Trim(piece.substr(colon + 1))));
        }
        // Must leave before the removal below: npos + 1 wraps to 0, nothing would be removed, and
        // the loop would not end.
        if (semicolon == std::string_view::npos) break;
        rest.remove_prefix(semicolon + 1);
    }
    return found;
}

// The last valid declaration of the property, else its attribute when valid.
template <typename Setting>
std::optional<Setting> SettingOf(const c_xml& element, const char* property,
                                 std::optional<Setting> (*parse)(std::string_view)) {
    const auto declarations = Declarations(element);
    // Read from the back, so the last declaration wins, and one that does not parse is passed
    // over: "stop-color:red;stop-color:bogus" gives red.
    for (auto it = declarations.rbegin(); it != declarations.rend(); ++it) {
        if (it->first != property) continue;
        if (std::optional<Setting> setting = parse(it->second)) return setting;
    }
    // Reached when no declaration was valid. The attribute text does not go through
    // WithoutImportant, so "red !important" is valid in a style but not here.
    if (const std::optional<std::string_view> text = AttributeText(element, property)) return parse(*text);
    return std::nullopt;
}

// The starting value for both color and stop-color.
constexpr Colour kBlack{0, 0, 0, 1};

// The color property: declared, or from the parent.
Colour ColourOf(const c_xml& element, const Colour& parent) {
    const std::optional<ColourSetting> setting = SettingOf(element, "color", ColourSettingOf);
    if (!setting) return parent;
    if (setting->keyword == Keyword::kNone) return setting->colour;
    // inherit, unset and currentcolor all mean the parent's colour for this property; initial
    // alone goes back to black.
    return setting->keyword == Keyword::kInitial ? kBlack : parent;
}

// Works out the stop from the inherited text, the gradient's records and the stop's records.
// Colour, opacity and offset are settled apart and joined in the returned pt.
pt ReferenceStop(const c_xml& stop, const c_xml& gradient, std::string_view inherited) {
    const std::optional<ColourSetting> around = ColourSettingOf(inherited);
    // Inherited text that is empty, invalid or a keyword counts as black.
    const Colour aroundColour = around && around->keyword == Keyword::kNone ? around->colour : kBlack;
    // The color property passes down two levels, from the surroundings to the gradient and from
    // there to the stop. A currentcolor below takes the result.
    const Colour stopColourProperty = ColourOf(stop, ColourOf(gradient, aroundColour));

    Colour colour = kBlack;
    std::optional<ColourSetting> stopColour = SettingOf(stop, "stop-color", ColourSettingOf);
    if (stopColour && stopColour->keyword == Keyword::kInherit)
        stopColour = SettingOf(gradient, "stop-color", ColourSettingOf);  // the gradient's own, else the initial one
    // For initial, unset, or an inherit found again on the gradient, neither test matches and the
    // colour stays black.
    if (stopColour && stopColour->keyword == Keyword::kNone) colour = stopColour->colour;
    if (stopColour && stopColour->keyword == Keyword::kCurrentColour) colour = stopColourProperty;

    double opacity = 1;
    std::optional<OpacitySetting> stopOpacity = SettingOf(stop, "stop-opacity", OpacitySettingOf);
    // Opacity is taken from the gradient only when the stop asks with inherit; a stop without the
    // property keeps 1.
    if (stopOpacity && stopOpacity->keyword == Keyword::kInherit)
        stopOpacity = SettingOf(gradient, "stop-opacity", OpacitySettingOf);
    if (stopOpacity && stopOpacity->keyword == Keyword::kNone) opacity = stopOpacity->opacity;

    double offset = 0;
    // Read from the attribute alone, not from the style. A missing or invalid offset stays 0.
    if (const std::optional<std::string_view> text = AttributeText(stop, "offset")) {
        if (const std::optional<double> percent = CssPercentage(*text)) {
            offset = *percent / 100.0;
        } else if (const std::optional<double> number = CssNumber(*text)) {
            offset = *number;
        }
    }
    // The colour's own alpha and stop-opacity multiply: an alpha of 0.5 with an opacity of 0.5
    // gives 0.25.
    return pt(colour.r, colour.g, colour.b, opacity * colour.alpha, Clamp(offset, 0, 1));
}

// ---- Comparing ----

std::string Shown(std::string_view text) {
    std::string shown;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, so that a literal "\x0a" in the input cannot be mistaken
        // for a line feed in the message.
        if (byte < 0x20 || byte >= 0x7f || c == '\\') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

// Lists the records in their stored order with duplicates kept, as both affect the reading.
std::string Described(const c_xml& element) {
    std::string text = "<" + Shown(element.name) + ">";
    for (const val& record : element.values) text += " [" + Shown(record.name) + "]=[" + Shown(record.value) + "]";
    return text;
}

// Colours go through powers and matrices in another order here: near is
// enough for them, far below 1/255. Positions are read the same way: exact.
bool Near(double got, double want, bool exact) {
    // The equality test comes first and also accepts two equal infinities, whose difference would
    // be NaN. A NaN on either side fails both tests and is reported.
    if (got == want) return true;
    return !exact && std::abs(got - want) <= 1e-7;
}

void CheckStop(const pt& got, const c_xml& stop, const c_xml& gradient, std::string_view inherited, const char* how) {
    const pt want = ReferenceStop(stop, gradient, inherited);
    const std::pair<const char*, std::pair<double, double>> fields[] = {
        {"r", {got.r, want.r}},
        {"g", {got.g, want.g}},
        {"b", {got.b, want.b}},
        {"opacity", {got.opacity, want.opacity}},
        {"offset", {got.offset, want.offset}},
    };
    for (const auto& [field, values] : fields) {
        // The offset is held to exact equality; the four colour fields get the tolerance.
        if (Near(values.first, values.second, std::strcmp(field, "offset") == 0)) continue;
        char numbers[128];
        // Seventeen significant digits identify a double uniquely, so a difference in the last bit
        // can be seen.
        std::snprintf(numbers, sizeof numbers, ": program %.17g, reference %.17g", values.first, values.second);
        fuzz::Fail(std::string("stop ") + how + ", field " + field + numbers + " for " + Described(stop) + " in " +
                   Described(gradient) + " inheriting [" + Shown(inherited) + "]");
    }
}

// Every stop child of the gradient decoded as the reference reads it, and
// nothing for the other children.
void CheckGradient(const c_xml& gradient, std::string_view inherited, const char* how) {
    const std::vector<pt> stops = DecodeStops(gradient, inherited);
    // Counts the stops matched so far. Stops must come in the order of the children, so one index
    // pairs them.
    std::size_t next = 0;
    for (const c_xml& child : gradient.childs) {
        if (child.name != "stop") continue;
        // Tests the index before the next line uses it.
        fuzz::Check(next < stops.size(), std::string("a stop child gave no stop, ") + how);
        CheckStop(stops[next++], child, gradient, inherited, how);
    }
    // Stops left over mean that some other child was decoded as one.
    fuzz::Check(next == stops.size(), std::string("a child that is no stop gave a stop, ") + how);
}

// The file text as the C library formats it: "%f" for every value, the
// count with "%i"; the segments that cover 0 to 1:
// positions with NaN as 0, clamped to [0, 1], raised to the largest before
// them; one stop one flat segment from 0 to 1; more stops a flat segment
// before a first position above 0 and after a last one below 1.
std::string ReferenceGGRText(const std::string& id, const std::vector<pt>& stops) {
    // A segment's edge: where it lies and whose colour it has. The pointer refers into stops,
    // which must stay unchanged while the text is built.
    struct End {
        double position;
        const pt* stop;
    };
    std::vector<std::pair<End, End>> segments;
    // A single stop covers the whole range whatever its offset is.
    if (stops.size() == 1) {
        segments.push_back({{0, &stops[0]}, {1, &stops[0]}});
    } else if (!stops.empty()) {
        std::vector<End> ends;
        for (const pt& stop : stops) {
            // Only NaN differs from itself, so the comparison finds it before the clamping, which
            // would let it through.
            double position = stop.offset != stop.offset ? 0 : std::min(std::max(stop.offset, 0.0), 1.0);
            // -0 equals 0 but would print as "-0.000000", so it is replaced by a plain 0.
            if (position == 0) position = 0;  // -0 as 0
            // Positions may not go back: offsets 0.5 and 0.2 become 0.5 and 0.5, which makes a
            // segment of no width.
            if (!ends.empty()) position = std::max(position, ends.back().position);
            ends.push_back({position, &stop});
        }
        // Stops at 0.25 and 0.75 give three segments: a flat one from 0 to 0.25, the blend, and a
        // flat one from 0.75 to 1.
        if (ends.front().position > 0) segments.push_back({{0, ends.front().stop}, ends.front()});
        for (std::size_t k = 0; k + 1 < ends.size(); ++k) segments.push_back({ends[k], ends[k + 1]});
        if (ends.back().position < 1) segments.push_back({ends.back(), {1, ends.back().stop}});
    }
    // The Name line stays one line: each CR and LF of the id is a blank.
    std::string name = id;
    for (char& c : name) c = c == '\r' || c == '\n' ? ' ' : c;
    std::string text = "GIMP Gradient\nName: " + name + "\n";
    // "%f" writes the largest double with 309 digits before the point, so 400 bytes hold one value
    // with its sign, six decimals and blank.
    std::vector<char> area(400);
    auto append = [&](const char* format, auto value) {
        int length = std::snprintf(area.data(), area.size(), format, value);
        text.append(area.data(), static_cast<std::size_t>(length));
    };
    // With no stops this writes a count of 0, and no segment lines follow.
    append("%i\n", static_cast<int>(segments.size()));
    for (const auto& [left, right] : segments) {
        const pt& a = *left.stop;
        const pt& b = *right.stop;
        // Eleven numbers per line: left edge, midpoint, right edge, then the left and the right
        // colour with opacity.
        for (double value : {left.position, (left.position + right.position) / 2.0, right.position, a.r, a.g, a.b,
                             a.opacity, b.r, b.g, b.b, b.opacity})
            append("%f ", value);
        // The ending depends on the number of stops, not of segments: two stops write two zeros
        // even when flat segments surround the blend.
        text += stops.size() == 2 ? "0 0\n" : "0 0 0 0\n";
    }
    return text;
}

// Compares the two texts byte for byte, so a difference in spacing or rounding fails as well.
void CheckText(const std::string& id, const std::vector<pt>& stops) {
    fuzz::Check(GGRText(id, stops) == ReferenceGGRText(id, stops), "the file text differs from C formatting");
}

// The input's lines, each one value:
//   0 to 4: the stop's style, offset, stop-color, stop-opacity and color;
//   5 to 8: the gradient's style, stop-color, stop-opacity and color;
//   9: the colour the gradient inherits;
//   10: a control line: byte 0 which of the stop's five records are there
//       (bits 0-4, no control line: all), byte 1 their order (a permutation
//       number), byte 2 which of the gradient's four (bits 0-3, no control
//       line: all), byte 3: bits 0-2 the children that are no stops before
//       the stop, bits 3-5 after it, bit 6 a second stop (the records
//       reversed), bit 7 the last record ends as a tag's last line does;
//       byte 4 bit 0 byte 01 stands for a line feed in every value.
struct Pieces {
    std::vector<std::string> values;
    std::string control;
};

// A byte past the end reads as 0, so a short control line is valid and its missing fields are 0.
// The cast keeps bytes from 0x80 up from turning negative.
unsigned Byte(const std::string& text, std::size_t k) {
    return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
}

// The mask picks records by position, then order picks among those left. Order 0 keeps them as
// they were.
std::vector<val> Chosen(const std::vector<val>& all, unsigned present, unsigned order) {
    std::vector<val> pool;
    for (std::size_t k = 0; k < all.size(); ++k)
        if (present & (1u << k)) pool.push_back(all[k]);
    std::vector<val> records;
    // Each step uses one digit of order. The pool has already shrunk, so adding 1 divides by the
    // size used for the pick. With three records A, B, C, order 5 picks C (5 % 3 = 2), then B (1 %
    // 2 = 1), then A.
    for (; !pool.empty(); order /= static_cast<unsigned>(pool.size() + 1)) {
        const std::size_t pick = order % pool.size();
        records.push_back(pool[pick]);
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    return records;
}

// Children that are no stops, by the names the program must pass over.
void AddOthers(c_xml& gradient, unsigned count, const std::vector<val>& records) {
    static const char* const kNames[] = {"Stop", "title", "svg:stop", "stop ", "desc", "animate", "set", ""};
    // The count also sets the first name, so different counts begin differently: 2 gives
    // "svg:stop" and "stop ".
    for (unsigned k = 0; k < count; ++k) gradient.childs.emplace_back(kNames[(count + k) % 8], records);
}

void CheckPieces(const Pieces& in) {
    // A line that is missing reads as an empty value, so short inputs still run the full check.
    const auto value = [&](std::size_t k) { return k < in.values.size() ? in.values[k] : std::string(); };
    const bool lineFeeds = Byte(in.control, 4) & 1u;
    const auto record = [&](const char* name, std::size_t k) {
        std::string text = value(k);
        if (lineFeeds) std::replace(text.begin(), text.end(), '\x01', '\n');
        return val(name, text);
    };
    const std::vector<val> stopRecords = {record("style", 0), record("offset", 1), record("stop-color", 2),
                                          record("stop-opacity", 3), record("color", 4)};
    const std::vector<val> gradientRecords = {record("style", 5), record("stop-color", 6), record("stop-opacity", 7),
                                              record("color", 8)};
    // Taken as it is: the change of byte 01 to a line feed is made in record, for the nine
    // records.
    const std::string inherited = value(9);
    const bool all = in.control.empty();

    std::vector<val> stop = Chosen(stopRecords, all ? 31u : Byte(in.control, 0), Byte(in.control, 1));
    const unsigned shape = Byte(in.control, 3);
    // Adds a quote and what follows it at a tag's end. The reading must stop at the first quote,
    // so the value should count as if nothing had been added.
    if ((shape & 128u) && !stop.empty()) stop.back().value += "\" /";
    c_xml gradient("linearGradient", Chosen(gradientRecords, all ? 15u : Byte(in.control, 2), 0));
    // The other children carry the same records as the real stop, so one decoded by mistake would
    // show up as an additional stop.
    AddOthers(gradient, shape & 7u, stop);
    gradient.childs.emplace_back("stop", stop);
    AddOthers(gradient, (shape >> 3) & 7u, stop);
    // With the records reversed, the second stop shows whether the order of different attributes
    // affects the result.
    if (shape & 64u) gradient.childs.emplace_back("stop", std::vector<val>(stop.rbegin(), stop.rend()));
    CheckGradient(gradient, inherited, "among others");
    // The same tree with no inherited colour, which brings in the fallback to black.
    CheckGradient(gradient, "", "inheriting nothing");
    CheckText("g", DecodeStops(gradient, inherited));

    // Every record set of the stop alone, under a gradient with all of its records.
    c_xml full("linearGradient", gradientRecords);
    for (unsigned present = 0; present < 32; present += 1 + present % 3) {
        // The order changes with the set: for present 3 it is 21, which puts offset before style.
        full.childs.emplace_back("stop", Chosen(stopRecords, present, present * 7u));
    }
    CheckGradient(full, inherited, "in record sets");
    const std::vector<pt> stops = DecodeStops(full, inherited);
    CheckText("full", stops);
    // One stop and then two take the branches of ReferenceGGRText that the longer list does not:
    // the single flat segment, and the shorter line ending.
    if (!stops.empty()) CheckText("one", {stops[0]});
    if (stops.size() > 1) CheckText("two", {stops[0], stops[1]});
}

}  // namespace

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines = fuzz::SplitLines(data, size);
    Pieces pieces;
    // The first ten lines are the values. The minimum keeps the end iterator within a shorter
    // input.
    pieces.values.assign(lines.begin(),
                         lines.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(10, lines.size())));
    // The eleventh line is the control line. Lines after it play no part in CheckPieces but still
    // go into the tree.
    if (lines.size() > 10) pieces.control = lines[10];
    CheckPieces(pieces);

    // Every element of a tree built from the lines, each as a gradient, with
    // the first line as the colour it inherits.
    const c_xml root = fuzz::BuildTree(lines);
    // An explicit stack in place of recursion, so the depth of the tree does not use up the call
    // stack. It holds pointers into root, which is const and lives until the end of the function.
    std::vector<const c_xml*> pending{&root};
    while (!pending.empty()) {
        const c_xml* element = pending.back();
        pending.pop_back();
        // Run whatever the element's name is. One without stop children must give no stops.
        CheckGradient(*element, lines[0], "in a tree");
        // Called without an inherited colour, which uses the function's default. The element's
        // name then serves as the id, bringing arbitrary text into the Name line.
        const std::vector<pt> stops = DecodeStops(*element);
        if (!stops.empty()) CheckText(element->name, stops);
        for (const c_xml& child : element->childs) pending.push_back(&child);
    }
    return 0;
}
