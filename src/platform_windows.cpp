// The platform layer on Windows.
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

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

// How many bytes at the end of the text begin a character whose other bytes
// are still to come.
std::size_t UnfinishedCharacter(std::string_view text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
        std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

bool WriteToConsole(HANDLE console, std::wstring_view text) {
    constexpr std::size_t kPiece = 8192;  // what every console takes in one call
    while (!text.empty()) {
        std::size_t size = std::min(text.size(), kPiece);
        if (size < text.size() && IS_HIGH_SURROGATE(text[size - 1])) --size;  // a pair stays whole
        DWORD written = 0;
        if (WriteConsoleW(console, text.data(), static_cast<DWORD>(size), &written, nullptr) == 0 || written == 0) {
            return false;
        }
        text.remove_prefix(std::min<std::size_t>(written, text.size()));
    }
    return true;
}

// The program writes UTF-8; a console shows bytes in its own code page (437,
// 852, ...), so text bound for a console goes to it as UTF-16 instead, with
// CR LF line ends as the C library's text mode writes them. Each piece goes
// out as it comes, as it did through the C library's unbuffered console
// stream; only a character split between two pieces waits for its last bytes.
class ConsoleOutput : public std::streambuf {
public:
    explicit ConsoleOutput(HANDLE console) : console_(console) { setp(bytes_, bytes_ + sizeof bytes_); }

protected:
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize size) override {
        std::streamsize put = std::streambuf::xsputn(text, size);
        return sync() == 0 ? put : 0;
    }

    int sync() override {
        std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        std::size_t held = UnfinishedCharacter(pending);
        std::u16string units = Utf16FromUtf8(pending.substr(0, pending.size() - held));
        std::wstring text;
        text.reserve(units.size() + units.size() / 16);
        for (char16_t unit : units) {
            if (unit == u'\n') text += L'\r';
            text += static_cast<wchar_t>(unit);
        }
        bool written = WriteToConsole(console_, text);
        std::memmove(bytes_, pptr() - held, held);
        setp(bytes_, bytes_ + sizeof bytes_);
        pbump(static_cast<int>(held));
        return written ? 0 : -1;
    }

private:
    HANDLE console_;
    char bytes_[4096];
};

void ShowOnConsole(std::ostream& stream, DWORD handle) {
    HANDLE console = GetStdHandle(handle);
    DWORD mode = 0;
    // Never freed: the streams are flushed once more after every destructor.
    if (GetConsoleMode(console, &mode) != 0) stream.rdbuf(new ConsoleOutput(console));
}

// Set up before any other part of the program starts, as the console layer
// takes the stream buffers it finds then for the process's own.
struct ConsoleStreams {
    std::ios_base::Init streamsMade;  // std::cout and std::cerr exist from here on
    ConsoleStreams() {
        ShowOnConsole(std::cout, STD_OUTPUT_HANDLE);
        ShowOnConsole(std::cerr, STD_ERROR_HANDLE);
    }
};
__attribute__((init_priority(101))) ConsoleStreams consoleStreams;

// The temporaries being written, one record for each thread that writes
// files (the run's own, slot 0, and each writer of the pool), for the
// console-control handler, which runs on a thread of its own: a name is
// complete before its flag is set.
struct PendingTemporary {
    wchar_t name[32768] = {};
    std::atomic<bool> set{false};
    // While a thread makes its temporary: the handler waits for it, so that
    // no temporary is made after the handler has looked.
    std::atomic<bool> making{false};
};
constexpr unsigned kWriterSlots = 65;
PendingTemporary pendingTemporaries[kWriterSlots];
thread_local unsigned writerSlot = 0;
// Set by the handler before it looks: no temporary is made after.
std::atomic<bool> ending{false};

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

// The console's output mode before colour sequences were switched on, given
// back at the end; and whether colour sequences are on their way.
DWORD savedOutputMode = 0;
std::atomic<bool> outputModeChanged{false};
std::atomic<bool> coloursOnTheWay{false};

void GiveBackOutputMode() {
    if (outputModeChanged.exchange(false)) SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), savedOutputMode);
}

// Ctrl-C, Ctrl-Break, a closed console window, a log-off: the temporary goes
// and the console gets its colours and mode back, then Windows ends the
// program as it would have.
BOOL WINAPI RemoveTemporaryOnControl(DWORD) {
    ending.store(true);
    for (PendingTemporary& pending : pendingTemporaries) {
        while (pending.making.load()) Sleep(0);
        if (pending.set.load()) DeleteFileW(pending.name);
    }
    if (coloursOnTheWay.load()) {
        DWORD written = 0;
        WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), "\x1b[0m", 4, &written, nullptr);
    }
    GiveBackOutputMode();
    return FALSE;
}

// The prefix of the program's temporaries, for the wide-character calls.
const std::wstring kWideTemporaryPrefix(os::kTemporaryPrefix.begin(), os::kTemporaryPrefix.end());

