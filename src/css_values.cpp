/*
 * Turns pieces of SVG style text into numbers, colours and name-value pairs, working on views of
 * the caller's text. NextDeclaration cuts a style attribute into declarations, whose values can
 * then go to ReadCssColour, ReadCssOpacity or the number readers. Each number is first measured
 * against the CSS grammar and only then converted by ReadReal, so text with anything left over is
 * refused. Colours are tried as hex digits, then as a function, a keyword and a table name. Text
 * that doesn't fit gives nullopt, while numbers out of range are clamped.
 */
#include "css_values.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "ascii_text.h"
#include "number_reading.h"

namespace {

bool IsCssBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Gives back the starting index when no digit stands there, which is how CssNumberLength tells a
// missing fraction or exponent from a present one. An index at the end of the text is allowed.
std::size_t SkipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && IsAsciiDigit(text[at])) ++at;
    return at;
}

// The length of the CSS number at the start of text, or 0.
std::size_t CssNumberLength(std::string_view text) {
    // A sign moves the start of the digits to 1, and the later test against this start is what
    // refuses a lone "+" or "-".
    std::size_t at = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    std::size_t integer = SkipDigits(text, at);
    std::size_t end = integer;
    if (end < text.size() && text[end] == '.') {
        std::size_t fraction = SkipDigits(text, end + 1);
        // The dot counts only with a digit after it: ".5" has length 2, but "1." has length 1, so
        // ReadCssNumber refuses it as a whole.
        if (fraction > end + 1) end = fraction;
    }
    if (end == at) return 0;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t sign = end + 1 < text.size() && (text[end + 1] == '+' || text[end + 1] == '-') ? 1 : 0;
        std::size_t exponent = SkipDigits(text, end + 1 + sign);
        // The same holds for the exponent: "1e3" has length 3, while "1em" stops at 1 because no
        // digit follows the 'e'.
        if (exponent > end + 1 + sign) end = exponent;
    }
    return end;
}

double Clamped(double value, double low, double high) { return std::min(std::max(value, low), high); }

// The named colours of CSS, sorted by name, as 0xRRGGBB.
struct NamedColour {
    // Must be in lower case, since the lookup lowers only the text it is given.
    std::string_view name;
    std::uint32_t rgb;
};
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

// Runs at compile time, so a name added out of order stops the build. The strict comparison also
// refuses a name listed twice.
constexpr bool SortedByName() {
    for (std::size_t i = 1; i < std::size(kNamedColours); ++i) {
        if (!(kNamedColours[i - 1].name < kNamedColours[i].name)) return false;
    }
    return true;
}
static_assert(SortedByName(), "the colours are looked up by binary search");

// Table colours are opaque: 0xff8c00 gives 1, 140/255 (about 0.549), 0 and alpha 1.
CssColour FromRgb(std::uint32_t rgb) {
    return {(rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1};
}

std::optional<CssColour> NamedColourValue(std::string_view name) {
    // The length of the longest name in the table. A longer name added there needs this raised, or
    // it could never be found.
    constexpr std::size_t kLongestName = 20;  // lightgoldenrodyellow
    // Besides saving a search, this keeps the copy below within the fixed buffer.
    if (name.size() > kLongestName) return std::nullopt;
    std::array<char, kLongestName> lower{};
    std::transform(name.begin(), name.end(), lower.begin(), AsciiLower);
    // Cut to the name's own length, so that the zeros filling the rest of the buffer take no part
    // in the comparison.
    std::string_view key(lower.data(), name.size());
    auto found = std::lower_bound(std::begin(kNamedColours), std::end(kNamedColours), key,
                                  [](const NamedColour& colour, std::string_view k) { return colour.name < k; });
    // The search gives the first name not below the key, so an unknown name lands on a neighbour
    // or past the end; both must be ruled out.
    if (found == std::end(kNamedColours) || found->name != key) return std::nullopt;
    return FromRgb(found->rgb);
}

// #rgb, #rgba, #rrggbb or #rrggbbaa, the '#' already gone.
std::optional<CssColour> HexColour(std::string_view digits) {
    if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8) return std::nullopt;
    // Checked before any channel is computed, so the -1 for a bad digit never enters the
    // arithmetic.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return HexSingleValue(c) >= 0; })) return std::nullopt;
    const bool shortForm = digits.size() <= 4;
    auto channel = [&](std::size_t k) {
        // A short digit stands for itself doubled, hence 17: '8' gives 136, which is 0x88, and 'f'
        // gives 255. In the long form channel 1 reads digits 2 and 3.
        int value = shortForm ? HexSingleValue(digits[k]) * 17
                              : HexSingleValue(digits[2 * k]) * 16 + HexSingleValue(digits[2 * k + 1]);
        return value / 255.0;
    };
    CssColour colour{channel(0), channel(1), channel(2), 1};
    if (digits.size() == 4 || digits.size() == 8) colour.alpha = channel(3);
    return colour;
}

