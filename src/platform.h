// The console and file-system calls that differ between Windows and POSIX:
// everything platform-specific stays behind this header. Each platform has
// a source per job (platform_posix_console.cpp, platform_posix_files.cpp,
// platform_posix_folders.cpp and the same three for Windows); platform.cpp
// holds the portable parts, temporaries.{h,cpp} the registry of the
// temporaries being written, which both platforms share.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// The process, the console and threads (platform_*_console.cpp).

// Called first by the entry point. Standard descriptors that are closed are
// opened on the null device, so no file opened later can take their place; a
// reader gone from standard output or a file-size limit makes writes fail
// instead of ending the program; a signal or console event that ends it
// first restores the terminal and removes every temporary being written;
// and under a limit on the address space the threads share one heap.
void PrepareProcess();

// The console devices, for the console layer.
namespace os {
// Whether the console or terminal goes away with the program, so that a
// message is lost unless the program waits for a key first.
bool ConsoleClosesWithProgram();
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

// Hands the memory freed with a large drawing's tree back at once, while the
// writers are still busy, rather than in pieces at the next large allocation
// or free, which may be the end of the run.
void ReturnFreedMemory();

// The most writer threads at once: the writer pool's largest size. Each has
// a slot of its own in the registry of temporaries (temporaries.h), which
// has one more, slot 0, for the run's own thread.
constexpr unsigned kMostWriterThreads = 64;
// Starts a thread of the writer pool, running work: with a slot of its own
// in the registry of temporaries, given back when the work is done, and, on
// POSIX, none of the handled signals from its first instruction, as they are
// the run's own thread's. Throws std::system_error where no thread can be
// started, as std::thread does: also while kMostWriterThreads of them run.
std::thread StartWriterThread(std::function<void()> work);
// Starts a thread that writes no file (a reader of drawings): on POSIX with
// none of the handled signals, which the run's own thread takes.
std::thread StartQuietThread(std::function<void()> work);
}  // namespace os

// Folders and names (platform_*_folders.cpp, platform.cpp).

// The program's arguments, its own path first, as UTF-8: POSIX passes argv on
// as it is, Windows takes them from its UTF-16 command line.
std::vector<std::string> ProgramArguments(int argc, char* argv[]);

namespace os {
// A word typed at the console as UTF-8; POSIX takes the bytes as they are.
std::string TypedTextAsUtf8(std::string typed);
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
// Whether the path is a link to somewhere else, which a walk into subfolders
// leaves out so that no loop can arise: a symbolic link, on Windows also a
// junction.
bool IsLink(const std::string& path);
// The prefix that puts a file name into that folder: the folder with a
// separator after it, unless it has one.
std::string FolderPrefix(std::string folder);

// The folder part of a path, the program's own among them: everything up to
// and including the last directory separator, or empty when it has none.
std::string FolderPartOf(const char* path);

// Files (platform_*_files.cpp).

namespace os {
// The calls InputFile reads a file through. A descriptor open for reading
// the file at path, or -1: never a folder, and on POSIX a FIFO without a
// writer does not hang the open. Binary on Windows: the bytes as they are.
int OpenForReading(const char* path);
// A descriptor of its own for standard input, binary on Windows, or -1.
int OpenStandardInput();
// Whether the descriptor reads a pipe (a FIFO, a socket), which gives its
// bytes once: opened again by its path it gives other bytes, or none.
bool IsPipe(int fd);
// Like read(2): bytes read, 0 at the end, negative on an error (errno says
// which, as PosixErrno gives it).
long ReadSome(int fd, char* data, std::size_t size);
// The errno a failed read or write of the C library left, as POSIX names
// the failure. Windows' C run time says EINVAL where it has no errno for the
// system's error: a pipe whose reader has gone is EPIPE, a fault of the
// device or the network EIO.
int PosixErrno(int error);
void CloseFile(int fd);
}  // namespace os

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
    // What stands under the name: nothing, or something; and, for a regular
    // file that can be read, its text as Write was given it (the platform's
    // line ends taken back).
    struct Existing {
        bool found = false;
        std::optional<std::string> text;
    };
    Existing Look(const std::string& name) const;
    // Removes, the first time it is called on this object, the hidden
    // temporaries that runs before left in the folder (kill -9, a crash):
    // regular files with one link, named as the program names them, a day
    // old by the folder's own clock (a file made there) and, on POSIX, the
    // user's own, or of any owner for root, whose leftovers bear the owners
    // of the files it replaced. Never a younger one, which another copy may
    // be writing, nor a symbolic link. Called before the first write, on the
    // run's own thread.
    void RemoveStaleTemporaries() const;

private:
    // What each platform keeps of the folder.
    struct Place;
    std::unique_ptr<Place> place_;
};