// A new temporary file in the target's folder, open for writing as a C
// run-time descriptor, recorded for the handler; -1 when none can be made.
// It may be deleted while open, so that the handler can remove it any time.
// The numbers after the process's own are the run's count of temporaries,
// so that writers do not try each other's names.
int CreateTemporaryBeside(const std::wstring& target, std::wstring& temporary) {
    static std::atomic<unsigned> made{0};
    PendingTemporary& pending = pendingTemporaries[writerSlot];
    const std::wstring folder = target.substr(0, target.find_last_of(L"\\/") + 1);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temporary =
            folder + kWideTemporaryPrefix + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(made++);
        if (temporary.size() >= std::size(pending.name)) return -1;
        pending.making = true;
        if (ending.load()) {
            pending.making = false;
            return -1;
        }
        pending.set = false;
        temporary.copy(pending.name, temporary.size());
        pending.name[temporary.size()] = L'\0';
        pending.set = true;
        HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        pending.making = false;
        if (file != INVALID_HANDLE_VALUE) {
            int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
            if (fd < 0) CloseHandle(file);
            return fd;
        }
        pending.set = false;
        if (GetLastError() != ERROR_FILE_EXISTS) return -1;
    }
    return -1;
}

void Forget() { pendingTemporaries[writerSlot].set = false; }

void RemoveTemporary(const std::wstring& temporary) {
    DeleteFileW(temporary.c_str());
    Forget();
}

// Which file the handle leads to: its volume and its number there.
bool FileIdentity(HANDLE file, FILE_ID_INFO& id) {
    if (GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id) != 0) return true;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info) == 0) return false;
    id = FILE_ID_INFO{};
    id.VolumeSerialNumber = info.dwVolumeSerialNumber;
    const DWORD index[] = {info.nFileIndexLow, info.nFileIndexHigh};
    std::memcpy(&id.FileId, index, sizeof index);
    return true;
}

// What went wrong in a Windows call, as the portable error it is, so that a
// message reads as it does on POSIX.
std::error_code LastError() {
    DWORD code = GetLastError();
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return std::make_error_code(std::errc::permission_denied);
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::make_error_code(std::errc::no_space_on_device);
        case ERROR_FILENAME_EXCED_RANGE:
            return std::make_error_code(std::errc::filename_too_long);
        case ERROR_INVALID_NAME:
            return std::make_error_code(std::errc::invalid_argument);
        default:
            return {static_cast<int>(code), std::system_category()};
    }
}

// Whether the name is one CreateTemporaryBeside gives: the prefix, digits, a
// '-' and digits.
bool IsTemporaryName(std::wstring_view name) {
    if (name.substr(0, kWideTemporaryPrefix.size()) != kWideTemporaryPrefix) return false;
    std::wstring_view rest = name.substr(kWideTemporaryPrefix.size());
    std::size_t dash = rest.find(L'-');
    auto digits = [](std::wstring_view part) {
        return !part.empty() && part.find_first_not_of(L"0123456789") == std::wstring_view::npos;
    };
    return dash != std::wstring_view::npos && digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

// FILETIME counts 100 ns.
long long Ticks(const FILETIME& time) {
    return static_cast<long long>(static_cast<unsigned long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
}
constexpr long long kTicksPerSecond = 10000000;

// The folder's own clock: the last-write time a file made there gets now, as
// a file server's clock may differ from this machine's. A temporary of the
// program's own, recorded as every temporary is and removed at once.
bool FolderNow(const std::wstring& folder, long long& now) {
    std::wstring temporary;
    int fd = CreateTemporaryBeside(folder, temporary);
    if (fd < 0) return false;
    FILETIME written{};
    bool stamped = GetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), nullptr, nullptr, &written) != 0;
    _close(fd);
    RemoveTemporary(temporary);
    now = Ticks(written);
    return stamped;
}

// Removes the file at path if it can only be a temporary that a run of the
// program left: a plain file with no other link, untouched for a day by the
// folder's clock. Windows tells no owner without its security calls. The
// entry itself is opened (a reparse point is not followed), checked and
// deleted through that one handle, so that what goes is what was checked.
void RemoveIfLeftByARun(const std::wstring& path, long long folderNow) {
    HANDLE file =
        CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info) != 0 &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        info.nNumberOfLinks == 1 &&
        (folderNow - Ticks(info.ftLastWriteTime)) / kTicksPerSecond > os::kStaleTemporarySeconds) {
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    }
    CloseHandle(file);
}

// Removes the temporaries that runs of the program left in the folder and
// could not remove themselves (RemoveIfLeftByARun), so that none that another
// copy is writing goes. Once a run for each folder.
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
    HANDLE found = FindFirstFileW((folder + kWideTemporaryPrefix + L"*").c_str(), &entry);
    if (found == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> named;
    do {
        const bool plain = (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        if (plain && IsTemporaryName(entry.cFileName)) named.emplace_back(entry.cFileName);
    } while (FindNextFileW(found, &entry));
    FindClose(found);
    long long now = 0;
    if (named.empty() || !FolderNow(folder, now)) return;
    for (const std::wstring& temporary : named) RemoveIfLeftByARun(folder + temporary, now);
}

}  // namespace

void os::ReturnFreedMemory() {}

