// The portable parts of the platform layer.
#include "platform.h"

#include "platform_internal.h"
#include "utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>

namespace {

KeyWaitFunction currentKeyWait = os::WaitForConsoleKey;

void FlushConsole() {
    std::cout.flush();
    std::fflush(stdout);
}

void DropCarriageReturn(std::string_view& line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
}

bool FlushEveryLine() {
    static const bool flush = os::StandardOutputIsWatched();
    return flush;
}

// The controls that change the direction of the text after them, and so the
// order in which a terminal shows what follows.
bool IsBidirectionalControl(char32_t code) {
    return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

void AppendHex(std::string& text, char32_t code, int digits) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += kDigits[code >> shift & 0xF];
}

}  // namespace

void LineEnd() {
    std::cout.put('\n');
    if (FlushEveryLine()) FlushConsole();
}

void ConsoleLine(std::string_view label, std::string_view text) {
    std::cout.put('\n');
    ConsoleText(label, text);
}

void ConsoleText(std::string_view label, std::string_view text) {
    static const bool terminal = os::StandardOutputIsTerminal();
    std::cout << label;
    if (terminal) {
        std::cout << ForTerminal(text);
    } else {
        std::cout << text;
    }
    if (FlushEveryLine()) FlushConsole();
}

std::string ForTerminal(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        Utf8Character character = DecodeUtf8(text, at, false);
        char32_t code = character.valid ? character.code : static_cast<unsigned char>(text[at]);
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            AppendHex(shown.append("\\x"), code, 2);
        } else if (IsBidirectionalControl(code)) {
            AppendHex(shown.append("\\u"), code, 4);
        } else {
            shown.append(text.substr(at, character.length));
        }
        at += character.length;
    }
    return shown;
}

std::string FolderPrefix(std::string folder) {
    if (!folder.empty() && !os::IsSeparator(folder.back())) folder += os::kSeparator;
    return folder;
}

void WaitForKey() {
    FlushConsole();
    currentKeyWait();
}

KeyWaitFunction SetKeyWait(KeyWaitFunction wait) {
    KeyWaitFunction previous = currentKeyWait;
    currentKeyWait = wait;
    return previous;
}

std::string ReadConsoleWord() {
    FlushConsole();
    char typed[256] = {};
    std::cin >> std::setw(sizeof typed) >> typed;
    return os::TypedTextAsUtf8(typed);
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

// Straight into the caller's memory, the line buffer left as it is; as many
// reads as it takes, as a pipe gives no more than it holds at a time.
std::size_t InputFile::ReadBytes(char* data, std::size_t size) {
    std::size_t done = std::min(size, end_ - begin_);
    if (done > 0) std::memcpy(data, buffer_.get() + begin_, done);
    begin_ += done;
    while (done < size && fd_ >= 0 && !atEnd_) {
        long n = os::ReadSome(fd_, data + done, size - done);
        atEnd_ = n <= 0;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    return done;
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
