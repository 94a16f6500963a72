#include "file_names.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "ascii_text.h"
#include "case_folding.h"
#include "utf8.h"

namespace {

// The ASCII bytes that Windows refuses in a file name: the control characters
// and these, the separators among them.
bool IsRefusedInNames(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters.
    return static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:<>\"|?*").find(c) != std::string_view::npos;
}

// Whether Windows would open a device instead of a file of this name: the
// part before the first '.', without its trailing blanks, decides.
bool IsDeviceName(std::string_view name) {
    // Without a '.', find gives npos and substr keeps the whole name. "nul .txt" leaves "nul ",
    // then "nul", a device.
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    for (std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
        if (EqualsIgnoringAsciiCase(stem, device)) return true;
    }
    // At least four bytes are needed, so that something follows the prefix: "com" alone is an
    // ordinary name, and so is "com10", whose rest is two digits.
    if (stem.size() < 4 || !(StartsWithIgnoringAsciiCase(stem, "com") || StartsWithIgnoringAsciiCase(stem, "lpt"))) {
        return false;
    }
    // A digit, or a superscript one, two or three in UTF-8.
    std::string_view number = stem.substr(3);
    return (number.size() == 1 && IsAsciiDigit(number[0])) || number == "\xc2\xb9" || number == "\xc2\xb2" ||
           number == "\xc2\xb3";
}

}  // namespace

std::string PlainFileName(std::string_view id) {
    std::string name;
    // One byte more than the id, for the '_' that may go in front; a replacement is never longer
    // than what it replaces.
    name.reserve(id.size() + 1);
    for (std::size_t at = 0; at < id.size();) {
        if (static_cast<unsigned char>(id[at]) < 0x80) {
            name += IsRefusedInNames(id[at]) ? '_' : id[at];
            ++at;
            continue;
        }
        Utf8Character character = DecodeUtf8(id, at, false);
        if (character.valid) {
            name.append(id.substr(at, character.length));
        } else {
            name += '_';
        }
        // A malformed sequence is skipped by its whole decoded length, so it gives one '_' however
        // many bytes that is.
        at += character.length;
    }
    // Files whose names start with '.' are hidden: GIMP would skip them unseen.
    if (name.empty() || name.front() == '.' || IsDeviceName(name)) name.insert(0, 1, '_');
    return name;
}

namespace {

std::string SequenceName(const std::string& stem, unsigned n) {
    return stem + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".ggr";
}

// Where the name stands in the stem's sequence (1 for STEM.ggr, n for
// STEM-n.ggr), or 0 when it is not one of its names.
unsigned PlaceInSequence(std::string_view stemKey, std::string_view nameKey) {
    constexpr std::string_view kSuffix = ".ggr";
    if (nameKey.size() < stemKey.size() + kSuffix.size() || nameKey.substr(0, stemKey.size()) != stemKey ||
        nameKey.substr(nameKey.size() - kSuffix.size()) != kSuffix) {
        return 0;
    }
    std::string_view rest = nameKey.substr(stemKey.size(), nameKey.size() - stemKey.size() - kSuffix.size());
    if (rest.empty()) return 1;
    if (rest.size() < 2 || rest.size() > 9 || rest[0] != '-' || rest[1] == '0' ||
        !std::all_of(rest.begin() + 1, rest.end(), IsAsciiDigit)) {
        return 0;
    }
    unsigned n = static_cast<unsigned>(std::stoul(std::string(rest.substr(1))));
    return n >= 2 ? n : 0;
}

// Its hash and size tell most texts apart; Same settles the rest.
std::size_t ContentKey(const std::string& text) { return std::hash<std::string>()(text) * 31 + text.size(); }

}  // namespace

WrittenFiles::Place WrittenFiles::Choose(const std::string& stem, const std::string& text, const OutputFolder& folder,
                                         WriterPool& pool) {
    // The stem is never last in a name: only its case is folded.
    const std::string stemKey = FoldedCase(stem);
    unsigned& first = firstFree_.try_emplace(stemKey, 1).first->second;
    for (;; ++first) {
        const std::string name = SequenceName(stem, first);
        if (handed_.count(NameKey(name)) == 0 && !(keepExisting_ && TakeExisting(name, folder))) break;
    }
    const std::size_t content = ContentKey(text);
    // With STEM.ggr free, no earlier name of the stem can hold the bytes.
    auto sameContent = first == 1 ? byContent_.end() : byContent_.find(content);
    if (sameContent != byContent_.end()) {
        // Of the stem's names with the same bytes, the first before the free one.
        unsigned best = first;
        const Handed* match = nullptr;
        for (const std::string& key : sameContent->second) {
            const unsigned n = PlaceInSequence(stemKey, key);
            if (n == 0 || n >= best) continue;
            Handed& earlier = handed_.at(key);
            if (earlier.pending) Settle(earlier.name, !*pool.Outcome(*earlier.pending, true));
            if (earlier.written && Same(earlier, text, folder)) {
                best = n;
                match = &earlier;
            }
        }
        if (match != nullptr) return {match->name, true, content};
    }
    return {SequenceName(stem, first), false, content};
}

