// The few console and file-system calls that differ between Windows and POSIX.
// Everything platform-specific stays behind this header: platform.cpp holds
// the portable parts, platform_posix.cpp and platform_windows.cpp the rest.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Called first by the entry point. Standard descriptors that are closed are
// opened on the null device, so no file opened later can take their place; a
// reader gone from standard output or a file-size limit makes writes fail
// instead of ending the program; and a signal that ends it first restores the
// terminal and removes the file being written.
void PrepareProcess();

// A line feed, followed by a flush where a reader watches the output line by
// line: a terminal, a pipe or a socket. Into a file or /dev/null the text is
// written in large pieces; it is all flushed before every key wait, before the
// console read and at exit.
void LineEnd();
// Label and text. The text comes from a drawing or the command line: on a
// terminal or console it is shown as ForTerminal gives it.
void ConsoleText(std::string_view label, std::string_view text);
// A line end, then the same.
void ConsoleLine(std::string_view label, std::string_view text);

// The text with each control character (the bytes below 0x20 and 0x7F,
// U+0080 to U+009F, and the bytes 0x80 to 0x9F of no UTF-8 character) shown
// as \xHH, and each bidirectional control (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) as \uHHHH, so that no drawing can drive the
// terminal that shows it or reorder what it shows.
std::string ForTerminal(std::string_view text);

// Whether the path names a folder (UTF-8, as every path here).
bool IsFolder(const std::string& path);
// The prefix that puts a file name into that folder: the folder with a
// separator after it, unless it has one.
std::string FolderPrefix(std::string folder);

// Waits for one key press at the console without echoing it; standard input is
// never read. Returns at once where there is no console to read a key from.
void WaitForKey();

// Tests replace the real key wait to count the waits; returns the previous one.
using KeyWaitFunction = void (*)();
KeyWaitFunction SetKeyWait(KeyWaitFunction wait);

// One whitespace-delimited word from standard input, at most 255 characters,
// as UTF-8; empty when the input ends before any word.
std::string ReadConsoleWord();

// The program's arguments, its own path first, as UTF-8: POSIX passes argv on
// as it is, Windows takes them from its UTF-16 command line.
std::vector<std::string> ProgramArguments(int argc, char* argv[]);

// The program's folder taken from its own path: everything up to and including
// the last directory separator, or empty when the path has none.
std::string ProgramFolderPrefix(const char* programPath);

// A file read line by line with the semantics of std::getline: a failed read on
// a stream that already met its end leaves the line untouched, otherwise it
// leaves it empty. Lines read from CR LF files carry no trailing carriage return.
class InputFile {
public:
    // Bytes taken from the file by one read.
    static constexpr std::size_t kReadSize = 256 * 1024;

    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // False when the path cannot be opened and read as a file (a directory included).
    bool Open(const char* path);
    // The next line without copying: the view stays valid until the next read.
    bool ReadLine(std::string_view& line);
    // The same for a line whose start alone matters: its leading spaces are
    // left out and of the rest at most keep + 1 bytes are held, so that a
    // line of any length takes no memory.
    bool ReadLineStart(std::string_view& start, std::size_t keep);
    // The next bytes as they are into data: how many, size of them unless
    // the file ends or fails before. A file is read by lines or by bytes.
    std::size_t ReadBytes(char* data, std::size_t size);
    void Close();

private:
    bool Refill();
    bool GatherLine(std::string_view& line, bool withoutLeadingSpaces, std::size_t keep);

    int fd_ = -1;
    bool atEnd_ = false;
    std::unique_ptr<char[]> buffer_;  // kReadSize bytes, never zeroed
    std::string carry_;               // a line that runs over the end of the buffer
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// The folder files are written into, held open while this lives, so that
// the files of a run need it looked up once: the part of a path or prefix up
// to its last separator, or the current folder.
class OutputFolder {
public:
    explicit OutputFolder(const std::string& pathOrPrefix);
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder();

    // Writes the whole text, with the platform's text-mode line ends, as the
    // file at path, a path in this folder. The content appears under that name
    // in one step: whatever ends the program, the name holds a whole file or
    // what it held before, and only the program's own temporaries are ever
    // removed: the one it writes, and, at the first write into a folder in a
    // run, those that runs before left there and that are a day old. A
    // read-only file, or one the user may not write, is kept: that is a
    // failure, and so is any other.
    bool Write(const std::string& path, const std::string& text) const;

private:
    std::string folder_;
    mutable bool staleLookedAt_ = false;  // at the first write: see Write
    int fd_ = -1;                         // POSIX: the folder, open for the *at calls
    unsigned newMode_ = 0;                // POSIX: a new file's mode under the umask
};

// The same for one file.
bool WriteFileReplacing(const std::string& path, const std::string& text);
