#include "number_reading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "ascii_text.h"

namespace {

// Written exponents saturate here, far beyond any text's number of digits.
constexpr std::int64_t kExponentCap = 1'000'000'000'000'000;

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The digit's value in the base, or -1.
int DigitValue(char c, int base) {
    int digit = HexSingleValue(c);
    return digit < base ? digit : -1;
}

// What NAN(...) may hold between its parentheses.
bool IsNanCharacter(char c) { return IsAsciiDigit(c) || IsAsciiLetter(c) || c == '_'; }

bool HasWordAt(std::string_view text, std::size_t at, std::string_view lowerWord) {
    return StartsWithIgnoringAsciiCase(text.substr(at), lowerWord);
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

// Whether a number that from_chars found out of range is too large rather
// than too small: its digits in the base with one point, then the exponent
// after the marker, which counts bits for hexadecimal digits.
bool BeyondOne(std::string_view number, int base) {
    const char marker = base == 16 ? 'p' : 'e';
    const std::int64_t digitWeight = base == 16 ? 4 : 1;
    std::int64_t magnitude = 0;  // the value is below base^magnitude, in digits
    bool significant = false, afterPoint = false;
    std::size_t at = 0;
    for (; at < number.size() && AsciiLower(number[at]) != marker; ++at) {
        if (number[at] == '.') {
            afterPoint = true;
        } else if (number[at] != '0' || significant) {
            if (!significant && afterPoint) break;  // the first digit after zeros past the point
            significant = true;
            if (!afterPoint) ++magnitude;
        } else if (afterPoint) {
            --magnitude;
        }
    }
    while (at < number.size() && AsciiLower(number[at]) != marker) ++at;
    std::int64_t exponent = 0;
    bool negative = false;
    if (at < number.size()) {
        ++at;
        negative = ReadSign(number, at);
        for (; at < number.size(); ++at) exponent = std::min(exponent * 10 + (number[at] - '0'), kExponentCap);
    }
    return magnitude * digitWeight + (negative ? -exponent : exponent) > 0;
}

// A decimal or hexadecimal number without its prefix at at, correctly
// rounded by from_chars, which reads the same on every platform.
void ReadByFromChars(std::string_view text, std::size_t& at, int base, double& value) {
    const char* start = text.data() + at;
    auto format = base == 16 ? std::chars_format::hex : std::chars_format::general;
    auto [end, error] = std::from_chars(start, text.data() + text.size(), value, format);
    std::string_view number(start, static_cast<std::size_t>(end - start));
    if (error == std::errc::result_out_of_range) value = BeyondOne(number, base) ? HUGE_VAL : 0.0;
    at += number.size();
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

// A hexadecimal number whose "0x" stands at at; "0x" without a digit is
// the 0 alone.
void ReadHexadecimal(std::string_view text, std::size_t& at, double& value) {
    std::size_t digits = at + 2;
    bool pointThenDigit = digits + 1 < text.size() && text[digits] == '.' && DigitValue(text[digits + 1], 16) >= 0;
    if (digits >= text.size() || (DigitValue(text[digits], 16) < 0 && !pointThenDigit)) {
        at += 1;
        value = 0;
        return;
    }
    at = digits;
    ReadByFromChars(text, at, 16, value);
}

// The number without its sign at at; false when none begins there.
bool ReadMagnitude(std::string_view text, std::size_t& at, double& value) {
    if (at >= text.size()) return false;
    char c = text[at];
    bool pointThenDigit = c == '.' && at + 1 < text.size() && IsAsciiDigit(text[at + 1]);
    if (!IsAsciiDigit(c) && !pointThenDigit) return ReadSpecialValue(text, at, value);
    if (c == '0' && at + 1 < text.size() && AsciiLower(text[at + 1]) == 'x') {
        ReadHexadecimal(text, at, value);
    } else {
        ReadByFromChars(text, at, 10, value);
    }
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
