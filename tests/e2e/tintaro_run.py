"""Shared pieces of the end-to-end suites: running the built program in a
scratch folder, and the exact console texts and file contents it gives.

The program writes its .ggr files beside itself in the argument mode (the
folder part of argv[0]) and into the current folder in the interactive mode,
so every run gets a fake argv[0] inside a scratch folder of its own. Runs
start in a new session: with no controlling terminal the key waits return at
once, so no run can hang on a key press.

CTest runs each suite; by hand, from this folder:
    TINTARO_BIN=../../build/tintaro TINTARO_FIXTURES=../fixtures python3 -m unittest -v test_cli
"""

import ctypes
import os
import re
import resource
import signal
import subprocess
import tempfile
import unittest

BIN = os.environ["TINTARO_BIN"]
FIXTURES = os.environ["TINTARO_FIXTURES"]

# Generous: sanitizer builds on a busy two-core CI machine are slow.
TIMEOUT = 120


def fixture(name):
    return os.path.join(FIXTURES, name)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


SEPARATOR = b"=" * 35 + b"\n\n"

BANNER = (
    b"PL: Program Tintaro utworzony przez\n zespol Tintaro przeznaczony do automatycznego eksportu\n"
    b" gradientow zapisanych w pliku svg.\n \n"
    b"Licencja: MIT (zobacz plik LICENSE).\nKontakt: zgloszenia w repozytorium projektu.\n\n"
    b"EN: Program Tintaro made by the Tintaro team\n"
    b" designed to automatically export gradient stored in the svg file.\n \n"
    b"License: MIT (see the LICENSE file).\nContact: the project's issue tracker.\n\n"
    + SEPARATOR
    + b"PL: Podaj, jesli laska lokalizacje i nazwe pliku svg, z ktorego program wyeksportuje gradienty"
    b" do plikow zapisanych w folderze programu (nie uzywaj spacji): \n"
    b"EN: Enter, if grace location and file name for svg, whose program will export the gradients"
    b" in to the files stored in the program folder (do not use spaces)"
)

# The version is CMake's project version; CTest passes it on.
_VERSION = re.escape(os.environ["TINTARO_VERSION"]) if "TINTARO_VERSION" in os.environ else r"\d+\.\d+\.\d+"
VERSION_LINE = re.compile((r"\Atintaro " + _VERSION + r"\n\Z").encode())
USAGE_START = re.compile((r"\ATintaro " + _VERSION + r"\nPL: ").encode())

ERROR_1 = b"ERROR nr. 1: Spowodowany przez czynnik ludzki: zla scieska do pliku svg"
ERROR_2 = b"ERROR nr. 2: Cos nie tak z plikiem"
ERROR_3 = b"ERROR nr. 3: Nie odnaleziono deklaracji gradientow"
SKIPPED = b"\nPominieto gradient bez atrybutu id (Skipped a gradient without an id attribute)"


def error_4(file_name):
    return b"\nERROR nr. 4: Nie mozna zapisac pliku (Cannot write file): " + os.fsencode(file_name)


def created(gradient_id):
    return b"\nUtworzono plik o nazwie (Create file with name): " + gradient_id


def listing(*gradients):
    """The block between the separators; each gradient is (id or None, stop count)."""
    text = SEPARATOR + b"PL: Wykryto nastepujace deklaracje gradientow:\nEN:Following statements of gradients were detected:"
    for gradient_id, stops in gradients:
        if gradient_id is not None:
            text += b"\nNazwa gradientu: " + gradient_id
        text += b"\nLiczba punktow: %d" % stops
    return text + b"\n\n" + SEPARATOR


FADE_GGR = (
    b"GIMP Gradient\nName: fade\n1\n"
    b"0.000000 0.500000 1.000000 1.000000 0.501961 0.000000 1.000000"
    b" 0.000000 0.000000 0.501961 0.250000 0 0\n"
)
BAND_GGR = (
    b"GIMP Gradient\nName: band\n2\n"
    b"0.000000 0.150000 0.300000 0.000000 0.000000 0.000000 1.000000"
    b" 0.200000 0.400000 0.600000 0.800000 0 0 0 0\n"
    b"0.300000 0.650000 1.000000 0.200000 0.400000 0.600000 0.800000"
    b" 1.000000 1.000000 1.000000 1.000000 0 0 0 0\n"
)

RED = b"1.000000 0.000000 0.000000 1.000000"


def one_stop_file(gradient_id, colour=RED):
    """A gradient of one stop: one flat segment from 0 to 1 in its colour (red, green, blue, alpha)."""
    return (b"GIMP Gradient\nName: " + gradient_id + b"\n1\n0.000000 0.500000 1.000000 " + colour + b" " + colour
            + b" 0 0 0 0\n")


# gradients.svg: fade and band are kept; a radial gradient, a linear one
# without stops and a second defs block after the first are not.
GRADIENTS_RUN = listing((b"fade", 2), (b"band", 3)) + created(b"fade") + created(b"band")
GRADIENTS_FILES = {"fade.ggr": FADE_GGR, "band.ggr": BAND_GGR}


def run(args, argv0, cwd, stdin=b"", env=None, preexec_fn=None):
    """Runs the program; checks the exit code (always 0) and a silent stderr."""
    result = subprocess.run(
        [argv0] + list(args), executable=BIN, cwd=cwd, input=stdin, env=env,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
        preexec_fn=preexec_fn, timeout=TIMEOUT)
    if result.returncode != 0 or result.stderr:
        raise AssertionError("exit code %d, stderr:\n%s" % (result.returncode, result.stderr.decode(errors="replace")))
    return result.stdout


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


def reset_ending_signals():
    """For preexec_fn: the signals that end a program at their default, even
    when the test runner was started with some ignored (as background jobs
    are), and no core files from SIGQUIT."""
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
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


def files_in(folder):
    """Every entry of the folder: file name -> content, or '<dir>' for a folder."""
    entries = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        entries[name] = "<dir>" if os.path.isdir(path) else read_bytes(path)
    return entries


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
