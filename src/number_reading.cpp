#include "number_reading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

// Significant decimal digits kept of a long number. Every halfway point
// between two doubles has at most 767 of them, so with the dropped digits
// standing in as one non-zero digit after these, rounding stays exact.
constexpr std::size_t kDecimalDigitsKept = 800;
// A double has 53 bits: 20 hexadecimal digits leave room for the rounding.
constexpr std::size_t kHexDigitsKept = 20;
// Written exponents saturate here, far beyond any text's number of digits.
constexpr std::int64_t kExponentCap = 1'000'000'000'000'000;
// Integer magnitudes saturate here, beyond the 32-bit range.
constexpr std::uint64_t kIntegerCap = std::uint64_t{1} << 32;

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The digit's value in bases up to 16; 16 for every other byte.
int DigitValue(char c) {
    if (IsDecimalDigit(c)) return c - '0';
    char lower = AsciiLower(c);
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return 16;
}

// What NAN(...) may hold between its parentheses.
bool IsNanCharacter(char c) {
    char lower = AsciiLower(c);
    return IsDecimalDigit(c) || (lower >= 'a' && lower <= 'z') || c == '_';
}

bool HasWordAt(std::string_view text, std::size_t at, std::string_view lowerWord) {
    if (text.size() - at < lowerWord.size()) return false;
    for (std::size_t i = 0; i < lowerWord.size(); ++i) {
        if (AsciiLower(text[at + i]) != lowerWord[i]) return false;
    }
    return true;
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    return at;
}

// Reads an optional sign; true for '-'.
bool ReadSign(std::string_view text, std::size_t& at) {
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return false;
    return text[at++] == '-';
}

// The digits of a number with an optional point, without leading zeros: the
// value is 0.digits times base to the power of point.
struct Significand {
    char digits[kDecimalDigitsKept + 32];  // room for a last digit and the exponent
    std::size_t kept = 0;
    bool inexact = false;    // a non-zero digit was dropped
    std::int64_t point = 0;  // digits before the point, from the first significant one
    bool any = false;        // any digit at all, zeros included
};

