"""The end-to-end suites' runner: the built program in a scratch folder, on a
pipe or on a pseudo-terminal, and what /proc shows of it. The console texts
and the fixtures' files are in tests/tintaro_testing.py, which the Windows
and GIMP suites share.

The program writes its .ggr files beside itself in the argument mode (the
folder part of argv[0]) and into the current folder in the interactive mode,
so every run gets a fake argv[0] inside a scratch folder of its own. Runs
start in a new session: with no controlling terminal the key waits return at
once, so no run can hang on a key press.

CTest runs each suite; by hand, from this folder:
    PYTHONPATH=.. TINTARO_BIN=../../build/tintaro python3 -m unittest -v test_cli
"""

import ctypes
import fcntl
import grp
import os
import pwd
import resource
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from tintaro_testing import TIMEOUT, check_run_report, end_process, files_in, run_captured, wait_until

BIN = os.environ["TINTARO_BIN"]


class Console(bytes):
    """What a run printed on standard output, before the line end it ends
    with; errors (its standard error) and status (its exit status) beside."""

    def __new__(cls, out, errors, status):
        console = super().__new__(cls, out)
        console.errors, console.status = errors, status
        return console


def run(args, argv0, cwd, stdin=b"", env=None, preexec_fn=None, checked=True, binary=BIN):
    """Runs the program (or another build of it); checks its report
    (check_run_report; not with checked False, for a run whose streams are
    not all seen) and gives its console text (Console)."""
    result = run_captured([argv0] + list(args), cwd, typed=stdin, executable=binary, env=env, preexec_fn=preexec_fn)
    if checked:
        check_run_report(result.stdout, result.stderr, result.returncode)
    out = result.stdout[:-1] if result.stdout else b""
    return Console(out, result.stderr, result.returncode)


def peak_of_run(argv, cwd):
    """The exit code, the output and the peak resident memory (KiB) of one run."""
    proc = subprocess.Popen(argv[1:], executable=BIN, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    proc.args = argv
    out = proc.stdout.read()
    proc.stdout.close()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return proc.returncode, out, usage.ru_maxrss


def process_state(pid):
    """The state letter of /proc/PID/stat: R running, S sleeping, Z ended..."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


# read(2) by number, as /proc/PID/syscall shows the call a process sleeps in.
READ_SYSCALL = {"x86_64": 0, "aarch64": 63, "riscv64": 63, "i686": 3, "armv7l": 3, "ppc64le": 3,
                "s390x": 3}.get(os.uname().machine)


def require_key_waits_to_be_seen(test):
    """Skips the test where a key wait cannot be set up or watched: no
    pseudo-terminals, or no known number for read(2)."""
    try:
        os.close(os.open("/dev/ptmx", os.O_RDWR))
    except OSError:
        test.skipTest("no pseudo-terminals on this machine")
    if READ_SYSCALL is None:
        test.skipTest("the number of read(2) on %s is not known here" % os.uname().machine)


def blocked_reading(pid, *targets):
    """Whether the process sleeps in a read of one of the targets (as
    /proc/PID/fd/N names them: "/dev/tty", a terminal's path, "pipe:[N]")."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            fields = f.read().split()  # "running" when in no call
        if int(fields[0]) != READ_SYSCALL:
            return False
        fd = int(fields[1], 16)
        return os.readlink("/proc/%d/fd/%d" % (pid, fd)) in targets and process_state(pid) == "S"
    except (OSError, ValueError, IndexError):
        return False


def reads_done(pid):
    """How many read calls the process has finished (syscr of /proc/PID/io)."""
    with open("/proc/%d/io" % pid) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("syscr:"))


# The signals that end a program by default and that the suites send: the
# program catches them all, undoes what it changed, and ends by them.
# Valgrind keeps the last real-time signal for itself.
UNDER_VALGRIND = os.environ.get("TINTARO_UNDER_VALGRIND") == "1"
# Built with AddressSanitizer and UndefinedBehaviorSanitizer, which need far
# more address space and memory.
SANITIZED = os.environ.get("TINTARO_SANITIZED") == "1"
ENDING_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2,
                  signal.SIGALRM, signal.SIGXCPU, signal.SIGVTALRM, signal.SIGPROF, signal.SIGIO, signal.SIGPWR,
                  signal.SIGRTMIN) + (() if UNDER_VALGRIND else (signal.SIGRTMAX,))


