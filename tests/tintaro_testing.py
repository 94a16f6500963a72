"""What the Python suites share: the program's console texts, the files it
writes for the fixtures, and running it and looking at what it left.

The suites are tests/e2e/ (the Linux build), tests/windows/ (the Windows build
under Wine) and tests/gimp/ (GIMP as the judge). Each puts this folder on
sys.path: CTest and .ci/memcheck through PYTHONPATH, the scripts run by the CI
stages themselves. This module imports no suite and reads no suite's
settings, so that any of them may import it.

The texts are bytes with LF line ends, as the Linux build writes them; the
Windows suites turn LF into CR LF where they compare.
"""

import os
import re
import subprocess
import time

TESTS = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(TESTS)
FIXTURES = os.path.join(TESTS, "fixtures")
EXAMPLES = os.path.join(REPO, "examples")

# For a run that should take a second or so. Generous: sanitizer builds on
# a busy two-core CI machine are slow, and so is Wine.
TIMEOUT = 120


def fixture(name):
    return os.path.join(FIXTURES, name)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- console texts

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

# The version is CMake's project version, where CTest passes it on.
_VERSION = re.escape(os.environ["TINTARO_VERSION"]) if "TINTARO_VERSION" in os.environ else r"\d+\.\d+\.\d+"
VERSION_LINE = re.compile((r"\Atintaro " + _VERSION + r"\Z").encode())
USAGE_START = re.compile((r"\ATintaro " + _VERSION + r"\nPL: ").encode())


def error_number(number):
    """What every message of that error starts with, whatever its text."""
    return b"ERROR nr. %d" % number


ERROR_1 = error_number(1) + b": Spowodowany przez czynnik ludzki: zla scieska do pliku svg"
# What the program says before each key wait, on a line of its own.
KEY_WAIT = b"Nacisnij dowolny klawisz, aby zamknac (Press any key to close)\n"


def waited(before):
    """The output at a key wait that comes after before."""
    return before + (b"\n" if before and not before.endswith(b"\n") else b"") + KEY_WAIT


ERROR_2 = error_number(2) + b": Cos nie tak z plikiem"
ERROR_3 = error_number(3) + b": Nie odnaleziono deklaracji gradientow"
# Errors 4 to 11 go on with the file name tried, the place of the fault, the
# drawing's path or the folder given or looked in.
ERROR_4 = error_number(4) + b": Nie mozna zapisac pliku (Cannot write file): "
ERROR_5 = error_number(5) + b": Plik nie jest poprawnym plikiem XML (Not a well-formed XML file): "
ERROR_6 = error_number(6) + b": Brak pamieci (Out of memory): "
ERROR_7 = error_number(7) + b": Nie ma takiego folderu (No such folder): "
ERROR_8 = error_number(8) + b": Plik skompresowany jest uszkodzony (Damaged compressed file): "
ERROR_9 = error_number(9) + b": W folderze nie ma rysunkow svg (No svg drawings in the folder): "
ERROR_10 = error_number(10) + b": Nie znaleziono profilu GIMP (No GIMP profile found): "
ERROR_11 = error_number(11) + b": Nie mozna odczytac pliku (Cannot read file): "
SKIPPED = b"\nPominieto gradient bez atrybutu id (Skipped a gradient without an id attribute)"
CREATED = b"Utworzono plik o nazwie (Create file with name): "
LISTED_ID = b"Nazwa gradientu: "
LISTED_STOPS = b"Liczba punktow: "


def reported(path, what):
    """The line on standard error for a drawing or folder that failed."""
    return b"tintaro: " + os.fsencode(path) + b": " + what + b"\n"


def cannot_open(path):
    return reported(path, b"cannot open the file")


def error_4(file_name):
    return b"\n" + ERROR_4 + os.fsencode(file_name)


def created(gradient_id, file_name=None):
    """The message of a file written; file_name where it is not the id's."""
    text = b"\n" + CREATED + gradient_id
    return text if file_name is None else text + b" (" + file_name + b")"


def listing(*gradients):
    """The block between the separators; each gradient is (id or None, stop count)."""
    text = (SEPARATOR + b"PL: Wykryto nastepujace deklaracje gradientow:\n"
            b"EN:Following statements of gradients were detected:")
    for gradient_id, stops in gradients:
        if gradient_id is not None:
            text += b"\n" + LISTED_ID + gradient_id
        text += b"\n" + LISTED_STOPS + b"%d" % stops
    return text + b"\n\n" + SEPARATOR


def failure_lines(errors):
    """The lines of standard error that report a failure: not the warnings."""
    return [line for line in errors.splitlines() if b": warning: " not in line]