// A number, or a percentage as its fraction, with percent telling which.
std::optional<double> NumberOrPercentage(std::string_view text, bool& percent) {
    text = TrimCssBlanks(text);
    // The sign must touch the number: "50%" gives 0.5, but "50 %" leaves "50 ", which
    // ReadCssNumber refuses for its blank. A lone "%" leaves empty text and is refused too.
    percent = !text.empty() && text.back() == '%';
    if (percent) text.remove_suffix(1);
    std::optional<double> number = ReadCssNumber(text);
    if (number && percent) *number /= 100.0;
    return number;
}

// A channel of rgb(): a number from 0 to 255, or a percentage.
std::optional<double> RgbChannel(std::string_view text) {
    bool percent = false;
    std::optional<double> value = NumberOrPercentage(text, percent);
    if (!value) return std::nullopt;
    // A percentage is already a fraction here, so only a plain number is divided: "50%" gives 0.5,
    // "51" gives 0.2, and "300" is held at 255 and gives 1.
    return percent ? Clamped(*value, 0, 1) : Clamped(*value, 0, 255) / 255.0;
}

// An alpha or an opacity: a number or a percentage, clamped to [0, 1].
std::optional<double> Fraction(std::string_view text) {
    std::optional<double> value = ReadCssNumberOrPercentage(text);
    if (!value) return std::nullopt;
    return Clamped(*value, 0, 1);
}

// The arguments of rgb() or rgba(), between the parentheses: three channels
// and an optional alpha, separated by commas.
std::optional<CssColour> RgbArguments(std::string_view arguments) {
    std::optional<double> values[4];
    std::size_t count = 0;
    for (;;) {
        // Refuses a fifth argument before it could be stored past the end of values.
        if (count == 4) return std::nullopt;
        std::size_t comma = arguments.find(',');
        std::string_view argument = arguments.substr(0, comma);
        values[count] = count < 3 ? RgbChannel(argument) : Fraction(argument);
        // The count moves on only after its slot is tested. An empty argument fails here, so
        // "1,,2" and the trailing comma of "1,2,3," are both refused.
        if (!values[count++]) return std::nullopt;
        if (comma == std::string_view::npos) break;
        arguments.remove_prefix(comma + 1);
    }
    if (count < 3) return std::nullopt;
    return CssColour{*values[0], *values[1], *values[2], count == 4 ? *values[3] : 1.0};
}

