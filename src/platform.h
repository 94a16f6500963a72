// The few console and file-system calls that differ between Windows and POSIX.
// Everything platform-specific stays behind this header: platform.cpp holds
// the portable parts, platform_posix.cpp and platform_windows.cpp the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

// Called first by the entry point. Standard descriptors that are closed are
// opened on the null device, so no file opened later can take their place; a
// reader gone from standard output or a file-size limit makes writes fail
// instead of ending the program; a signal that ends it first restores the
// terminal and removes the file being written; and under a limit on the
// address space the threads share one heap.
void PrepareProcess();

// The console devices, for the console layer.
namespace os {
// The key wait itself: one key read from the console or terminal, not echoed.
void WaitForConsoleKey();
// Whether standard output is a terminal, a pipe or a socket.
bool StandardOutputIsWatched();
// Whether standard output, or standard error, is a terminal or console,
// which obeys control characters.
bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();
// Whether standard output and standard error lead to the same place: one
// terminal or console, or one file (2>&1).
bool StandardStreamsShared();

// Whether the terminal or console on standard output takes colour
// sequences, switching them on for the run where they must be; given back by
// RestoreTerminalColours.
bool EnableTerminalColours();
void RestoreTerminalColours();
// Set while colour sequences are on their way to standard output: a signal
// that ends the program then resets the colours first.
void MarkColoursOnTheWay(bool onTheWay);

// A word typed at the console as UTF-8; POSIX takes the bytes as they are.
std::string TypedTextAsUtf8(std::string typed);

}  // namespace os

namespace os {
// Hands the memory freed with a large drawing's tree back at once, while the
// writers are still busy, rather than in pieces at the next large allocation
// or free, which may be the end of the run.
void ReturnFreedMemory();

// Starts a thread of the writer pool, numbered from 1, running work: with its
// own record of the temporary it writes and, on POSIX, none of the handled
// signals from its first instruction, as they are the run's own thread's.
std::thread StartWriterThread(unsigned slot, std::function<void()> work);
// Starts a thread that writes no file (a reader of drawings): on POSIX with
// none of the handled signals, which the run's own thread takes.
std::thread StartQuietThread(std::function<void()> work);
}  // namespace os

// Whether the shell leaves wildcards in the arguments for the program to
// expand: cmd and PowerShell do, POSIX shells expand them themselves.
bool WildcardsLeftToProgram();

// The folder that holds GIMP's user profiles, one folder per version: on
// Linux $XDG_CONFIG_HOME/GIMP (by default ~/.config/GIMP), on macOS
// ~/Library/Application Support/GIMP, on Windows %APPDATA%\GIMP. Empty where
// the environment names no home.
std::string GimpProfilesFolder();
// That folder as its users write it ("$HOME/.config/GIMP", "%APPDATA%\GIMP"),
// for a message where the environment names no home.
std::string GimpProfilesFolderAsWritten();

// Whether the path names a folder (UTF-8, as every path here).
bool IsFolder(const std::string& path);
// The prefix that puts a file name into that folder: the folder with a
// separator after it, unless it has one.
std::string FolderPrefix(std::string folder);

// The program's arguments, its own path first, as UTF-8: POSIX passes argv on
// as it is, Windows takes them from its UTF-16 command line.
std::vector<std::string> ProgramArguments(int argc, char* argv[]);

// The folder part of a path, the program's own among them: everything up to
// and including the last directory separator, or empty when it has none.
std::string FolderPartOf(const char* path);

// A file read as it is, or, when its first bytes are those of a gzip stream
// (1F 8B), decompressed, whatever its name, in bounded memory, members that
// follow one another read as one.
class InputFile {
public:
    // How much a reader takes at a time.
    static constexpr std::size_t kReadSize = 256 * 1024;

    InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // False when the path cannot be opened and read as a file (a directory included).
    bool Open(const char* path);
    // The next bytes, straight into data: how many, size of them unless the
    // file ends, fails, holds a damaged compressed stream or reaches the
    // limit before; as many reads as it takes, as a pipe gives no more than
    // it holds at a time. Throws std::bad_alloc when the decompression runs
    // out of memory.
    std::size_t ReadBytes(char* data, std::size_t size);
    // A compressed file read on to its end, so that its check and length are
    // verified: deflate decodes damage into other bytes without a word, and
    // only the check at the end tells. A plain file is left as it is.
    void VerifyToEnd();
    // Where the reads so far met a compressed stream damaged or cut short:
    // what is wrong; empty otherwise. Damage found after bytes a read gave
    // is told at the next read.
    const std::string& Damage() const { return damage_; }
    // Where a read failed (an I/O error): why; empty otherwise. A failed read
    // is no end of the file.
    const std::string& ReadError() const { return readError_; }
    // Whether the reads so far met a compressed stream.
    bool Compressed() const { return inflater_ != nullptr; }
    // No more than this many bytes are given from now on; Cut() tells
    // whether the limit stopped the reads.
    void Limit(std::uint64_t bytes) { limit_ = bytes; }
    bool Cut() const { return cut_; }
    void Close();

private:
    struct Inflater;
    std::size_t ReadPlain(char* data, std::size_t size);
    std::size_t Inflate(char* data, std::size_t size);

    int fd_ = -1;
    bool readAny_ = false;
    std::unique_ptr<Inflater> inflater_;
    std::string damage_;
    std::string readError_;
    std::uint64_t given_ = 0;
    std::uint64_t limit_ = static_cast<std::uint64_t>(-1);
    bool cut_ = false;
};

// The folder files are written into, held open while this lives, so that
// the files of a run need it looked up once: the part of a prefix up to its
// last separator, or the current folder.
class OutputFolder {
public:
    explicit OutputFolder(const std::string& prefix);
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder();

    // Writes the whole text, with the platform's text-mode line ends, as the
    // file of that name in this folder. The content appears under that name
    // in one step: whatever ends the program, the name holds a whole file or
    // what it held before, and only the program's own temporaries are ever
    // removed (see RemoveStaleTemporaries too). Safe to call from several
    // threads at once. A read-only file (no write permission at all, for
    // root too), or one the system says the user may not write (ACLs
    // included), is kept: that is a failure (permission denied), and so is
    // any other. Gives what went wrong, or no error.
    std::error_code Write(const std::string& name, const std::string& text) const;
    // Whether the file of that name holds exactly the text, as Write writes it.
    bool Holds(const std::string& name, const std::string& text) const;
    // Removes, the first time it is called, the hidden temporaries that runs
    // before left in the folder (kill -9, a crash): regular files with one
    // link, named as the program names them, a day old by the folder's own
    // clock (a file made there) and, on POSIX, the user's own, or of any
    // owner for root, whose leftovers bear the owners of the files it
    // replaced. Never a younger one, which another copy may be writing, nor
    // a symbolic link. Called before the first write, on the run's own thread.
    void RemoveStaleTemporaries() const;

private:
    // What each platform keeps of the folder.
    struct Place;
    std::unique_ptr<Place> place_;
};