# Where the line reading finds nothing and the XML reading cannot read the
# drawing either: the line reading's reason, then the XML reading's fault.
NO_BLOCK = b"no definitions block in the editor's layout"
NO_GRADIENT = b"no linear gradient with stops"
NO_GRADIENT_RADIAL_TOO = b"no linear or radial gradient with stops"


def not_xml_either(path, why, fault):
    """The line on standard error for a drawing neither reading takes; fault
    is "line L, column C: MESSAGE"."""
    return reported(path, why + b"; not well-formed XML at " + fault)


def one_after_another(*outputs):
    """The standard output of a run over several drawings, from what each
    prints alone: each drawing's output starts a line of its own."""
    text = b""
    for output in outputs:
        if text and not text.endswith(b"\n"):
            text += b"\n"
        text += output
    return text


USAGE_ERROR = re.compile(rb"\Atintaro: [^\n]*\nTry 'tintaro --help'\.\r?\n\Z")
NO_DRAWING_NAMED = b"tintaro: no drawing named\n"
# -T FILE where FILE cannot be opened: nothing is converted, exit status 2.
_NO_LIST = re.compile(rb"\Atintaro: [^\n]*: cannot open the list of drawings\r?\n\Z")


def no_list(path):
    """The line on standard error for a list of drawings that cannot be opened."""
    return reported(path, b"cannot open the list of drawings")


def gimp_folder(gradients):
    """The line --gimp starts its output with: the gradients folder it writes into."""
    return b"Folder gradientow GIMP-a (GIMP's gradients folder): " + os.fsencode(gradients) + b"\n"


# What a drawing's output starts with: its listing or its numbered error.
_DRAWING_START = re.compile(rb"ERROR nr\. \d+: |={35}\n\n")


def check_run_report(out, errors, status):
    """What every run holds: standard output ends with a line end when it
    holds anything, and each listing and numbered error in it starts a line
    (the interactive mode's first drawing follows its prompt). Standard error
    holds one "tintaro: " line for each numbered error but nr. 3, which has
    one only where the drawing is not well-formed XML either: a well-formed
    drawing without gradients is no failure. The exit status is 1 when
    standard error reports any failure, else 0. A usage error converts
    nothing: exit status 2, two lines on standard error; so does a list of
    drawings that cannot be opened, with one line. The interactive mode whose
    input ends before a path: exit status 2, one line."""
    if status == 2:
        if errors == NO_DRAWING_NAMED and out in (b"", BANNER + b"\n"):
            return
        if _NO_LIST.match(errors) and not out:
            return
        if out or not USAGE_ERROR.match(errors):
            raise AssertionError("exit status 2, standard output %r, standard error %r" % (out[:200], errors))
        return
    if out and not out.endswith(b"\n"):
        raise AssertionError("standard output does not end with a line end: %r" % out[-80:])
    for start in _DRAWING_START.finditer(out):
        at = start.start()
        if at and out[at - 1] != ord("\n") and not (at == len(BANNER) and out.startswith(BANNER)):
            raise AssertionError("a drawing's output does not start a line: %r" % out[max(0, at - 80):start.end()])
    if errors and not errors.endswith(b"\n") or any(not line.startswith(b"tintaro: ") for line in errors.splitlines()):
        raise AssertionError("standard error is not made of tintaro: lines:\n%s" % errors.decode(errors="replace"))
    failures = len(re.findall(rb"ERROR nr\. (?!3:)\d+: ", out))
    no_gradients = len(re.findall(rb"ERROR nr\. 3: ", out))
    lines = len(failure_lines(errors))
    if not failures <= lines <= failures + no_gradients or status != (1 if lines else 0):
        raise AssertionError("%d numbered errors (and %d of nr. 3), exit status %d, standard error:\n%s"
                             % (failures, no_gradients, status, errors.decode(errors="replace")))


# ---------------------------------------------------------------- the fixtures' files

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
# without stops and a second defs block after the first are not. So does
# fade_band.svg, which holds fade and band alone.
GRADIENTS_RUN = listing((b"fade", 2), (b"band", 3)) + created(b"fade") + created(b"band")
GRADIENTS_FILES = {"fade.ggr": FADE_GGR, "band.ggr": BAND_GGR}

STOP_COUNTS_RUN = (listing((b"one", 1), (b"two", 2), (b"three", 3), (b"five", 4))
                   + created(b"one") + created(b"two") + created(b"three") + created(b"five"))
