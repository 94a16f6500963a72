#include "inputs.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

#include "ascii_text.h"
#include "case_folding.h"
#include "platform.h"
#include "utf8.h"

namespace fs = std::filesystem;

namespace {

bool IsDrawingName(std::string_view name) {
    auto endsWith = [name](std::string_view suffix) {
        return name.size() > suffix.size() && EqualsIgnoringAsciiCase(name.substr(name.size() - suffix.size()), suffix);
    };
    return endsWith(".svg") || endsWith(".svgz");
}

// The names in the folder (UTF-8) of the entries for which keep holds, in
// byte order.
template <typename Keep>
std::vector<std::string> NamesIn(const std::string& folder, Keep keep) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(fs::u8path(folder.empty() ? "." : folder), error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().u8string();
        if (keep(*it, name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t CharacterLength(std::string_view text, std::size_t at) { return DecodeUtf8(text, at, false).length; }

// Folding keeps '*', '?' and '.' as they are, and each character one.
bool MatchesFolded(std::string_view name, std::string_view pattern) {
    // The last '*' seen and where the name stood then: on a mismatch, the
    // '*' takes one more character.
    std::size_t n = 0, p = 0, starName = 0, starPattern = std::string_view::npos;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            n += CharacterLength(name, n);
            ++p;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++n;
            ++p;
        } else if (starPattern != std::string_view::npos) {
            starName += CharacterLength(name, starName);
            n = starName;
            p = starPattern;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.')) return false;
    return MatchesFolded(FoldedCase(name), FoldedCase(pattern));
}

NamedDrawings DrawingsNamedBy(const std::string& argument) {
    NamedDrawings named;
    std::error_code error;
    if (!fs::is_directory(fs::u8path(argument), error)) {
        named.paths.push_back(argument);
        return named;
    }
    const std::string prefix = FolderPrefix(argument);
    for (const std::string& name : NamesIn(argument, [](const fs::directory_entry&entry, const std::string&n) {
             std::error_code ignored;
             return IsDrawingName(n) && entry.is_regular_file(ignored);
         })) {
        named.paths.push_back(prefix + name);
    }
    named.emptyFolder = named.paths.empty();
    return named;
}

std::vector<std::string> ArgumentsMatching(const std::string& argument) {
    const std::string folder = FolderPartOf(argument.c_str()), pattern = argument.substr(folder.size());
    bool wild = pattern.find_first_of("*?") != std::string::npos && folder.find_first_of("*?") == std::string::npos;
    std::error_code error;
    std::vector<std::string> matches;
    if (wild && !fs::exists(fs::u8path(argument), error)) {
        for (const std::string& name : NamesIn(folder, [&pattern](const fs::directory_entry&, const std::string& n) {
                 return MatchesPattern(n, pattern);
             })) {
            matches.push_back(folder + name);
        }
    }
    if (matches.empty()) matches.push_back(argument);
    return matches;
}

DrawingList::DrawingList(std::vector<std::string> arguments, bool expandWildcards)
    : arguments_(std::move(arguments)), expandWildcards_(expandWildcards) {}

std::optional<NamedDrawing> DrawingList::Next() {
    while (drawings_.empty()) {
        if (matched_.empty()) {
            if (nextArgument_ == arguments_.size()) return std::nullopt;
            const std::string& argument = arguments_[nextArgument_++];
            std::vector<std::string> matches =
                expandWildcards_ ? ArgumentsMatching(argument) : std::vector<std::string>{argument};
            matched_.assign(std::make_move_iterator(matches.begin()), std::make_move_iterator(matches.end()));
        }
        NamedDrawings named = DrawingsNamedBy(matched_.front());
        if (named.emptyFolder) drawings_.push_back({matched_.front(), true});
        for (std::string& path : named.paths) drawings_.push_back({std::move(path), false});
        matched_.pop_front();
    }
    NamedDrawing next = std::move(drawings_.front());
    drawings_.pop_front();
    return next;
}
