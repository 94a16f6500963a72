/*
 * Converts between UTF-8 and UTF-16 one code point at a time. DecodeUtf8 reports a malformed
 * sequence, and Utf16FromUtf8 puts a replacement character in its place and goes on. A lone
 * surrogate passes both ways as a three-byte sequence, so UTF-16 text that holds one survives the
 * round trip.
 */
#include "utf8.h"

namespace {

// Bytes of the UTF-8 sequence that the lead byte opens; 0 for no lead byte.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could open only overlong forms, and leads above 0xF4 only codes past 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool IsSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

constexpr char16_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

Utf8Character DecodeUtf8(std::string_view text, std::size_t at, bool surrogatesAllowed) {
    // The length of 1 lets a caller step past one bad byte and try again at the next; at must lie
    // inside the text.
    const Utf8Character invalid{0, 1, false};
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = SequenceLength(lead);
    if (length == 0 || text.size() - at < length) return invalid;
    // The mask keeps the lead's payload bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    char32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0u) != 0x80u) return invalid;
        code = code << 6 | (next & 0x3Fu);
    }
    // Indexed by length, to refuse overlong forms: E0 82 AC decodes to 0xAC, below 0x800.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (IsSurrogate(code) && !surrogatesAllowed)) return invalid;
    return {code, length, true};
}

void AppendUtf8(std::string& text, char32_t code) {
    auto byte = [&text](char32_t value) { text += static_cast<char>(value); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | code >> 6);
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | code >> 12);
        byte(0x80 | (code >> 6 & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | code >> 18);
        byte(0x80 | (code >> 12 & 0x3F));
        byte(0x80 | (code >> 6 & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        Utf8Character character = DecodeUtf8(text, at, true);
        at += character.length;
        char32_t code = character.valid ? character.code : kReplacementCharacter;
        if (code < 0x10000) {
            units += static_cast<char16_t>(code);
        } else {
            // 0x1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
            units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    return units;
}

std::string Utf8FromUtf16(std::u16string_view text) {
    std::string bytes;
    // Three bytes a unit is the most needed, as a pair takes four for its two units.
    bytes.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // The increment consumes the low half, so the loop does not encode it again.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00u);
        }
        AppendUtf8(bytes, unit);
    }
    return bytes;
}
