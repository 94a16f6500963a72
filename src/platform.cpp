// The portable parts of the platform layer: folder prefixes and whole-text
// writes and reads.
#include "platform.h"

#include <string>
#include <string_view>

#include "platform_internal.h"

// An empty folder stays empty: a separator alone would turn a name in the current folder into one
// at the root.
std::string FolderPrefix(std::string folder) {
    if (!folder.empty() && !os::IsSeparator(folder.back())) folder += os::kSeparator;
    return folder;
}

std::string FolderPartOf(const char* path) {
    if (path == nullptr) return {};
    std::string prefix = path;
    std::size_t cut = prefix.size();
    while (cut > 0 && !os::IsSeparator(prefix[cut - 1])) --cut;
    // "a/b.svg" is cut to "a/", and "b.svg" to nothing.
    prefix.resize(cut);
    return prefix;
}

// WriteSome may take only part of the text, so the rest is offered again; a result of 0 counts as
// failure, or the loop might never end.
bool os::WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        long n = WriteSome(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool os::ReadsExactly(int fd, std::string_view text) {
    // One byte more than the text, so that a longer file shows.
    std::string held(text.size() + 1, '\0');
    std::size_t size = 0;
    long n = 0;
    while (size < held.size() && (n = ReadSome(fd, held.data() + size, held.size() - size)) > 0) {
        size += static_cast<std::size_t>(n);
    }
    // For a text of 3 bytes, a longer file fills all 4 bytes held and fails on size; a negative n
    // is a failed read, not the end.
    return n >= 0 && size == text.size() && held.compare(0, size, text) == 0;
}

// An empty file gives an empty string; a failed read gives nullopt, dropping what was read before
// it.
std::optional<std::string> os::ReadAll(int fd) {
    std::string all;
    char block[64 * 1024];
    for (;;) {
        long n = ReadSome(fd, block, sizeof block);
        if (n < 0) return std::nullopt;
        if (n == 0) return all;
        all.append(block, static_cast<std::size_t>(n));
    }
}
