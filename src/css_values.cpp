/*
 * Reads numbers, opacities, colours and style declarations out of CSS text, and gives a colour as
 * sRGB channels and an alpha from 0 to 1. A colour goes from a trimming entry point through
 * ColourWithIcc to PlainColour, which chooses between hex digits, a function and a name. A
 * function's argument text is cut up by Tokens, gathered and checked for its separators by
 * ReadArguments, and turned into doubles by ThreeAndAlpha. Lab, Oklab and the wider RGB spaces
 * then go through XYZ with the D65 white, while rgb(), hsl() and hwb() are worked out in sRGB
 * directly. Text that does not fit gives an empty optional, which the callers hand on. Tokens and
 * declarations are views into the caller's text, which must outlive them.
 */
#include "css_values.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "ascii_text.h"
#include "number_reading.h"

namespace {

// The vertical tab is not among the blanks, which is where this differs from isspace; the locale
// plays no part either.
bool IsCssBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Gives back the position it got where no digit stands there; CssNumberLength compares the two to
// learn whether there were digits.
std::size_t SkipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && IsAsciiDigit(text[at])) ++at;
    return at;
}

// The length of the CSS number at the start of text, or 0.
std::size_t CssNumberLength(std::string_view text) {
    // A sign is skipped here but counts only if digits follow: the test of end against at below
    // refuses a bare "+" or "-".
    std::size_t at = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    std::size_t integer = SkipDigits(text, at);
    std::size_t end = integer;
    // The point belongs to the number only with a digit after it: ".5" has length 2, but "5." has
    // length 1 and leaves the point behind.
    if (end < text.size() && text[end] == '.') {
        std::size_t fraction = SkipDigits(text, end + 1);
        if (fraction > end + 1) end = fraction;
    }
    // Neither integer digits nor a fraction were found, as in "-" or ".".
    if (end == at) return 0;
    // An 'e' without digits after it is left for the unit: "2e3" has length 3, while "2em" has
    // length 1 and the tokenizer then reads "em" as its unit.
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t sign = end + 1 < text.size() && (text[end + 1] == '+' || text[end + 1] == '-') ? 1 : 0;
        std::size_t exponent = SkipDigits(text, end + 1 + sign);
        if (exponent > end + 1 + sign) end = exponent;
    }
    return end;
}

constexpr double kPi = 3.14159265358979323846;

