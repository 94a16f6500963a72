// The platform layer on POSIX systems: signals, the terminal and the key
// wait, the console devices, and threads started with the signal mask.
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "platform.h"
#include "temporaries.h"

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
// started the program sees what ended it. The handler runs on the run's own
// thread, the one thread that takes the handled signals.
void EndBySignal(int signal) {
    RestoreTerminal();
    if (coloursOnTheWay) {
        constexpr char kReset[] = "\x1b[0m";
        static_cast<void>(write(STDOUT_FILENO, kReset, sizeof kReset - 1));
    }
    ProcessTemporaries().RemoveAll(HandlerRuns::OnTheThreadItInterrupted);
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

// A new thread inherits the mask its maker has while making it: the run's
// own thread takes the signals, restores the terminal and removes every
// writer's temporary.
template <typename Work>
std::thread StartWithoutHandledSignals(Work work) {
    sigset_t handled = HandledSignalSet(), before;
    pthread_sigmask(SIG_BLOCK, &handled, &before);
    struct Restore {
        sigset_t mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{before};
    return std::thread(std::move(work));
}

}  // namespace

// glibc merges the tree's many small freed blocks only when it next meets a
// large one; trimming does it now (20,000 gradients: 1-2 % of the run).
void os::ReturnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

std::thread os::StartWriterThread(std::function<void()> work) {
    return StartWithoutHandledSignals(WorkInASlot(std::move(work)));
}

std::thread os::StartQuietThread(std::function<void()> work) { return StartWithoutHandledSignals(std::move(work)); }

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
bool os::ConsoleClosesWithProgram() {
    // Standard output is the controlling terminal of the session this
    // program leads (tcgetpgrp answers only for the controlling terminal).
    return getsid(0) == getpid() && tcgetpgrp(STDOUT_FILENO) == getpgrp();
}

void os::WaitForConsoleKey() {
    if (!ConsoleClosesWithProgram()) return;
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return;
    termios saved{};
    if (tcgetpgrp(tty) == getpgrp() && tcgetattr(tty, &saved) == 0 && EnterKeyMode(tty, saved)) {
        ReadOneKey(tty);
        LeaveKeyMode();
    }
    close(tty);
}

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

bool os::StandardOutputIsWatched() {
    struct stat info {};
    if (fstat(STDOUT_FILENO, &info) != 0) return true;
    return isatty(STDOUT_FILENO) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}
