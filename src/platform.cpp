// The portable parts of the platform layer.
#include "platform.h"

#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>

namespace {

// Large enough that the C library maps it as a block of its own: freeing it
// then costs no sweep of the heap, and a large drawing takes few reads.
constexpr std::size_t kReadChunk = 256 * 1024;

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

}  // namespace

void LineEnd() {
    std::cout.put('\n');
    if (FlushEveryLine()) FlushConsole();
}

void ConsoleLine(std::string_view label, std::string_view text) {
    std::cout.put('\n') << label << text;
    if (FlushEveryLine()) FlushConsole();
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

bool InputFile::Refill() {
    if (fd_ < 0) return false;
    buffer_.resize(kReadChunk);
    long n = os::ReadSome(fd_, buffer_.data(), buffer_.size());
    begin_ = 0;
    end_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n > 0;
}

// A line inside the buffer is given in place; only one that runs over the end
// of the buffer is gathered in carry_. A failed read reads no bytes, so the
// previous line's bytes are still there when the view is left untouched.
bool InputFile::ReadLine(std::string_view& line) {
    if (atEnd_) return false;
    // The common case first: the whole line is in the buffer.
    if (begin_ < end_) {
        const char* start = buffer_.data() + begin_;
        if (auto feed = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_))) {
            line = std::string_view(start, static_cast<std::size_t>(feed - start));
            begin_ += line.size() + 1;
            DropCarriageReturn(line);
            return true;
        }
    }
    line = {};
    carry_.clear();
    bool extracted = false;
    for (;;) {
        if (begin_ == end_ && !Refill()) {
            atEnd_ = true;
            if (extracted) {
                line = carry_;
                DropCarriageReturn(line);
            }
            return extracted;
        }
        const char* start = buffer_.data() + begin_;
        std::size_t available = end_ - begin_;
        // memchr scans many bytes at a time; std::find goes byte by byte.
        auto feed = static_cast<const char*>(std::memchr(start, '\n', available));
        extracted = true;
        if (feed == nullptr) {
            carry_.append(start, available);
            begin_ = end_;
            continue;
        }
        std::size_t length = static_cast<std::size_t>(feed - start);
        begin_ += length + 1;
        if (carry_.empty()) {
            line = std::string_view(start, length);
        } else {
            carry_.append(start, length);
            line = carry_;
        }
        DropCarriageReturn(line);
        return true;
    }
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

namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;

// Bytes of the UTF-8 sequence that the lead byte opens; 0 for no lead byte.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The code point of the UTF-8 sequence at at, surrogates included; advances
// at past it. A byte that starts no sequence gives U+FFFD and advances by one.
char32_t DecodeUtf8(std::string_view text, std::size_t& at) {
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = SequenceLength(lead);
    if (length == 0 || text.size() - at < length) {
        ++at;
        return length == 1 ? lead : kReplacementCharacter;
    }
    char32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0u) != 0x80u) {
            ++at;
            return kReplacementCharacter;
        }
        code = code << 6 | (next & 0x3Fu);
    }
    // Overlong forms and values beyond U+10FFFF.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF) {
        ++at;
        return kReplacementCharacter;
    }
    at += length;
    return code;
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

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u16string os::Utf16FromUtf8(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = DecodeUtf8(text, at);
        if (code < 0x10000) {
            units += static_cast<char16_t>(code);
        } else {
            units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    return units;
}

std::string os::Utf8FromUtf16(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00u);
        }
        AppendUtf8(bytes, unit);
    }
    return bytes;
}