# The two ways the program writes a file: unnamed, then linked in under its
# name, or, where the file system has no unnamed files, as a named temporary
# renamed over it. A preloaded library that makes O_TMPFILE fail gives the second.
WRITERS = ("unnamed", "named")
NAMED_SHIM = os.environ.get("TINTARO_NAMED_SHIM", "")
# A preloaded library that stops the program (SIGSTOP) right before its first
# write into a file it makes.
PAUSE_SHIM = os.environ.get("TINTARO_PAUSE_SHIM", "")


# A preloaded library that makes the reads of one file fail with EIO from a
# given byte on (failing_read_env).
FAILING_READ_SHIM = os.environ.get("TINTARO_FAILING_READ_SHIM", "")


def failing_read_env(test, path, failing_at):
    """The environment of a run whose reads of the file at path fail with EIO
    once failing_at bytes of it have been read. Skips the (sub)test where the
    library is missing."""
    if not FAILING_READ_SHIM:
        test.skipTest("no TINTARO_FAILING_READ_SHIM to preload")
    return dict(os.environ, LD_PRELOAD=FAILING_READ_SHIM, ASAN_OPTIONS="verify_asan_link_order=0",
                TINTARO_FAILING_READ_PATH=os.path.realpath(path), TINTARO_FAILING_READ_AFTER=str(failing_at))


def writer_env(test, writer, *libraries, threads=None):
    """The environment of a run that writes the writer's way, with that many
    writer threads (the program's own choice by default; one where the run is
    held at its first write, which is one writer's), with those libraries
    preloaded too. Skips the (sub)test where the library for the named writer
    is missing."""
    if writer == "named":
        if not NAMED_SHIM:
            test.skipTest("no TINTARO_NAMED_SHIM to preload")
        libraries += (NAMED_SHIM,)
    env = dict(os.environ)
    if threads is None and PAUSE_SHIM and PAUSE_SHIM in libraries:
        threads = 1
    if threads is not None:
        env["TINTARO_WRITERS"] = str(threads)
    if libraries:
        env.update(LD_PRELOAD=":".join(libraries), ASAN_OPTIONS="verify_asan_link_order=0")
    return env


