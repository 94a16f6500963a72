// The platform layer on Windows: folders and names. Paths travel as UTF-8
// and reach the system through its wide functions; the program expands the
// wildcards cmd and PowerShell leave.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"
#include "platform_internal.h"
#include "utf8.h"

namespace {

std::string Utf8FromWide(std::wstring_view text) { return Utf8FromUtf16(std::u16string(text.begin(), text.end())); }

}  // namespace

// So that names in any script are the names given.
std::wstring os::WidePath(const std::string& path) {
    std::u16string units = Utf16FromUtf8(path);
    return std::wstring(units.begin(), units.end());
}

bool os::IsSeparator(char c) { return c == '\\' || c == '/'; }

const char os::kSeparator = '\\';

bool WildcardsLeftToProgram() { return true; }

std::string GimpProfilesFolder() {
    const wchar_t* appData = _wgetenv(L"APPDATA");
    return appData != nullptr && *appData != L'\0' ? Utf8FromWide(appData) + "\\GIMP" : std::string();
}

std::string GimpProfilesFolderAsWritten() { return "%APPDATA%\\GIMP"; }

bool IsFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesW(os::WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Symbolic links and junctions are name surrogates; Wine gives its links to
// Linux's no tag. Other reparse points (OneDrive's folders among them) are
// the folders they seem.
bool IsLink(const std::string& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(os::WidePath(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    const DWORD tag = found.dwReserved0;
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (tag == 0 || IsReparseTagNameSurrogate(tag));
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