// The value of a text that is a CSS number. One of at most 15 digits without
// an exponent is their integer over a power of ten, both exact, so the one
// rounding of the division gives the same double as the full reading does:
// editors write numbers so.
double CssNumberValue(std::string_view number) {
    static constexpr double kPowersOfTen[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // The sign is applied after the division, so the digits can be gathered in an unsigned
    // integer.
    const bool negative = !number.empty() && number[0] == '-';
    std::size_t at = !number.empty() && (number[0] == '+' || negative) ? 1 : 0;
    std::uint64_t digits = 0;
    std::size_t count = 0, fraction = 0;
    bool point = false;
    // "-0.250" gathers digits 250, count 4 and fraction 3, which gives 250 / 1000 and then -0.25.
    // Leading zeros count towards the 15 as well.
    for (; at < number.size(); ++at) {
        if (number[at] == '.') {
            point = true;
        } else if (IsAsciiDigit(number[at]) && count < 15) {
            // Fifteen digits stay below 10^15, which is less than 2^53, so the conversion to
            // double below is exact.
            digits = digits * 10 + static_cast<std::uint64_t>(number[at] - '0');
            ++count;
            if (point) ++fraction;
        } else {
            // The whole text is read afresh, sign included; what was gathered so far is dropped.
            return ReadReal(number);  // an exponent, or more digits
        }
    }
    // Fraction never exceeds count, so it is at most 15 and stays inside the table of 16 powers.
    const double value = static_cast<double>(digits) / kPowersOfTen[fraction];
    return negative ? -value : value;
}

// A NaN comes through unchanged, because both comparisons are false for it; Clipped is the one
// that turns it into 0.
double Clamped(double value, double low, double high) { return std::min(std::max(value, low), high); }

// A channel or an alpha as painted: clipped to [0, 1], and 0 where the
// arithmetic of values of absurd size gave no number.
double Clipped(double value) {
    // Written as a negation so that a NaN, for which every comparison is false, ends here too.
    if (!(value > 0)) return 0;
    return value < 1 ? value : 1;
}

// The named colours of CSS, sorted by name, as 0xRRGGBB.
struct NamedColour {
    std::string_view name;
    std::uint32_t rgb;
};
// The names must be in lower case, because the key is lowered before the search, and no longer
// than kLongestName. Both spellings of grey have entries of their own.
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

// Runs at compile time. The strict comparison also refuses a name entered twice.
constexpr bool SortedByName() {
    for (std::size_t i = 1; i < std::size(kNamedColours); ++i) {
        if (!(kNamedColours[i - 1].name < kNamedColours[i].name)) return false;
    }
    return true;
}
static_assert(SortedByName(), "the colours are looked up by binary search");

CssColour FromRgb(std::uint32_t rgb) {
    // The shift binds tighter than the mask, so each byte is moved down first: 0xff8000 gives 1,
    // 128 / 255 (about 0.502) and 0, with alpha 1.
    return {(rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1};
}

std::optional<CssColour> NamedColourValue(std::string_view name) {
    constexpr std::size_t kLongestName = 20;  // lightgoldenrodyellow
    // This has to come before the copy below, which writes name.size() characters into an array of
    // 20. A longer name in the table needs a larger constant, or it would not be found.
    if (name.size() > kLongestName) return std::nullopt;
    std::array<char, kLongestName> lower{};
    std::transform(name.begin(), name.end(), lower.begin(), AsciiLower);
    // The view takes the name's length, leaving out the unused zeros at the end of the array.
    std::string_view key(lower.data(), name.size());
    auto found = std::lower_bound(std::begin(kNamedColours), std::end(kNamedColours), key,
                                  [](const NamedColour& colour, std::string_view k) { return colour.name < k; });
    // The search gives the first name not less than the key, which may be another one: "gre" lands
    // on "green". The test for the end comes first, since there is no entry to look at there.
    if (found == std::end(kNamedColours) || found->name != key) return std::nullopt;
    return FromRgb(found->rgb);
}

// #rgb, #rgba, #rrggbb or #rrggbbaa, the '#' already gone.
std::optional<CssColour> HexColour(std::string_view digits) {
    if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8) return std::nullopt;
    // With this check done, the digit values used below are not negative.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return HexSingleValue(c) >= 0; })) return std::nullopt;
    const bool shortForm = digits.size() <= 4;
    auto channel = [&](std::size_t k) {
        // In the short form a digit stands for itself twice, and 17 is 0x11: 'f' gives 15 * 17 =
        // 255, and '8' gives 136, the same as "88".
        int value = shortForm ? HexSingleValue(digits[k]) * 17
                              : HexSingleValue(digits[2 * k]) * 16 + HexSingleValue(digits[2 * k + 1]);
        return value / 255.0;
    };
    CssColour colour{channel(0), channel(1), channel(2), 1};
    // The fourth channel exists in these two lengths alone: "#0008" has alpha 136 / 255, about
    // 0.533.
    if (digits.size() == 4 || digits.size() == 8) colour.alpha = channel(3);
    return colour;
}

// ---- The tokens between a colour function's parentheses, as CSS cuts them

enum class TokenType { kNumber, kPercentage, kDimension, kIdent, kComma, kSlash, kEnd, kInvalid };

struct Token {
    TokenType type;
    double value;           // of a number, percentage (50 for 50%) or dimension
    std::string_view name;  // of an ident, or a dimension's unit

    // The default is the end token; it also fills the places of Arguments that no component has
    // taken.
    explicit Token(TokenType type_ = TokenType::kEnd, double value_ = 0, std::string_view name_ = {})
        : type(type_), value(value_), name(name_) {}
};

// Bytes from 0x80 up belong to characters outside ASCII, which CSS allows in names; they are taken
// one by one without decoding. The cast is needed where char is signed.
bool IsNameStart(char c) { return IsAsciiLetter(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }

bool IsNameCharacter(char c) { return IsNameStart(c) || IsAsciiDigit(c) || c == '-'; }

// A hyphen starts a name if a name start or a second hyphen follows, so "-5" is no name. Backslash
// escapes are not recognised.
bool StartsName(std::string_view text) {
    if (text.empty()) return false;
    if (IsNameStart(text[0])) return true;
    return text[0] == '-' && text.size() > 1 && (IsNameStart(text[1]) || text[1] == '-');
}

// Does not check the first character, which could be a digit; the tokenizer asks StartsName before
// it comes here.
std::string_view LeadingName(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && IsNameCharacter(text[end])) ++end;
    return text.substr(0, end);
}

// A number's value as a finite double: what no double holds counts as the
// largest one, as CSS clamps values beyond an implementation's range.
double FiniteNumber(double value) {
    // An infinity becomes the largest double, which keeps later steps defined: fmod of an infinity
    // in Hue would give a NaN.
    constexpr double kLargest = std::numeric_limits<double>::max();
    return Clamped(value, -kLargest, kLargest);
}

// Numbers, percentages, dimensions (a number with its unit), idents, commas
// and slashes, with the blanks between them skipped; blanks are needed only
// where two tokens would otherwise run together ("10%20%30%" is three).
class Tokens {
public:
    explicit Tokens(std::string_view text) : rest_(text) {}

    // Takes one token off the front of rest_. Numbers are tried before names, so a sign goes with
    // the digits after it: "10-5" is the number 10 and then the number -5. At the end of the text
    // it gives kEnd however often it is called.
    Token Next() {
        while (!rest_.empty() && IsCssBlank(rest_.front())) rest_.remove_prefix(1);
        if (rest_.empty()) return Token();
        // A length of 0 means that no number starts here, and the tests below go on.
        if (std::size_t length = CssNumberLength(rest_)) return NumberToken(length);
        if (StartsName(rest_)) {
            // TakeName has moved rest_ past the name, so the next character shows whether a
            // parenthesis follows directly.
            Token token(TokenType::kIdent, 0, TakeName());
            // A function inside (calc() and the like) is not read.
            if (!rest_.empty() && rest_.front() == '(') token.type = TokenType::kInvalid;
            return token;
        }
        char c = rest_.front();
        // The character is consumed even if it fits no token, so a call that finds text left also
        // makes it shorter.
        rest_.remove_prefix(1);
        if (c == ',') return Token(TokenType::kComma);
        if (c == '/') return Token(TokenType::kSlash);
        return Token(TokenType::kInvalid);
    }

private:
    std::string_view TakeName() {
        std::string_view name = LeadingName(rest_);
        rest_.remove_prefix(name.size());
        return name;
    }

    // The '%' or the unit must follow the digits directly: "50%" is one percentage and "0.5turn"
    // one dimension, but "90 deg" is a number and then an ident, which adds up to one component
    // too many.
    Token NumberToken(std::size_t length) {
        Token token(TokenType::kNumber, FiniteNumber(CssNumberValue(rest_.substr(0, length))));
        rest_.remove_prefix(length);
        if (!rest_.empty() && rest_.front() == '%') {
            rest_.remove_prefix(1);
            token.type = TokenType::kPercentage;
        } else if (StartsName(rest_)) {
            token.type = TokenType::kDimension;
            token.name = TakeName();
        }
        return token;
    }

    // What is left to read; tokens are cut from its front, so whoever shares this object goes on
    // where the last reader stopped.
    std::string_view rest_;
};

// Tells whether a token can stand as a component at all. Whether its type suits the place is
// decided later, by Scaled and Hue.
bool IsComponent(const Token& token) {
    return token.type == TokenType::kNumber || token.type == TokenType::kPercentage ||
           token.type == TokenType::kDimension || token.type == TokenType::kIdent;
}

// Three components and an optional alpha: all separated by commas (the
// legacy form), or by blanks with "/" before the alpha (the modern form).
struct Arguments {
    std::array<Token, 4> items;
    // How many of items are filled: 3 or 4 once ReadArguments has succeeded.
    std::size_t count = 0;
    // Set for the legacy form. The colour functions look at it to refuse that form, or to refuse
    // "none" and mixed types within it.
    bool commas = false;
};

// Reads up to the end of the tokens. At the top of the loop, token is the next candidate for a
// component; the separator after it is looked at before the loop goes round. "1 2 3 / 0.5" and "1,
// 2, 3, 0.5" both give four items, the second with commas set.
std::optional<Arguments> ReadArguments(Tokens& tokens) {
    Arguments arguments;
    Token token = tokens.Next();
    for (;;) {
        // The count is tested before the write below, which keeps a fifth component out of the
        // array. A comma at the end of the text is refused here as well, since the end token is no
        // component.
        if (!IsComponent(token) || arguments.count == 4) return std::nullopt;
        arguments.items[arguments.count++] = token;
        token = tokens.Next();
        if (token.type == TokenType::kEnd) break;
        // The separator after the first component settles the form for the rest: in "1 2, 3" the
        // comma comes too late and is refused below.
        if (arguments.count == 1 && token.type == TokenType::kComma) arguments.commas = true;
        if (arguments.commas) {
            if (token.type != TokenType::kComma) return std::nullopt;
            token = tokens.Next();
        } else if (token.type == TokenType::kSlash) {
            // The slash may stand only between the third component and the alpha, so "1 2 / 3" is
            // refused.
            if (arguments.count != 3) return std::nullopt;
            token = tokens.Next();
            if (!IsComponent(token)) return std::nullopt;
            arguments.items[arguments.count++] = token;
            // The alpha ends the list; anything after it makes the whole invalid.
            if (tokens.Next().type != TokenType::kEnd) return std::nullopt;
            return arguments;
        } else if (token.type == TokenType::kComma) {
            return std::nullopt;
        }
    }
    // Four components reach this point in the modern form when the slash is missing, as in "1 2 3
    // 4". With commas the fourth is the alpha and is fine.
    if (arguments.count < 3 || (!arguments.commas && arguments.count == 4)) return std::nullopt;
    return arguments;
}

bool IsNone(const Token& token) {
    return token.type == TokenType::kIdent && EqualsIgnoringAsciiCase(token.name, "none");
}

// A number as it is, or a percentage scaled so that 100% is hundredPercent;
// none, where the form allows it, is 0.
std::optional<double> Scaled(const Token& token, double hundredPercent, bool noneAllowed) {
    if (token.type == TokenType::kNumber) return token.value;
    // With hundredPercent 255, 50% is 127.5. The product can overflow for a huge percentage, so it
    // is brought back to a finite value.
    if (token.type == TokenType::kPercentage) return FiniteNumber(token.value / 100 * hundredPercent);
    if (noneAllowed && IsNone(token)) return 0.0;
    // Dimensions end here, and so do idents other than an allowed "none".
    return std::nullopt;
}

// A hue in degrees from 0 to 360: a number of degrees, or an angle.
std::optional<double> Hue(const Token& token, bool noneAllowed) {
    struct Unit {
        std::string_view name;
        double degrees;
    };
    // Degrees in one of each unit: 100grad is 90 degrees and 0.5turn is 180.
    constexpr Unit kUnits[] = {{"deg", 1}, {"grad", 0.9}, {"rad", 180 / kPi}, {"turn", 360}};
    double degrees = 0;
    if (token.type == TokenType::kNumber) {
        degrees = token.value;
    } else if (token.type == TokenType::kDimension) {
        auto unit = std::find_if(std::begin(kUnits), std::end(kUnits),
                                 [&](const Unit& u) { return EqualsIgnoringAsciiCase(token.name, u.name); });
        if (unit == std::end(kUnits)) return std::nullopt;
        degrees = FiniteNumber(token.value * unit->degrees);
    } else if (!noneAllowed || !IsNone(token)) {
        // Percentages, unknown idents and, in the legacy form, "none" are refused; an allowed
        // "none" leaves degrees at 0.
        return std::nullopt;
    }
    // The remainder has the sign of the angle: 450 gives 90, while -90 stays -90 and becomes 270
    // on the next line. A tiny negative remainder can round to exactly 360, which the conversions
    // treat like 0.
    double hue = std::fmod(degrees, 360.0);
    return hue < 0 ? hue + 360 : hue;
}

// The alpha after the three components: a number or a percentage, clipped;
// 1 when there is none.
std::optional<double> Alpha(const Arguments& arguments) {
    if (arguments.count < 4) return 1.0;
    // With 1 for a hundred percent, "50%" and "0.5" give the same alpha.
    std::optional<double> alpha = Scaled(arguments.items[3], 1, !arguments.commas);
    if (!alpha) return std::nullopt;
    return Clipped(*alpha);
}

// A function's three components as read, and its alpha.
struct Components {
    // In the units the reading function chose, such as degrees for a hue; the converter that takes
    // them must expect the same.
    std::array<double, 3> values;
    double alpha;
};

// The three components, each read by read(index, token), then the alpha.
template <typename Read>
std::optional<Components> ThreeAndAlpha(const Arguments& arguments, Read read) {
    // Relies on ReadArguments having filled at least three items. One component that cannot be
    // read makes the whole colour empty.
    Components components{};
    for (std::size_t k = 0; k < 3; ++k) {
        std::optional<double> value = read(k, arguments.items[k]);
        if (!value) return std::nullopt;
        components.values[k] = *value;
    }
    std::optional<double> alpha = Alpha(arguments);
    if (!alpha) return std::nullopt;
    components.alpha = *alpha;
    return components;
}

// ---- From each space to sRGB

using Vector = std::array<double, 3>;
using Matrix = std::array<Vector, 3>;

// Multiplies rows by the column vector, so in nested calls the innermost matrix is applied first.
Vector Times(const Matrix& m, const Vector& v) {
    auto row = [&](std::size_t k) { return m[k][0] * v[0] + m[k][1] * v[1] + m[k][2] * v[2]; };
    return {row(0), row(1), row(2)};
}

template <typename Function>
Vector EachOf(const Vector& v, Function f) {
    return {f(v[0]), f(v[1]), f(v[2])};
}

// The rows give linear red, green and blue. The D65 white, about (0.9505, 1, 1.0891), comes out as
// (1, 1, 1).
constexpr Matrix kXyzD65ToLinearSrgb = {{
    {3.2409699419045226, -1.537383177570094, -0.4986107602930034},
    {-0.9692436362808796, 1.8759675015077202, 0.04155505740717559},
    {0.05563007969699366, -0.20397695888897652, 1.0569715142428786},
}};
// The rows give X, Y and Z. The Y row adds up to 1, so the white of the space has luminance 1.
constexpr Matrix kLinearDisplayP3ToXyzD65 = {{
    {0.4865709486482162, 0.26566769316909306, 0.1982172852343625},
    {0.2289745640697488, 0.6917385218365064, 0.079286914093745},
    {0, 0.04511338185890264, 1.043944368900976},
}};
constexpr Matrix kLinearA98RgbToXyzD65 = {{
    {0.5766690429101305, 0.1855582379065463, 0.1882286462349947},
    {0.29734497525053605, 0.6273635662554661, 0.07529145849399788},
    {0.02703136138641234, 0.07068885253582723, 0.9913375368376388},
}};
// This space has D50 as its white, so its results must go through FromXyzD50 rather than
// FromXyzD65.
constexpr Matrix kLinearProPhotoToXyzD50 = {{
    {0.79776664490064230, 0.13518129740053308, 0.03134773412839220},
    {0.28807482881940130, 0.71183523424187300, 0.00008993693872564},
    {0, 0, 0.82510460251046020},
}};
constexpr Matrix kLinearRec2020ToXyzD65 = {{
    {0.6369580483012914, 0.14461690358620832, 0.1688809751641721},
    {0.2627002120112671, 0.6779980715188708, 0.05930171646986196},
    {0, 0.028072693049087428, 1.060985057710791},
}};
// Bradford's chromatic adaptation.
constexpr Matrix kXyzD50ToXyzD65 = {{
    {0.955473421488075, -0.02309845494876471, 0.06325924320057072},
    {-0.0283697093338637, 1.0099953980813041, 0.021041441191917323},
    {0.012314014864481998, -0.020507649298898964, 1.330365926242124},
}};
// The first column is all ones: with a and b at 0 the three roots equal the lightness, which makes
// a neutral grey.
constexpr Matrix kOklabToLmsCubeRoots = {{
    {1, 0.3963377773761749, 0.2158037573099136},
    {1, -0.1055613458156586, -0.0638541728258133},
    {1, -0.0894841775298119, -1.2914855480194092},
}};
// Takes the cone responses after they have been cubed, not their roots.
constexpr Matrix kLmsToXyzD65 = {{
    {1.2268798758459243, -0.5578149944602171, 0.2813910456659647},
    {-0.0405757452148008, 1.1122868032803170, -0.0717110580655164},
    {-0.0763729366746601, -0.4214933324022432, 1.5869240198367816},
}};
// X, Y and Z of the D50 white from its chromaticity x = 0.3457, y = 0.3585, scaled to Y = 1: about
// (0.9643, 1, 0.8251).
constexpr Vector kD50White = {0.3457 / 0.3585, 1, (1 - 0.3457 - 0.3585) / 0.3585};

// The transfer functions, odd: negative values keep their sign.
double SrgbToLinear(double c) {
    // The power is taken of the magnitude, because pow of a negative base with a fractional
    // exponent gives a NaN; copysign puts the sign back. An encoded 0.5 becomes about 0.214.
    double magnitude = std::abs(c);
    if (magnitude <= 0.04045) return c / 12.92;
    return std::copysign(std::pow((magnitude + 0.055) / 1.055, 2.4), c);
}

double LinearToSrgb(double c) {
    double magnitude = std::abs(c);
    // The inverse of SrgbToLinear: its limit 0.0031308 times 12.92 is about 0.04045, the limit
    // used there.
    if (magnitude <= 0.0031308) return 12.92 * c;
    return std::copysign(1.055 * std::pow(magnitude, 1 / 2.4) - 0.055, c);
}

double A98RgbToLinear(double c) { return std::copysign(std::pow(std::abs(c), 563.0 / 256), c); }

double ProPhotoToLinear(double c) {
    double magnitude = std::abs(c);
    // The two pieces meet at the limit: 0.03125 / 16 and 0.03125 to the power 1.8 are both 2^-9.
    if (magnitude <= 16.0 / 512) return c / 16;
    return std::copysign(std::pow(magnitude, 1.8), c);
}

double Rec2020ToLinear(double c) {
    constexpr double kAlpha = 1.09929682680944, kBeta = 0.018053968510807;
    double magnitude = std::abs(c);
    // The limit lies on the encoded side, at about 0.0812; below it the curve is a straight line,
    // so 0.045 becomes 0.01.
    if (magnitude < 4.5 * kBeta) return c / 4.5;
    return std::copysign(std::pow((magnitude + kAlpha - 1) / kAlpha, 1 / 0.45), c);
}

// A colour outside sRGB is cut channel by channel, which can shift its hue. The alpha is taken as
// it is, since Alpha has clipped it already.
CssColour ClippedSrgb(const Vector& srgb, double alpha) {
    return {Clipped(srgb[0]), Clipped(srgb[1]), Clipped(srgb[2]), alpha};
}

// The matrix works on linear light, so the encoding comes after it and the clipping last.
CssColour FromXyzD65(const Vector& xyz, double alpha) {
    return ClippedSrgb(EachOf(Times(kXyzD65ToLinearSrgb, xyz), LinearToSrgb), alpha);
}

// Adapts from the D50 white to the D65 one, so that a D50 white ends up as sRGB white.
CssColour FromXyzD50(const Vector& xyz, double alpha) { return FromXyzD65(Times(kXyzD50ToXyzD65, xyz), alpha); }

CssColour FromLab(const Vector& lab, double alpha) {
    constexpr double kKappa = 24389.0 / 27, kEpsilon = 216.0 / 24389;
    const auto& [lightness, a, b] = lab;
    // A lightness of 50 gives f1 = 66 / 116, about 0.569, and a luminance of about 0.184. With a
    // and b at 0 the other two terms equal f1, and the result is the white scaled down: a grey.
    double f1 = (lightness + 16) / 116;
    double f0 = a / 500 + f1;
    double f2 = f1 - b / 200;
    // Undoes Lab's cube root, or the straight line that replaces it close to black.
    auto component = [&](double f) { return f * f * f > kEpsilon ? f * f * f : (116 * f - 16) / kKappa; };
    // kKappa * kEpsilon is 8, so the choice between cube and line can be made on the lightness
    // itself.
    double y = lightness > kKappa * kEpsilon ? f1 * f1 * f1 : lightness / kKappa;
    return FromXyzD50({component(f0) * kD50White[0], y * kD50White[1], component(f2) * kD50White[2]}, alpha);
}

CssColour FromOklab(const Vector& lab, double alpha) {
    // Cubing undoes the cube roots and keeps the sign of negative values.
    Vector lms = EachOf(Times(kOklabToLmsCubeRoots, lab), [](double c) { return c * c * c; });
    return FromXyzD65(Times(kLmsToXyzD65, lms), alpha);
}

double Radians(double degrees) { return degrees * kPi / 180; }

// Takes the hue in degrees and the other two from 0 to 1. The offsets 0, 8 and 4 give red, green
// and blue: for hue 120, saturation 1 and lightness 0.5, k is 4, 0 and 8, and the channels are 0,
// 1 and 0.
Vector HslToSrgb(double hue, double saturation, double lightness) {
    auto f = [&](double n) {
        double k = std::fmod(n + hue / 30, 12);
        double a = saturation * std::min(lightness, 1 - lightness);
        return lightness - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
    };
    return {f(0), f(8), f(4)};
}

// ---- The colour functions, from their arguments

std::optional<CssColour> Rgb(const Arguments& arguments) {
    // The legacy form takes all numbers or all percentages.
    const std::array<Token, 4>& items = arguments.items;
    // Three idents or three dimensions are alike too and pass this test; Scaled then refuses them,
    // as "none" is not allowed with commas.
    if (arguments.commas && !(items[0].type == items[1].type && items[1].type == items[2].type)) return std::nullopt;
    std::optional<Components> rgb = ThreeAndAlpha(
        arguments, [&](std::size_t, const Token& token) { return Scaled(token, 255, !arguments.commas); });
    if (!rgb) return std::nullopt;
    // Clamped before the division, so 300 counts as 255. Fractions are kept: 50% is 127.5 and
    // gives 0.5.
    auto channel = [&](std::size_t k) { return Clamped(rgb->values[k], 0, 255) / 255; };
    return CssColour{channel(0), channel(1), channel(2), rgb->alpha};
}

// Saturation, lightness, whiteness and blackness: percentages, and in the
// modern form numbers as percentages; clamped to [0, 1].
std::optional<double> Fraction100(const Token& token, bool modern) {
    // "hsl(120, 50, 50)" is refused here, while "hsl(120 50 50)" is read as 50% twice.
    if (!modern && token.type != TokenType::kPercentage) return std::nullopt;
    std::optional<double> value = Scaled(token, 100, modern);
    if (!value) return std::nullopt;
    return Clamped(*value / 100, 0, 1);
}

std::optional<CssColour> Hsl(const Arguments& arguments) {
    const bool modern = !arguments.commas;
    std::optional<Components> hsl = ThreeAndAlpha(arguments, [&](std::size_t k, const Token& token) {
        return k == 0 ? Hue(token, modern) : Fraction100(token, modern);
    });
    if (!hsl) return std::nullopt;
    const auto& [hue, saturation, lightness] = hsl->values;
    return ClippedSrgb(HslToSrgb(hue, saturation, lightness), hsl->alpha);
}

std::optional<CssColour> Hwb(const Arguments& arguments) {
    // hwb() has no form with commas.
    if (arguments.commas) return std::nullopt;
    std::optional<Components> hwb = ThreeAndAlpha(arguments, [](std::size_t k, const Token& token) {
        return k == 0 ? Hue(token, true) : Fraction100(token, true);
    });
    if (!hwb) return std::nullopt;
    const double hue = hwb->values[0], whiteness = hwb->values[1], blackness = hwb->values[2];
    // Whiteness and blackness that fill the whole leave no room for the hue; their ratio gives the
    // grey: 60% and 90% give 0.6 / 1.5 = 0.4. Without this branch the factor 1 - whiteness -
    // blackness below could turn negative.
    if (whiteness + blackness >= 1) {
        double grey = whiteness / (whiteness + blackness);
        return CssColour{grey, grey, grey, hwb->alpha};
    }
    // The pure hue is squeezed between whiteness and 1 - blackness: with 0.2 and 0.4, a channel of
    // 1 becomes 0.6 and one of 0 becomes 0.2.
    Vector rgb = EachOf(HslToSrgb(hue, 1, 0.5), [&](double c) { return c * (1 - whiteness - blackness) + whiteness; });
    return ClippedSrgb(rgb, hwb->alpha);
}

// The lightness (clamped to [0, full]), then the other two components as
// read gives them; the modern form only.
template <typename Read>
std::optional<Components> LightnessAnd(const Arguments& arguments, double fullLightness, Read read) {
    if (arguments.commas) return std::nullopt;
    // The return type is spelled out because the branches return an optional, nullopt and a plain
    // double, from which none could be deduced.
    return ThreeAndAlpha(arguments, [&](std::size_t k, const Token& token) -> std::optional<double> {
        if (k > 0) return read(k, token);
        std::optional<double> lightness = Scaled(token, fullLightness, true);
        if (!lightness) return std::nullopt;
        return Clamped(*lightness, 0, fullLightness);
    });
}

// Chroma (not below 0) or hue, of lch() and oklch().
std::optional<double> ChromaOrHue(std::size_t k, const Token& token, double fullChroma) {
    if (k == 2) return Hue(token, true);
    std::optional<double> chroma = Scaled(token, fullChroma, true);
    if (!chroma) return std::nullopt;
    // A negative chroma would turn the colour to the opposite hue in FromPolar, so it counts as 0.
    return std::max(*chroma, 0.0);
}

// Lightness, chroma and hue as lightness, a and b.
Vector FromPolar(const Components& lch) {
    const auto& [lightness, chroma, hue] = lch.values;
    // The hue is the angle in the plane of a and b: at 90 degrees a is about 0 and b is the
    // chroma.
    return {lightness, chroma * std::cos(Radians(hue)), chroma * std::sin(Radians(hue))};
}

std::optional<CssColour> Lab(const Arguments& arguments) {
    std::optional<Components> lab =
        LightnessAnd(arguments, 100, [](std::size_t, const Token& token) { return Scaled(token, 125, true); });
    if (!lab) return std::nullopt;
    return FromLab(lab->values, lab->alpha);
}

std::optional<CssColour> Lch(const Arguments& arguments) {
    std::optional<Components> lch =
        LightnessAnd(arguments, 100, [](std::size_t k, const Token& token) { return ChromaOrHue(k, token, 150); });
    if (!lch) return std::nullopt;
    return FromLab(FromPolar(*lch), lch->alpha);
}

std::optional<CssColour> Oklab(const Arguments& arguments) {
    std::optional<Components> lab =
        LightnessAnd(arguments, 1, [](std::size_t, const Token& token) { return Scaled(token, 0.4, true); });
    if (!lab) return std::nullopt;
    return FromOklab(lab->values, lab->alpha);
}

std::optional<CssColour> Oklch(const Arguments& arguments) {
    std::optional<Components> lch =
        LightnessAnd(arguments, 1, [](std::size_t k, const Token& token) { return ChromaOrHue(k, token, 0.4); });
    if (!lch) return std::nullopt;
    return FromOklab(FromPolar(*lch), lch->alpha);
}

// The spaces of color(), with what takes their coordinates to sRGB.
struct PredefinedSpace {
    std::string_view name;
    // Takes the coordinates as written, possibly outside [0, 1], and returns clipped sRGB. The
    // lambdas in the table capture nothing, which lets them convert to this pointer.
    CssColour (*toSrgb)(const Vector& coordinates, double alpha);
};

constexpr PredefinedSpace kPredefinedSpaces[] = {
    {"srgb", [](const Vector& c, double alpha) { return ClippedSrgb(c, alpha); }},
    {"srgb-linear", [](const Vector& c, double alpha) { return ClippedSrgb(EachOf(c, LinearToSrgb), alpha); }},
    {"display-p3",
     [](const Vector& c, double alpha) {
         // The transfer function is undone before the matrix, which holds for linear light.
         return FromXyzD65(Times(kLinearDisplayP3ToXyzD65, EachOf(c, SrgbToLinear)), alpha);
     }},
    {"a98-rgb",
     [](const Vector& c, double alpha) {
         return FromXyzD65(Times(kLinearA98RgbToXyzD65, EachOf(c, A98RgbToLinear)), alpha);
     }},
    {"prophoto-rgb",
     [](const Vector& c, double alpha) {
         return FromXyzD50(Times(kLinearProPhotoToXyzD50, EachOf(c, ProPhotoToLinear)), alpha);
     }},
    {"rec2020",
     [](const Vector& c, double alpha) {
         return FromXyzD65(Times(kLinearRec2020ToXyzD65, EachOf(c, Rec2020ToLinear)), alpha);
     }},
    {"xyz", FromXyzD65},
    {"xyz-d50", FromXyzD50},
    {"xyz-d65", FromXyzD65},
};

// color(space c1 c2 c3 [/ alpha]): 100% is 1, nothing clamped before the
// conversion.
std::optional<CssColour> ColorFunction(Tokens& tokens) {
    // The name of the space is taken off first; ReadArguments then goes on with the same tokens,
    // which is why they are passed by reference.
    Token space = tokens.Next();
    if (space.type != TokenType::kIdent) return std::nullopt;
    auto found =
        std::find_if(std::begin(kPredefinedSpaces), std::end(kPredefinedSpaces),
                     [&](const PredefinedSpace& known) { return EqualsIgnoringAsciiCase(space.name, known.name); });
    if (found == std::end(kPredefinedSpaces)) return std::nullopt;
    std::optional<Arguments> arguments = ReadArguments(tokens);
    if (!arguments || arguments->commas) return std::nullopt;
    std::optional<Components> c =
        ThreeAndAlpha(*arguments, [](std::size_t, const Token& token) { return Scaled(token, 1, true); });
    if (!c) return std::nullopt;
    return found->toSrgb(c->values, c->alpha);
}

// name(arguments), the name in any case.
std::optional<CssColour> FunctionColour(std::string_view name, std::string_view text) {
    using Function = std::optional<CssColour> (*)(const Arguments&);
    struct Named {
        std::string_view name;
        Function function;
    };
    // The names with and without the final 'a' share a function, because the alpha is optional in
    // both.
    constexpr Named kFunctions[] = {{"rgb", Rgb}, {"rgba", Rgb}, {"hsl", Hsl},     {"hsla", Hsl},   {"hwb", Hwb},
                                    {"lab", Lab}, {"lch", Lch},  {"oklab", Oklab}, {"oklch", Oklch}};
    Tokens tokens(text);
    // Handled apart from the table: ReadArguments would count the name of the space as the first
    // component.
    if (EqualsIgnoringAsciiCase(name, "color")) return ColorFunction(tokens);
    for (const Named& function : kFunctions) {
        if (!EqualsIgnoringAsciiCase(name, function.name)) continue;
        std::optional<Arguments> arguments = ReadArguments(tokens);
        if (!arguments) return std::nullopt;
        return function.function(*arguments);
    }
    return std::nullopt;
}

// A colour without anything after it.
std::optional<CssColour> PlainColour(std::string_view text) {
    // The looks at the first and last character below need a text that is not empty.
    if (text.empty()) return std::nullopt;
    if (text[0] == '#') return HexColour(text.substr(1));
    std::size_t open = text.find('(');
    if (open != std::string_view::npos) {
        // With the last character known to be ')', the text has at least open + 2 characters and
        // the length below cannot wrap. For "rgb(1 2 3)", open is 3 and the arguments are the 10 -
        // 3 - 2 = 5 characters "1 2 3".
        if (text.back() != ')') return std::nullopt;
        return FunctionColour(text.substr(0, open), text.substr(open + 1, text.size() - open - 2));
    }
    // Not in the table of names, whose entries get alpha 1.
    if (EqualsIgnoringAsciiCase(text, "transparent")) return CssColour{0, 0, 0, 0};
    return NamedColourValue(text);
}

// Where the blanks before an "icc-color(...)" that ends the text begin, or npos.
std::size_t IccColourStart(std::string_view text) {
    // Starts at 1, so a blank has to stand before the word. Positions where no word begins after a
    // blank are skipped.
    for (std::size_t at = 1; at < text.size(); ++at) {
        if (!IsCssBlank(text[at - 1]) || IsCssBlank(text[at])) continue;
        std::string_view rest = text.substr(at);
        // Gives the last blank before the word; earlier ones are left for the caller to trim. In
        // "red  icc-color(x)" that is position 4, and the text before it is "red ".
        if (StartsWithIgnoringAsciiCase(rest, "icc-color(") && rest.back() == ')') return at - 1;
    }
    return std::string_view::npos;
}

// A trimmed colour, or one followed by blanks and an icc-color(...).
std::optional<CssColour> ColourWithIcc(std::string_view text) {
    // The whole text is tried first. "rgb(1 2 3) icc-color(x)" fails there, because the inner ')'
    // becomes an invalid token, and goes on to be split.
    if (std::optional<CssColour> colour = PlainColour(text)) return colour;
    std::size_t icc = IccColourStart(text);
    if (icc == std::string_view::npos) return std::nullopt;
    // What icc-color() holds is not read; the colour before it is the result.
    return PlainColour(TrimCssBlanks(text.substr(0, icc)));
}

// A trimmed number, or percentage as its fraction.
std::optional<double> NumberOrPercentage(std::string_view text) {
    const bool percent = !text.empty() && text.back() == '%';
    if (percent) text.remove_suffix(1);
    // The number must fill the text: "%" alone and "50 %" are both refused.
    if (text.empty() || CssNumberLength(text) != text.size()) return std::nullopt;
    double number = CssNumberValue(text);
    return percent ? number / 100.0 : number;
}

// The keyword has to be the whole text, in any case. Opacity passes false, so "currentcolor" is
// not accepted there.
std::optional<CssKeyword> Keyword(std::string_view text, bool currentColourToo) {
    if (currentColourToo && EqualsIgnoringAsciiCase(text, "currentcolor")) return CssKeyword::kCurrentColour;
    if (EqualsIgnoringAsciiCase(text, "inherit")) return CssKeyword::kInherit;
    if (EqualsIgnoringAsciiCase(text, "initial")) return CssKeyword::kInitial;
    if (EqualsIgnoringAsciiCase(text, "unset")) return CssKeyword::kUnset;
    return std::nullopt;
}

}  // namespace

