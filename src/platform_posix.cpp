// The platform layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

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
// The temporaries being written, one record for each thread that writes
// files (the run's own, slot 0, and each writer of the pool): the handler,
// on whatever thread it runs, removes each that is set. A record is set once
// its name is whole and before the name is made, so that no temporary is
// made unseen; the name is a copy of its own, so that it lives as long as
// the record.
struct PendingTemporary {
    int folder = -1;
    char name[NAME_MAX + 1] = {};
    std::atomic<bool> set{false};
    // While a thread makes its temporary: the handler waits for it, so that
    // no temporary is made after the handler has looked.
    std::atomic<bool> making{false};
};
static_assert(std::atomic<bool>::is_always_lock_free, "a record is read by a signal handler");
constexpr unsigned kWriterSlots = 65;
PendingTemporary pendingTemporaries[kWriterSlots];
thread_local unsigned writerSlot = 0;
// Set by the handler before it looks: no temporary is made after.
std::atomic<bool> ending{false};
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
    ending.store(true);
    for (PendingTemporary& pending : pendingTemporaries) {
        // A writer making its temporary finishes that first; this thread's
        // own record is as the signal found it.
        while (&pending != &pendingTemporaries[writerSlot] && pending.making.load()) {}
        if (pending.set.load()) unlinkat(pending.folder, pending.name, 0);
    }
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

// The link that gives an unnamed file's content a name: by the descriptor
// itself where the kernel allows it, else through /proc.
bool LinkInto(int fd, int folder, const char* name) {
    static std::atomic<bool> byDescriptor{true};
    if (byDescriptor.load(std::memory_order_relaxed)) {
        if (linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return true;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL) return false;
        byDescriptor.store(false, std::memory_order_relaxed);
    }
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
    static const pid_t pid = getpid();
    std::uint64_t value = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(pid) << 32) ^
                          ((attempt + 1 + 100 * writerSlot) * 0x9E3779B97F4A7C15u);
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

// This thread's record of the temporary it writes.
PendingTemporary& Mine() { return pendingTemporaries[writerSlot]; }

// Sets the record for the handler: the name whole before the record is set.
void Record(int folder, const std::string& name) {
    PendingTemporary& pending = Mine();
    pending.set.store(false);
    pending.folder = folder;
    std::memcpy(pending.name, name.c_str(), name.size() + 1);
    pending.set.store(true);
}

void Forget() { Mine().set.store(false); }

// A new hidden name in the folder, made by make (a link, an exclusive
// create), which may fail only because the name is taken; the name is
// recorded for the handler before it is made, so that no signal can leave it
// behind. Empty when none could be made, errno saying why.
template <typename Make>
std::string NewTemporary(int folder, Make make) {
    static_assert(sizeof PendingTemporary::name > sizeof ".tintaro-XXXXXX", "room for a temporary name");
    PendingTemporary& pending = Mine();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(attempt);
        pending.making.store(true);
        if (ending.load()) {
            pending.making.store(false);
            errno = EINTR;
            return {};
        }
        Record(folder, name);
        bool made = make(name.c_str());
        int error = errno;
        pending.making.store(false);
        if (made) return name;
        Forget();
        errno = error;
        if (error != EEXIST) return {};
    }
    return {};
}

void RemoveRecorded() {
    PendingTemporary& pending = Mine();
    if (pending.set.load()) unlinkat(pending.folder, pending.name, 0);
    pending.set.store(false);
}

// The folder's own clock: the time its file system gives a file made there
// now, as a file server or a process clock set apart (NFS, faketime) would
// otherwise age another copy's temporaries in flight. An unnamed file, or a
// named temporary of the program's own, removed at once. This time and the
// entries' are read by the one call, fstatat, so that a library that shifts
// times (faketime shifts fstat's) shifts both or neither.
std::optional<time_t> FolderNow(int folder) {
    constexpr mode_t kPrivate = 0600;
    struct stat made {};
    int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kPrivate);
    std::string named;
    if (fd < 0) {
        named = NewTemporary(folder, [folder, &fd](const char* name) {
            fd = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivate);
            return fd >= 0;
        });
        if (named.empty()) return std::nullopt;
    }
    bool stamped = fstatat(fd, "", &made, AT_EMPTY_PATH) == 0;
    close(fd);
    if (!named.empty()) RemoveRecorded();
    if (!stamped) return std::nullopt;
    return made.st_mtime;
}

// Whether what fstatat found under a temporary's name can only be one that a
// run of the program left: a regular file with no other link, untouched for
// a day by the folder's clock, the user's own; root's also bear the owners
// of the files it replaced.
bool LeftByARun(const struct stat& entry, time_t folderNow) {
    static const uid_t user = geteuid();
    return S_ISREG(entry.st_mode) && entry.st_nlink == 1 && (user == 0 || entry.st_uid == user) &&
           folderNow - entry.st_mtime > os::kStaleTemporarySeconds;
}

