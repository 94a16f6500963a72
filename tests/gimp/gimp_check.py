#!/usr/bin/env python3
"""GIMP as the judge of the program's .ggr files (the CI stage .ci/gimp).

    gimp_check.py --program BUILD/tintaro [--real 0] [--samples 1001] [--work DIR] [--keep]

1. The program converts, in the argument mode, each drawing of five sets:
   the example (examples/sunset.svg), the test fixtures (tests/fixtures/*.svg
   and the regression inputs in tests/fixtures/regressions/),
   the generated drawings of drawings.py (compressed ones among them, whole
   and damaged, and ones with radial gradients), the SVG files with a
   linearGradient that Debian's GIMP installs under /usr/share/gimp/2.0 (all of
   them; --real N takes N evenly spaced ones of the sorted list, for a quicker
   run), and every compressed drawing under /usr/share (.svgz: Inkscape's
   examples), the generated drawings in XML layouts and the SVG files with a
   linearGradient that Debian's Inkscape installs under /usr/share/inkscape
   (--real N takes N of them too), which the default reading takes as --xml
   does where their lines give nothing. Then, with --xml, all of them again.
   Then, with --radial, in both readings: the generated drawings
   with radial gradients and every drawing under /usr/share that mentions
   radialGradient (--real N takes N of them, and all whose radial gradients
   have stops of their own). Each conversion gets a folder of its own:
   gradient ids repeat across drawings. The program runs under a fake
   argv[0] inside that folder (it writes beside argv[0]), many side by side.
   Each run's report must hold together (standard output ends with a line
   end, one standard-error line per failure, exit status 1 then, else 0)
   and be the one the reference expects: no numbered error where it lists
   gradients with children. The default reading takes a drawing whose lines
   give none as --xml takes it; where that finds no gradient either, ERROR
   nr. 3's text, which is no failure for well-formed XML; where the drawing
   is not well-formed, ERROR nr. 2 (no definitions block) or 3, with the XML
   fault on standard error. With --xml, ERROR nr. 5 and no file for a file
   it finds not well-formed, and for no other; ERROR nr. 3's text, and no
   failure, for one without gradients. ERROR nr. 8 and no file for a damaged
   compressed drawing, in both readings, wherever the damage is. Standard
   error must be exactly those lines, each naming the drawing, and a warning
   line for each gradient without an id. There must be one created message
   for each gradient with an id, in document order, each naming a file
   that is there ("ID" names ID.ggr, "ID (FILE)" names FILE) whose Name
   line is the gradient's id; every file must be named by one, and no two
   files' names may differ in case only. A repeated id's gradient of the
   same bytes names the earlier one's file: each gradient is then compared
   with that file.
2. GIMP 2.10 (gimp-console-2.10, headless) loads every file as written, in
   runs of at most RUN_FILES files. Each run has a throwaway world: its own
   HOME, XDG folders, GIMP2_DIRECTORY and TMPDIR, a gimprc whose gradient-path
   is the run's folder of gradients, and the options -i -d -f -n -c; -d loads
   no data at start, so the gradients that (gimp-gradients-refresh) adds are
   the files'. A Script-Fu batch writes each gradient's name and its number of
   segments.
3. Then every file that loaded, of every drawing but the few generated ones
   marked as not compared, whose gradient has finite colours in the reference,
   is loaded again from a copy whose Name line is replaced by a name of its
   own (GIMP renames a second gradient of a name, and a thousand real drawings
   share their ids), and GIMP's uniform samples of it are taken. Files with
   the same lines after the Name line share one copy: GIMP's samples depend on
   those lines alone. Each file's samples are compared with every gradient
   whose created message names it.
4. It fails when GIMP refuses a file (the refusal on GIMP's console names
   it), skips one, or loads fewer gradients than files, when a segment count
   differs from the file's, and when a sample differs by more than 1/255 from
   the colour reference.py computes from the drawing itself, within 1e-6 of
   the sample's position (the file's positions have six decimals; at a hard
   edge either side's colour is right).
5. --gimp (check_gimp_option): the program's runs with --gimp in a made-up
   profile tree (XDG_CONFIG_HOME in the work folder, GIMP/2.8 and GIMP/2.10)
   must write every file into GIMP/2.10/gradients/<drawing's name>/, two
   drawings of one file name into one subfolder, and nowhere else; then GIMP
   2.10 in that world, with its own profile folder (GIMP2_DIRECTORY unset)
   and its default gradient path, must list every file's gradient after
   (gimp-gradients-refresh) with the drawing's colours.
Exit code 1 when anything fails, 0 when all passes.

GIMP's samples are not premultiplied: red, green, blue and alpha are each
interpolated linearly and returned as they are (the summary shows by how much
premultiplied values would differ).
"""

import argparse
import collections
import concurrent.futures
import functools
import glob
import math
import multiprocessing
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
# This suite's modules, and tintaro_testing, which all suites share.
sys.path[:0] = [HERE, os.path.dirname(HERE)]
import drawings  # noqa: E402
import reference  # noqa: E402
from tintaro_testing import (CREATED, ERROR_5, EXAMPLES, FIXTURES, REPO, SEPARATOR, SKIPPED,  # noqa: E402
                             TIMEOUT, check_run_report, error_number, files_in, run_captured)

GIMP = "gimp-console-2.10"
SHARE_ROOT = "/usr/share"
REAL_ROOT = "/usr/share/gimp/2.0"
INKSCAPE_ROOT = "/usr/share/inkscape"
SCRIPT_FU = ["/usr/lib/gimp/2.0/plug-ins/script-fu", "/usr/lib/*/gimp/2.0/plug-ins/script-fu"]
SCRIPT_FU_INIT = "/usr/share/gimp/2.0/scripts/*.init"
TOLERANCE = 1 / 255
POSITION_WINDOW = 1e-6
RUN_FILES = 1000
SAMPLE_RUN_FILES = 500
SHOWN_FAILURES = 200
GIMP_TIMEOUT = 600
PROCESSORS = len(os.sched_getaffinity(0))
NOT_WELL_FORMED = error_number(5)

SCRIPT = r"""
(let* ((builtin (map string->symbol (cadr (gimp-gradients-get-list ""))))
       (refreshed (gimp-gradients-refresh))
       (all (cadr (gimp-gradients-get-list "")))
       (out (open-output-file "%(result)s")))
  (for-each
    (lambda (name)
      (if (not (memq (string->symbol name) builtin))
        (begin
          (write name out)
          (display " " out)
          (if (string=? name "")
            (display "-1 -" out)
            (begin
              (write (car (gimp-gradient-get-number-of-segments name)) out)
              (display " " out)
              (if %(sample)s
                (write (cadr (gimp-gradient-get-uniform-samples name %(samples)d FALSE)) out)
                (display "-" out))))
          (newline out))))
    all)
  (display "END" out)
  (newline out)
  (close-output-port out))
"""


