// The portable parts of the platform layer.
#include "platform.h"

#include <algorithm>
#include <cstring>

#include "platform_internal.h"

namespace {

void DropCarriageReturn(std::string_view& line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
}

}  // namespace

std::string FolderPrefix(std::string folder) {
    if (!folder.empty() && !os::IsSeparator(folder.back())) folder += os::kSeparator;
    return folder;
}

std::string ProgramFolderPrefix(const char* programPath) {
    if (programPath == nullptr) return {};
    std::string prefix = programPath;
    std::size_t cut = prefix.size();
    while (cut > 0 && !os::IsSeparator(prefix[cut - 1])) --cut;
    prefix.resize(cut);
    return prefix;
}

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const char* path) {
    Close();
    fd_ = os::OpenForReading(path);
    atEnd_ = false;
    begin_ = end_ = 0;
    return fd_ >= 0;
}

void InputFile::Close() {
    if (fd_ >= 0) os::CloseFile(fd_);
    fd_ = -1;
}

// Large enough that the C library maps the buffer as a block of its own:
// freeing it then costs no sweep of the heap, and a large drawing takes few reads.
bool InputFile::Refill() {
    if (fd_ < 0) return false;
    if (!buffer_) buffer_.reset(new char[kReadSize]);
    long n = os::ReadSome(fd_, buffer_.get(), kReadSize);
    begin_ = 0;
    end_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n > 0;
}

// A line inside the buffer is given in place; only one that runs over the end
// of the buffer is gathered in carry_.
bool InputFile::ReadLine(std::string_view& line) {
    if (atEnd_) return false;
    // The common case first: the whole line is in the buffer.
    if (begin_ < end_) {
        const char* start = buffer_.get() + begin_;
        if (auto feed = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_))) {
            line = std::string_view(start, static_cast<std::size_t>(feed - start));
            begin_ += line.size() + 1;
            DropCarriageReturn(line);
            return true;
        }
    }
    return GatherLine(line, false, std::string::npos);
}

bool InputFile::ReadLineStart(std::string_view& start, std::size_t keep) {
    return !atEnd_ && GatherLine(start, true, keep + 1);
}

// The line that begins at begin_, gathered in carry_ over as many reads as it
// takes. A failed read reads no bytes, so the previous line's bytes are still
// there when the view is left untouched.
bool InputFile::GatherLine(std::string_view& line, bool withoutLeadingSpaces, std::size_t keep) {
    line = {};
    carry_.clear();
    bool extracted = false, inSpaces = withoutLeadingSpaces;
    for (;;) {
        if (begin_ == end_ && !Refill()) {
            atEnd_ = true;
            if (extracted) {
                line = carry_;
                DropCarriageReturn(line);
            }
            return extracted;
        }
        extracted = true;
        std::string_view piece(buffer_.get() + begin_, end_ - begin_);
        std::size_t feed = piece.find('\n');
        piece = piece.substr(0, feed);
        begin_ += piece.size() + (feed == std::string_view::npos ? 0 : 1);
        if (inSpaces) {
            std::size_t text = piece.find_first_not_of(' ');
            inSpaces = text == std::string_view::npos;
            piece.remove_prefix(inSpaces ? piece.size() : text);
        }
        carry_.append(piece.substr(0, keep - std::min(carry_.size(), keep)));
        if (feed != std::string_view::npos) {
            line = carry_;
            DropCarriageReturn(line);
            return true;
        }
    }
}

bool InputFile::ReadBlock(std::string_view& block) {
    block = {};
    if (begin_ == end_ && !Refill()) return false;
    block = std::string_view(buffer_.get() + begin_, end_ - begin_);
    begin_ = end_;
    return true;
}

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
    return n >= 0 && size == text.size() && held.compare(0, size, text) == 0;
}