// Removes the temporaries that runs of the program left in the folder and
// could not remove themselves (LeftByARun), so that none that another copy
// is writing goes. Each entry is removed by the name it was checked under,
// relative to the folder: unlinkat never follows a symbolic link. Once a
// run for each folder.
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
    std::vector<std::string> named;
    while (const dirent* entry = readdir(entries)) {
        if (IsTemporaryName(entry->d_name)) named.emplace_back(entry->d_name);
    }
    closedir(entries);
    if (named.empty()) return;
    const std::optional<time_t> now = FolderNow(folder);
    if (!now) return;
    for (const std::string& name : named) {
        struct stat info {};
        if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && LeftByARun(info, *now)) {
            unlinkat(folder, name.c_str(), 0);
        }
    }
}

// What a file written into the folder is made as: its mode under the umask,
// its owner and its group (the folder's where the folder hands it down).
struct NewFiles {
    mode_t mode = 0666;
    uid_t owner = 0;
    gid_t group = 0;
};

// Whether the user may write the file, as the system decides it: ACLs, a
// file server and root's capabilities can all answer otherwise than the mode
// bits. Asked for every file rather than only where an ACL is (listxattr
// would cost a call too), as the call costs nothing measurable: about 1 us,
// and bench/run's 200k existing files (root, ext4) ran at 1.02 times the
// 4-thread whole-file floor without it and 1.02 with it. AT_EACCESS: the
// effective ids, the real ones here, so an older kernel is asked the same.
bool MayWrite(int folder, const char* name) { return faccessat(folder, name, W_OK, AT_EACCESS) == 0; }

// Whether the target may be replaced, with what stat found there: anything
// but a folder, except a regular file that is read-only (no write permission
// bit at all, whoever runs the program) or that the user may not write.
// errno says why not.
bool MayReplace(int folder, const char* name, const struct stat& existing) {
    if (S_ISDIR(existing.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!S_ISREG(existing.st_mode)) return true;
    if ((existing.st_mode & 0222) == 0) {
        errno = EACCES;
        return false;
    }
    return MayWrite(folder, name);
}

// A replaced regular file keeps its mode and, where the process may set them
// (root), its owner and group: a user's file stays the user's. An owner this
// system cannot name (in a container, say) leaves the file root's. Nothing
// is set that the new file has already; a new owner may clear the set-id
// bits, so the mode is set again after one.
bool KeepModeAndOwner(int fd, const struct stat& replaced, const NewFiles& made, mode_t mode) {
    if (!S_ISREG(replaced.st_mode)) return true;
    bool owned = false;
    if (made.owner == 0 && (replaced.st_uid != made.owner || replaced.st_gid != made.group)) {
        owned = fchown(fd, replaced.st_uid, replaced.st_gid) == 0;
    }
    if (!owned && (replaced.st_mode & 07777) == mode) return true;
    return fchmod(fd, replaced.st_mode & 07777) == 0;
}

// The content of one target, written first and published after: a file
// without a name (nothing is left of it however the program ends), or, where
// the file system has none, a hidden temporary that only this program removes.
class Content {
public:
    Content(int folder, const char* target, const NewFiles& made, std::atomic<bool>& lastReplaced)
        : folder_(folder), target_(target), made_(made), lastReplaced_(lastReplaced) {}
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;
    ~Content() {
        if (fd_ >= 0) close(fd_);
        if (!temporary_.empty()) RemoveRecorded();
    }

    // A new name is linked in; a name that exists (or appeared since, from
    // another copy of the program) is replaced by a rename: the last to
    // finish wins. Where the last target of the folder was there already,
    // so is this one likely: it is looked at first.
    bool Write(const std::string& text) {
        fd_ = openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ < 0) return WriteNamed(text);
        if (!os::WriteAll(fd_, text)) return false;
        struct stat existing {};
        bool exists = false;
        if (lastReplaced_.load(std::memory_order_relaxed)) {
            exists = Look(existing);
            if (!exists && errno != ENOENT) return false;
        }
        if (!exists) {
            if (LinkInto(fd_, folder_, target_)) {
                lastReplaced_.store(false, std::memory_order_relaxed);
                return Close();
            }
            if (errno != EEXIST) {
                Close();  // no way to link an unnamed file here: the named way then
                return WriteNamed(text);
            }
            if (!Look(existing)) return false;
        }
        lastReplaced_.store(true, std::memory_order_relaxed);
        if (!MayReplace(folder_, target_, existing) || !KeepModeAndOwner(fd_, existing, made_, made_.mode)) {
            return false;
        }
        temporary_ = NewTemporary(folder_, [this](const char* name) { return LinkInto(fd_, folder_, name); });
        return !temporary_.empty() && RenameOverTarget();
    }

private:
    // What stands at the target now, if anything.
    bool Look(struct stat& existing) { return fstatat(folder_, target_, &existing, AT_SYMLINK_NOFOLLOW) == 0; }

    // Without unnamed files: what stands there is checked first, then the
    // temporary, private until it is whole, is renamed over it.
    bool WriteNamed(const std::string& text) {
        constexpr mode_t kPrivate = 0600;
        struct stat existing {};
        bool exists = Look(existing);
        if (exists ? !MayReplace(folder_, target_, existing) : errno != ENOENT) return false;
        temporary_ = NewTemporary(folder_, [this](const char* name) {
            fd_ = openat(folder_, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivate);
            return fd_ >= 0;
        });
        if (temporary_.empty() || !os::WriteAll(fd_, text)) return false;
        bool moded = exists && S_ISREG(existing.st_mode) ? KeepModeAndOwner(fd_, existing, made_, kPrivate)
                                                         : fchmod(fd_, made_.mode) == 0;
        return moded && RenameOverTarget();
    }

    bool RenameOverTarget() {
        if (renameat(folder_, temporary_.c_str(), folder_, target_) != 0) return false;
        Forget();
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
    const NewFiles& made_;
    std::atomic<bool>& lastReplaced_;
    int fd_ = -1;
    std::string temporary_;
};

}  // namespace