bool WrittenFiles::TakeExisting(const std::string& name, const OutputFolder& folder) {
    const OutputFolder::Existing existing = folder.Look(name);
    if (!existing.found) return false;
    std::string key = NameKey(name);
    Handed& handed = handed_[key];
    handed = {name, existing.text.has_value(), std::nullopt, std::nullopt};
    if (!existing.text) return true;
    byContent_[ContentKey(*existing.text)].push_back(std::move(key));
    handed.text = Kept(*existing.text);
    return true;
}

void WrittenFiles::Remember(const Place& place) {
    std::string key = NameKey(place.name);
    std::vector<std::string>& sameContent = byContent_[place.content];
    sameContent.reserve(sameContent.size() + 1);
    Handed& handed = handed_[key];
    handed = {place.name, false, std::nullopt, std::nullopt};
    remembered_ = &handed;
    sameContent.push_back(std::move(key));
}

std::optional<std::string> WrittenFiles::Kept(const std::string& text) {
    if (room_ == nullptr || text.size() > room_->bytesLeft) return std::nullopt;
    room_->bytesLeft -= text.size();
    return text;
}

// A file found to hold the text keeps it, so that it is read back once: over
// the drawings of a system's icon themes, which share most of their files,
// reading it back every time took a fifth of a run (bench/run --corpus).
// Keeping every file's text instead cost a drawing of distinct ids 6 %.
bool WrittenFiles::Same(Handed& earlier, const std::string& text, const OutputFolder& folder) {
    if (earlier.text) return *earlier.text == text;
    if (!folder.Holds(earlier.name, text)) return false;
    earlier.text = Kept(text);
    return true;
}

void WrittenFiles::Track(WriterPool::Ticket ticket) { remembered_->pending = ticket; }

void WrittenFiles::Settle(const std::string& name, bool written) {
    Handed& handed = handed_.at(NameKey(name));
    handed.pending.reset();
    handed.written = written;
}

Destination::Destination(const std::string& folderPrefix, bool makeFolderFirst, bool keepExisting, TextRoom* room)
    : prefix(folderPrefix), makeFolder(makeFolderFirst), files(keepExisting, room) {}

Destination::Handed Destination::Write(const std::string& stem, std::string text, WriterPool& pool) {
    if (!folder) {
        if (makeFolder) {
            std::error_code error;  // a folder not made shows as each file not written
            std::filesystem::create_directories(std::filesystem::u8path(prefix), error);
        }
        folder.emplace(prefix);
        folder->RemoveStaleTemporaries();
    }
    WrittenFiles::Place place = files.Choose(stem, text, *folder, pool);
    if (place.alreadyWritten) return {place.name, std::nullopt};
    // A name taken and then not handed on (memory ran out) stays taken.
    files.Remember(place);
    WriterPool::Ticket ticket = pool.Write(*folder, place.name, std::move(text));
    files.Track(ticket);
    return {place.name, ticket};
}

namespace {

// A version such as 2.10 as its numbers, or nothing for another name.
std::optional<std::vector<unsigned long>> VersionOf(const std::string& name) {
    std::vector<unsigned long> numbers;
    // The bound includes the end, so that an empty name or a trailing dot, as in "2.", yields an
    // empty part and is refused. After the last part, at is one past the size and the loop ends.
    for (std::size_t at = 0; at <= name.size();) {
        std::size_t dot = std::min(name.find('.', at), name.size());
        std::string_view part(name.data() + at, dot - at);
        // Nine digits at most keep the value below 2^32, so stoul can't throw.
        if (part.empty() || part.size() > 9 || !std::all_of(part.begin(), part.end(), IsAsciiDigit))
            return std::nullopt;
        numbers.push_back(std::stoul(std::string(part)));
        at = dot + 1;
    }
    return numbers;
}

}  // namespace

std::vector<std::string> GimpProfileVersions(const std::string& profilesFolder) {
    std::vector<std::pair<std::vector<unsigned long>, std::string>> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(std::filesystem::u8path(profilesFolder), error), end;
         !error && it != end; it.increment(error)) {
        std::error_code ignored;
        std::string name = it->path().filename().u8string();
        std::optional<std::vector<unsigned long>> version = VersionOf(name);
        if (version && it->is_directory(ignored)) found.emplace_back(std::move(*version), std::move(name));
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> versions;
    for (auto& [numbers, name] : found) versions.push_back(std::move(name));
    return versions;
}

std::optional<std::string> NewestGimpProfile(const std::string& profilesFolder) {
    std::vector<std::string> versions = GimpProfileVersions(profilesFolder);
    if (versions.empty()) return std::nullopt;
    return FolderPrefix(profilesFolder) + versions.back();
}

std::string GimpFolderFor(const std::string& profile, const std::string& drawingPath) {
    std::string name = drawingPath.substr(FolderPartOf(drawingPath.c_str()).size());
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    // Windows would make "trail " as "trail": the same folder on both platforms.
    return FolderPrefix(FolderPrefix(profile) + "gradients") + PlainFileName(WithoutTrailingDotsAndBlanks(name));
}
