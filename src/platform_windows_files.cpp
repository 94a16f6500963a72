// The platform layer on Windows: files opened and read, files written whole
// (OutputFolder), and the sweep of the temporaries that runs before left
// behind.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform.h"
#include "platform_internal.h"
#include "temporaries.h"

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

// The prefix of the program's temporaries, for the wide-character calls.
const std::wstring kWideTemporaryPrefix(os::kTemporaryPrefix.begin(), os::kTemporaryPrefix.end());

// A new temporary file in the target's folder, open for writing as a C
// run-time descriptor, recorded for the handler; -1 when none can be made.
// It may be deleted while open, so that the handler can remove it any time.
// The numbers after the process's own are the folder's count of temporaries
// (made), so that writers do not try each other's names.
int CreateTemporaryBeside(const std::wstring& target, std::atomic<unsigned>& made, std::wstring& temporary) {
    TemporaryRegistry& temporaries = ProcessTemporaries();
    const std::wstring folder = target.substr(0, target.find_last_of(L"\\/") + 1);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temporary =
            folder + kWideTemporaryPrefix + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(made++);
        if (!temporaries.Record(-1, temporary)) return -1;
        HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        temporaries.Made(file != INVALID_HANDLE_VALUE);
        if (file != INVALID_HANDLE_VALUE) {
            int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
            if (fd < 0) {
                const DWORD why = GetLastError();
                CloseHandle(file);
                temporaries.RemoveMine();
                SetLastError(why);
            }
            return fd;
        }
        if (error != ERROR_FILE_EXISTS) return -1;
    }
    return -1;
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
bool FolderNow(const std::wstring& folder, std::atomic<unsigned>& made, long long& now) {
    std::wstring temporary;
    int fd = CreateTemporaryBeside(folder, made, temporary);
    if (fd < 0) return false;
    FILETIME written{};
    bool stamped = GetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), nullptr, nullptr, &written) != 0;
    _close(fd);
    ProcessTemporaries().RemoveMine();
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
// copy is writing goes.
void RemoveStaleTemporaries(const std::wstring& folder, std::atomic<unsigned>& made) {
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
    if (named.empty() || !FolderNow(folder, made, now)) return;
    for (const std::wstring& temporary : named) RemoveIfLeftByARun(folder + temporary, now);
}

}  // namespace

void os::RemoveTemporary(int, const wchar_t* name) { DeleteFileW(name); }

void os::LetOtherThreadsRun() { Sleep(0); }

// Binary mode: the bytes as they are, as on POSIX (a 0x1A byte is no end of
// file, and the line reader drops the CR of a CR LF itself).
int os::OpenForReading(const char* path) { return _wopen(os::WidePath(path).c_str(), _O_RDONLY | _O_BINARY); }

// Standard input is binary from the start (PrepareProcess).
int os::OpenStandardInput() { return _dup(_fileno(stdin)); }

bool os::IsPipe(int fd) { return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_PIPE; }

// The C run time leaves the system's own error in _doserrno.
int os::PosixErrno(int error) {
    if (error != EINVAL) return error;
    switch (_doserrno) {
        case ERROR_NO_DATA:
        case ERROR_BROKEN_PIPE:
        case ERROR_PIPE_NOT_CONNECTED:
            return EPIPE;
        case ERROR_NOT_READY:
        case ERROR_CRC:
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_GEN_FAILURE:
        case ERROR_IO_DEVICE:
        case ERROR_DEVICE_REMOVED:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_UNEXP_NET_ERR:
        case ERROR_NETNAME_DELETED:
            return EIO;
        default:
            return error;
    }
}

long os::ReadSome(int fd, char* data, std::size_t size) {
    const long n = _read(fd, data, static_cast<unsigned>(size));
    if (n < 0) errno = os::PosixErrno(errno);
    return n;
}

long os::WriteSome(int fd, const char* data, std::size_t size) { return _write(fd, data, static_cast<unsigned>(size)); }

void os::CloseFile(int fd) { _close(fd); }

// The content is written as a temporary beside the target and moved over it
// in one step, so that the target's name never holds a part of a file. The
// read-only attribute is the user's "keep this file". The sweep runs once
// for this object: a second OutputFolder of the same folder in a run (named
// by another path) sweeps again, which is harmless, as the first left
// nothing a day old and the run's own temporaries are younger.
struct OutputFolder::Place {
    std::string folder;                    // ends in a separator, or is empty for the current one
    std::atomic<unsigned> temporaries{0};  // made in it, for their names
    bool staleLookedAt = false;            // by RemoveStaleTemporaries
};

OutputFolder::OutputFolder(const std::string& prefix) : place_(std::make_unique<Place>()) {
    place_->folder = prefix.substr(0, prefix.find_last_of("\\/") + 1);
}

OutputFolder::~OutputFolder() = default;

std::error_code OutputFolder::Write(const std::string& name, const std::string& text) const {
    if (name.empty() || name.find_first_of("\\/") != std::string::npos) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    // Windows' limit for one name, in UTF-16 units; Wine would cut a longer
    // name short instead of refusing it.
    constexpr std::size_t kLongestName = 255;
    if (os::WidePath(name).size() > kLongestName) return std::make_error_code(std::errc::filename_too_long);
    const std::wstring target = os::WidePath(place_->folder + name);
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return std::make_error_code(std::errc::permission_denied);
    }
    std::wstring temporary;
    int fd = CreateTemporaryBeside(target, place_->temporaries, temporary);
    if (fd < 0) return LastError();
    bool written = os::WriteAll(fd, WithPlatformLineEnds(text));
    std::error_code failure =
        written ? std::error_code() : std::error_code(os::PosixErrno(errno), std::generic_category());
    if (_close(fd) != 0 && !failure) failure = std::error_code(os::PosixErrno(errno), std::generic_category());
    if (!failure && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
        ProcessTemporaries().Forget();
        return {};
    }
    if (!failure) failure = LastError();
    ProcessTemporaries().RemoveMine();
    return failure;
}

void OutputFolder::RemoveStaleTemporaries() const {
    if (place_->staleLookedAt) return;
    place_->staleLookedAt = true;
    ::RemoveStaleTemporaries(os::WidePath(place_->folder), place_->temporaries);
}

// The text with each CR LF made a line feed again, as Write was given it.
std::string WithoutPlatformLineEnds(std::string text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\r' || at + 1 == text.size() || text[at + 1] != '\n') plain += text[at];
    }
    return plain;
}

OutputFolder::Existing OutputFolder::Look(const std::string& name) const {
    Existing existing;
    const std::wstring path = os::WidePath(place_->folder + name);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        existing.found = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
        return existing;
    }
    existing.found = true;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return existing;
    int fd = _wopen(path.c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) return existing;
    if (std::optional<std::string> text = os::ReadAll(fd)) existing.text = WithoutPlatformLineEnds(std::move(*text));
    _close(fd);
    return existing;
}

bool OutputFolder::Holds(const std::string& name, const std::string& text) const {
    int fd = _wopen(os::WidePath(place_->folder + name).c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) return false;
    bool holds = os::ReadsExactly(fd, WithPlatformLineEnds(text));
    _close(fd);
    return holds;
}
