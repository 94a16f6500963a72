// The stop decoder on arbitrary style, offset, stop-color and stop-opacity
// values, in many record sets and orders, and on every element of a tree built
// from arbitrary lines. Stops read by SVG's rules are compared with a reading
// of those rules written here on its own, so that a fault in the program's
// reading shows as a difference.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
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

// Bit for bit, so that NaN from a text such as "nan" compares too.
bool Same(const pt& a, const pt& b) {
    // Copying the five numbers into plain arrays keeps any padding or other members of the objects
    // out of the byte comparison.
    const double left[] = {a.r, a.g, a.b, a.opacity, a.offset};
    const double right[] = {b.r, b.g, b.b, b.opacity, b.offset};
    // Stricter than ==: -0.0 and 0.0 count as different, while two NaNs with the same bits count
    // as equal.
    return std::memcmp(left, right, sizeof left) == 0;
}

// Both fields are assigned after construction, so the record holds the given bytes exactly,
// whatever the constructor makes of its text.
val Record(const std::string& name, const std::string& value) {
    val record("");
    record.name = name;
    record.value = value;
    return record;
}

// The name goes through the constructor as a tag line, but the records are replaced outright. The
// decoder therefore meets exactly these records in exactly this order, duplicates included.
c_xml Element(const std::string& name, const std::vector<val>& values) {
    std::vector<std::string> lines{"<" + name};
    c_xml element(lines);
    element.values = values;
    return element;
}

// Sets the five fields that Same compares, so the stop the constructor made leaves no trace in a
// comparison.
pt MadeStop(double r, double g, double b, double opacity, double offset) {
    pt stop{c_xml()};
    stop.r = r;
    stop.g = g;
    stop.b = b;
    stop.opacity = opacity;
    stop.offset = offset;
    return stop;
}

// What a first child starts from.
const pt& Initial() {
    // Built on the first call and shared by reference afterwards; callers that want to change a
    // stop must copy it first, as CheckDecoding does.
    static const pt initial = MadeStop(0, 0, 0, 1, 0);
    return initial;
}

// A previous stop whose values stand out: below 0, above 1, huge, minus zero and an offset of 42.
// If a decoded stop wrongly keeps a field of the one before it, the leftover is easy to tell from
// a real reading.
const pt& Unusual() {
    static const pt previous = MadeStop(-3, 7.5, 1e300, -0.0, 42);
    return previous;
}