def reset_ending_signals():
    """For preexec_fn: the signals that end a program at their default, even
    when the test runner was started with some ignored (as background jobs
    are), and no core files from SIGQUIT or SIGXCPU."""
    for number in ENDING_SIGNALS:
        signal.signal(number, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def drop_file_access_override():
    """For preexec_fn, as root: without CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH
    in the bounding set, the program run next obeys file modes like anyone."""
    libc = ctypes.CDLL(None, use_errno=True)
    pr_capbset_drop, cap_dac_override, cap_dac_read_search = 24, 1, 2
    for capability in (cap_dac_override, cap_dac_read_search):
        if libc.prctl(pr_capbset_drop, capability, 0, 0, 0) != 0:
            raise OSError(ctypes.get_errno(), "prctl(PR_CAPBSET_DROP)")


def obeying_file_modes(test, probe_command):
    """A preexec_fn under which the program obeys file modes (None when not
    root), checked with a command that must fail under it; skips the test
    when there is none."""
    if os.geteuid() != 0:
        return None
    try:
        probe = subprocess.run(probe_command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               preexec_fn=drop_file_access_override, timeout=TIMEOUT)
    except (OSError, subprocess.SubprocessError) as error:
        test.skipTest("running as root and cannot drop CAP_DAC_OVERRIDE here (%s), so file modes do "
                      "not bind" % error)
    if probe.returncode == 0:
        test.skipTest("running as root and file modes still do not bind without CAP_DAC_OVERRIDE")
    return drop_file_access_override


def ids_of_their_own(count):
    """count numeric ids that no passwd or group entry names: users (each
    with the group of the same number) of a test's own."""
    free = []
    for number in range(4321, 65000):
        try:
            pwd.getpwuid(number)
            continue
        except KeyError:
            pass
        try:
            grp.getgrgid(number)
            continue
        except KeyError:
            free.append(number)
        if len(free) == count:
            return free
    raise AssertionError("no free numeric ids")


def as_user(test, uid, env=None):
    """The env and preexec_fn of a run as the numeric user uid (and group of
    the same number), without other groups: the program then obeys modes and
    ACLs as any user does. Skips the test unless it runs as root. Under
    valgrind the memcheck wrapper takes the ids itself, once its log is open."""
    if os.geteuid() != 0:
        test.skipTest("only root may run the program as another user")
    env = dict(os.environ if env is None else env)
    if UNDER_VALGRIND:
        env["TINTARO_MEMCHECK_IDS"] = "%d:%d" % (uid, uid)

    def take_ids():
        os.setgroups([])
        os.setresgid(uid, uid, uid)
        os.setresuid(uid, uid, uid)
    options = {"env": env} if UNDER_VALGRIND else {"env": env, "preexec_fn": take_ids}
    if uid not in _USERS_WHO_RUN:
        try:
            probe = subprocess.run([BIN, "--version"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   timeout=TIMEOUT, **options)
            _USERS_WHO_RUN[uid] = "" if probe.returncode == 0 else "exit status %d" % probe.returncode
        except (OSError, subprocess.SubprocessError) as error:
            _USERS_WHO_RUN[uid] = str(error)
    if _USERS_WHO_RUN[uid]:
        test.skipTest("a user of the test's own cannot run the program here (%s)" % _USERS_WHO_RUN[uid])
    return options


# Whether each user of a test's own could run the program: why not, or "".
_USERS_WHO_RUN = {}


KEY = b"k"
STDIN_DATA = b"left for whoever reads standard input next\n"

# Runs the program as a job of its terminal, as a shell does: a session
# leader that owns the terminal starts it in a process group of its own, in
# the foreground or in the background, reports its pid on the descriptor it is
# given and exits as it exits. A background job that stops makes it exit with
# 99; a foreground job may stop and be continued.
_JOB_LEADER = r"""
import os, signal, sys
report, foreground, binary, args = int(sys.argv[1]), sys.argv[2] == "foreground", sys.argv[3], sys.argv[4:]
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    if foreground:
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        tty = os.open("/dev/tty", os.O_RDWR)
        os.tcsetpgrp(tty, os.getpgrp())
        os.close(tty)
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execv(binary, args)
os.setpgid(pid, pid)
os.write(report, b"%d\n" % pid)
os.close(report)
while True:
    _, status = os.waitpid(pid, os.WUNTRACED)
    if not os.WIFSTOPPED(status):
        break
    if not foreground:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        sys.exit(99)
sys.exit(os.waitstatus_to_exitcode(status) % 256)
"""


class TerminalRun:
    """One run of the program on a fresh pseudo-terminal, which is its
    controlling terminal. Standard output is the terminal itself, a pipe, a
    file or /dev/null (stdout "terminal", "pipe", "file", "null"); standard
    error a pipe or the terminal. Without a job the program leads the
    terminal's session, as in a terminal opened for it; with job "foreground"
    or "background" it is such a job of a shell-like leader."""

    def __init__(self, args, argv0, cwd, stdin, preexec_fn=None, stdout="terminal", job=None, stderr="pipe", env=None):
        self.master, self.slave = os.openpty()
        self.terminal = os.ttyname(self.slave)
        self.settings_before = termios.tcgetattr(self.slave)
        stdin_read, stdin_write = os.pipe()
        os.write(stdin_write, stdin)
        os.close(stdin_write)
        self.stdin = stdin_read  # our copy of the read end shows what is left unread
        self.stdout_mode = stdout
        self.output_file = tempfile.TemporaryFile() if stdout == "file" else None
        slave = self.slave

        def take_terminal():  # runs after setsid(): the pty becomes the controlling terminal
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            if preexec_fn is not None:
                preexec_fn()

        out = {"pipe": subprocess.PIPE, "terminal": self.slave, "file": self.output_file,
               "null": subprocess.DEVNULL}[stdout]
        command, executable, pass_fds = [argv0] + args, BIN, ()
        if job:
            pid_read, pid_write = os.pipe()
            command = [sys.executable, "-c", _JOB_LEADER, str(pid_write), job, BIN, argv0] + args
            executable, pass_fds = sys.executable, (pid_write,)
        self.stderr_mode = stderr
        self.proc = subprocess.Popen(
            command, executable=executable, cwd=cwd, stdin=stdin_read, stdout=out,
            stderr=self.slave if stderr == "terminal" else subprocess.PIPE, env=env,
            start_new_session=True, preexec_fn=take_terminal, pass_fds=pass_fds)
        self.pid = self.proc.pid
        if job:
            os.close(pid_write)
            with os.fdopen(pid_read, "rb") as reported:
                self.pid = int(reported.readline())
        self.out = b""

    def close(self):
        end_process(self.proc)
        if self.proc.stdout is not None:
            self.proc.stdout.close()
        if self.proc.stderr is not None:
            self.proc.stderr.close()
        if self.output_file is not None:
            self.output_file.close()
        for fd in (self.master, self.slave, self.stdin):
            os.close(fd)

    def read_until(self, expected):
        """Reads standard output (a pipe, or the terminal, whose CR LF is read
        as LF) until it holds exactly the expected text."""
        source = self.master if self.stdout_mode == "terminal" else self.proc.stdout.fileno()
        deadline = time.monotonic() + TIMEOUT
        while self.shown() != expected:
            if not expected.startswith(self.shown()) or time.monotonic() > deadline:
                raise AssertionError("output %r, expected %r" % (self.shown(), expected))
            ready, _, _ = select.select([source], [], [], 0.1)
            if ready:
                chunk = os.read(source, 65536)
                if not chunk:
                    raise AssertionError("output ended at %r, expected %r" % (self.shown(), expected))
                self.out += chunk

    def read_available(self):
        """Reads what standard output (a pipe or the terminal) holds now; gives all shown so far."""
        source = self.master if self.stdout_mode == "terminal" else self.proc.stdout.fileno()
        while select.select([source], [], [], 0)[0]:
            chunk = os.read(source, 65536)
            if not chunk:
                break
            self.out += chunk
        return self.shown()

    def shown(self):
        return self.out.replace(b"\r\n", b"\n") if self.stdout_mode == "terminal" else self.out

    def waiting_for_key(self):
        """Asleep in a read of the terminal: in a key wait, its settings changed."""
        if self.proc.poll() is not None:
            raise AssertionError("the program ended instead of waiting for a key")
        return blocked_reading(self.pid, "/dev/tty", self.terminal)

    def wait_for_key_wait(self):
        wait_until(self.waiting_for_key, "the program waits for a key")

    def ends_without_waiting(self):
        """Whether the program ends by itself; False as soon as it sits in a key wait."""
        deadline = time.monotonic() + TIMEOUT
        while self.proc.poll() is None:
            if blocked_reading(self.pid, "/dev/tty", self.terminal):
                return False
            if time.monotonic() > deadline:
                raise AssertionError("the program neither ends nor waits for a key")
            time.sleep(0.01)
        return True

    def stopped(self):
        return process_state(self.pid) == "T"

    def queued(self):
        """The bytes typed on the terminal that nobody has read yet."""
        return int.from_bytes(fcntl.ioctl(self.slave, termios.TIOCINQ, b"\0\0\0\0"), sys.byteorder)

    def type(self, key):
        """Types on the terminal, as a user at its keyboard."""
        os.write(self.master, key)

    def press_key(self, key=KEY):
        self.wait_for_key_wait()
        reads_before = reads_done(self.pid)
        self.type(key)

        # The terminal hands typed bytes on with a delay: the key is read once
        # the blocked read has returned and nothing is left in the queue.
        def key_read():
            if self.proc.poll() is not None:
                if self.queued() != 0:
                    raise AssertionError("the program ended with %d bytes of the key unread" % self.queued())
                return True
            return reads_done(self.pid) > reads_before and self.queued() == 0
        wait_until(key_read, "the key has been read")

    def finish(self):
        """Waits for the end; gives the exit code and the error output. The
        output is complete afterwards, whatever standard output was, and
        without the line end the program ends it with, as run() gives it."""
        try:
            self.proc.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program is still running (waiting for another key?)")
        if self.stdout_mode == "pipe":
            self.out += self.proc.stdout.read()
        elif self.stdout_mode == "file":
            self.output_file.seek(0)
            self.out = self.output_file.read()
        elif self.stdout_mode == "terminal":
            self.out = (self.out + self.echoed()).replace(b"\r\n", b"\n")
        errors = self.proc.stderr.read() if self.proc.stderr is not None else b""
        # A run ended by a signal has no last line end; a background job's is not ours.
        if self.proc.returncode >= 0 and self.proc.returncode != 99 and self.stdout_mode != "null":
            if self.stderr_mode != "terminal":
                check_run_report(self.out, errors, self.proc.returncode)
            self.out = self.out[:-1] if self.out else b""
        return self.proc.returncode, errors

    def echoed(self):
        """Whatever the terminal showed: with standard output elsewhere,
        anything here was echoed."""
        os.set_blocking(self.master, False)
        shown = b""
        try:
            while True:
                chunk = os.read(self.master, 65536)
                if not chunk:
                    break
                shown += chunk
        except (BlockingIOError, OSError):
            pass
        return shown

    def unread_stdin(self):
        os.set_blocking(self.stdin, False)
        try:
            return os.read(self.stdin, 65536)
        except BlockingIOError:
            return b""


def gradient_svg(count):
    """count gradients of three stops, g00000 on, and the file of each."""
    stops = (b'<stop\nstyle="stop-color:#ff8000;stop-opacity:1"\noffset="0"\nid="a" />\n'
             b'<stop\nstyle="stop-color:#000080;stop-opacity:0.5"\noffset="0.5"\nid="b" />\n'
             b'<stop\nstyle="stop-color:#ffffff;stop-opacity:0"\noffset="1"\nid="c" />\n')
    segments = (b"0.000000 0.250000 0.500000 1.000000 0.501961 0.000000 1.000000"
                b" 0.000000 0.000000 0.501961 0.500000 0 0 0 0\n"
                b"0.500000 0.750000 1.000000 0.000000 0.000000 0.501961 0.500000"
                b" 1.000000 1.000000 1.000000 0.000000 0 0 0 0\n")
    svg = [b"<defs\n>\n"]
    files = []
    for i in range(count):
        gradient_id = b"g%05d" % i
        svg.append(b'<linearGradient\nid="' + gradient_id + b'">\n' + stops + b"</linearGradient>\n")
        files.append(("g%05d.ggr" % i, b"GIMP Gradient\nName: " + gradient_id + b"\n2\n" + segments))
    return b"".join(svg) + b"</defs>\n", files


class SandboxCase(unittest.TestCase):
    """Each test gets a scratch root holding 'program' (the folder of the fake
    argv[0], where argument-mode files go) and 'cwd' (the current folder)."""

    maxDiff = None

    def setUp(self):
        self.new_sandbox()

    def new_sandbox(self):
        """A fresh scratch root, for each case of a table."""
        scratch = tempfile.TemporaryDirectory(prefix="tintaro-e2e-")
        self.addCleanup(scratch.cleanup)
        self.root = scratch.name
        self.program_dir = os.path.join(self.root, "program")
        self.cwd = os.path.join(self.root, "cwd")
        os.mkdir(self.program_dir)
        os.mkdir(self.cwd)
        self.argv0 = os.path.join(self.program_dir, "tintaro")

    def run_args(self, *paths, argv0=None, **kwargs):
        return run(paths, argv0 or self.argv0, self.cwd, **kwargs)

    def run_interactive(self, stdin, options=(), **kwargs):
        """The interactive mode: no paths among the arguments, only options."""
        return run(list(options), self.argv0, self.cwd, stdin=stdin, **kwargs)

    def assertFolder(self, folder, expected):
        self.assertEqual(files_in(folder), expected)


def temporaries(folder):
    """The program's hidden temporaries in the folder."""
    return sorted(name for name in os.listdir(folder) if name.startswith(".tintaro-"))