STOP_COUNTS_FILES = {
    # One stop at 0.5: one flat segment from 0 to 1.
    "one.ggr": one_stop_file(b"one"),
    # Exactly two stops, short of 0 and of 1: flat segments before and after, 13 columns in each.
    "two.ggr": b"GIMP Gradient\nName: two\n3\n"
               b"0.000000 0.100000 0.200000 0.000000 0.000000 0.000000 1.000000"
               b" 0.000000 0.000000 0.000000 1.000000 0 0\n"
               b"0.200000 0.500000 0.800000 0.000000 0.000000 0.000000 1.000000"
               b" 1.000000 1.000000 1.000000 0.500000 0 0\n"
               b"0.800000 0.900000 1.000000 1.000000 1.000000 1.000000 0.500000"
               b" 1.000000 1.000000 1.000000 0.500000 0 0\n",
    # From 0 to 1 in order: as decoded.
    "three.ggr": b"GIMP Gradient\nName: three\n2\n"
                 b"0.000000 0.250000 0.500000 1.000000 0.000000 0.000000 1.000000"
                 b" 0.000000 1.000000 0.000000 1.000000 0 0 0 0\n"
                 b"0.500000 0.750000 1.000000 0.000000 1.000000 0.000000 1.000000"
                 b" 0.000000 0.000000 1.000000 1.000000 0 0 0 0\n",
    # Positions 1, 0.75, 1e20 and 0 (the desc is no stop: neither counted nor
    # written): clamped and raised, all at 1, so a flat segment first and three
    # of zero width at 1. Colours by CSS's rules: #g00000 is no colour (black),
    # an opacity of 50 is 1, rgb(510,0,0) is red.
    "five.ggr": b"GIMP Gradient\nName: five\n4\n"
                b"0.000000 0.500000 1.000000 0.000000 0.000000 0.000000 1.000000"
                b" 0.000000 0.000000 0.000000 1.000000 0 0 0 0\n"
                b"1.000000 1.000000 1.000000 0.000000 0.000000 0.000000 1.000000"
                b" 1.000000 0.000000 0.000000 1.000000 0 0 0 0\n"
                b"1.000000 1.000000 1.000000 1.000000 0.000000 0.000000 1.000000"
                b" 0.000000 0.000000 1.000000 1.000000 0 0 0 0\n"
                b"1.000000 1.000000 1.000000 0.000000 0.000000 1.000000 1.000000"
                b" 0.000000 1.000000 0.000000 0.000000 0 0 0 0\n",
}


def line_drawing(ids, stops=1, style=b"stop-color:#ff8000;stop-opacity:1"):
    """A drawing in the line layout, every tag and attribute on a line of its
    own: a gradient for each id, each of that many stops of that style spread
    from 0 to short of 1."""
    lines = [b"<defs", b">"]
    for gradient_id in ids:
        lines += [b"<linearGradient", b'id="' + gradient_id + b'">']
        for n in range(stops):
            lines += [b"<stop", b'style="' + style + b'"', b'offset="%.6f"' % (n / stops), b'id="s"/>']
        lines.append(b"</linearGradient>")
    return b"\n".join(lines + [b"</defs>", b""])


# ---------------------------------------------------------------- runs and what they leave


def run_captured(command, cwd, typed=None, executable=None, timeout=TIMEOUT, **options):
    """One run in a new session, its output and error output captured. With
    no controlling terminal the key waits return at once, so no run can hang
    on a key press. typed: the bytes on standard input (a pipe), None for
    /dev/null. The other options go to subprocess.run."""
    return subprocess.run(command, executable=executable, cwd=cwd, input=typed,
                          stdin=None if typed is not None else subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, start_new_session=True, timeout=timeout, **options)


def wait_until(condition, what, proc=None, timeout=TIMEOUT, pause=0.01):
    """Polls condition until it holds; fails after timeout seconds, or as soon
    as proc (a Popen) has ended while it does not. what completes the messages
    "timed out waiting until ..." and "the program ended before ..."."""
    deadline = time.monotonic() + timeout
    while not condition():
        if proc is not None and proc.poll() is not None:
            raise AssertionError("the program ended before " + what)
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting until " + what)
        time.sleep(pause)


def end_process(proc):
    """For a finally: kills the process if it still runs, and reaps it."""
    if proc.poll() is None:
        proc.kill()
    proc.wait()


def files_in(folder, skip=()):
    """Every entry of the folder but those named in skip: name -> content for
    a file, "<dir>" for a folder, "<other>" for anything else (a FIFO, a
    link to nothing)."""
    entries = {}
    for name in os.listdir(folder):
        if name in skip:
            continue
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            entries[name] = "<dir>"
        elif os.path.isfile(path):
            entries[name] = read_bytes(path)
        else:
            entries[name] = "<other>"
    return entries
