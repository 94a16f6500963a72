// UTF-8 decoding and encoding, for file names and for the UTF-16 names of
// Windows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// One character of a UTF-8 text: its code point and its bytes; valid is false
// for a byte that starts no well-formed sequence (length 1 then).
struct Utf8Character {
    char32_t code;
    std::size_t length;
    bool valid;
};

// The character at at. Overlong forms and values above U+10FFFF are never
// valid; surrogates (U+D800 to U+DFFF), which Windows names may hold, only
// when allowed (WTF-8).
Utf8Character DecodeUtf8(std::string_view text, std::size_t at, bool surrogatesAllowed);

void AppendUtf8(std::string& text, char32_t code);

// UTF-8 to UTF-16 and back. A lone surrogate keeps its three-byte form both
// ways (WTF-8), so every Windows name survives the round trip; any other byte
// of no UTF-8 character becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);