std::thread os::StartWriterThread(unsigned slot, std::function<void()> work) {
    return std::thread([slot, work = std::move(work)] {
        writerSlot = std::min(slot, kWriterSlots - 1);
        work();
    });
}

// The C run-time keeps descriptors 0-2 for itself, and Windows has no signals
// for a gone reader or a file-size limit. A typed path is read as bytes, as
// on POSIX: a 0x1A is no end of the input there (CR LF still ends the line).
void PrepareProcess() {
    _setmode(_fileno(stdin), _O_BINARY);
    SetConsoleCtrlHandler(RemoveTemporaryOnControl, TRUE);
}

// Only where the console goes away with the program: when it is the
// console's only process (started from Explorer, a shortcut, or with files
// dropped on it) and writes to it. The console of cmd or PowerShell stays
// open, and a file, a pipe or NUL keeps the message. Arrow and function keys
// come as two codes: both belong to one key press. Ctrl-C reaches _getch as a
// key (Ctrl-Break does not): it ends the program as Ctrl-C ends any console
// program.
void os::WaitForConsoleKey() {
    DWORD processes[2];
    if (!StandardOutputIsTerminal() || GetConsoleProcessList(processes, 2) != 1) return;
    int key = _getch();
    constexpr int kControlC = 3;
    constexpr UINT kControlCExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT
    if (key == kControlC) {
        GiveBackOutputMode();
        ExitProcess(kControlCExit);
    }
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

// Colour sequences need the console's virtual-terminal mode: switched on for
// the run where it is off; a console that refuses it shows no colours.
bool os::EnableTerminalColours() {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(output, &mode) == 0) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    if (SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) return false;
    savedOutputMode = mode;
    outputModeChanged = true;
    return true;
}

void os::RestoreTerminalColours() { GiveBackOutputMode(); }

void os::MarkColoursOnTheWay(bool onTheWay) { coloursOnTheWay = onTheWay; }

bool os::StandardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// One console, or one file (2>&1): the same volume and file number. The
// 128-bit number needs no access right on the handle (Wine's standard
// handles refuse GetFileInformationByHandle); the older index serves file
// systems without it.
bool os::StandardStreamsShared() {
    if (StandardOutputIsTerminal() && StandardErrorIsTerminal()) return true;
    FILE_ID_INFO out{}, error{};
    return FileIdentity(GetStdHandle(STD_OUTPUT_HANDLE), out) && FileIdentity(GetStdHandle(STD_ERROR_HANDLE), error) &&
           out.VolumeSerialNumber == error.VolumeSerialNumber &&
           std::memcmp(&out.FileId, &error.FileId, sizeof out.FileId) == 0;
}

bool WildcardsLeftToProgram() { return true; }

std::string GimpProfilesFolder() {
    const wchar_t* appData = _wgetenv(L"APPDATA");
    return appData != nullptr && *appData != L'\0' ? Utf8FromWide(appData) + "\\GIMP" : std::string();
}

std::string GimpProfilesFolderAsWritten() { return "%APPDATA%\\GIMP"; }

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
struct OutputFolder::Place {
    std::string folder;          // ends in a separator, or is empty for the current one
    bool staleLookedAt = false;  // at the first write: see Write
};

OutputFolder::OutputFolder(const std::string& prefix)
    : place_(std::make_unique<Place>(Place{prefix.substr(0, prefix.find_last_of("\\/") + 1), false})) {}

OutputFolder::~OutputFolder() = default;

std::error_code OutputFolder::Write(const std::string& name, const std::string& text) const {
    if (name.empty() || name.find_first_of("\\/") != std::string::npos) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    // Windows' limit for one name, in UTF-16 units; Wine would cut a longer
    // name short instead of refusing it.
    constexpr std::size_t kLongestName = 255;
    if (WidePath(name).size() > kLongestName) return std::make_error_code(std::errc::filename_too_long);
    const std::wstring target = WidePath(place_->folder + name);
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return std::make_error_code(std::errc::permission_denied);
    }
    std::wstring temporary;
    int fd = CreateTemporaryBeside(target, temporary);
    if (fd < 0) return LastError();
    bool written = os::WriteAll(fd, WithPlatformLineEnds(text));
    std::error_code failure = written ? std::error_code() : std::error_code(errno, std::generic_category());
    if (_close(fd) != 0 && !failure) failure = std::error_code(errno, std::generic_category());
    if (!failure && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
        Forget();
        return {};
    }
    if (!failure) failure = LastError();
    RemoveTemporary(temporary);
    return failure;
}

void OutputFolder::RemoveStaleTemporaries() const {
    if (place_->staleLookedAt) return;
    place_->staleLookedAt = true;
    ::RemoveStaleTemporaries(WidePath(place_->folder));
}

bool OutputFolder::Holds(const std::string& name, const std::string& text) const {
    int fd = _wopen(WidePath(place_->folder + name).c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) return false;
    bool holds = os::ReadsExactly(fd, WithPlatformLineEnds(text));
    _close(fd);
    return holds;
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

std::thread os::StartQuietThread(std::function<void()> work) { return std::thread(std::move(work)); }