// A colour without anything after it.
std::optional<CssColour> PlainColour(std::string_view text) {
    // The tests below read the first and last characters, which empty text doesn't have.
    if (text.empty()) return std::nullopt;
    if (text[0] == '#') return HexColour(text.substr(1));
    for (std::string_view function : {"rgb(", "rgba("}) {
        // Both spellings take three or four arguments. The text has the function's start and a
        // final ')', so the length subtraction can't wrap. Bad arguments end the attempt here
        // instead of falling through to the names.
        if (StartsWithIgnoringAsciiCase(text, function) && text.back() == ')')
            return RgbArguments(text.substr(function.size(), text.size() - function.size() - 1));
    }
    if (EqualsIgnoringAsciiCase(text, "transparent")) return CssColour{0, 0, 0, 0};
    for (std::string_view keyword : {"currentcolor", "inherit", "initial", "unset"}) {
        // The default colour, opaque black.
        if (EqualsIgnoringAsciiCase(text, keyword)) return CssColour{};
    }
    return NamedColourValue(text);
}

// Where the blanks before an "icc-color(...)" that ends the text begin, or npos.
std::size_t IccColourStart(std::string_view text) {
    // Starts at 1 because a blank must come before the word: an icc-color(...) with no colour
    // ahead of it isn't found. For "red icc-color(x)" the result is 3, and the caller trims
    // whatever blanks remain before it.
    for (std::size_t at = 1; at < text.size(); ++at) {
        if (!IsCssBlank(text[at - 1]) || IsCssBlank(text[at])) continue;
        std::string_view rest = text.substr(at);
        if (StartsWithIgnoringAsciiCase(rest, "icc-color(") && rest.back() == ')') return at - 1;
    }
    return std::string_view::npos;
}

}  // namespace

std::string_view TrimCssBlanks(std::string_view text) {
    while (!text.empty() && IsCssBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsCssBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Blanks and units are refused, as in " 1" or "1px"; callers that allow blanks trim first.
std::optional<double> ReadCssNumber(std::string_view text) {
    if (text.empty() || CssNumberLength(text) != text.size()) return std::nullopt;
    return ReadReal(text);
}

std::optional<double> ReadCssNumberOrPercentage(std::string_view text) {
    bool percent = false;
    return NumberOrPercentage(text, percent);
}

std::optional<CssColour> ReadCssColour(std::string_view text) {
    text = TrimCssBlanks(text);
    // The whole text goes first, as a colour may hold blanks itself. "rgb(1,2,3) icc-color(x)"
    // fails here, because its third argument reads "3) icc-color(x", and succeeds below once the
    // tail is cut.
    if (std::optional<CssColour> colour = PlainColour(text)) return colour;
    std::size_t icc = IccColourStart(text);
    if (icc == std::string_view::npos) return std::nullopt;
    return PlainColour(TrimCssBlanks(text.substr(0, icc)));
}

std::optional<double> ReadCssOpacity(std::string_view text) {
    text = TrimCssBlanks(text);
    for (std::string_view keyword : {"inherit", "initial", "unset"}) {
        if (EqualsIgnoringAsciiCase(text, keyword)) return 1.0;
    }
    return Fraction(text);
}

// The name and value are views into the text behind rest, so that text must outlive them. They are
// set only when a declaration is found.
bool NextDeclaration(std::string_view& rest, std::string_view& name, std::string_view& value) {
    constexpr std::string_view kImportant = "important";
    while (!rest.empty()) {
        std::size_t end = std::min(rest.find(';'), rest.size());
        std::string_view declaration = rest.substr(0, end);
        // The last declaration may have no ';', so the step past it is held at the end of the
        // text.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // Only the first colon divides, so later ones stay in the value.
        std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) continue;
        name = TrimCssBlanks(declaration.substr(0, colon));
        value = TrimCssBlanks(declaration.substr(colon + 1));
        if (value.size() >= kImportant.size() &&
            EqualsIgnoringAsciiCase(value.substr(value.size() - kImportant.size()), kImportant)) {
            std::string_view before = TrimCssBlanks(value.substr(0, value.size() - kImportant.size()));
            // The word is dropped only with a '!' before it, blanks between them allowed: "#fff !
            // important" gives "#fff", while "important" alone stays as the value.
            if (!before.empty() && before.back() == '!') value = TrimCssBlanks(before.substr(0, before.size() - 1));
        }
        return true;
    }
    return false;
}
