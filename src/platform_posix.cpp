// The platform layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "platform.h"
#include "platform_internal.h"

namespace {

// The signals whose default action ends the program, with the real-time ones
// (ForEachEndingSignal): each first undoes what the program has changed.
// SIGKILL and SIGSTOP cannot be caught; SIGPIPE and SIGXFSZ are ignored, so
// that a write fails instead and is handled.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,    SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    SIGXCPU,   SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
    SIGSYS,
};
// The signals that stop the program from the terminal (Ctrl-Z, a background
// read or write): the terminal gets its settings back first.
constexpr int kStoppingSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// What the handlers undo and redo. Set only while the handled signals are
// blocked, so a handler always sees a whole record, never one half set.
// During a key wait keyWaitTerminal is the terminal; terminalChanged says
// whether it is in key mode now (it is not while the program is stopped).
int keyWaitTerminal = -1;
termios terminalSaved{};
termios terminalKeyMode{};
volatile sig_atomic_t terminalChanged = 0;
// The file being written, as a name in an open folder: the handler removes it.
// The name is a copy of its own, so that it lives as long as the record.
int pendingFolder = -1;
char pendingName[NAME_MAX + 1];
volatile sig_atomic_t pendingSet = 0;
// Colour sequences are on their way to standard output.
volatile sig_atomic_t coloursOnTheWay = 0;

template <typename Visit>
void ForEachEndingSignal(Visit visit) {
    for (int signal : kEndingSignals) visit(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) visit(signal);
}

// Every signal the program handles.
sigset_t HandledSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    ForEachEndingSignal([&set](int signal) { sigaddset(&set, signal); });
    for (int signal : kStoppingSignals) sigaddset(&set, signal);
    sigaddset(&set, SIGCONT);
    return set;
}