// ---- SVG's rules, read here independently of the program ----

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view TrimStart(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

// Returns a view into the caller's text, not a copy, so the text must outlive the result. A text
// of blanks alone becomes empty.
std::string_view Trim(std::string_view text) {
    text = TrimStart(text);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// ASCII only: no locale may fold other bytes.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds the first argument alone; the second must already be lower case or it can never match.
bool EqualNoCase(std::string_view text, std::string_view lowered) {
    if (text.size() != lowered.size()) return false;
    for (std::size_t k = 0; k < text.size(); ++k)
        if (Lower(text[k]) != lowered[k]) return false;
    return true;
}

bool StartsNoCase(std::string_view text, std::string_view lowered) {
    return text.size() >= lowered.size() && EqualNoCase(text.substr(0, lowered.size()), lowered);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit; callers must test for the
// negative value.
int HexDigit(char c) {
    if (IsDigit(c)) return c - '0';
    const char lowered = Lower(c);
    if (lowered >= 'a' && lowered <= 'f') return lowered - 'a' + 10;
    return -1;
}

// An overflowing number such as 1e999 arrives as infinity and comes out as high, so the callers
// need no test of their own for it.
double Clamp(double value, double low, double high) { return std::min(std::max(value, low), high); }

// [+-]?([0-9]+(\.[0-9]+)?|\.[0-9]+)([eE][+-]?[0-9]+)? over the whole text.
std::optional<double> CssNumber(std::string_view text) {
    std::size_t at = 0;
    // Moves past a run of digits and returns how many there were; a count of 0 is how the code
    // below finds a missing part.
    auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && IsDigit(text[at])) ++at;
        return at - from;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t whole = digits();
    // A point needs digits after it but not before it: ".5" passes, while "5." is refused here.
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (digits() == 0) return std::nullopt;
    } else if (whole == 0) {
        // Neither digits nor a point: the empty text, a lone sign and "e5" all end here.
        return std::nullopt;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (digits() == 0) return std::nullopt;
    }
    // Anything left over refuses the whole text, so "12px" and "0x10" are no numbers, although
    // strtod would accept the start of the first and all of the second.
    if (at != text.size()) return std::nullopt;
    // strtod needs a terminated string, and the view may be followed by more of the value. The
    // grammar above has already kept out "nan" and "inf". The conversion counts on a locale whose
    // decimal point is '.'.
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

// The number before one final '%', not yet divided.
std::optional<double> CssPercentage(std::string_view text) {
    if (text.empty() || text.back() != '%') return std::nullopt;
    // The rest must be a bare number, so "50%" gives 50 while "50 %" and "50%%" give nothing.
    return CssNumber(text.substr(0, text.size() - 1));
}

// Channels and alpha as fractions from 0 to 1. The channels are not multiplied by alpha; SvgStop
// folds alpha into the opacity instead.
struct Colour {
    double r, g, b, alpha;
};

// The name must be in lower case, because EqualNoCase folds the other side; rgb holds red in the
// top byte of three, then green, then blue.
struct NamedColour {
    const char* name;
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
static_assert(std::size(kNamedColours) == 148, "CSS Color 4 names 148 colours");

std::optional<Colour> HashColour(std::string_view digits) {
    // Must come before the loop, which writes one entry of an array of eight for each digit.
    if (digits.size() > 8) return std::nullopt;
    int value[8];
    for (std::size_t k = 0; k < digits.size(); ++k) {
        value[k] = HexDigit(digits[k]);
        if (value[k] < 0) return std::nullopt;
    }
    switch (digits.size()) {
        case 3:
        case 4: {
            // A short digit stands for itself twice, and d * 16 + d is d * 17: "f" gives 255 and
            // "8" gives 136.
            const double alpha = digits.size() == 4 ? value[3] * 17 / 255.0 : 1;
            return Colour{value[0] * 17 / 255.0, value[1] * 17 / 255.0, value[2] * 17 / 255.0, alpha};
        }
        case 6:
        case 8: {
            // Two digits make one byte: "80" is 8 * 16 + 0 = 128, an alpha of about 0.502. Without
            // the last pair the colour is opaque.
            const double alpha = digits.size() == 8 ? (value[6] * 16 + value[7]) / 255.0 : 1;
            return Colour{(value[0] * 16 + value[1]) / 255.0, (value[2] * 16 + value[3]) / 255.0,
                          (value[4] * 16 + value[5]) / 255.0, alpha};
        }
        // Lengths 0, 1, 2, 5 and 7 are no colour, even when every character is a digit.
        default:
            return std::nullopt;
    }
}

// The arguments between "rgb(" or "rgba(" and ")".
std::optional<Colour> FunctionColour(std::string_view arguments) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t comma = arguments.find(',');
        // Without a comma the count is npos, and substr then takes all that is left. An empty
        // argument, as in "1,,2", is kept as an empty part and refused below as no number.
        parts.push_back(Trim(arguments.substr(0, comma)));
        // Must leave before the prefix is removed: npos + 1 wraps to 0, so nothing would be
        // removed and the loop would not end.
        if (comma == std::string_view::npos) break;
        arguments.remove_prefix(comma + 1);
    }
    // The function's name plays no part here, so rgb( with four arguments and rgba( with three are
    // both taken.
    if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
    double channel[3];
    // Each channel picks its own form, so percentages and numbers may be mixed: "50%, 0, 300"
    // gives 0.5, 0 and 1.
    for (std::size_t k = 0; k < 3; ++k) {
        if (const std::optional<double> percent = CssPercentage(parts[k])) {
            channel[k] = Clamp(*percent, 0, 100) / 100.0;
        } else if (const std::optional<double> number = CssNumber(parts[k])) {
            channel[k] = Clamp(*number, 0, 255) / 255.0;
        } else {
            return std::nullopt;
        }
    }
    double alpha = 1;
    if (parts.size() == 4) {
        if (const std::optional<double> percent = CssPercentage(parts[3])) {
            alpha = Clamp(*percent / 100.0, 0, 1);
        } else if (const std::optional<double> number = CssNumber(parts[3])) {
            alpha = Clamp(*number, 0, 1);
        } else {
            return std::nullopt;
        }
    }
    return Colour{channel[0], channel[1], channel[2], alpha};
}

// One colour without anything after it.
std::optional<Colour> SingleColour(std::string_view text) {
    // Drops the five characters of "rgba(" and the closing ')'. This relies on ColourValue having
    // cut the text just after the first ')'; without one, the last argument would lose a
    // character.
    if (StartsNoCase(text, "rgba(")) return FunctionColour(text.substr(5, text.size() - 6));
    if (StartsNoCase(text, "rgb(")) return FunctionColour(text.substr(4, text.size() - 5));
    if (!text.empty() && text.front() == '#') return HashColour(text.substr(1));
    // Alpha 0 makes the stop's opacity 0 in SvgStop, whatever stop-opacity says.
    if (EqualNoCase(text, "transparent")) return Colour{0, 0, 0, 0};
    // These keywords are all read as opaque black, the same colour SvgStop falls back on.
    for (const char* keyword : {"currentcolor", "inherit", "initial", "unset"})
        if (EqualNoCase(text, keyword)) return Colour{0, 0, 0, 1};
    for (const NamedColour& named : kNamedColours) {
        // For example coral, 0xff7f50, splits into 255, 127 and 80, each then divided by 255.
        if (EqualNoCase(text, named.name))
            return Colour{static_cast<double>(named.rgb >> 16) / 255.0,
                          static_cast<double>((named.rgb >> 8) & 0xff) / 255.0,
                          static_cast<double>(named.rgb & 0xff) / 255.0, 1};
    }
    return std::nullopt;
}

// A trimmed value: a colour, then optionally blanks and an icc-color(...) to
// the end.
std::optional<Colour> ColourValue(std::string_view value) {
    std::size_t end;
    if (StartsNoCase(value, "rgb(") || StartsNoCase(value, "rgba(")) {
        // No valid argument holds a ')', so the first one closes the function.
        const std::size_t close = value.find(')');
        if (close == std::string_view::npos) return std::nullopt;
        end = close + 1;
    } else {
        // Any other notation ends at the first blank, so "# fff" is read as "#" alone and refused.
        end = 0;
        while (end < value.size() && !IsBlank(value[end])) ++end;
    }
    std::string_view rest = value.substr(end);
    if (!rest.empty()) {
        // This can be true after a function alone, as in "rgb(1,2,3)x"; the other branch stops at
        // a blank or at the end.
        if (!IsBlank(rest.front())) return std::nullopt;
        rest = TrimStart(rest);
        // Eleven is the length of "icc-color()", the shortest tail accepted. What stands between
        // its parentheses is not looked at, but any other tail refuses the colour before it as
        // well.
        if (rest.size() < 11 || !StartsNoCase(rest, "icc-color(") || rest.back() != ')') return std::nullopt;
    }
    return SingleColour(value.substr(0, end));
}

std::optional<double> OpacityValue(std::string_view value) {
    for (const char* keyword : {"inherit", "initial", "unset"})
        if (EqualNoCase(value, keyword)) return 1.0;
    // The percentage is tried first because CssNumber refuses a '%'. "150%" becomes 1 and "-0.5"
    // becomes 0: a value out of range is clamped, not refused.
    if (const std::optional<double> percent = CssPercentage(value)) return Clamp(*percent / 100.0, 0, 1);
    if (const std::optional<double> number = CssNumber(value)) return Clamp(*number, 0, 1);
    return std::nullopt;
}

// The first record of that name, up to its first '"', trimmed.
std::optional<std::string_view> AttributeText(const c_xml& element, const char* name) {
    for (const val& record : element.values) {
        // The search ends at the first match, so a later record of the same name is not consulted
        // even when this one is empty or unreadable. The view returned points into the element's
        // record.
        if (record.name == name) {
            const std::string_view value(record.value);
            // Without a quote find gives npos, and the whole value is kept.
            return Trim(value.substr(0, value.find('"')));
        }
    }
    return std::nullopt;
}

// A trimmed declaration value without a final "!important".
std::string_view WithoutImportant(std::string_view value) {
    // Blanks may stand on both sides of the '!', so "red ! important" gives "red". A bare
    // "!important" leaves an empty value, which the colour and opacity readers refuse.
    constexpr std::string_view important = "important";
    if (value.size() < important.size() || !EqualNoCase(value.substr(value.size() - important.size()), important))
        return value;
    std::string_view before = value.substr(0, value.size() - important.size());
    while (!before.empty() && IsBlank(before.back())) before.remove_suffix(1);
    // The word without its '!' is part of the value, which is then returned unchanged and left for
    // the reader to refuse.
    if (before.empty() || before.back() != '!') return value;
    before.remove_suffix(1);
    return Trim(before);
}

// Colour and opacity are settled separately, each from the style first, then from its own
// attribute, then from a default. A style that sets just the colour therefore still lets the
// stop-opacity attribute count.
pt SvgStop(const c_xml& element) {
    std::optional<Colour> colour;
    std::optional<double> opacity;
    if (const std::optional<std::string_view> style = AttributeText(element, "style")) {
        std::string_view rest = *style;
        for (;;) {
            const std::size_t semicolon = rest.find(';');
            const std::string_view piece = Trim(rest.substr(0, semicolon));
            const std::size_t colon = piece.find(':');
            // A piece without a colon, such as the empty one after a final ';', is skipped and the
            // rest of the style is still read.
            if (colon != std::string_view::npos) {
                const std::string_view name = Trim(piece.substr(0, colon));
                const std::string_view value = WithoutImportant(Trim(piece.substr(colon + 1)));
                if (EqualNoCase(name, "stop-color")) {
                    // The last readable declaration wins: "stop-color:red;stop-color:?" stays red,
                    // because an unreadable value does not replace an earlier one.
                    if (const std::optional<Colour> read = ColourValue(value)) colour = read;
                } else if (EqualNoCase(name, "stop-opacity")) {
                    if (const std::optional<double> read = OpacityValue(value)) opacity = read;
                }
            }
            if (semicolon == std::string_view::npos) break;
            rest.remove_prefix(semicolon + 1);
        }
    }
    // Reached also when the style names a stop-color but none of its values could be read. The
    // attribute's text goes to ColourValue as it is, with no "!important" removed.
    if (!colour) {
        if (const std::optional<std::string_view> text = AttributeText(element, "stop-color"))
            colour = ColourValue(*text);
        if (!colour) colour = Colour{0, 0, 0, 1};
    }
    if (!opacity) {
        if (const std::optional<std::string_view> text = AttributeText(element, "stop-opacity"))
            opacity = OpacityValue(*text);
        if (!opacity) opacity = 1.0;
    }
    // Stays 0 when the offset is missing or unreadable. It is not clamped here, so "150%" gives
    // 1.5; the limits are applied when the file text is made.
    double offset = 0;
    if (const std::optional<std::string_view> text = AttributeText(element, "offset")) {
        if (const std::optional<double> percent = CssPercentage(*text)) {
            offset = *percent / 100.0;
        } else if (const std::optional<double> number = CssNumber(*text)) {
            offset = *number;
        }
    }
    // The two opacities multiply: an alpha of 0.5 with a stop-opacity of 0.5 gives 0.25.
    return MadeStop(colour->r, colour->g, colour->b, *opacity * colour->alpha, offset);
}

// ---- Which reading an element gets ----

enum class Reading { kRepeat, kRgbNotation, kHexNotation, kSvg };

const val* FirstRecord(const c_xml& element, const char* name) {
    for (const val& record : element.values)
        if (record.name == name) return &record;
    return nullptr;
}

// Picks what CheckStop may expect. The two special notations apply to exactly three records with a
// style and an offset among them; any other "stop" is held to SVG's rules. The name's case counts,
// so "Stop" repeats the stop before it.
Reading ReadingOf(const c_xml& element) {
    if (element.name != "stop") return Reading::kRepeat;
    const val* style = FirstRecord(element, "style");
    if (element.values.size() == 3 && style != nullptr && FirstRecord(element, "offset") != nullptr) {
        const std::string& text = style->value;
        // Found anywhere in the style and in lower case alone, and tested first, so a style that
        // fits both notations counts as this one.
        if (text.find("rgb(") != std::string::npos) return Reading::kRgbNotation;
        // 32 is 12 for "stop-color:#", 6 for the digits and 14 for ";stop-opacity:". The length
        // test also keeps the second compare from throwing on a start position past the end. The
        // six characters themselves are not checked.
        if (text.size() >= 32 && text.compare(0, 12, "stop-color:#") == 0 &&
            text.compare(18, 14, ";stop-opacity:") == 0)
            return Reading::kHexNotation;
    }
    return Reading::kSvg;
}

// ---- Comparing ----

std::string Shown(const std::string& text) {
    std::string shown;
    for (char c : text) {
        // Where char is signed, a byte such as 0xe9 would otherwise be negative: it would print as
        // more than two digits.
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, so that an escape in the report cannot be mistaken for the
        // same characters in the input.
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

std::string Described(const c_xml& element) {
    std::string text = "<" + Shown(element.name) + ">";
    for (const val& record : element.values) text += " [" + Shown(record.name) + "]=[" + Shown(record.value) + "]";
    return text;
}

// Equal, or as near as another order of the same arithmetic comes.
bool Near(double got, double want) {
    // Settles equal infinities and 0 against -0. A NaN on either side fails this and the last
    // test, so it is reported as a difference.
    if (got == want) return true;
    // Needed because with one infinity both the difference and the allowance below would be
    // infinite, and would compare as near.
    if (std::isinf(got) || std::isinf(want)) return false;
    // The allowance is relative: a wanted value of 0 is met by zero alone, and one near 1 may be
    // off by about 1e-12.
    return std::abs(got - want) <= 1e-12 * std::max(std::abs(got), std::abs(want));
}

void CheckSvgStop(const pt& got, const pt& want, const c_xml& element, const char* how) {
    const std::pair<const char*, std::pair<double, double>> fields[] = {
        {"r", {got.r, want.r}},
        {"g", {got.g, want.g}},
        {"b", {got.b, want.b}},
        {"opacity", {got.opacity, want.opacity}},
        {"offset", {got.offset, want.offset}},
    };
    for (const auto& [field, values] : fields) {
        if (Near(values.first, values.second)) continue;
        char numbers[128];
        std::snprintf(numbers, sizeof numbers, ": program %.17g, reference %.17g", values.first, values.second);
        fuzz::Fail(std::string("SVG-rules stop, ") + how + ", field " + field + numbers + " for " + Described(element));
    }
}

// The stop the program decoded from element, starting from previous, as the
// reading the element gets makes it.
void CheckStop(const c_xml& element, const pt& previous, const pt& got, const char* how) {
    switch (ReadingOf(element)) {
        case Reading::kRepeat:
            fuzz::Check(Same(got, previous), std::string("an element of another name changed the stop, ") + how);
            return;
        case Reading::kRgbNotation:
            // This notation has no reference reading here. The check is that decoding with no stop
            // before gives the same bits, which shows that nothing of the previous stop is left in
            // the result.
            fuzz::Check(Same(got, pt(element)), std::string("an rgb stop depends on the stop before it, ") + how);
            return;
        case Reading::kHexNotation:
            fuzz::Check(Same(got, pt(element)),
                        std::string("a hexadecimal stop depends on the stop before it, ") + how);
            // Two bytes per channel: -17 (two non-digits) to 255.
            for (double channel : {got.r, got.g, got.b})
                fuzz::Check(channel >= -17 / 255.0 && channel <= 1, "a hexadecimal channel out of its range");
            return;
        case Reading::kSvg:
            // The reference is made from the element alone, so a field carried over from the
            // previous stop shows as a difference.
            CheckSvgStop(got, SvgStop(element), element, how);
            return;
    }
}

// Decodes the element from two different starting stops, so a result that depends on the start
// cannot pass by chance in both.
void CheckDecoding(const c_xml& element) {
    CheckStop(element, Initial(), pt(element), "no stop before");
    CheckStop(element, Unusual(), pt(element, Unusual()), "after another stop");
    // A copy, since DecodeStop changes it in place; it starts from the same values the constructor
    // is given below.
    pt overwritten = Unusual();
    DecodeStop(element, overwritten);
    fuzz::Check(Same(overwritten, pt(element, Unusual())), "DecodeStop and the constructor differ");
}

// The file text as the C library formats it: "%f" for every value, the
// count with "%i"; the segments that cover 0 to 1:
// positions with NaN as 0, clamped to [0, 1], raised to the largest before
// them; one stop one flat segment from 0 to 1; more stops a flat segment
// before a first position above 0 and after a last one below 1.
std::string ReferenceGGRText(const std::string& id, const std::vector<pt>& stops) {
    struct End {
        // The position after clamping and ordering, which may differ from the stop's own offset.
        // The pointer refers into the caller's vector and is used for the colour.
        double position;
        const pt* stop;
    };
    std::vector<std::pair<End, End>> segments;
    if (stops.size() == 1) {
        segments.push_back({{0, &stops[0]}, {1, &stops[0]}});
    } else if (!stops.empty()) {
        std::vector<End> ends;
        for (const pt& stop : stops) {
            double position = stop.offset != stop.offset ? 0 : std::min(std::max(stop.offset, 0.0), 1.0);
            // Without this, "%f" would print minus zero as "-0.000000".
            if (position == 0) position = 0;  // -0 as 0
            // Positions may not fall: offsets 0.5, 0.2 and 0.8 become 0.5, 0.5 and 0.8.
            if (!ends.empty()) position = std::max(position, ends.back().position);
            ends.push_back({position, &stop});
        }
        if (ends.front().position > 0) segments.push_back({{0, ends.front().stop}, ends.front()});
        // Those three positions give four segments in all: 0 to 0.5, 0.5 to 0.5, 0.5 to 0.8 and
        // 0.8 to 1. The one of no width is kept.
        for (std::size_t k = 0; k + 1 < ends.size(); ++k) segments.push_back({ends[k], ends[k + 1]});
        if (ends.back().position < 1) segments.push_back({ends.back(), {1, ends.back().stop}});
    }
    // The Name line is one line: a CR or LF of the id is a blank there.
    std::string name = id;
    std::replace(name.begin(), name.end(), '\r', ' ');
    std::replace(name.begin(), name.end(), '\n', ' ');
    std::string text = "GIMP Gradient\nName: " + name + "\n";
    // Room for the longest finite double under "%f ": a sign, 309 digits, the point, six decimals
    // and the blank make 318 characters. The 1e300 in Unusual needs most of that.
    std::vector<char> area(400);
    auto append = [&](const char* format, auto value) {
        int length = std::snprintf(area.data(), area.size(), format, value);
        text.append(area.data(), static_cast<std::size_t>(length));
    };
    append("%i\n", static_cast<int>(segments.size()));
    for (const auto& [left, right] : segments) {
        const pt& a = *left.stop;
        const pt& b = *right.stop;
        // Left, middle and right position, then the colour and opacity of the left stop and of the
        // right one.
        for (double value : {left.position, (left.position + right.position) / 2.0, right.position, a.r, a.g, a.b,
                             a.opacity, b.r, b.g, b.b, b.opacity})
            append("%f ", value);
        // The line's ending follows the number of stops, not of segments: two stops inside 0 to 1
        // make three segments, and all three end in "0 0".
        text += stops.size() == 2 ? "0 0\n" : "0 0 0 0\n";
    }
    return text;
}

void CheckText(const std::string& id, const std::vector<pt>& stops) {
    fuzz::Check(GGRText(id, stops) == ReferenceGGRText(id, stops), "the file text differs from C formatting");
}

void CheckRecordOrders(const std::string& style, const std::string& offset, const std::string& id) {
    const val s = Record("style", style), o = Record("offset", offset), i = Record("id", id);
    // The order style, offset, id is the yardstick; three other orders must give the same bits
    // from the same previous stop.
    const pt first(Element("stop", {s, o, i}), Unusual());
    for (const std::vector<val>& order :
         {std::vector<val>{i, o, s}, std::vector<val>{o, s, i}, std::vector<val>{s, i, o}})
        fuzz::Check(Same(pt(Element("stop", order), Unusual()), first), "the record order changed the stop");
    CheckText(id, {first});
    CheckText(id, {first, Unusual()});
    // The first offset, 42, is clamped to 1 and holds the stops after it at 1, so this gives one
    // segment from 0 to 1 and two of no width.
    CheckText(id, {Unusual(), first, first});
    // Three records can reach the special notations. The same values with two or four records, or
    // without a style, fall to SVG's rules, and under the name "Stop" they must leave the previous
    // stop as it was.
    CheckDecoding(Element("stop", {s, o, i}));
    CheckDecoding(Element("stop", {s, o}));
    CheckDecoding(Element("stop", {s, o, i, i}));
    CheckDecoding(Element("Stop", {s, o, i}));
    CheckDecoding(Element("stop", {i, o, i}));
}

// Values for the presentation attributes and a stop shaped by a control line:
//   byte 0: which of style, offset, id, stop-color, stop-opacity are there
//           (bits 0-4; no control line: all five);
//   byte 1: their order (a permutation number);
//   byte 2: bit 0 the name "Stop"; bits 1-4 one more style, offset, stop-color,
//           stop-opacity record holding the extra value; bit 5 those in front;
//           bit 6 byte 01 stands for a line feed in every value; bit 7 the last
//           record ends as a tag's last line does.
struct Pieces {
    std::string style, offset, id, stopColor, stopOpacity, control, extra;
};

void CheckAttributeRecords(const Pieces& in) {
    const val s = Record("style", in.style), o = Record("offset", in.offset), i = Record("id", in.id),
              c = Record("stop-color", in.stopColor), p = Record("stop-opacity", in.stopOpacity);
    // Run for every input, whatever the control line says. The sets of three with both style and
    // offset can reach the special notations; the others are read by SVG's rules.
    for (const std::vector<val>& records :
         {std::vector<val>{c, p, o}, std::vector<val>{s, o, c}, std::vector<val>{p, s, o}, std::vector<val>{s, c, o, p},
          std::vector<val>{c, o}, std::vector<val>{o, p}, std::vector<val>{}, std::vector<val>{s, c, p, o, i}})
        CheckDecoding(Element("stop", records));

    // A control line that is too short reads as zeros; the cast keeps bytes from 0x80 up from
    // turning negative.
    const auto byte = [&](std::size_t k) -> unsigned {
        return k < in.control.size() ? static_cast<unsigned char>(in.control[k]) : 0u;
    };
    const unsigned present = in.control.empty() ? 31u : byte(0);
    const unsigned flags = byte(2);
    std::vector<val> pool;
    // The order matters: entry k belongs to bit k of the first control byte.
    const val* all[] = {&s, &o, &i, &c, &p};
    for (unsigned k = 0; k < 5; ++k)
        if (present & (1u << k)) pool.push_back(*all[k]);
    std::vector<val> records;
    // Reads the byte as digits of changing base, one per pick. The + 1 restores the pool's size
    // from before the erase. With all five records, 7 picks index 2, the id; 7 / 5 = 1 picks the
    // offset; the rest is 0, which leaves style, stop-color, stop-opacity. A byte covers all 120
    // orders.
    for (unsigned order = byte(1); !pool.empty(); order /= static_cast<unsigned>(pool.size() + 1)) {
        const std::size_t pick = order % pool.size();
        records.push_back(pool[pick]);
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    std::vector<val> extras;
    const char* extraNames[] = {"style", "offset", "stop-color", "stop-opacity"};
    for (unsigned k = 0; k < 4; ++k)
        if (flags & (2u << k)) extras.push_back(Record(extraNames[k], in.extra));
    // In front, an extra is the first record of its name and so the one AttributeText reads; at
    // the end, it counts just when no record of that name came before.
    records.insert((flags & 32u) ? records.begin() : records.end(), extras.begin(), extras.end());
    // Done after the insertion, so that the extra records are changed as well.
    if (flags & 64u)
        for (val& record : records) std::replace(record.value.begin(), record.value.end(), '\x01', '\n');
    // AttributeText cuts at the first quote, so the reference reads the same value as without this
    // ending. The test for an empty list is needed because back() must not be called on one.
    if ((flags & 128u) && !records.empty()) records.back().value += "\" /";
    CheckDecoding(Element((flags & 1u) ? "Stop" : "stop", records));
}

// Exact for texts of up to seven characters, where no term is rounded.
void CheckHexText(const std::string& text) {
    // Called before the length test, so that long texts still run through it although their result
    // is not compared.
    const int value = CharHexToInt(text);
    if (text.size() > 7) return;
    long long expected = 0;
    // Each step shifts the sum by one digit: characters worth 1 and 15 give 1 * 16 + 15 = 31. The
    // wider type keeps this sum from overflowing.
    for (char c : text) expected = expected * 16 + HexSingleValue(c);
    fuzz::Check(value == expected, "CharHexToInt gave another sum");
}

}  // namespace

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietConsole();
    return 0;
}

// Called by libFuzzer for each input; the bytes are not changed and belong to the caller, so the
// values are copied into strings.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Style, offset and id values as they come: the first two line feeds
    // divide them, and the id keeps any further ones.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // min turns npos into the size, so a missing line feed means that the value runs to the end.
    // For "a\nb\nc\nd" the ends are 1 and 3, giving "a", "b" and the id "c\nd".
    const std::size_t firstEnd = std::min(text.find('\n'), text.size());
    const std::size_t secondEnd = std::min(text.find('\n', firstEnd + 1), text.size());
    const std::string style(text.substr(0, firstEnd));
    const std::string offset(firstEnd < size ? text.substr(firstEnd + 1, secondEnd - firstEnd - 1)
                                             : std::string_view());
    const std::string id(secondEnd < size ? text.substr(secondEnd + 1) : std::string_view());
    CheckRecordOrders(style, offset, id);

    // The same lines, each one value: style, offset, id, stop-color,
    // stop-opacity, control, extra.
    std::vector<std::string> lines = fuzz::SplitLines(data, size);
    // A missing line counts as an empty value, so short inputs still go through all the record
    // sets.
    const auto line = [&](std::size_t k) { return k < lines.size() ? lines[k] : std::string(); };
    CheckAttributeRecords({line(0), line(1), line(2), line(3), line(4), line(5), line(6)});

    // Every element of a tree built from the lines, each element's children
    // decoded one after another as the writer does.
    for (const std::string& each : lines) CheckHexText(each);
    const c_xml root(lines);
    // The pointers lead into the tree that root owns, so root must stay unchanged during the walk.
    // An explicit list keeps deep nesting from using up the call stack in this loop.
    std::vector<const c_xml*> pending{&root};
    while (!pending.empty()) {
        const c_xml* element = pending.back();
        pending.pop_back();
        const std::vector<pt> stops = DecodeStops(*element);
        fuzz::Check(stops.size() == element->childs.size(), "not one stop per child");
        // The element's name serves as the id, which puts arbitrary text into the Name line.
        if (!stops.empty()) CheckText(element->name, stops);
        for (std::size_t k = 0; k < stops.size(); ++k) {
            const c_xml& child = element->childs[k];
            // The first child has no stop before it and starts from the initial one; each later
            // child starts from the decoded stop of its neighbour, whatever that element's name.
            const pt& previous = k > 0 ? stops[k - 1] : Initial();
            fuzz::Check(Same(pt(child, previous), stops[k]), "the stops of a gradient do not follow one another");
            CheckStop(child, previous, stops[k], "in a gradient");
            CheckDecoding(child);
            // Children are queued whatever they are called, so elements nested inside a stop are
            // decoded in their turn too.
            pending.push_back(&child);
        }
    }
    return 0;
}
