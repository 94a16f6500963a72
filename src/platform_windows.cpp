// The platform layer on Windows.
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <atomic>
#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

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

// The temporary being written, for the console-control handler, which runs
// on a thread of its own: the name is complete before the flag is set.
wchar_t pendingTemporary[32768];
std::atomic<bool> pendingSet{false};

// Ctrl-C, Ctrl-Break, a closed console window, a log-off: the temporary goes,
// then Windows ends the program as it would have.
BOOL WINAPI RemoveTemporaryOnControl(DWORD) {
    if (pendingSet.load()) DeleteFileW(pendingTemporary);
    return FALSE;
}

// A new temporary file in the target's folder, open for writing as a C
// run-time descriptor, recorded for the handler; -1 when none can be made.
// It may be deleted while open, so that the handler can remove it any time.
int CreateTemporaryBeside(const std::wstring& target, std::wstring& temporary) {
    const std::wstring folder = target.substr(0, target.find_last_of(L"\\/") + 1);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + L".tintaro-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
        if (temporary.size() >= std::size(pendingTemporary)) return -1;
        temporary.copy(pendingTemporary, temporary.size());
        pendingTemporary[temporary.size()] = L'\0';
        pendingSet = true;
        HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
            if (fd < 0) CloseHandle(file);
            return fd;
        }
        pendingSet = false;
        if (GetLastError() != ERROR_FILE_EXISTS) return -1;
    }
    return -1;
}

void RemoveTemporary(const std::wstring& temporary) {
    DeleteFileW(temporary.c_str());
    pendingSet = false;
}

// Whether the name is one CreateTemporaryBeside gives: the prefix, digits, a
// '-' and digits.
bool IsTemporaryName(std::wstring_view name) {
    const std::wstring prefix(os::kTemporaryPrefix.begin(), os::kTemporaryPrefix.end());
    if (name.substr(0, prefix.size()) != prefix) return false;
    std::wstring_view rest = name.substr(prefix.size());
    std::size_t dash = rest.find(L'-');
    auto digits = [](std::wstring_view part) {
        return !part.empty() && part.find_first_not_of(L"0123456789") == std::wstring_view::npos;
    };
    return dash != std::wstring_view::npos && digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

// Removes the temporaries that runs of the program left in the folder and
// could not remove themselves: files named as the program names them and
// untouched for a day, so that none that another copy is writing goes.
// Windows tells no owner without its security calls: name and age decide.
// Once a run for each folder.
void RemoveStaleTemporaries(const std::wstring& folder) {
    const wchar_t* name = folder.empty() ? L"." : folder.c_str();
    DWORD needed = GetFullPathNameW(name, 0, nullptr, nullptr);
    if (needed == 0) return;
    std::wstring full(needed, L'\0');
    DWORD length = GetFullPathNameW(name, needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return;
    full.resize(length);
    static std::set<std::wstring> swept;
    if (!swept.insert(full).second) return;
    WIN32_FIND_DATAW entry;
    const std::wstring prefix(os::kTemporaryPrefix.begin(), os::kTemporaryPrefix.end());
    HANDLE found = FindFirstFileW((folder + prefix + L"*").c_str(), &entry);
    if (found == INVALID_HANDLE_VALUE) return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    auto ticks = [](const FILETIME& time) {
        return static_cast<long long>(static_cast<unsigned long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
    };
    constexpr long long kTicksPerSecond = 10000000;  // FILETIME counts 100 ns
    do {
        const bool plain = (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        const long long age = (ticks(now) - ticks(entry.ftLastWriteTime)) / kTicksPerSecond;
        if (plain && IsTemporaryName(entry.cFileName) && age > os::kStaleTemporarySeconds) {
            DeleteFileW((folder + entry.cFileName).c_str());
        }
    } while (FindNextFileW(found, &entry));
    FindClose(found);
}

}  // namespace

// The C run-time keeps descriptors 0-2 for itself, and Windows has no signals
// for a gone reader or a file-size limit. A typed path is read as bytes, as
// on POSIX: a 0x1A is no end of the input there (CR LF still ends the line).
void PrepareProcess() {
    _setmode(_fileno(stdin), _O_BINARY);
    SetConsoleCtrlHandler(RemoveTemporaryOnControl, TRUE);
}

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

// The content is written as a temporary beside the target and moved over it
// in one step, so that the target's name never holds a part of a file. The
// read-only attribute is the user's "keep this file".
OutputFolder::OutputFolder(const std::string& pathOrPrefix)
    : folder_(pathOrPrefix.substr(0, pathOrPrefix.find_last_of("\\/") + 1)) {}

OutputFolder::~OutputFolder() = default;

bool WriteFileReplacing(const std::string& path, const std::string& text) {
    return OutputFolder(path).Write(path, text);
}

bool OutputFolder::Write(const std::string& path, const std::string& text) const {
    if (!staleLookedAt_) RemoveStaleTemporaries(WidePath(folder_));
    staleLookedAt_ = true;
    const std::wstring target = WidePath(path);
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        return false;
    }
    std::wstring temporary;
    int fd = CreateTemporaryBeside(target, temporary);
    if (fd < 0) return false;
    bool written = os::WriteAll(fd, WithPlatformLineEnds(text));
    bool closed = _close(fd) == 0;
    if (written && closed && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
        pendingSet = false;
        return true;
    }
    RemoveTemporary(temporary);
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
