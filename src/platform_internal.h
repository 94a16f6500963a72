// Inside the platform layer only: what the platform sources share with one
// another, with platform.cpp and with the registry of temporaries
// (temporaries.{h,cpp}).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#ifndef _WIN32
#include <climits>
#endif

namespace os {

// Like write(2): bytes written, negative on an error.
long WriteSome(int fd, const char* data, std::size_t size);
bool IsSeparator(char c);
// The separator put between a folder and a name.
extern const char kSeparator;
// Portable, for the platform sources: the whole text written to fd; whether
// what is left to read from fd is exactly the text.
bool WriteAll(int fd, const std::string& text);
bool ReadsExactly(int fd, std::string_view text);
// All that is left to read from fd; nothing where a read fails.
std::optional<std::string> ReadAll(int fd);

// The program's hidden temporaries start so. One untouched for this long
// was left by a run that could not remove it (kill -9, a crash, a power cut):
// no copy of the program writes one file for a day.
constexpr std::string_view kTemporaryPrefix = ".tintaro-";
constexpr long long kStaleTemporarySeconds = 24 * 60 * 60;

// How the registry of temporaries holds a temporary's name, and the room it
// has for one, the terminating zero included: on POSIX the name in its
// folder, which RemoveTemporary takes with the folder's descriptor; on
// Windows the whole wide path, the folder unused.
#ifdef _WIN32
using TemporaryChar = wchar_t;
constexpr std::size_t kTemporaryNameRoom = 32768;
#else
using TemporaryChar = char;
constexpr std::size_t kTemporaryNameRoom = NAME_MAX + 1;
#endif
// The registry's two calls into the platform, both safe in a signal handler
// on POSIX. Removes a temporary as recorded: unlinkat relative to the
// folder's descriptor on POSIX (an absolute name needs none), DeleteFileW of
// the whole path on Windows.
void RemoveTemporary(int folder, const TemporaryChar* name);
// While the handler waits for a thread that is making its temporary: lets
// that thread run, by async-signal-safe calls alone on POSIX.
void LetOtherThreadsRun();

#ifdef _WIN32
// Paths travel as UTF-8 and reach the file system through the wide functions.
std::wstring WidePath(const std::string& path);
#endif

}  // namespace os
