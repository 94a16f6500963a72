// The platform layer on Windows.
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cerrno>

#include "platform.h"
#include "platform_internal.h"
#include "utf8.h"

namespace {

// Files are written in binary mode with the line ends converted here, so that
// the whole text still goes out in one write.
std::string WithPlatformLineEnds(const std::string& text) {
    std::string converted;
    converted.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') converted += '\r';
        converted += c;
    }
    return converted;
}

// Paths travel as UTF-8 and reach the file system through the wide functions,
// so that names in any script are the names given.
std::wstring WidePath(const std::string& path) {
    std::u16string units = Utf16FromUtf8(path);
    return std::wstring(units.begin(), units.end());
}

std::string Utf8FromWide(std::wstring_view text) { return Utf8FromUtf16(std::u16string(text.begin(), text.end())); }

int CreateExclusive(const std::string& path) {
    return _wopen(WidePath(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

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

// Writes and closes fd; on any failure the file at path is removed again.
bool FillOrRemove(int fd, const std::string& path, const std::string& text) {
    bool written = os::WriteAll(fd, text);
    bool closed = _close(fd) == 0;
    if (written && closed) return true;
    _wunlink(WidePath(path).c_str());
    return false;
}

// The read-only attribute is the user's "keep this file".
bool IsReadOnlyFile(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

// The C run-time keeps descriptors 0-2 for itself, and Windows has no signals
// for a gone reader or a file-size limit.
void PrepareProcess() {}

// Only where someone can read the message: not when standard output is a
// file or NUL. Arrow and function keys come as two codes: both belong to one
// key press. Ctrl-C reaches _getch as a key (Ctrl-Break does not): it ends
// the program as Ctrl-C ends any console program.
void os::WaitForConsoleKey() {
    if (!StandardOutputIsWatched()) return;
    int key = _getch();
    constexpr int kControlC = 3;
    constexpr UINT kControlCExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT
    if (key == kControlC) ExitProcess(kControlCExit);
    if (key == 0x00 || key == 0xE0) _getch();
}

// Binary mode: the bytes as they are, as on POSIX (a 0x1A byte is no end of
// file, and the line reader drops the CR of a CR LF itself).
int os::OpenForReading(const char* path) { return _wopen(WidePath(path).c_str(), _O_RDONLY | _O_BINARY); }

long os::ReadSome(int fd, char* data, std::size_t size) { return _read(fd, data, static_cast<unsigned>(size)); }

long os::WriteSome(int fd, const char* data, std::size_t size) { return _write(fd, data, static_cast<unsigned>(size)); }

void os::CloseFile(int fd) { _close(fd); }

bool os::IsSeparator(char c) { return c == '\\' || c == '/'; }

const char os::kSeparator = '\\';

bool os::StandardOutputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool IsFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// NUL is a character device too, but no console.
bool os::StandardOutputIsWatched() {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD type = GetFileType(output);
    DWORD mode = 0;
    return type == FILE_TYPE_PIPE || (type == FILE_TYPE_CHAR && GetConsoleMode(output, &mode) != 0);
}

bool WriteFileReplacing(const std::string& path, const std::string& text) {
    const std::string content = WithPlatformLineEnds(text);
    int fd = CreateExclusive(path);
    if (fd >= 0) return FillOrRemove(fd, path, content);
    if (errno != EEXIST || IsReadOnlyFile(path)) return false;
    std::string tempPath;
    fd = CreateTemporaryBeside(path, tempPath);
    if (fd < 0) return false;
    if (!FillOrRemove(fd, tempPath, content)) return false;
    if (MoveFileExW(WidePath(tempPath).c_str(), WidePath(path).c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
    _wunlink(WidePath(tempPath).c_str());
    return false;
}

// The CRT's argv is in the ANSI code page, which cannot hold every name.
std::vector<std::string> ProgramArguments(int argc, char* argv[]) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
    return arguments;
}

// A console delivers typed text in its input code page; a pipe or a file
// delivers bytes, taken as UTF-8.
std::string os::TypedTextAsUtf8(std::string typed) {
    DWORD mode = 0;
    if (typed.empty() || !GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) return typed;
    UINT codePage = GetConsoleCP();
    auto size = static_cast<int>(typed.size());
    int length = MultiByteToWideChar(codePage, 0, typed.data(), size, nullptr, 0);
    if (length <= 0) return typed;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, typed.data(), size, wide.data(), length);
    return Utf8FromWide(wide);
}
