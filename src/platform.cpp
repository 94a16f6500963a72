#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>

#ifdef _WIN32
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

void FlushConsole() {
    std::cout.flush();
    std::fflush(stdout);
}

#ifdef _WIN32

void WaitForConsoleKey() { _getch(); }

int OpenForReading(const char* path) { return _open(path, _O_RDONLY | _O_TEXT); }

long ReadSome(int fd, char* data, std::size_t size) { return _read(fd, data, static_cast<unsigned>(size)); }

void CloseFile(int fd) { _close(fd); }

// Text mode on Windows already turns CR LF into LF.
void DropCarriageReturn(std::string_view&) {}

std::string WithPlatformLineEnds(const std::string& text) {
    std::string converted;
    converted.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') converted += '\r';
        converted += c;
    }
    return converted;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

int CreateExclusive(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

long WriteSome(int fd, const char* data, std::size_t size) { return _write(fd, data, static_cast<unsigned>(size)); }

bool RemoveFile(const std::string& path) { return _unlink(path.c_str()) == 0; }

// A unique temporary file in the target's folder; -1 when none can be made.
int CreateTemporaryBeside(const std::string& target, std::string& tempPath) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        tempPath = target.substr(0, target.find_last_of("\\/") + 1) + ".tintaro-" +
                   std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        int fd = CreateExclusive(tempPath);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool ReplaceWith(const std::string& tempPath, const std::string& target) {
    return MoveFileExA(tempPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

#else

// Reads one key from the controlling terminal with echo, line mode and signal
// keys off (like _getch, Ctrl-C is just a key), restoring the settings after.
void WaitForConsoleKey() {
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return;
    termios saved{};
    if (tcgetattr(tty, &saved) == 0) {
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(tty, TCSANOW, &raw) == 0) {
            char key = 0;
            while (read(tty, &key, 1) < 0 && errno == EINTR) {}
            tcsetattr(tty, TCSANOW, &saved);
        }
    }
    close(tty);
}

// Opening without blocking keeps a FIFO that has no writer from hanging the
// program; a directory opens on POSIX but is no file to read.
int OpenForReading(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

long ReadSome(int fd, char* data, std::size_t size) {
    ssize_t n;
    do {
        n = read(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

void CloseFile(int fd) { close(fd); }

void DropCarriageReturn(std::string_view& line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
}

const std::string& WithPlatformLineEnds(const std::string& text) { return text; }

bool IsSeparator(char c) { return c == '/'; }

int CreateExclusive(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

long WriteSome(int fd, const char* data, std::size_t size) {
    ssize_t n;
    do {
        n = write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

// The replacement keeps the permissions of the file it replaces.
int CreateTemporaryBeside(const std::string& target, std::string& tempPath) {
    tempPath = target.substr(0, target.find_last_of('/') + 1) + ".tintaro-XXXXXX";
    int fd = mkostemp(&tempPath[0], O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && stat(target.c_str(), &info) == 0) fchmod(fd, info.st_mode & 07777);
    return fd;
}

bool ReplaceWith(const std::string& tempPath, const std::string& target) {
    return rename(tempPath.c_str(), target.c_str()) == 0;
}

#endif

KeyWaitFunction currentKeyWait = WaitForConsoleKey;

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        long n = WriteSome(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool CloseWritten(int fd) {
#ifdef _WIN32
    return _close(fd) == 0;
#else
    return close(fd) == 0;
#endif
}

// Writes and closes fd; on any failure the file at path is removed again.
bool FillOrRemove(int fd, const std::string& path, const std::string& text) {
    bool written = WriteAll(fd, text);
    bool closed = CloseWritten(fd);
    if (written && closed) return true;
    RemoveFile(path);
    return false;
}

}  // namespace

#ifdef _WIN32
const char* const kTextFileLineEnd = "\r\n";
#else
const char* const kTextFileLineEnd = "\n";
#endif

void LineEnd() { std::cout << std::endl; }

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
    return typed;
}

std::string ProgramFolderPrefix(const char* programPath) {
    if (programPath == nullptr) return {};
    std::string prefix = programPath;
    std::size_t cut = prefix.size();
    while (cut > 0 && !IsSeparator(prefix[cut - 1])) --cut;
    prefix.resize(cut);
    return prefix;
}

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const char* path) {
    Close();
    fd_ = OpenForReading(path);
    atEnd_ = false;
    begin_ = end_ = 0;
    return fd_ >= 0;
}

void InputFile::Close() {
    if (fd_ >= 0) CloseFile(fd_);
    fd_ = -1;
}

bool InputFile::Refill() {
    if (fd_ < 0) return false;
    buffer_.resize(kReadChunk);
    long n = ReadSome(fd_, buffer_.data(), buffer_.size());
    begin_ = 0;
    end_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n > 0;
}

bool InputFile::ReadLine(std::string& line) {
    bool metEnd = atEnd_;
    std::string_view view;
    bool read = ReadLine(view);
    if (read || !metEnd) line.assign(view);
    return read;
}

// A line inside the buffer is given in place; only one that runs over the end
// of the buffer is gathered in carry_. A failed read reads no bytes, so the
// previous line's bytes are still there when the view is left untouched.
bool InputFile::ReadLine(std::string_view& line) {
    if (atEnd_) return false;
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

bool WriteFileReplacing(const std::string& path, const std::string& text) {
    const std::string& content = WithPlatformLineEnds(text);
    int fd = CreateExclusive(path);
    if (fd >= 0) return FillOrRemove(fd, path, content);
    if (errno != EEXIST) return false;
    std::string tempPath;
    fd = CreateTemporaryBeside(path, tempPath);
    if (fd < 0) return false;
    if (!FillOrRemove(fd, tempPath, content)) return false;
    if (ReplaceWith(tempPath, path)) return true;
    RemoveFile(tempPath);
    return false;
}