class Drawing:
    def __init__(self, label, path, kind, compare, note="", xml=False, radial=False):
        self.label, self.path, self.kind, self.compare, self.note = label, path, kind, compare, note
        self.xml = xml  # converted with --xml
        self.radial = radial  # and with --radial
        for option, used in (("--radial", radial), ("--xml", xml)):
            if used:
                self.label, self.kind = option + " " + self.label, self.kind + " " + option
        self.reading = "--xml" if xml else "default"
        self.folder = None
        self.files = []  # GGRFile
        self.console = self.errors = b""
        self.status = None
        self.failed = None  # the numbered error the run gave, where the reference expects one
        self.taken_as_xml = False  # the default reading's lines gave nothing, the XML reading gradients
        self.renamed = 0  # gradients whose file is named ID-N.ggr
        self.radials = 0  # radial gradients with a created message

    def again(self, xml=False, radial=False):
        """The same drawing, converted with other options."""
        return Drawing(self.label, self.path, self.kind, self.compare, self.note, xml, radial)


WORK = [None]  # the temporary folder, which the messages name files within


class GGRFile:
    def __init__(self, drawing, path, data):
        self.drawing, self.path, self.data = drawing, path, data
        lines = data.split(b"\n")
        self.name_bytes = lines[1][len(b"Name: "):] if len(lines) > 1 and lines[1].startswith(b"Name: ") else None
        try:
            self.name = self.name_bytes.decode("utf-8") if self.name_bytes is not None else None
        except UnicodeDecodeError:
            self.name = None  # GIMP renames it; matched by count only
        self.count = int(lines[2]) if len(lines) > 2 and lines[2].isdigit() else None
        self.body = b"\n".join(lines[2:])  # all that GIMP's samples depend on
        self.sharing = [self]  # for the copy to sample: the files of this body
        self.base = os.path.basename(path)
        self.original = None  # for a copy to sample: the program's file
        # (number of the created message, reference.Painted) of each gradient
        # whose message names this file: several where the bytes are the same.
        self.gradients = []

    def where(self):
        shown = os.fsencode(os.path.relpath(self.path, WORK[0])).decode("utf-8", "replace")
        if self.original:
            return "%s, copied to %s" % (self.original.where(), shown)
        return "%s (from %s, id %r)" % (shown, self.drawing.label, self.name_bytes)

    def copy(self, path, name):
        """The same file under another gradient name, for sampling."""
        lines = self.data.split(b"\n")
        copy = GGRFile(self.drawing, path, b"\n".join(lines[:1] + [b"Name: " + name.encode()] + lines[2:]))
        copy.original = self
        with open(path, "wb") as f:
            f.write(copy.data)
        return copy


class Check:
    def __init__(self, quiet=False):
        self.failures = []
        self.notes = []
        self.quiet = quiet  # a worker's: the main process prints them

    def fail(self, text):
        self.failures.append(text)
        if len(self.failures) <= SHOWN_FAILURES and not self.quiet:
            print("FAIL: " + text, flush=True)