// Holds the handled signals back while it lives: they are delivered after it.
// A terminal call made meanwhile from the background goes through too, as
// SIGTTOU is held back.
class HandledSignalsBlocked {
public:
    HandledSignalsBlocked() {
        sigset_t set = HandledSignalSet();
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    HandledSignalsBlocked(const HandledSignalsBlocked&) = delete;
    HandledSignalsBlocked& operator=(const HandledSignalsBlocked&) = delete;
    ~HandledSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

void RestoreTerminal() {
    if (terminalChanged) tcsetattr(keyWaitTerminal, TCSANOW, &terminalSaved);
    terminalChanged = 0;
}

// Takes the signal's default action now: the handler runs with every handled
// signal blocked, so it is raised and then let through alone.
void ActByDefault(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    // Back here only after a stop: the handler is ours again.
    sigprocmask(SIG_BLOCK, &only, nullptr);
    action.sa_handler = handler;
    action.sa_mask = HandledSignalSet();
    sigaction(signal, &action, nullptr);
}

// Async-signal-safe calls only. Ends by the same signal, so that whoever
// started the program sees what ended it.
void EndBySignal(int signal) {
    RestoreTerminal();
    if (coloursOnTheWay) {
        constexpr char kReset[] = "\x1b[0m";
        static_cast<void>(write(STDOUT_FILENO, kReset, sizeof kReset - 1));
    }
    if (pendingSet) unlinkat(pendingFolder, pendingName, 0);
    ActByDefault(signal, EndBySignal);
}

// Key mode again while a key wait is on, unless in the background, where
// the terminal is not the program's to change.
void TakeKeyModeAgain() {
    if (keyWaitTerminal >= 0 && !terminalChanged && tcgetpgrp(keyWaitTerminal) == getpgrp()) {
        terminalChanged = tcsetattr(keyWaitTerminal, TCSANOW, &terminalKeyMode) == 0;
    }
}

// The shell takes the terminal back while the program is stopped; the
// settings it finds are the user's. Back here continued, or not stopped at
// all: a program that leads its terminal's session is in an orphaned group,
// which the system does not stop.
void StopBySignal(int signal) {
    int savedErrno = errno;
    RestoreTerminal();
    ActByDefault(signal, StopBySignal);
    TakeKeyModeAgain();
    errno = savedErrno;
}

void ContinueKeyWait(int) {
    int savedErrno = errno;
    TakeKeyModeAgain();
    errno = savedErrno;
}

// A signal ignored from the start (nohup, a background job) stays ignored,
// and one that already has a handler (a sanitizer's) keeps it.
void Catch(int signal, void (*handler)(int)) {
    struct sigaction inherited {};
    if (sigaction(signal, nullptr, &inherited) != 0 || inherited.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = HandledSignalSet();
    sigaction(signal, &action, nullptr);
}

void CatchHandledSignals() {
    ForEachEndingSignal([](int signal) { Catch(signal, EndBySignal); });
    for (int signal : kStoppingSignals) Catch(signal, StopBySignal);
    Catch(SIGCONT, ContinueKeyWait);
}

void Ignore(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// A closed standard descriptor would be handed to the next file opened, and
// console text would then land in that file.
void OpenOnNullIfClosed(int fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
    int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
    }
}

// Key mode: no echo, no line mode; the signal keys stay on, so that Ctrl-C,
// Ctrl-\ and Ctrl-Z act as they do everywhere else.
bool EnterKeyMode(int tty, const termios& saved) {
    termios keyMode = saved;
    keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keyMode.c_cc[VMIN] = 1;
    keyMode.c_cc[VTIME] = 0;
    HandledSignalsBlocked blocked;
    keyWaitTerminal = tty;
    terminalSaved = saved;
    terminalKeyMode = keyMode;
    terminalChanged = tcsetattr(tty, TCSANOW, &keyMode) == 0;
    if (!terminalChanged) keyWaitTerminal = -1;
    return terminalChanged;
}

void LeaveKeyMode() {
    HandledSignalsBlocked blocked;
    RestoreTerminal();
    keyWaitTerminal = -1;
}

// One key press: its first byte, then whatever arrives with it within 0.1 s
// (the rest of an escape sequence or of a multi-byte character), dropped, so
// that it neither ends the next wait nor reaches the shell afterwards.
void ReadOneKey(int tty) {
    char bytes[64];
    if (os::ReadSome(tty, bytes, sizeof bytes) <= 0) return;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(100);
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return;
        pollfd ready{tty, POLLIN, 0};
        int n = poll(&ready, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || (ready.revents & POLLIN) == 0) return;
        if (os::ReadSome(tty, bytes, sizeof bytes) <= 0) return;
    }
}

// The link that gives an unnamed file's content a name.
bool LinkInto(int fd, int folder, const char* name) {
    constexpr std::string_view kSelf = "/proc/self/fd/";
    char self[32];
    std::memcpy(self, kSelf.data(), kSelf.size());
    *std::to_chars(self + kSelf.size(), self + sizeof self - 1, fd).ptr = '\0';
    return linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW) == 0;
}

// A temporary's name: the prefix and this many of these letters.
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporaryLetters = 6;

// A name no other file in the folder is likely to have; the exclusive create
// decides.
std::string TemporaryName(unsigned attempt) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t value = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(getpid()) << 32) ^
                          ((attempt + 1) * 0x9E3779B97F4A7C15u);
    std::string name(os::kTemporaryPrefix);
    for (std::size_t i = 0; i < kTemporaryLetters; ++i, value /= kLetters.size()) {
        name += kLetters[value % kLetters.size()];
    }
    return name;
}

bool IsTemporaryName(std::string_view name) {
    return name.size() == os::kTemporaryPrefix.size() + kTemporaryLetters &&
           name.substr(0, os::kTemporaryPrefix.size()) == os::kTemporaryPrefix &&
           name.find_first_not_of(kLetters, os::kTemporaryPrefix.size()) == std::string_view::npos;
}

// Removes the temporaries that runs of the program left in the folder and
// could not remove themselves: regular files of this user, named as the
// program names them, untouched for a day, so that none that another copy is
// writing goes. Once a run for each folder.
void RemoveStaleTemporaries(int folder) {
    struct stat self {};
    if (fstat(folder, &self) != 0) return;
    static std::set<std::pair<dev_t, ino_t>> swept;
    if (!swept.insert({self.st_dev, self.st_ino}).second) return;
    // The folder may be written but not read: then nothing is looked at.
    int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing < 0 ? nullptr : fdopendir(listing);
    if (entries == nullptr) {
        if (listing >= 0) close(listing);
        return;
    }
    const time_t now = time(nullptr);
    while (const dirent* entry = readdir(entries)) {
        struct stat info {};
        if (!IsTemporaryName(entry->d_name) || fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISREG(info.st_mode) && info.st_uid == geteuid() && now - info.st_mtime > os::kStaleTemporarySeconds) {
            unlinkat(folder, entry->d_name, 0);
        }
    }
    closedir(entries);
}

// Records a temporary name for the handler, which removes it if a signal
// ends the program: no signal can land between making the name and this.
void Record(int folder, const std::string& name) {
    pendingFolder = folder;
    std::memcpy(pendingName, name.c_str(), name.size() + 1);
    pendingSet = 1;
}