// Scans digits of the base and one point from at; gives the end of the scan.
std::size_t ScanSignificand(std::string_view text, std::size_t at, int base, std::size_t limit, Significand& s) {
    bool afterPoint = false;
    for (; at < text.size(); ++at) {
        char c = text[at];
        if (c == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        int digit = DigitValue(c);
        if (digit >= base) break;
        s.any = true;
        if (digit == 0 && s.kept == 0) {
            if (afterPoint) --s.point;
            continue;
        }
        if (s.kept < limit) {
            s.digits[s.kept++] = c;
        } else if (digit != 0) {
            s.inexact = true;
        }
        if (!afterPoint) ++s.point;
    }
    if (!s.inexact) {
        while (s.kept > 0 && s.digits[s.kept - 1] == '0') --s.kept;
    }
    return at;
}

// An exponent after the marker letter, with an optional sign and at least one
// decimal digit; without one the marker is not part of the number.
std::size_t ScanExponent(std::string_view text, std::size_t at, char marker, std::int64_t& exponent) {
    if (at >= text.size() || AsciiLower(text[at]) != marker) return at;
    std::size_t i = at + 1;
    bool negative = ReadSign(text, i);
    if (i >= text.size() || !IsDecimalDigit(text[i])) return at;
    std::int64_t value = 0;
    for (; i < text.size() && IsDecimalDigit(text[i]); ++i)
        value = std::min(value * 10 + (text[i] - '0'), kExponentCap);
    exponent = negative ? -value : value;
    return i;
}

// Digits, then the dropped digits as one more, then the exponent marker and
// the power of the base the digits are scaled by, for std::from_chars.
const char* BoundedText(Significand& s, char marker, std::int64_t scale, std::int64_t scaleStep) {
    char* end = s.digits + s.kept;
    if (s.inexact) {
        *end++ = '1';
        scale -= scaleStep;
    }
    *end++ = marker;
    return std::to_chars(end, std::end(s.digits), scale).ptr;
}

// std::from_chars reports a result of 0 or infinity as out of range and sets
// nothing: which of the two it is follows from the magnitude.
double ConvertBounded(Significand& s, const char* end, std::chars_format format, bool large) {
    double value = 0;
    if (std::from_chars(s.digits, end, value, format).ec == std::errc::result_out_of_range) {
        return large ? HUGE_VAL : 0.0;
    }
    return value;
}

// The common case, in one pass: a decimal number whose significant digits,
// trailing zeros included, fit into 19 decimal digits.
struct ShortDecimal {
    std::uint64_t digits = 0;     // the first 19 significant digits
    std::size_t significant = 0;  // all of them
    std::int64_t point = 0;       // digits before the point, from the first significant one
    bool any = false;             // any digit at all, zeros included
};

std::size_t ScanShortDecimal(std::string_view text, std::size_t at, ShortDecimal& d) {
    constexpr std::size_t kDigitsInUint64 = 19;
    bool afterPoint = false;
    for (; at < text.size(); ++at) {
        char c = text[at];
        if (c == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (!IsDecimalDigit(c)) break;
        d.any = true;
        if (c == '0' && d.significant == 0) {
            if (afterPoint) --d.point;
            continue;
        }
        if (d.significant < kDigitsInUint64) d.digits = d.digits * 10 + static_cast<std::uint64_t>(c - '0');
        ++d.significant;
        if (!afterPoint) ++d.point;
    }
    return at;
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Digits and a power of ten that are both exact doubles give the correctly
// rounded value in one multiplication or division.
bool ExactShortDecimal(const ShortDecimal& d, std::int64_t exponent, double& value) {
    constexpr std::uint64_t kLargestExactInteger = std::uint64_t{1} << 53;
    constexpr std::int64_t kLargestExactPower = 22;
    if (d.significant > 19 || d.digits > kLargestExactInteger) return false;
    std::int64_t scale = d.point + exponent - static_cast<std::int64_t>(d.significant);
    if (scale < -kLargestExactPower || scale > kLargestExactPower) return false;
    auto exact = static_cast<double>(d.digits);
    double power = kPowersOfTen[scale < 0 ? -scale : scale];
    value = scale < 0 ? exact / power : exact * power;
    return true;
}

double DecimalValue(Significand& s, std::int64_t exponent) {
    if (s.kept == 0) return 0;
    std::int64_t magnitude = s.point + exponent;  // the value is below 10^magnitude
    if (magnitude > 310) return HUGE_VAL;
    if (magnitude < -330) return 0;
    std::int64_t scale = magnitude - static_cast<std::int64_t>(s.kept);
    return ConvertBounded(s, BoundedText(s, 'e', scale, 1), std::chars_format::general, magnitude > 0);
}

double HexValue(Significand& s, std::int64_t exponent) {
    if (s.kept == 0) return 0;
    std::int64_t magnitude = 4 * s.point + exponent;  // the value is below 2^magnitude
    if (magnitude > 1100) return HUGE_VAL;
    if (magnitude < -1200) return 0;
    std::int64_t scale = magnitude - 4 * static_cast<std::int64_t>(s.kept);
    return ConvertBounded(s, BoundedText(s, 'p', scale, 4), std::chars_format::hex, magnitude > 0);
}

// INF, INFINITY, NAN or NAN(chars) at at; false when none of them stands there.
bool ReadSpecialValue(std::string_view text, std::size_t& at, double& value) {
    if (HasWordAt(text, at, "inf")) {
        at += HasWordAt(text, at + 3, "inity") ? 8u : 3u;
        value = HUGE_VAL;
        return true;
    }
    if (!HasWordAt(text, at, "nan")) return false;
    at += 3;
    if (at < text.size() && text[at] == '(') {
        std::size_t close = at + 1;
        while (close < text.size() && IsNanCharacter(text[close])) ++close;
        if (close < text.size() && text[close] == ')') at = close + 1;
    }
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
}

// A hexadecimal number whose "0x" stands at at.
void ReadHexadecimal(std::string_view text, std::size_t& at, double& value) {
    Significand s;
    std::size_t end = ScanSignificand(text, at + 2, 16, kHexDigitsKept, s);
    if (!s.any) {  // "0x" without a digit: the 0 alone
        at += 1;
        value = 0;
        return;
    }
    std::int64_t exponent = 0;
    at = ScanExponent(text, end, 'p', exponent);
    value = HexValue(s, exponent);
}

// A decimal number that begins at at.
void ReadDecimal(std::string_view text, std::size_t& at, double& value) {
    ShortDecimal d;
    std::int64_t exponent = 0;
    std::size_t start = at;
    at = ScanExponent(text, ScanShortDecimal(text, at, d), 'e', exponent);
    if (d.significant == 0) {
        value = 0;
    } else if (!ExactShortDecimal(d, exponent, value)) {
        Significand s;
        ScanSignificand(text, start, 10, kDecimalDigitsKept, s);
        value = DecimalValue(s, exponent);
    }
}

// The number without its sign at at; false when none begins there.
bool ReadMagnitude(std::string_view text, std::size_t& at, double& value) {
    if (at >= text.size()) return false;
    char c = text[at];
    bool pointThenDigit = c == '.' && at + 1 < text.size() && IsDecimalDigit(text[at + 1]);
    if (!IsDecimalDigit(c) && !pointThenDigit) return ReadSpecialValue(text, at, value);
    if (c == '0' && at + 1 < text.size() && AsciiLower(text[at + 1]) == 'x') {
        ReadHexadecimal(text, at, value);
    } else {
        ReadDecimal(text, at, value);
    }
    return true;
}

std::int32_t Saturated(bool negative, std::uint64_t magnitude) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    if (!negative) return static_cast<std::int32_t>(std::min(magnitude, kMax));
    if (magnitude > kMax) return std::numeric_limits<std::int32_t>::min();
    return -static_cast<std::int32_t>(magnitude);
}

// Digits of the base from at, saturated; gives the end of the digits.
std::size_t ScanInteger(std::string_view text, std::size_t at, int base, std::uint64_t& magnitude) {
    for (; at < text.size(); ++at) {
        int digit = DigitValue(text[at]);
        if (digit >= base) break;
        magnitude =
            std::min(magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit), kIntegerCap);
    }
    return at;
}

// One "%i": blanks, a sign, then 0x and hexadecimal digits, 0 and octal
// digits, or decimal digits. "0x" without a digit reads as 0 and the scan
// goes on after the x. False when no digit was read.
bool ScanOneInteger(std::string_view text, std::size_t& at, std::int32_t& value) {
    std::size_t i = SkipBlanks(text, at);
    bool negative = ReadSign(text, i);
    bool any = false;
    int base = 10;
    if (i < text.size() && text[i] == '0') {
        any = true;
        ++i;
        base = 8;
        if (i < text.size() && AsciiLower(text[i]) == 'x') {
            base = 16;
            ++i;
        }
    }
    std::uint64_t magnitude = 0;
    std::size_t end = ScanInteger(text, i, base, magnitude);
    if (!any && end == i) return false;
    at = end;
    value = Saturated(negative, magnitude);
    return true;
}

}  // namespace

double ReadReal(std::string_view text, std::size_t* used) {
    std::size_t at = SkipBlanks(text, 0);
    bool negative = ReadSign(text, at);
    double magnitude = 0;
    bool read = ReadMagnitude(text, at, magnitude);
    if (used != nullptr) *used = read ? at : 0;
    if (!read) return 0;
    return negative ? -magnitude : magnitude;
}

std::int32_t ReadDecimalInt32(std::string_view text, std::size_t* used) {
    std::size_t at = SkipBlanks(text, 0);
    bool negative = ReadSign(text, at);
    std::uint64_t magnitude = 0;
    std::size_t end = ScanInteger(text, at, 10, magnitude);
    if (used != nullptr) *used = end > at ? end : 0;
    return Saturated(negative, magnitude);
}

int ScanThreeIntegers(std::string_view text, std::int32_t (&values)[3]) {
    std::size_t at = 0;
    for (int n = 0; n < 3; ++n) {
        if (n > 0) {
            if (at >= text.size() || text[at] != ',') return n;
            ++at;
        }
        if (!ScanOneInteger(text, at, values[n])) return n;
    }
    return 3;
}