def evenly_spaced(paths, count):
    """count of the paths, evenly spaced; all for 0."""
    if count and count < len(paths):
        paths = [paths[(k * len(paths)) // count] for k in range(count)]
    return paths


def real_drawings(root, count):
    paths = []
    for path in sorted(glob.glob(os.path.join(root, "**", "*.svg"), recursive=True)):
        with open(path, "rb") as f:
            if b"linearGradient" in f.read():
                paths.append(path)
    return evenly_spaced(paths, count)


def share_drawings():
    """Every .svg and .svgz file under /usr/share (ASCII case aside, links
    to files too), sorted, with the drawing it holds."""
    found = []
    for root, folders, names in os.walk(SHARE_ROOT):
        folders.sort()
        for name in names:
            path = os.path.join(root, name)
            if name.lower().endswith((".svg", ".svgz")) and os.path.isfile(path):
                with open(path, "rb") as f:
                    found.append((path, reference.drawing(f.read())))
    return sorted(found, key=lambda pair: pair[0])


def radial_drawings(drawn, count):
    """The drawings under /usr/share that mention radialGradient: all whose
    radial gradients have stops of their own, and count of the others
    (0: all)."""
    with_radials, others = [], []
    for path, held in drawn:
        if b"radialGradient" in held.data:
            listed = reference.xml_gradients(held.data, radial=True) or []
            own = any(gradient.name == b"radialGradient" for gradient in listed)
            (with_radials if own else others).append(path)
    return sorted(with_radials + evenly_spaced(others, count))


def collect(work, real_count):
    """The drawings to convert, in the default reading, then with --xml, then
    with --radial in both; and the number of real drawings in each set."""
    items = [Drawing("examples/sunset.svg", os.path.join(EXAMPLES, "sunset.svg"), "example", True)]
    regressions = os.path.join(FIXTURES, "regressions")
    for path in sorted(glob.glob(os.path.join(FIXTURES, "*.svg")) + glob.glob(os.path.join(regressions, "*.svg"))):
        items.append(Drawing(os.path.relpath(path, REPO), path, "fixture", True))
    generated = os.path.join(work, "generated")
    os.mkdir(generated)
    radials = []
    radial_sets = [(name, data, compare, note, radials) for name, data, compare, note, _ in drawings.radial_generated()]
    # The drawings in XML layouts too: the default reading takes them as --xml does.
    for name, data, compare, note, into in ([case + (items,) for case in drawings.generated()] +
                                            [case + (items,) for case in drawings.xml_generated()] +
                                            [case + (items,) for case in drawings.compressed()] + radial_sets):
        path = os.path.join(generated, name)
        with open(path, "wb") as f:
            f.write(data)
        into.append(Drawing("generated/" + name, path, "generated", compare, note))
    # Without --radial, the radial gradients stay out.
    items += radials
    reals = real_drawings(REAL_ROOT, real_count)
    for path in reals:
        items.append(Drawing(os.path.relpath(path, REAL_ROOT), path, "real", True))
    drawn = share_drawings()
    compressed = [path for path, held in drawn if held.compressed]
    for path in compressed:
        items.append(Drawing(os.path.relpath(path, SHARE_ROOT), path, "svgz", True))
    # Inkscape's drawings, many of them in layouts only the XML reading takes.
    inkscape = real_drawings(INKSCAPE_ROOT, real_count)
    for path in inkscape:
        items.append(Drawing(os.path.relpath(path, INKSCAPE_ROOT), path, "inkscape", True))
    both = [item.again(xml=True) for item in items]
    with_radial = [Drawing(os.path.relpath(path, SHARE_ROOT), path, "radial", True)
                   for path in radial_drawings(drawn, real_count)]
    radial = [item.again(xml=xml, radial=True) for xml in (False, True) for item in radials + with_radial]
    counts = {REAL_ROOT: len(reals), INKSCAPE_ROOT: len(inkscape), "svgz": len(compressed), "radial": len(with_radial)}
    return items + both + radial, counts


def run_program(program, item):
    """The program's run on one drawing, in the drawing's folder; None when
    it did not finish in time."""
    options = (["--xml"] if item.xml else []) + (["--radial"] if item.radial else [])
    try:
        return run_captured([os.path.join(item.folder, "tintaro")] + options + [item.path], item.folder,
                            executable=program)
    except subprocess.TimeoutExpired:
        return None


def convert(program, items, work, check):
    """Runs the program once per drawing, in a folder of its own, as many
    runs at once as there are processors; checks each run's report and gives
    each file the gradients whose created messages name it."""
    for number, item in enumerate(items):
        item.folder = os.path.join(work, "out", "%04d" % number)
        os.makedirs(item.folder)
    with concurrent.futures.ThreadPoolExecutor(PROCESSORS) as pool:
        results = list(pool.map(functools.partial(run_program, program), items))
    for item, result in zip(items, results):
        if result is None:
            check.fail("%s: the program did not finish within %d s" % (item.label, TIMEOUT))
            continue
        item.console, item.errors, item.status = result.stdout, result.stderr, result.returncode
        for name, data in sorted(files_in(item.folder).items()):
            if isinstance(data, bytes):
                item.files.append(GGRFile(item, os.path.join(item.folder, name), data))
            else:
                check.fail("%s: the program left %s, which is no file" % (item.label, name))
        with open(item.path, "rb") as f:
            held = reference.drawing(f.read())
        listed = listed_gradients(item, held)
        check_report(item, held, listed, check)
        if listed:
            map_files(item, [gradient for gradient in listed if gradient[0] is not None], check)
        elif item.files:
            check.fail("%s: the reference lists no gradient, the program wrote %d file(s)"
                       % (item.label, len(item.files)))


def listed_gradients(item, held):
    """What the reference lists from the drawing in the run's reading; None
    where the XML reading finds it not well-formed (in the default reading:
    the lines give nothing, and it is not well-formed); [] for a damaged
    compressed drawing, which gives nothing."""
    if held.damaged:
        return []
    if item.xml:
        return reference.xml_gradients(held.data, item.radial)
    return reference.gradients(held.data, item.radial) or reference.xml_gradients(held.data, item.radial)


def expected_report(item, held, listed):
    """The numbered errors the run must give, and its standard error, as far
    as the reference tells them: (numbers, lines), each line a bytes pattern.
    A well-formed drawing without gradients is told so, and is no failure."""
    if held.damaged:
        return [8], [b"damaged compressed file: [^\n]+"]
    if listed:
        return [], [b"warning: a gradient without an id is skipped" for gradient_id, _ in listed if gradient_id is None]
    if listed is not None:
        return [3], []
    if item.xml:
        return [5], [b"not well-formed XML at ([^\n]*)"]
    kinds = b"linear or radial" if item.radial else b"linear"
    if reference.defs_lines(held.data) is None:
        number, why = 2, b"no definitions block in the editor's layout"
    else:
        number, why = 3, b"no %s gradient with stops" % kinds
    return [number], [re.escape(why + b"; not well-formed XML at ") + b"[^\n]+"]


def check_report(item, held, listed, check):
    """The run's report: what every run holds (check_run_report), the
    numbered errors the reference expects, and standard error exactly: one
    line naming the drawing for each failure and each warning."""
    try:
        check_run_report(item.console, item.errors, item.status)
    except AssertionError as error:
        check.fail("%s: the run's report does not hold together: %s" % (item.label, error))
    numbers, patterns = expected_report(item, held, listed)
    said = [int(n) for n in re.findall(rb"ERROR nr\. ([0-9]+): ", item.console)]
    if said != numbers:
        shown = item.console[item.console.index(b"ERROR nr. "):][:200] if said else item.console[-200:]
        check.fail("%s: the program gave the numbered errors %s, the reference expects %s: %r"
                   % (item.label, said, numbers, shown))
        return
    path = re.escape(os.fsencode(item.path))
    expected = b"".join(b"tintaro: " + path + b": " + pattern + b"\n" for pattern in patterns)
    match = re.fullmatch(expected, item.errors)
    if not match:
        shown = re.sub(rb"\\(.)", rb"\1", expected)  # the pattern unescaped, for reading
        check.fail("%s: standard error is %r, expected %d line(s) naming the drawing: %r"
                   % (item.label, item.errors[:600], len(patterns), shown[:600]))
    elif numbers == [5] and not item.console.endswith(ERROR_5 + match.group(1) + b"\n"):
        check.fail("%s: standard error gives the fault as %r, standard output as %r"
                   % (item.label, match.group(1), item.console[-200:]))
    if numbers:
        item.failed = numbers[0]
    elif not item.xml and not reference.gradients(held.data, item.radial):
        item.taken_as_xml = True


def name_line(gradient_id):
    """What the Name line holds for the id: a line end of the id is a blank there."""
    return gradient_id.replace(b"\r", b" ").replace(b"\n", b" ")


def created_messages(console):
    """The texts of the created messages. An id may hold line ends: a message
    runs up to the next one, to an error or a skipped gradient after it, or to
    the line end that ends the output."""
    if console.endswith(b"\n"):
        console = console[:-1]
    messages = []
    for chunk in console.split(b"\n" + CREATED)[1:]:
        for end in (b"\n" + error_number(4), SKIPPED):
            chunk = chunk.split(end)[0]
        messages.append(chunk)
    return messages


def created_file(message, gradient_id):
    """The file a created message names for a gradient of that id: ID.ggr
    for the id alone, FILE for "ID (FILE)"; None when it is neither."""
    if message == gradient_id:
        return gradient_id + b".ggr"
    start = gradient_id + b" ("
    if message.startswith(start) and message.endswith(b")") and len(message) > len(start) + 1:
        return message[len(start):-1]
    return None


def map_files(item, gradients, check):
    """Each file the gradients (id, stops) whose created messages name it:
    one message per gradient with an id, in document order. Every message
    names a file that is there, with the gradient's id on its Name line;
    every file is named; no two names are the same but for ASCII case."""
    created = created_messages(item.console)
    if len(created) != len(gradients):
        check.fail("%s: %d created message(s) for the %d gradient(s) with an id the reference lists: %r"
                   % (item.label, len(created), len(gradients), created[:10]))
        return
    by_name = {os.fsencode(f.base): f for f in item.files}
    folded = {}
    for f in item.files:
        folded.setdefault(f.base.lower(), []).append(f.base)
    for names in folded.values():
        if len(names) > 1:
            check.fail("%s: files whose names differ in case only: %s" % (item.label, ", ".join(names)))
    for number, (message, gradient) in enumerate(zip(created, gradients)):
        gradient_id, stops = gradient
        name = created_file(message, gradient_id)
        if name is None:
            check.fail("%s: created message %d is %r, for the gradient %r" % (item.label, number + 1, message,
                                                                              gradient_id))
            continue
        f = by_name.get(name)
        if f is None:
            check.fail("%s: created message %d (%r) names %r, which is not there"
                       % (item.label, number + 1, message, name))
            continue
        if f.name_bytes != name_line(gradient_id):
            check.fail("%s: created message %d names %s for the gradient %r"
                       % (item.label, number + 1, f.where(), gradient_id))
            continue
        f.gradients.append((number + 1, reference.Painted(stops), gradient.name))
        if gradient.name == b"radialGradient":
            item.radials += 1
        if name != gradient_id + b".ggr" and re.fullmatch(rb".*-[0-9]+\.ggr", name, re.S):
            item.renamed += 1
    for f in item.files:
        if not f.gradients:
            check.fail("%s: no created message names %s" % (item.label, f.where()))


def plan_load_runs(items):
    """The drawings' files as written, drawing by drawing, in runs of at most
    about RUN_FILES files: GIMP's loading slows down more than in proportion
    to the gradients of a run (it renames the many that share a name)."""
    groups, group, files = [], [], 0
    for item in items:
        if not item.files:
            continue
        if group and files + len(item.files) > RUN_FILES:
            groups.append(group)
            group, files = [], 0
        group.append(item)
        files += len(item.files)
    if group:
        groups.append(group)
    return groups


def plan_sample_runs(items, loaded):
    """The loaded files of the compared drawings whose gradients have finite
    colours, one for each body (segment lines) they have: GIMP's samples
    depend on nothing else, and the 16,000 files of a run have only about 600
    bodies. In as many runs as there are processors, of at most
    SAMPLE_RUN_FILES (runs go side by side)."""
    sampled = [f for item in items if item.compare for f in item.files
               if f in loaded and f.gradients and all(painted.finite() for _, painted, _ in f.gradients)]
    bodies = {}
    for f in sampled:
        bodies.setdefault(f.body, []).append(f)
    firsts = []
    for files in bodies.values():
        files[0].sharing = files
        firsts.append(files[0])
    size = min(SAMPLE_RUN_FILES, max(1, -(-len(firsts) // PROCESSORS)))
    return [firsts[k:k + size] for k in range(0, len(firsts), size)]


def scheme_string(body):
    """The text of a string as Script-Fu's write prints it, between its quotes."""
    escapes = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"'}

    def unescape(match):
        code = match.group(1)
        if code[0] == "x" and len(code) == 3:
            return chr(int(code[1:], 16))
        return escapes.get(code, code)
    return re.sub(r"\\(x[0-9a-fA-F]{2}|.)", unescape, body)


def throwaway_world(root, names):
    """The folders of a GIMP run's world under root, made: HOME, the XDG
    folders, TMPDIR, the plug-ins and scripts it may see, and the others
    named; XDG_RUNTIME_DIR of mode 0700."""
    names = ("home", "config", "cache", "data", "runtime", "tmp", "plug-ins", "scripts") + tuple(names)
    folders = {k: os.path.join(root, k) for k in names}
    for folder in folders.values():
        os.makedirs(folder, exist_ok=True)
    os.chmod(folders["runtime"], 0o700)
    return folders


def world_settings(folders):
    """The environment of a run in that world (GIMP2_DIRECTORY only where a
    folder gimp2 is among them), and the gimprc lines that give it of the
    plug-ins only Script-Fu, with its init scripts only: a fresh profile
    queries every plug-in it finds, which takes seconds."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folders["home"],
           "XDG_CONFIG_HOME": folders["config"], "XDG_CACHE_HOME": folders["cache"],
           "XDG_DATA_HOME": folders["data"], "XDG_RUNTIME_DIR": folders["runtime"],
           "TMPDIR": folders["tmp"], "LC_ALL": "C.UTF-8"}
    if "gimp2" in folders:
        env["GIMP2_DIRECTORY"] = folders["gimp2"]
    settings = []
    script_fu = [path for pattern in SCRIPT_FU for path in sorted(glob.glob(pattern))]
    inits = sorted(glob.glob(SCRIPT_FU_INIT))
    if script_fu and inits:
        os.symlink(script_fu[0], os.path.join(folders["plug-ins"], "script-fu"))
        for init in inits:
            os.symlink(init, os.path.join(folders["scripts"], os.path.basename(init)))
        settings += ['(plug-in-path "%s")' % folders["plug-ins"], '(script-fu-path "%s")' % folders["scripts"]]
    for path in folders.values():
        if any(c in path for c in '":\\'):
            raise SystemExit("the work folder %r holds a character a gimprc path cannot carry" % path)
    return env, settings


def gimp_command(root, settings, script):
    """The GIMP run of the batch script, with a gimprc of these lines."""
    gimprc = os.path.join(root, "gimprc")
    with open(gimprc, "w") as f:
        f.write("\n".join(settings) + "\n")
    return [GIMP, "-i", "-d", "-f", "-n", "-c", "--stack-trace-mode=never", "-g", gimprc,
            "--system-gimprc", gimprc, "-b", script, "-b", "(gimp-quit 0)"]


def prepare_run(work, number, items, sampled, samples):
    """A GIMP run that loads the files of the drawings items as they are, or,
    when sampled is given, copies of those files under names of their own,
    and samples them."""
    root = os.path.join(work, "gimp-%d" % number)
    folders = throwaway_world(root, ("gimp2", "gradients", "writable"))
    copies = []
    for item in items:
        if item.files:
            target = os.path.join(folders["gradients"], os.path.basename(item.folder))
            os.rename(item.folder, target)
            item.folder = target
            for f in item.files:
                f.path = os.path.join(target, f.base)
    for k, f in enumerate(sampled or []):
        name = "check-%d-%04d" % (number, k)
        copies.append(f.copy(os.path.join(folders["gradients"], name + ".ggr"), name))
    env, settings = world_settings(folders)
    settings = ['(gradient-path "%s:%s")' % (folders["gradients"], folders["writable"]),
                '(gradient-path-writable "%s")' % folders["writable"]] + settings
    result = os.path.join(root, "result.txt")
    script = SCRIPT % {"sample": "#t" if sampled else "#f", "result": result, "samples": samples}
    command = gimp_command(root, settings, script)
    return {"number": number, "root": root, "items": items, "copies": copies, "env": env, "command": command,
            "result": result, "gimp2": folders["gimp2"], "gradients": folders["gradients"]}


def start_run(run):
    run["stdout"] = open(os.path.join(run["root"], "gimp-stdout.txt"), "wb")
    run["stderr"] = open(os.path.join(run["root"], "gimp-stderr.txt"), "wb")
    run["started"] = time.monotonic()
    run["process"] = subprocess.Popen(run["command"], cwd=run["root"], env=run["env"], stdin=subprocess.DEVNULL,
                                      stdout=run["stdout"], stderr=run["stderr"], start_new_session=True)


def do_runs(runs, check):
    """Runs them side by side, as many at once as there are processors; a
    run that takes too long is killed."""
    waiting, pending = list(runs), []
    while waiting or pending:
        while waiting and len(pending) < PROCESSORS:
            start_run(waiting[0])
            pending.append(waiting.pop(0))
        time.sleep(0.05)
        for run in list(pending):
            process = run["process"]
            if process.poll() is None:
                if time.monotonic() - run["started"] < GIMP_TIMEOUT:
                    continue
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                check.fail("GIMP run %d did not finish within %d s" % (run["number"], GIMP_TIMEOUT))
            pending.remove(run)
            run["seconds"] = time.monotonic() - run["started"]
            run["stdout"].close()
            run["stderr"].close()
            if process.returncode != 0:
                check.fail("GIMP run %d exited with %d (see %s)" % (run["number"], process.returncode, run["root"]))


def parse_samples(text):
    inner = text.strip()
    if not (inner.startswith("#(") and inner.endswith(")")):
        raise ValueError("no sample vector: %r" % inner[:80])
    special = {"nan.0": math.nan, "-nan.0": math.nan, "inf.0": math.inf, "-inf.0": -math.inf,
               "+inf.0": math.inf, "+nan.0": math.nan}
    return [special[t] if t in special else float(t) for t in inner[2:-1].split()]


def read_result(run, check):
    loaded = []
    try:
        with open(run["result"], encoding="utf-8") as f:
            lines = f.read().split("\n")
    except OSError as error:
        check.fail("GIMP run %d wrote no result (%s); its console is in %s" % (run["number"], error, run["root"]))
        return None
    if "END" not in lines:
        check.fail("GIMP run %d: its result is cut short (%s)" % (run["number"], run["result"]))
        return None
    for line in lines[:lines.index("END")]:
        match = re.match(r'"((?:[^"\\]|\\.)*)" (-?[0-9]+) (.*)$', line)
        if not match:
            check.fail("GIMP run %d: a result line not understood: %r" % (run["number"], line[:120]))
            continue
        name = scheme_string(match.group(1))
        samples = None if match.group(3) == "-" else parse_samples(match.group(3))
        loaded.append({"name": name, "segments": int(match.group(2)), "samples": samples})
    return loaded


def scan_console(run, files, check):
    """GIMP's refusals and complaints that name a file; other messages are
    passed on. Gives the files refused."""
    with open(os.path.join(run["root"], "gimp-stderr.txt"), "rb") as f:
        raw = f.read()
    by_path = {os.fsencode(f.path): f for f in files}
    refused = set()
    for match in re.finditer(rb"Error loading '(.*?)': ([^\n]*)", raw):
        f = by_path.get(match.group(1))
        where = f.where() if f else match.group(1).decode("utf-8", "replace")
        check.fail("GIMP refused %s: %s" % (where, match.group(2).decode("utf-8", "replace")))
        if f:
            refused.add(f)
    other = []
    gradients = os.fsencode(run["gradients"])
    for raw_line in raw.split(b"\n"):
        line = raw_line.decode("utf-8", "replace").strip()
        if not line or line.startswith("Error loading '") or line == "GIMP-Error: Failed to load data:":
            continue
        if line == "batch command executed successfully" or line.startswith("Failed to parse tag cache:"):
            continue  # a fresh profile has no tag cache
        named = [f for path, f in by_path.items() if path in raw_line]
        if "Invalid UTF-8 string in gradient file" in line:
            check.notes.append("GIMP run %d: %s" % (run["number"], line))  # a Name line: loaded all the same
        elif named or gradients in raw_line:
            check.fail("GIMP run %d complained of a file: %s" % (run["number"], line))
        else:
            other.append(line)
    if b"batch command executed successfully" not in raw:
        check.fail("GIMP run %d: the batch command did not succeed: %s" % (run["number"], " | ".join(other)[:2000]))
    elif other:
        check.notes.append("GIMP run %d also said: %s" % (run["number"], " | ".join(other)[:500]))
    return refused


def compare_samples(painted, samples, count):
    """GIMP's samples against the colours the drawing paints: the largest
    difference beyond them, the translucent samples and how far premultiplied
    ones would be off, and the text of a failure, None when all are within
    1/255."""
    result = {"largest": 0.0, "translucent": 0, "premultiplied off by": 0.0, "failure": None}
    bad = []
    for k in range(count):
        x = k / (count - 1)
        sample = samples[4 * k:4 * k + 4]
        span = painted.span(x, POSITION_WINDOW)
        worst = 0.0
        for value, (low, high) in zip(sample, span):
            # A NaN sample compares as within any bounds: count it as off.
            worst = max(worst, low - value, value - high) if value == value else math.inf
        result["largest"] = max(result["largest"], worst)
        if worst > TOLERANCE + 1e-12:
            bad.append((k, x, sample, span))
        # Premultiplied samples would be the straight colour times alpha.
        straight = painted.after(x)
        alpha = straight[3]
        if 0 <= alpha < 0.99 and max(abs(c) for c in straight[:3]) > 0.1:
            result["translucent"] += 1
            result["premultiplied off by"] = max(result["premultiplied off by"],
                                                 max(abs(s - c * alpha) for s, c in zip(sample[:3], straight[:3])))
    if bad:
        k, x, sample, span = bad[0]
        result["failure"] = ("%d of %d samples differ by more than 1/255 from the drawing's colours; the first, "
                             "sample %d at %.6f: GIMP %s, the drawing %s" % (
                                 len(bad), count, k, x, "(%s)" % ", ".join("%.6f" % v for v in sample),
                                 "(%s)" % ", ".join("%.6f" % low if low == high else "%.6f..%.6f" % (low, high)
                                                    for low, high in span)))
    return result


def check_load_run(run, stats, check):
    """The files loaded as written; gives those GIMP loaded with their
    segments (where several files share a name: when all of them did)."""
    files = [f for item in run["items"] for f in item.files]
    refused = scan_console(run, files, check)
    loaded = read_result(run, check)
    fine = set()
    if loaded is None:
        return fine
    stats["loaded"] += len(loaded)
    # GIMP does not read hidden files.
    hidden = [f for f in files if f.base.startswith(".")]
    for f in hidden:
        check.fail("GIMP skips %s: its name starts with '.'" % f.where())
    expected = [f for f in files if f not in hidden and f not in refused]
    # The loaded gradients by the name of the file they come from: GIMP adds
    # " #1", " #2" ... to a name it has loaded before.
    files_by_name = {}
    for f in expected:
        files_by_name.setdefault(f.name, []).append(f)
    loaded_by_name = {}
    left_over = []
    for entry in loaded:
        name = entry["name"]
        if name not in files_by_name:
            renamed = re.fullmatch(r"(.*) #[0-9]+", name, re.S)
            name = renamed.group(1) if renamed and renamed.group(1) in files_by_name else None
        if name is None:
            left_over.append(entry["name"])
        else:
            loaded_by_name.setdefault(name, []).append(entry)
    # Names that are not UTF-8: GIMP loads them under a name of its own.
    for f in files_by_name.pop(None, []):
        if left_over:
            left_over.pop()
            stats["renamed"] += 1
            fine.add(f)
        else:
            check.fail("GIMP did not load %s and gave no reason" % f.where())
    if left_over:
        check.fail("GIMP run %d loaded gradients that match no file: %r" % (run["number"], left_over[:10]))
    for name, named in files_by_name.items():
        entries = loaded_by_name.get(name, [])
        if len(entries) < len(named):
            check.fail("GIMP did not load %d of the %d files named %r and gave no reason: %s" % (
                len(named) - len(entries), len(named), name, ", ".join(f.where() for f in named[:5])))
            continue
        if len(entries) > len(named):
            check.fail("GIMP run %d loaded %d gradients named %r from %d files"
                       % (run["number"], len(entries), name, len(named)))
            continue
        # The segment counts, as sets when several files share the name. GIMP's
        # procedures cannot take the name "" (its count is not asked: -1), but a
        # second gradient of that name is " #1", whose count is.
        asked = collections.Counter(e["segments"] for e in entries if e["name"] != "")
        unasked = [e for e in entries if e["name"] == ""]
        if asked - collections.Counter(f.count for f in named) or any(e["segments"] != -1 for e in unasked):
            check.fail("GIMP has %s segments for the files named %r, the files say %s: %s" % (
                sorted(e["segments"] for e in entries), name, sorted(f.count for f in named),
                ", ".join(f.where() for f in named[:5])))
            continue
        if name == "":
            stats["unnamed"] += len(named)
        fine.update(named)
    return fine


def check_sample_run(run, samples, stats, check):
    """The copies: each loaded, with its segments, and its samples within
    1/255 of the reference's colours for every file of its body."""
    refused = scan_console(run, run["copies"], check)
    loaded = read_result(run, check)
    if loaded is None:
        return
    by_name = {entry["name"]: entry for entry in loaded}
    for f in run["copies"]:
        if f in refused:
            continue
        entry = by_name.get(f.name)
        where = f.where()
        if len(f.original.sharing) > 1:
            where += " (and %d other files of that body)" % (len(f.original.sharing) - 1)
        if entry is None:
            check.fail("GIMP did not load %s and gave no reason" % where)
            continue
        if entry["segments"] != f.count:
            check.fail("%s: GIMP has %d segments, the file says %s" % (where, entry["segments"], f.count))
            continue
        if entry["samples"] is None or len(entry["samples"]) != 4 * samples:
            check.fail("%s: GIMP gave %s values for %d samples"
                       % (where, len(entry["samples"] or []), samples))
            continue
        # Each file against the colours of every gradient whose message names
        # it: gradients that paint the same colours get the same answer.
        answers = {}
        for original in f.original.sharing:
            for number, painted, name in original.gradients:
                key = (tuple(painted.positions), tuple(painted.colours))
                if key not in answers:
                    answers[key] = compare_samples(painted, entry["samples"], samples)
                answer = answers[key]
                kind = "compared " + original.drawing.kind
                stats["compared"] += 1
                stats[kind] = stats.get(kind, 0) + 1
                if name == b"radialGradient":
                    reading = "compared radial " + original.drawing.reading
                    stats[reading] = stats.get(reading, 0) + 1
                stats["samples"] += samples
                stats["translucent"] += answer["translucent"]
                for largest in ("largest", "premultiplied off by"):
                    stats[largest] = max(stats[largest], answer[largest])
                if answer["failure"]:
                    shown = os.fsencode(os.path.relpath(f.path, WORK[0])).decode("utf-8", "replace")
                    check.fail("%s, the gradient of created message %d, sampled as %s: %s"
                               % (original.where(), number, shown, answer["failure"]))


SAMPLE_RUNS = []  # for the workers, which fork from the main process


def _check_sample_run(samples, number):
    check = Check(quiet=True)
    stats = {"compared": 0, "samples": 0, "largest": 0.0, "translucent": 0, "premultiplied off by": 0.0}
    check_sample_run(SAMPLE_RUNS[number], samples, stats, check)
    return check.failures, check.notes, stats


def check_samples(runs, samples, stats, check):
    """check_sample_run for each run, in one process a processor: comparing
    a million samples in Python takes seconds."""
    SAMPLE_RUNS[:] = runs
    context = multiprocessing.get_context("fork")
    with concurrent.futures.ProcessPoolExecutor(PROCESSORS, mp_context=context) as pool:
        for failures, notes, counts in pool.map(functools.partial(_check_sample_run, samples), range(len(runs))):
            for text in failures:
                check.fail(text)
            check.notes += notes
            for key, value in counts.items():
                largest = key in ("largest", "premultiplied off by")
                stats[key] = max(stats.get(key, 0), value) if largest else stats.get(key, 0) + value


def borrowing(data):
    """The gradients without children of their own whose xlink:href leads
    (through others without children) to a radial gradient with children."""
    try:
        root = xml.etree.ElementTree.fromstring(data)
    except xml.etree.ElementTree.ParseError:
        return 0
    svg, href = "{%s}" % reference.SVG_NAMESPACE, "{http://www.w3.org/1999/xlink}href"
    kinds = (svg + "linearGradient", svg + "radialGradient")
    by_id = {}
    for element in root.iter():
        by_id.setdefault(element.get("id"), element)
    count = 0
    for element in root.iter():
        if element.tag not in kinds or len(element):
            continue
        seen = set()
        while element is not None and element.tag in kinds and not len(element) and id(element) not in seen:
            seen.add(id(element))
            target = element.get(href) or element.get("href") or ""
            element = by_id.get(target[1:]) if target.startswith("#") else None
        if element is not None and element.tag == svg + "radialGradient" and len(element):
            count += 1
    return count


def print_input_summary(items, stats, option):
    """The figures of the compressed drawings, --radial and --gimp."""
    def exported(kind, reading):
        group = [item for item in items if item.kind.startswith(kind) and item.reading == reading]
        return sum(len(f.gradients) for item in group for f in item.files), sum(1 for item in group if item.files)
    compressed = [item for item in items if item.kind == "svgz"]
    print("compressed drawings under /usr/share: %d; the default reading %d gradients from %d of them, --xml %d "
          "from %d; compared with their drawings: %d and %d"
          % ((len(compressed),) + exported("svgz", "default") + exported("svgz", "--xml") +
             (stats.get("compared svgz", 0), stats.get("compared svgz --xml", 0))))
    radials = {reading: sum(item.radials for item in items if item.radial and item.reading == reading)
               for reading in ("default", "--xml")}
    share = {reading: sum(item.radials for item in items if item.kind.startswith("radial ") and
                          item.reading == reading) for reading in ("default", "--xml")}
    holding = sorted(set(item.path for item in items if item.kind.startswith("radial ") and item.radials))
    borrowed = 0
    for path in holding:
        with open(path, "rb") as f:
            borrowed += borrowing(reference.drawing(f.read()).data)
    print("--radial: %d radial gradients exported (default reading %d, --xml %d), %d compared with their drawings "
          "(%d, %d); under /usr/share %d drawings hold radial gradients with stops of their own: %d exported in "
          "the default reading, %d with --xml; %d gradients there without children borrow a radial one's stops "
          "through xlink:href, which neither reading follows: no file for them"
          % (sum(radials.values()), radials["default"], radials["--xml"],
             stats.get("compared radial default", 0) + stats.get("compared radial --xml", 0),
             stats.get("compared radial default", 0), stats.get("compared radial --xml", 0), len(holding),
             share["default"], share["--xml"], borrowed))
    print("--gimp: %(drawings)d drawings in %(runs)d runs wrote %(files)d files for %(gradients)d gradients into "
          "GIMP/2.10/gradients/ (%(subfolders)d subfolders, %(sharing)d drawings sharing one by name), nothing into "
          "GIMP/2.8; GIMP 2.10 headless in that XDG_CONFIG_HOME lists %(listed)d of them with the drawing's colours "
          "(%(compared)d gradients compared; %(others)d of GIMP's own besides); %(rewritten)d files of a name "
          "loaded before GIMP renamed NAME #N, and saved so at its exit" % option)


# --- --gimp: the files where GIMP 2.10 finds them ---

# The profiles of the made-up tree: the program must take the newest, 2.10,
# which GIMP 2.10 itself uses.
OLDER_PROFILE, PROFILE = "2.8", "2.10"
LISTING_START = SEPARATOR + b"PL: Wykryto"


def drawing_stem(path):
    """The drawing's file name without its extension."""
    name = os.path.basename(path)
    dot = name.rfind(".")
    return name[:dot] if dot > 0 else name


def profile_drawings(folder, compressed_paths, radial_paths):
    """The program's runs with --gimp, each [Drawing] of the same options: the
    example, then a drawing of the same file name in another folder whose ids
    repeat the example's, and the compressed drawings; the generated drawing
    of both kinds with --radial; with --xml --radial the radial ones (GIMP's
    icons repeat file names across sizes)."""
    other = os.path.join(folder, "other", "sunset.svg")
    os.makedirs(os.path.dirname(other))
    with open(other, "wb") as f:
        f.write(drawings.drawing([
            (b"sunset", [drawings.hex_stop(b"102030", b"1", b"0"), drawings.hex_stop(b"ffcc00", b"0.5", b"1")]),
            (b"t10g-other", [drawings.svg_stop((b"stop-color", b"plum"), (b"offset", b"0.3"))])]))
    both = os.path.join(folder, "radial-both.svg")
    with open(both, "wb") as f:
        f.write(dict((case[0], case[1]) for case in drawings.radial_generated())["radial-both.svg"])
    first = [Drawing("examples/sunset.svg", os.path.join(EXAMPLES, "sunset.svg"), "gimp", True),
             Drawing("other/sunset.svg", other, "gimp", True)]
    first += [Drawing(os.path.relpath(path, SHARE_ROOT), path, "gimp", True) for path in compressed_paths]
    groups = [first, [Drawing("radial-both.svg", both, "gimp", True, radial=True)],
              [Drawing(os.path.relpath(path, SHARE_ROOT), path, "gimp", True, xml=True, radial=True)
               for path in radial_paths]]
    return [group for group in groups if group]


def tree_files(folder):
    """Every file under the folder: relative path -> bytes."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def run_with_gimp_option(program, run_folder, env, group, gradients, written, check):
    """One run of the program with --gimp on the group's drawings: its report
    as every run's, no error, and each drawing's created messages naming
    files in gradients/<drawing's name>/ with its gradients; gives those
    files (in written, by path) the gradients that their messages name."""
    options = ["--gimp"] + (["--xml"] if group[0].xml else []) + (["--radial"] if group[0].radial else [])
    shown = " ".join(options + [item.label for item in group])
    try:
        result = run_captured([os.path.join(run_folder, "tintaro")] + options + [item.path for item in group],
                              run_folder, executable=program, env=env)
    except subprocess.TimeoutExpired:
        check.fail("tintaro %s: the program did not finish within %d s" % (shown, TIMEOUT))
        return
    try:
        check_run_report(result.stdout, result.stderr, result.returncode)
    except AssertionError as error:
        check.fail("tintaro %s: the run's report does not hold together: %s" % (shown, error))
    chunks = result.stdout.split(LISTING_START)[1:]
    warnings = [line for line in result.stderr.splitlines() if not re.fullmatch(
        rb"tintaro: .*: warning: a gradient without an id is skipped", line)]
    if result.returncode != 0 or warnings or len(chunks) != len(group):
        check.fail("tintaro %s: exit status %d, %d listings for %d drawings, standard error %r"
                   % (shown, result.returncode, len(chunks), len(group), result.stderr[:400]))
        return
    for item, chunk in zip(group, chunks):
        with open(item.path, "rb") as f:
            listed = [gradient for gradient in listed_gradients(item, reference.drawing(f.read()))
                      if gradient[0] is not None]
        folder = os.path.join(gradients, drawing_stem(item.path))
        messages = created_messages(chunk)
        if len(messages) != len(listed):
            check.fail("tintaro %s: %d created message(s) for %s, whose gradients with an id are %d"
                       % (shown, len(messages), item.label, len(listed)))
            continue
        for number, (message, gradient) in enumerate(zip(messages, listed)):
            name = created_file(message, gradient[0])
            path = os.path.join(folder, os.fsdecode(name or b""))
            if name is None or not os.path.isfile(path):
                check.fail("tintaro %s: created message %d of %s (%r) names no file in %s"
                           % (shown, number + 1, item.label, message, os.path.relpath(folder, WORK[0])))
                continue
            if path not in written:
                with open(path, "rb") as f:
                    written[path] = GGRFile(item, path, f.read())
            f = written[path]
            if f.name_bytes != name_line(gradient[0]):
                check.fail("tintaro %s: created message %d names %s for the gradient %r"
                           % (shown, number + 1, f.where(), gradient[0]))
                continue
            f.gradients.append((number + 1, reference.Painted(gradient[1]), gradient.name))


def match_listed(named, entries, samples, check):
    """Each file of a name against the gradients GIMP lists under that name
    (or renamed "NAME #N"): one of them, not taken by another file, with its
    segments and its samples within 1/255 of the colours of every gradient
    whose message names the file. Gives the files listed and the gradients
    compared."""
    free, listed, compared = list(entries), 0, 0
    for f in named:
        failure = "GIMP lists %d gradient(s) of that name, for %d files" % (len(entries), len(named))
        for entry in free:
            if entry["segments"] != f.count or entry["samples"] is None or len(entry["samples"]) != 4 * samples:
                failure = "GIMP has %d segments, the file %s" % (entry["segments"], f.count)
                continue
            answers = [compare_samples(painted, entry["samples"], samples) for _, painted, _ in f.gradients]
            failures = [answer["failure"] for answer in answers if answer["failure"]]
            if not failures:
                free.remove(entry)
                listed += 1
                compared += len(answers)
                break
            failure = failures[0]
        else:
            check.fail("--gimp: %s is not listed by GIMP with the drawing's colours: %s" % (f.where(), failure))
    return listed, compared


def check_gimp_option(program, work, number, compressed_paths, radial_paths, samples, check):
    """--gimp with a made-up profile tree: XDG_CONFIG_HOME in the work
    folder, with the profiles GIMP/2.8 and GIMP/2.10, and gradients/ in
    neither 2.10 nor the drawings' subfolders. The program's runs must write
    every file into GIMP/2.10/gradients/<drawing's name>/ and nowhere else;
    then GIMP 2.10 runs in that world, GIMP2_DIRECTORY unset and its gradient
    path its default (its profile's gradients/ and GIMP's own), and after
    (gimp-gradients-refresh) must list each file's gradient, as loaded from
    there, with the drawing's colours. The compressed drawings and the radial
    ones are those under /usr/share that gave files. Gives the figures for
    the summary."""
    root = os.path.join(work, "gimp-option")
    folders = throwaway_world(root, ("run", "drawings"))
    profiles = os.path.join(folders["config"], "GIMP")
    os.makedirs(os.path.join(profiles, OLDER_PROFILE, "gradients"))
    os.makedirs(os.path.join(profiles, PROFILE))
    gradients = os.path.join(profiles, PROFILE, "gradients")
    groups = profile_drawings(folders["drawings"], compressed_paths, radial_paths)
    env = dict(os.environ, HOME=folders["home"], XDG_CONFIG_HOME=folders["config"])
    written = {}
    for group in groups:
        run_with_gimp_option(program, folders["run"], env, group, gradients, written, check)
    files = sorted(written.values(), key=lambda f: f.path)
    left = tree_files(folders["config"])
    for path in sorted(set(os.path.join(folders["config"], name) for name in left) - set(written)):
        check.fail("--gimp: the program left %s, which no created message names"
                   % os.path.relpath(path, WORK[0]))
    for name in sorted(files_in(folders["run"])):
        check.fail("--gimp: the program left %s in the folder it ran in" % name)
    script = SCRIPT % {"sample": "#t", "result": os.path.join(root, "result.txt"), "samples": samples}
    env, settings = world_settings(folders)
    run = {"number": number, "root": root, "items": [], "copies": [], "env": env,
           "command": gimp_command(root, settings, script), "result": os.path.join(root, "result.txt"),
           "gradients": gradients}
    do_runs([run], check)
    refused = scan_console(run, files, check)
    loaded = read_result(run, check) or []
    by_name = {}
    for entry in loaded:
        renamed = re.fullmatch(r"(.*) #[0-9]+", entry["name"], re.S)
        by_name.setdefault(renamed.group(1) if renamed else entry["name"], []).append(entry)
    named = {}
    for f in files:
        if f not in refused:
            named.setdefault(f.name, []).append(f)
    matched = [match_listed(group, by_name.get(name, []), samples, check) for name, group in named.items()]
    # The profile's gradients/ is GIMP's writable folder: a gradient it
    # renamed, as it does the second of a name, is saved under that name.
    rewritten = 0
    for path, data in tree_files(folders["config"]).items():
        f = written.get(os.path.join(folders["config"], path))
        if f is None or f.data == data:
            continue
        renamed = re.fullmatch(rb"(.*) #[0-9]+", GGRFile(f.drawing, f.path, data).name_bytes or b"", re.S)
        if renamed and renamed.group(1) == f.name_bytes:
            rewritten += 1
        else:
            check.fail("--gimp: GIMP changed %s, not only its name: %r" % (f.where(), data[:200]))
    if set(tree_files(os.path.join(profiles, OLDER_PROFILE))):
        check.fail("--gimp: the older profile %s holds files after the runs" % OLDER_PROFILE)
    if set(os.listdir(os.path.join(profiles, PROFILE))) <= {"gradients"}:
        check.fail("--gimp: GIMP wrote nothing into the profile %s: it did not use it" % PROFILE)
    drawn = [item for group in groups for item in group]
    return {"drawings": len(drawn), "runs": len(groups), "files": len(files),
            "subfolders": len(set(os.path.dirname(f.path) for f in files)),
            "sharing": len(drawn) - len(set(drawing_stem(item.path) for item in drawn)),
            "gradients": sum(len(f.gradients) for f in files), "listed": sum(pair[0] for pair in matched),
            "compared": sum(pair[1] for pair in matched), "others": len(loaded) - sum(pair[0] for pair in matched),
            "rewritten": rewritten}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True, help="the built tintaro")
    parser.add_argument("--real", type=int, default=0, help="real drawings to take (0: all)")
    parser.add_argument("--samples", type=int, default=1001, help="uniform samples per compared gradient")
    parser.add_argument("--work", help="folder for the temporary folder (default: the system's)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        raise SystemExit("no program at %s" % program)
    if shutil.which(GIMP) is None:
        raise SystemExit("%s is not installed (Debian: apt-get install gimp)" % GIMP)
    if args.work:
        os.makedirs(args.work, exist_ok=True)
    # Absolute: the program runs in folders of its own.
    work = tempfile.mkdtemp(prefix="tintaro-gimp-", dir=os.path.abspath(args.work) if args.work else None)
    WORK[0] = work
    check = Check()
    for text, by_hand, read in drawings.colour_table_mismatches():
        check.fail("the reference reads %r as %s, worked out by hand as %s" % (text, read, by_hand))
    started = time.monotonic()
    try:
        items, real_counts = collect(work, args.real)
        for root, package in ((REAL_ROOT, "gimp-data"), (INKSCAPE_ROOT, "inkscape")):
            if real_counts[root] == 0:
                check.fail("no SVG file with a linearGradient under %s: is Debian's %s installed?" % (root, package))
        convert(program, items, work, check)
        converted = time.monotonic()
        stats = {"loaded": 0, "compared": 0, "samples": 0, "largest": 0.0, "translucent": 0,
                 "premultiplied off by": 0.0, "renamed": 0, "unnamed": 0}
        runs = [prepare_run(work, number, group, None, args.samples)
                for number, group in enumerate(plan_load_runs(items))]
        do_runs(runs, check)
        loaded = set()
        for run in runs:
            loaded |= check_load_run(run, stats, check)
        sample_runs = [prepare_run(work, len(runs) + number, [], group, args.samples)
                       for number, group in enumerate(plan_sample_runs(items, loaded))]
        do_runs(sample_runs, check)
        gimp_done = time.monotonic()
        check_samples(sample_runs, args.samples, stats, check)
        compressed_paths = [item.path for item in items if item.kind == "svgz" and item.files]
        radial_paths = [item.path for item in items if item.kind == "radial --radial --xml" and item.radials]
        option = check_gimp_option(program, work, len(runs) + len(sample_runs), compressed_paths, radial_paths,
                                   args.samples, check)
        finished = time.monotonic()

        kinds = {}
        for item in items:
            counts = kinds.setdefault(item.kind, [0, 0, 0])
            counts[0] += 1
            counts[1] += 1 if item.files else 0
            counts[2] += len(item.files)
        print("drawings (with files, .ggr files): " + ", ".join(
            "%s %d (%d, %d)" % (kind, *counts) for kind, counts in kinds.items()))
        files = sum(len(item.files) for item in items)

        def longest(group):
            return max([r["seconds"] for r in group if "seconds" in r] or [0])
        sampled = ", ".join("%s %d" % (kind, stats["compared " + kind])
                            for kind in kinds if "compared " + kind in stats)
        readings = {}
        for item in items:
            readings.setdefault(item.reading, set()).add(item.kind)
        readings = {reading: sum(stats.get("compared " + kind, 0) for kind in used)
                    for reading, used in readings.items()}
        sampled += "; by reading: " + ", ".join("%s %d" % pair for pair in readings.items())
        refused = sum(1 for item in items if item.xml and NOT_WELL_FORMED in item.console)
        copies = sum(len(run["copies"]) for run in sample_runs)
        print("GIMP: %d gradients loaded of %d files in %d run(s), the longest %.1f s; %d gradients compared (%s), "
              "sampled from %d copies (one a body) in %d run(s), the longest %.1f s, %d samples each, %d samples "
              "compared, largest difference beyond the drawing's colours %.2g (allowed 1/255)"
              % (stats["loaded"], files, len(runs), longest(runs), stats["compared"], sampled, copies,
                 len(sample_runs), longest(sample_runs), args.samples, stats["samples"], stats["largest"]))
        print("--xml: %d drawings not well-formed (ERROR nr. 5), as the reference has it" % refused)
        print_input_summary(items, stats, option)
        failed = collections.Counter(item.failed for item in items if item.failed)
        errors = "; ".join("ERROR nr. %d in %d drawings" % (n, failed[n]) for n in sorted(failed))
        print("run reports, each as the reference expects: %s; exit status 1 for %d runs; %d warnings of a gradient "
              "without an id; %d drawings whose lines give no gradient converted by the XML reading without --xml"
              % (errors, sum(1 for item in items if item.status == 1),
                 sum(item.errors.count(b": warning: ") for item in items),
                 sum(1 for item in items if item.taken_as_xml)))
        print("repeated ids within a drawing: %d gradients in a file of their own (-2, -3, ...), %d sharing an "
              "earlier gradient's file of the same bytes"
              % (sum(item.renamed for item in items), sum(len(f.gradients) - 1 for item in items for f in item.files)))
        if stats["translucent"]:
            print("GIMP's samples are not premultiplied: %d translucent samples match the straight colours; "
                  "premultiplied they would be up to %.3f off" % (stats["translucent"], stats["premultiplied off by"]))
        if stats["unnamed"] or stats["renamed"]:
            print("names GIMP's procedures cannot take: %d empty, %d not UTF-8 (GIMP renames them); sampled from "
                  "their copies like the others" % (stats["unnamed"], stats["renamed"]))
        for note in dict.fromkeys(check.notes):
            print("note: " + note)
        print("time: %.1f s converting, %.1f s GIMP, %.1f s checking, %.1f s in all"
              % (converted - started, gimp_done - converted, finished - gimp_done, finished - started))
    finally:
        if args.keep or check.failures:
            print("files kept in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    if check.failures:
        shown = "" if len(check.failures) <= SHOWN_FAILURES else " (the first %d shown)" % SHOWN_FAILURES
        print("gimp check: %d failure(s)%s" % (len(check.failures), shown))
        return 1
    print("gimp check: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