// A new hidden name in the folder, made by make (a link, an exclusive
// create), which may fail only because the name is taken; the name made is
// recorded for the handler. Empty when none could be made.
template <typename Make>
std::string NewTemporary(int folder, Make make) {
    static_assert(sizeof pendingName > sizeof ".tintaro-XXXXXX", "room for a temporary name");
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(attempt);
        HandledSignalsBlocked blocked;
        if (make(name.c_str())) {
            Record(folder, name);
            return name;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

void RemoveRecorded() {
    HandledSignalsBlocked blocked;
    if (pendingSet) unlinkat(pendingFolder, pendingName, 0);
    pendingSet = 0;
}

// Whether the target may be replaced, with what stands there now: anything
// but a folder, except a regular file that is read-only (no write permission
// bit at all, whoever runs the program) or that the user may not write. False
// too when the name is gone or cannot be looked at. errno says why not.
bool MayReplace(int folder, const char* name, struct stat& existing) {
    if (fstatat(folder, name, &existing, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(existing.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!S_ISREG(existing.st_mode)) return true;
    if ((existing.st_mode & 0222) == 0) {
        errno = EACCES;
        return false;
    }
    return faccessat(folder, name, W_OK, 0) == 0;
}

// A replaced regular file keeps its mode and, where the process may set them
// (root), its owner and group: a user's file stays the user's. An owner this
// system cannot name (in a container, say) leaves the file root's.
bool KeepModeAndOwner(int fd, const struct stat& replaced) {
    if (!S_ISREG(replaced.st_mode)) return true;
    if (geteuid() == 0) static_cast<void>(fchown(fd, replaced.st_uid, replaced.st_gid) == 0);
    return fchmod(fd, replaced.st_mode & 07777) == 0;
}

// The content of one target, written first and published after: a file
// without a name (nothing is left of it however the program ends), or, where
// the file system has none, a hidden temporary that only this program removes.
class Content {
public:
    Content(int folder, const char* target) : folder_(folder), target_(target) {}
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;
    ~Content() {
        if (fd_ >= 0) close(fd_);
        if (!temporary_.empty()) RemoveRecorded();
    }

    // A new name is linked in; a name that exists (or appeared since, from
    // another copy of the program) is replaced by a rename: the last to
    // finish wins.
    bool Write(const std::string& text, mode_t newMode) {
        fd_ = openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            if (!os::WriteAll(fd_, text)) return false;
            if (LinkInto(fd_, folder_, target_)) return Close();
            if (errno == EEXIST) return ReplaceByUnnamed();
            Close();  // no /proc to link through: the named way then
        }
        return WriteNamed(text, newMode);
    }

private:
    bool ReplaceByUnnamed() {
        struct stat existing {};
        if (!MayReplace(folder_, target_, existing) || !KeepModeAndOwner(fd_, existing)) return false;
        temporary_ = NewTemporary(folder_, [this](const char* name) { return LinkInto(fd_, folder_, name); });
        return !temporary_.empty() && RenameOverTarget();
    }

    // Without unnamed files: what stands there is checked first, then the
    // temporary, private until it is whole, is renamed over it.
    bool WriteNamed(const std::string& text, mode_t newMode) {
        struct stat existing {};
        bool exists = fstatat(folder_, target_, &existing, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists ? !MayReplace(folder_, target_, existing) : errno != ENOENT) return false;
        temporary_ = NewTemporary(folder_, [this](const char* name) {
            fd_ = openat(folder_, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            return fd_ >= 0;
        });
        if (temporary_.empty() || !os::WriteAll(fd_, text)) return false;
        bool moded = exists && S_ISREG(existing.st_mode) ? KeepModeAndOwner(fd_, existing) : fchmod(fd_, newMode) == 0;
        return moded && RenameOverTarget();
    }

    bool RenameOverTarget() {
        HandledSignalsBlocked blocked;
        if (renameat(folder_, temporary_.c_str(), folder_, target_) != 0) return false;
        pendingSet = 0;
        temporary_.clear();
        return Close();
    }

    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

    int folder_;
    const char* target_;
    int fd_ = -1;
    std::string temporary_;
};

}  // namespace

void PrepareProcess() {
    for (int fd = 0; fd <= 2; ++fd) OpenOnNullIfClosed(fd);
    // A reader gone or a file-size limit met: the write fails and is handled.
    Ignore(SIGPIPE);
    Ignore(SIGXFSZ);
    CatchHandledSignals();
}

// Reads one key from the controlling terminal, restoring its settings after.
// Only where the terminal goes away with the program: when it leads the
// terminal's session (a terminal opened for it, as xterm -e or a file
// manager's "run in terminal") and writes to that terminal. A terminal the
// command was typed in stays open, and a file or a pipe keeps the message.
void os::WaitForConsoleKey() {
    // Standard output is the controlling terminal of the session this
    // program leads (tcgetpgrp answers only for the controlling terminal).
    if (getsid(0) != getpid() || tcgetpgrp(STDOUT_FILENO) != getpgrp()) return;
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return;
    termios saved{};
    if (tcgetpgrp(tty) == getpgrp() && tcgetattr(tty, &saved) == 0 && EnterKeyMode(tty, saved)) {
        ReadOneKey(tty);
        LeaveKeyMode();
    }
    close(tty);
}

// Opening without blocking keeps a FIFO that has no writer from hanging the
// program; a directory opens on POSIX but is no file to read.
int os::OpenForReading(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

long os::ReadSome(int fd, char* data, std::size_t size) {
    ssize_t n;
    do {
        n = read(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

long os::WriteSome(int fd, const char* data, std::size_t size) {
    ssize_t n;
    do {
        n = write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

void os::CloseFile(int fd) { close(fd); }

bool os::IsSeparator(char c) { return c == '/'; }

const char os::kSeparator = '/';

bool os::StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

// A terminal takes colour sequences as they are.
bool os::EnableTerminalColours() { return true; }

void os::RestoreTerminalColours() {}

void os::MarkColoursOnTheWay(bool onTheWay) { coloursOnTheWay = onTheWay ? 1 : 0; }

bool os::StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool os::StandardStreamsShared() {
    struct stat out {};
    struct stat error {};
    return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &error) == 0 && out.st_dev == error.st_dev &&
           out.st_ino == error.st_ino;
}

bool WildcardsLeftToProgram() { return false; }

std::string GimpProfilesFolder() {
    const char* home = std::getenv("HOME");
#ifdef __APPLE__
    return home != nullptr && *home != '\0' ? std::string(home) + "/Library/Application Support/GIMP" : std::string();
#else
    // A relative XDG_CONFIG_HOME is to be ignored, as the base directory rules say.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/GIMP";
    return home != nullptr && *home != '\0' ? std::string(home) + "/.config/GIMP" : std::string();
#endif
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool os::StandardOutputIsWatched() {
    struct stat info {};
    if (fstat(STDOUT_FILENO, &info) != 0) return true;
    return isatty(STDOUT_FILENO) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

struct OutputFolder::Place {
    int fd = -1;                 // open for the *at calls
    int openError = 0;           // why it could not be opened
    mode_t newMode = 0666;       // a new file's mode under the umask
    bool staleLookedAt = false;  // at the first write: see Write
};

// O_PATH needs no read permission: a folder that allows creating files allows this.
OutputFolder::OutputFolder(const std::string& prefix) : place_(std::make_unique<Place>()) {
    std::string folder = prefix.substr(0, prefix.find_last_of('/') + 1);
    place_->fd = open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    place_->openError = place_->fd < 0 ? errno : 0;
    mode_t mask = umask(0);
    umask(mask);
    place_->newMode = 0666 & ~mask;
}

OutputFolder::~OutputFolder() {
    if (place_->fd >= 0) close(place_->fd);
}

std::error_code OutputFolder::Write(const std::string& name, const std::string& text) const {
    if (place_->fd < 0) return {place_->openError, std::generic_category()};
    if (name.empty() || name.find('/') != std::string::npos) return std::make_error_code(std::errc::invalid_argument);
    if (name.size() > NAME_MAX) return std::make_error_code(std::errc::filename_too_long);
    if (!place_->staleLookedAt) RemoveStaleTemporaries(place_->fd);
    place_->staleLookedAt = true;
    Content content(place_->fd, name.c_str());
    if (content.Write(text, place_->newMode)) return {};
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

bool OutputFolder::Holds(const std::string& name, const std::string& text) const {
    int fd = place_->fd < 0 ? -1 : openat(place_->fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    bool holds = os::ReadsExactly(fd, text);
    close(fd);
    return holds;
}

std::vector<std::string> ProgramArguments(int argc, char* argv[]) {
    return std::vector<std::string>(argv, argv + argc);
}

std::string os::TypedTextAsUtf8(std::string typed) { return typed; }
