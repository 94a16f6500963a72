/*
 * Turns what a run is given into drawing names, handed out one at a time. DrawingList::Next works
 * from the front of pending_, which TakeName refills with the next argument, or with a name from
 * more_ once the arguments are used up. A folder taken from the queue is replaced, at the front,
 * by what List finds in it, so a tree is walked depth first without recursion. Wildcards and
 * folder listings both go through NamesIn, which gives them the same byte order.
 */
#include "inputs.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "ascii_text.h"
#include "case_folding.h"
#include "platform.h"
#include "utf8.h"

namespace fs = std::filesystem;

namespace {

bool IsDrawingName(std::string_view name) {
    auto endsWith = [name](std::string_view suffix) {
        // The name must be longer than the suffix, so a file called just ".svg" is no drawing.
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
    // With error codes nothing is thrown for a folder that cannot be read: it gives no names, and
    // an error on the way ends the list with the names read so far.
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
    // Only the latest '*' is ever retried, as a longer run for an earlier one could not help.
    // "a.b.svg" against "*.svg": the '.' after "a" matches, 'b' against 's' does not, so the '*'
    // grows to "a.b" and the rest fits.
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
            // Grows by a whole character, so that a '?' after the '*' cannot start in the middle
            // of one.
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

std::vector<std::string> ArgumentsMatching(const std::string& argument) {
    // The folder must be a leading part of the argument with its separator: the pattern is cut off
    // at its length, and matches are joined to it as they are.
    const std::string folder = FolderPartOf(argument.c_str()), pattern = argument.substr(folder.size());
    bool wild = pattern.find_first_of("*?") != std::string::npos && folder.find_first_of("*?") == std::string::npos;
    std::error_code error;
    std::vector<std::string> matches;
    // An existing file whose name holds '*' or '?' is taken literally. A failed lookup counts as
    // not existing, so the pattern is still tried.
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

DescriptorReader::~DescriptorReader() {
    if (fd_ >= 0) os::CloseFile(fd_);
}

// One read per call, so names already in a pipe are passed on without waiting for a full buffer. A
// read error ends the stream just as its end does.
DescriptorReader::int_type DescriptorReader::underflow() {
    const long n = fd_ < 0 ? -1 : os::ReadSome(fd_, buffer_.data(), buffer_.size());
    if (n <= 0) return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(buffer_[0]);
}

std::optional<std::string> NameList::Next() {
    std::string name;
    while (std::getline(names_, name, separator_)) {
        // Between NULs a CR belongs to the name. A line holding only a CR becomes empty and is
        // skipped.
        if (separator_ == '\n' && !name.empty() && name.back() == '\r') name.pop_back();
        if (!name.empty()) return name;
    }
    return std::nullopt;
}

DrawingList::DrawingList(std::vector<std::string> arguments, Options options, MoreNames more)
    : arguments_(std::move(arguments)), options_(options), more_(std::move(more)) {}

// The next name given, expanded where asked; false when none is left.
bool DrawingList::TakeName() {
    if (nextArgument_ < arguments_.size()) {
        const std::string& argument = arguments_[nextArgument_++];
        std::vector<std::string> matches =
            options_.expandWildcards ? ArgumentsMatching(argument) : std::vector<std::string>{argument};
        for (std::string& match : matches) pending_.push_back({Pending::Kind::Name, std::move(match)});
        return true;
    }
    std::optional<std::string> name = more_ ? more_() : std::nullopt;
    if (!name) return false;
    pending_.push_back({Pending::Kind::Name, std::move(*name)});
    return true;
}

DrawingList DrawingList::InFolder(const std::string& folder, Options options) {
    DrawingList list({}, options);
    // Queued before List puts its finds ahead of it, so it is reached only after the whole tree,
    // when drawingsOfFolder_ is final.
    list.pending_.push_back({Pending::Kind::FolderEnd, folder});
    list.List(folder);
    return list;
}

// The folder's drawings, in byte order, then, where recursive, its
// subfolders: not hidden ones, and no link to a folder, so that no loop can
// arise; each goes ahead of what was pending.
void DrawingList::List(const std::string& folder) {
    const std::string prefix = FolderPrefix(folder);
    // One pass over the folder for both kinds.
    std::unordered_set<std::string> subfolders;
    std::vector<std::string> names = NamesIn(folder, [&](const fs::directory_entry& entry, const std::string& name) {
        std::error_code ignored;
        // A folder named "x.svg" fails this test and can still be listed as a subfolder below.
        if (IsDrawingName(name) && entry.is_regular_file(ignored)) return true;
        if (!options_.recursive || name[0] == '.' || !entry.is_directory(ignored) || IsLink(prefix + name))
            return false;
        subfolders.insert(name);
        return true;
    });
    // Stable, so both groups stay in byte order: a/, b.svg, c/, d.svg becomes b.svg, d.svg, a/,
    // c/.
    std::stable_partition(names.begin(), names.end(),
                          [&subfolders](const std::string& name) { return subfolders.count(name) == 0; });
    std::vector<Pending> found;
    for (std::string& name : names) {
        found.push_back({subfolders.count(name) == 0 ? Pending::Kind::Drawing : Pending::Kind::Folder, prefix + name});
    }
    pending_.insert(pending_.begin(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

std::optional<NamedDrawing> DrawingList::Next() {
    for (;;) {
        if (pending_.empty() && !TakeName()) return std::nullopt;
        // Taken out before the switch, since List inserts at the front of the queue.
        Pending next = std::move(pending_.front());
        pending_.pop_front();
        switch (next.kind) {
            case Pending::Kind::Name:
                return NamedDrawing{std::move(next.path), false};
            case Pending::Kind::Folder:
                List(next.path);
                break;
            case Pending::Kind::Drawing:
                ++drawingsOfFolder_;
                return NamedDrawing{std::move(next.path), false};
            case Pending::Kind::FolderEnd:
                if (drawingsOfFolder_ == 0) return NamedDrawing{std::move(next.path), true};
                break;
        }
    }
}
