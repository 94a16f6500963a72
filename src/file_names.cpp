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
    return static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:<>\"|?*").find(c) != std::string_view::npos;
}

// Whether Windows would open a device instead of a file of this name: the
// part before the first '.', without its trailing blanks, decides.
bool IsDeviceName(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    for (std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
        if (EqualsIgnoringAsciiCase(stem, device)) return true;
    }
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
        at += character.length;
    }
    // Files whose names start with '.' are hidden: GIMP would skip them unseen.
    if (name.empty() || name.front() == '.' || IsDeviceName(name)) name.insert(0, 1, '_');
    return name;
}

namespace {

// The text is not held: its hash and size tell most texts apart, and the
// file itself settles the rest.
std::size_t HashOf(const std::string& text) { return std::hash<std::string>()(text); }

}  // namespace

WrittenFiles::Place WrittenFiles::Choose(const std::string& stem, const std::string& text,
                                         const OutputFolder& folder) const {
    for (unsigned n = 1;; ++n) {
        std::string name = stem + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".ggr";
        auto found = written.find(NameKey(name));
        if (found == written.end()) return {name, false, false};
        const Written& earlier = found->second;
        if (earlier.pending) return {name, false, true};
        if (earlier.size == text.size() && earlier.hash == HashOf(text) && folder.Holds(earlier.name, text)) {
            return {earlier.name, true, false};
        }
    }
}

void WrittenFiles::Remember(const std::string& name, const std::string& text) {
    written[NameKey(name)] = {name, HashOf(text), text.size(), true};
}

void WrittenFiles::Confirm(const std::string& name) { written.at(NameKey(name)).pending = false; }

void WrittenFiles::Forget(const std::string& name) { written.erase(NameKey(name)); }

Destination::Destination(const std::string& folderPrefix, WriterPool& pool)
    : prefix(folderPrefix), folder(folderPrefix), writers(pool) {}

Destination::~Destination() { writers.Finish(); }

void Destination::Write(const std::string& stem, std::string text, Told told) {
    folder.RemoveStaleTemporaries();
    WrittenFiles::Place place = files.Choose(stem, text, folder);
    if (place.pending) {
        writers.Finish();
        place = files.Choose(stem, text, folder);
    }
    if (place.alreadyWritten) {
        writers.Then([told = std::move(told), name = place.name] { told(name, {}); });
        return;
    }
    files.Remember(place.name, text);
    writers.Write(folder, place.name, std::move(text),
                  [this, told = std::move(told), name = place.name](const std::error_code& error) {
                      if (error) {
                          files.Forget(name);
                          ++failures;
                      } else {
                          files.Confirm(name);
                      }
                      told(name, error);
                  });
}

namespace {

// A version such as 2.10 as its numbers, or nothing for another name.
std::optional<std::vector<unsigned long>> VersionOf(const std::string& name) {
    std::vector<unsigned long> numbers;
    for (std::size_t at = 0; at <= name.size();) {
        std::size_t dot = std::min(name.find('.', at), name.size());
        std::string_view part(name.data() + at, dot - at);
        if (part.empty() || part.size() > 9 || !std::all_of(part.begin(), part.end(), IsAsciiDigit))
            return std::nullopt;
        numbers.push_back(std::stoul(std::string(part)));
        at = dot + 1;
    }
    return numbers;
}

}  // namespace

std::optional<std::string> NewestGimpProfile(const std::string& profilesFolder) {
    std::optional<std::vector<unsigned long>> newest;
    std::string newestName;
    std::error_code error;
    for (std::filesystem::directory_iterator it(std::filesystem::u8path(profilesFolder), error), end;
         !error && it != end; it.increment(error)) {
        std::error_code ignored;
        std::string name = it->path().filename().u8string();
        std::optional<std::vector<unsigned long>> version = VersionOf(name);
        if (version && it->is_directory(ignored) && (!newest || *version > *newest)) {
            newest = version;
            newestName = name;
        }
    }
    if (!newest) return std::nullopt;
    return FolderPrefix(profilesFolder) + newestName;
}

std::string GimpFolderFor(const std::string& profile, const std::string& drawingPath) {
    std::string name = drawingPath.substr(FolderPartOf(drawingPath.c_str()).size());
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    // Windows would make "trail " as "trail": the same folder on both platforms.
    return FolderPrefix(FolderPrefix(profile) + "gradients") + PlainFileName(WithoutTrailingDotsAndBlanks(name));
}