std::string_view TrimCssBlanks(std::string_view text) {
    while (!text.empty() && IsCssBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsCssBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Does not trim: a blank at either end, a unit or a '%' makes the length differ and gives nothing.
std::optional<double> ReadCssNumber(std::string_view text) {
    if (text.empty() || CssNumberLength(text) != text.size()) return std::nullopt;
    return CssNumberValue(text);
}

std::optional<double> ReadCssNumberOrPercentage(std::string_view text) {
    return NumberOrPercentage(TrimCssBlanks(text));
}

// Takes colours alone; "inherit", "currentcolor" and the other keywords give nothing here and need
// ReadCssColourValue.
std::optional<CssColour> ReadCssColour(std::string_view text) { return ColourWithIcc(TrimCssBlanks(text)); }

std::optional<CssColourValue> ReadCssColourValue(std::string_view text) {
    text = TrimCssBlanks(text);
    // With a keyword the colour is left at its default, so the caller has to look at the keyword
    // first.
    if (std::optional<CssKeyword> keyword = Keyword(text, true)) return CssColourValue{*keyword, {}};
    if (std::optional<CssColour> colour = ColourWithIcc(text)) return CssColourValue{CssKeyword::kNone, *colour};
    return std::nullopt;
}

std::optional<CssOpacityValue> ReadCssOpacity(std::string_view text) {
    text = TrimCssBlanks(text);
    // The 1 beside a keyword only fills the place; the keyword is what counts.
    if (std::optional<CssKeyword> keyword = Keyword(text, false)) return CssOpacityValue{*keyword, 1};
    std::optional<double> value = NumberOrPercentage(text);
    if (!value) return std::nullopt;
    // "150%" becomes 1 and "-0.2" becomes 0, rather than being refused.
    return CssOpacityValue{CssKeyword::kNone, Clamped(*value, 0, 1)};
}

// Gives the next declaration and moves rest past it, so it is called until it returns false; name
// and value are then left as they were. For "fill: red; x; stroke:blue" it gives fill and red,
// skips "x", then gives stroke and blue.
bool NextDeclaration(std::string_view& rest, std::string_view& name, std::string_view& value) {
    constexpr std::string_view kImportant = "important";
    while (!rest.empty()) {
        std::size_t end = std::min(rest.find(';'), rest.size());
        std::string_view declaration = rest.substr(0, end);
        // Drops the ';' too; the minimum covers a last declaration that has none.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        std::size_t colon = declaration.find(':');
        // A piece without a colon, such as the empty one between two semicolons, is passed over
        // and does not end the reading.
        if (colon == std::string_view::npos) continue;
        // The first colon divides the two, so the value may hold more of them. The name can be
        // empty.
        name = TrimCssBlanks(declaration.substr(0, colon));
        value = TrimCssBlanks(declaration.substr(colon + 1));
        // Takes off a closing "!important" in any case, with or without blanks around the '!':
        // "red ! important" leaves "red". Without the '!' the word stays part of the value.
        if (value.size() >= kImportant.size() &&
            EqualsIgnoringAsciiCase(value.substr(value.size() - kImportant.size()), kImportant)) {
            std::string_view before = TrimCssBlanks(value.substr(0, value.size() - kImportant.size()));
            if (!before.empty() && before.back() == '!') value = TrimCssBlanks(before.substr(0, before.size() - 1));
        }
        return true;
    }
    return false;
}