// glibc merges the tree's many small freed blocks only when it next meets a
// large one; trimming does it now (20,000 gradients: 1-2 % of the run).
void os::ReturnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The run's own thread takes the signals, restores the terminal and removes
// every writer's temporary: a new thread inherits the mask its maker has
// while making it.
std::thread os::StartWriterThread(unsigned slot, std::function<void()> work) {
    sigset_t handled = HandledSignalSet(), before;
    pthread_sigmask(SIG_BLOCK, &handled, &before);
    struct Restore {
        sigset_t mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{before};
    return std::thread([slot, work = std::move(work)] {
        writerSlot = std::min(slot, kWriterSlots - 1);
        work();
    });
}

namespace {

// glibc gives each thread that allocates a heap of its own, and each such
// heap takes 64 MB of address space: under a limit on it, a few threads would
// leave no room for what they hold (a drawing of a few MB failing as out of
// memory), so there they all share the first.
void ShareOneHeapUnderAnAddressSpaceLimit() {
#ifdef __GLIBC__
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace

void PrepareProcess() {
    ShareOneHeapUnderAnAddressSpaceLimit();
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

std::string GimpProfilesFolderAsWritten() {
#ifdef __APPLE__
    return "$HOME/Library/Application Support/GIMP";
#else
    return "$HOME/.config/GIMP";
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
    int fd = -1;                            // open for the *at calls
    int openError = 0;                      // why it could not be opened
    NewFiles made;                          // what a new file in it is made as
    std::atomic<bool> lastReplaced{false};  // whether the last target written was there already
    bool staleLookedAt = false;             // at the first write: see Write
};

// O_PATH needs no read permission: a folder that allows creating files allows this.
OutputFolder::OutputFolder(const std::string& prefix) : place_(std::make_unique<Place>()) {
    std::string folder = prefix.substr(0, prefix.find_last_of('/') + 1);
    place_->fd = open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    place_->openError = place_->fd < 0 ? errno : 0;
    mode_t mask = umask(0);
    umask(mask);
    place_->made.mode = 0666 & ~mask;
    place_->made.owner = geteuid();
    struct stat self {};
    bool handsDownGroup = place_->fd >= 0 && fstat(place_->fd, &self) == 0 && (self.st_mode & S_ISGID) != 0;
    place_->made.group = handsDownGroup ? self.st_gid : getegid();
}

OutputFolder::~OutputFolder() {
    if (place_->fd >= 0) close(place_->fd);
}

std::error_code OutputFolder::Write(const std::string& name, const std::string& text) const {
    if (place_->fd < 0) return {place_->openError, std::generic_category()};
    if (name.empty() || name.find('/') != std::string::npos) return std::make_error_code(std::errc::invalid_argument);
    if (name.size() > NAME_MAX) return std::make_error_code(std::errc::filename_too_long);
    Content content(place_->fd, name.c_str(), place_->made, place_->lastReplaced);
    if (content.Write(text)) return {};
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

void OutputFolder::RemoveStaleTemporaries() const {
    if (place_->fd < 0 || place_->staleLookedAt) return;
    place_->staleLookedAt = true;
    ::RemoveStaleTemporaries(place_->fd);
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

std::thread os::StartQuietThread(std::function<void()> work) {
    sigset_t handled = HandledSignalSet(), before;
    pthread_sigmask(SIG_BLOCK, &handled, &before);
    struct Restore {
        sigset_t mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{before};
    return std::thread(std::move(work));
}
