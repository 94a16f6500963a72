#include "case_folding.h"

#include <algorithm>
#include <iterator>

#include "ascii_text.h"
#include "utf8.h"

namespace {

struct Folding {
    char32_t from;
    char32_t to;
};

// Generated from Unicode's data, checked by a test: see the file's first line.
constexpr Folding kFoldings[] = {
#include "case_folding_table.inc"
};

char32_t FoldedCharacter(char32_t code) {
    const Folding* found = std::lower_bound(std::begin(kFoldings), std::end(kFoldings), code,
                                            [](const Folding& folding, char32_t c) { return folding.from < c; });
    return found != std::end(kFoldings) && found->from == code ? found->to : code;
}

}  // namespace

std::string FoldedCase(std::string_view text) {
    // Most names are ASCII alone: one pass without a branch per byte, which
    // the compiler makes a vector loop, folds them whole.
    std::string folded(text);
    unsigned char bytesOr = 0;
    for (char& c : folded) {
        bytesOr = static_cast<unsigned char>(bytesOr | static_cast<unsigned char>(c));
        c = AsciiLower(c);
    }
    if (bytesOr < 0x80) return folded;
    folded.clear();
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            folded += AsciiLower(text[at]);
            ++at;
            continue;
        }
        Utf8Character character = DecodeUtf8(text, at, false);
        if (character.valid) {
            AppendUtf8(folded, FoldedCharacter(character.code));
        } else {
            folded.append(text.substr(at, character.length));
        }
        at += character.length;
    }
    return folded;
}

std::string_view WithoutTrailingDotsAndBlanks(std::string_view name) {
    std::size_t end = name.find_last_not_of(". ");
    return name.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

std::string NameKey(std::string_view name) { return FoldedCase(WithoutTrailingDotsAndBlanks(name)); }
