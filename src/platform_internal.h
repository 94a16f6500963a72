// Inside the platform layer only: what each platform source provides to the
// portable parts in platform.cpp, and the portable pieces they share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What each platform source provides to the portable parts. Paths are UTF-8.
namespace os {

// A descriptor open for reading the file at path, or -1.
int OpenForReading(const char* path);
// Like read(2): bytes read, 0 at the end, negative on an error.
long ReadSome(int fd, char* data, std::size_t size);
// Like write(2): bytes written, negative on an error.
long WriteSome(int fd, const char* data, std::size_t size);
void CloseFile(int fd);
bool IsSeparator(char c);
// The separator put between a folder and a name.
extern const char kSeparator;
// Portable, for the platform sources: the whole text written to fd; whether
// what is left to read from fd is exactly the text.
bool WriteAll(int fd, const std::string& text);
bool ReadsExactly(int fd, std::string_view text);

// The program's hidden temporaries start so. One untouched for this long
// was left by a run that could not remove it (kill -9, a crash, a power cut):
// no copy of the program writes one file for a day.
constexpr std::string_view kTemporaryPrefix = ".tintaro-";
constexpr long long kStaleTemporarySeconds = 24 * 60 * 60;

}  // namespace os
