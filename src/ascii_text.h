// Byte tests and comparisons in ASCII alone: drawings and file names are
// compared the same way whatever the locale.
#pragma once

#include <algorithm>
#include <string_view>

inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Value of one hexadecimal digit, or -1 for any other character.
inline int HexSingleValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool IsAsciiLetter(char c) { return AsciiLower(c) >= 'a' && AsciiLower(c) <= 'z'; }

// Whether the text equals lower (written in lower case), ASCII case ignored.
inline bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) { return AsciiLower(a) == b; });
}

inline bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view lower) {
    return text.size() >= lower.size() && EqualsIgnoringAsciiCase(text.substr(0, lower.size()), lower);
}
