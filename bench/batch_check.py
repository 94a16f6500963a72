#!/usr/bin/env python3
"""One batch run over every SVG file under a folder, and what it promises.

    bench/batch_check.py [--root /usr/share] [--samples 1001] [--keep] [PROGRAM]

PROGRAM is the built program (default: $TINTARO_BIN, else build/tintaro).
The drawings are the entries whose names end in ".svg" under the root, as
`find ROOT -name '*.svg'` gives them, in byte order. They are converted by
`PROGRAM -o OUT DRAWING...`, in as few runs as the argument-length limit
(ARG_MAX) allows, each run into a folder of its own (names are unique within
a run only); the figures speak of one run when one was enough. Then:

- Standard output is cut into one piece per drawing, at each numbered error
  but nr. 4 and at each listing. The default reading of
  tests/gimp/reference.py (the lines, and the XML reading where they give no
  gradient) says which piece each drawing must give, as the GIMP stage has
  it: ERROR nr. 1 (it cannot be opened), 2 (no definitions block, and not
  well-formed), 3 (no gradient with stops), 8 (damaged compressed), or a
  listing.
- Each listing's created messages, one per gradient with an id in document
  order, each name a file ("ID": ID.ggr, "ID (FILE)": FILE) that must be in
  the folder with the gradient's id on its Name line; every file must be
  named by one.
- Each named file must have the colours of the gradient its message names:
  its segments sampled as GIMP samples them (uniform samples, linear RGB
  segments) against the colours the reference computes from the drawing,
  within 1/255, compared as the GIMP stage compares them.
- Standard error must be, drawing by drawing, one line naming the drawing for
  each failure (ERROR nr. 3 of a well-formed drawing is none; the XML fault
  of one that is not well-formed is on it) and a warning line for each
  gradient without an id, as the GIMP stage expects them; the exit status 1
  when any drawing failed.
- A run over the drawings that converted, and one over examples/sunset.svg,
  must exit with 0 and no failure line.
- Each drawing is also converted alone, in a folder of its own: every file
  those runs give must be in the batch's folder, byte for byte.

Prints the figures, and the first failures; exits with 1 when a check fails.
The folders are removed unless --keep is given.
"""

import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import sys
import tempfile
import time
import types

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(REPO, "tests", "gimp"), os.path.join(REPO, "tests")]
import gimp_check  # noqa: E402
import reference  # noqa: E402
from tintaro_testing import CREATED, EXAMPLES, SEPARATOR, check_run_report, failure_lines, run_captured  # noqa: E402

LISTING = SEPARATOR + b"PL: Wykryto nastepujace deklaracje gradientow:\n"
# Where a drawing's piece of standard output starts: its numbered error (nr.
# 4 is a file of a listed drawing), or its listing.
PIECE_START = re.compile(rb"ERROR nr\. (?!4:)([0-9]+): |" + re.escape(LISTING))
EPSILON = 1e-10  # GIMP's: a segment narrower than that is sampled at its middle
SHOWN = 20
RUN_TIMEOUT = 3600
PROCESSORS = len(os.sched_getaffinity(0))


def find_drawings(root):
    """Every entry named *.svg under root, as find lists them (links not
    followed), in byte order."""
    found = []
    for folder, folders, files in os.walk(root):
        found += [os.path.join(folder, name) for name in folders + files if name.endswith(".svg")]
    return sorted(found, key=os.fsencode)


def argument_runs(program, out_prefix, paths):
    """The paths in as few equal runs as ARG_MAX allows: each run's
    arguments, its environment and their pointers must fit."""
    limit = os.sysconf("SC_ARG_MAX")
    environment = sum(len(os.fsencode(k)) + len(os.fsencode(v)) + 2 + 8 for k, v in os.environ.items())
    fixed = len(os.fsencode(program)) + len(out_prefix) + 16 + 3 * 8 + environment
    sizes = [len(os.fsencode(p)) + 1 + 8 for p in paths]
    runs = 1
    while True:
        step = -(-len(paths) // runs)
        if all(fixed + sum(sizes[k:k + step]) < limit - 4096 for k in range(0, len(paths), step)):
            return [paths[k:k + step] for k in range(0, len(paths), step)]
        runs += 1


# ---------------------------------------------------------------- GIMP's sampling

def ggr_segments(data):
    """The segments of a .ggr file as (left, middle, right, left colour,
    right colour); ValueError when GIMP would not load it or a segment is
    not linear RGB between fixed colours (the program writes no other)."""
    lines = data.split(b"\n")
    if lines[0] != b"GIMP Gradient" or len(lines) < 3 or not lines[1].startswith(b"Name: "):
        raise ValueError("no GIMP Gradient header and Name line")
    count = int(lines[2])
    rows = [line.split() for line in lines[3:3 + count]]
    if count < 1 or len(rows) != count or lines[3 + count:] not in ([], [b""]):
        raise ValueError("%d segments said, %d lines follow" % (count, len(lines) - 3))
    segments = []
    for row in rows:
        if len(row) not in (13, 15) or any(int(v) != 0 for v in row[11:]):
            raise ValueError("a segment line that is not linear RGB: %r" % b" ".join(row))
        v = [float(x) for x in row[:11]]
        segments.append((v[0], v[1], v[2], v[3:7], v[7:11]))
    if segments[0][0] != 0 or segments[-1][2] != 1 or any(a[2] != b[0] for a, b in zip(segments, segments[1:])):
        raise ValueError("the segments do not span 0 to 1")
    return segments


def linear_factor(middle, pos):
    if pos <= middle:
        return 0.0 if middle < EPSILON else 0.5 * pos / middle
    pos, middle = pos - middle, 1.0 - middle
    return 1.0 if middle < EPSILON else 0.5 + 0.5 * pos / middle


def uniform_samples(segments, count):
    """As GIMP's gimp-gradient-get-uniform-samples gives them: red, green,
    blue and alpha of count positions, 0 and then steps of 1/(count - 1)
    added up; at each the first segment it does not end (or the last), a
    segment of no width at its middle."""
    samples = []
    position, step, at = 0.0, 1.0 / (count - 1), 0
    for _ in range(count):
        x = min(max(position, 0.0), 1.0)
        while x < segments[at][0]:
            at -= 1
        while at + 1 < len(segments) and x >= segments[at][2]:
            at += 1
        left, middle, right, left_colour, right_colour = segments[at]
        width = right - left
        if width < EPSILON:
            factor = linear_factor(0.5, 0.5)
        else:
            factor = linear_factor((middle - left) / width, (x - left) / width)
        samples += [a + (b - a) * factor for a, b in zip(left_colour, right_colour)]
        position += step
    return samples


# ---------------------------------------------------------------- one drawing

def check_drawing(task):
    """A drawing's piece of standard output and its lines of standard error
    against the reference, and the colours of every file its messages name.
    Gives what was found, for the figures."""
    path, piece, error_lines, out, samples = task
    found = {"kind": None, "expected": None, "messages": 0, "named": [], "compared": [], "not finite": 0,
             "problems": [], "taken as XML": False}
    match = PIECE_START.match(piece)
    found["kind"] = int(match.group(1)) if match and match.group(1) else "listing"
    try:
        with open(path, "rb") as f:
            held = reference.drawing(f.read())
    except OSError:
        numbers, patterns, listed = [1], [re.escape(b"cannot open the file")], []
    else:
        item = types.SimpleNamespace(xml=False, radial=False, path=path)
        listed = gimp_check.listed_gradients(item, held)
        numbers, patterns = gimp_check.expected_report(item, held, listed)
        found["taken as XML"] = bool(listed) and not reference.gradients(held.data)
    found["expected"] = numbers[0] if numbers else "listing"
    said = [int(n) for n in re.findall(rb"ERROR nr\. ([0-9]+): ", piece)]
    if said != numbers:
        found["problems"].append("numbered errors %s, the reference expects %s: %r" % (said, numbers, piece[:160]))
    expected = b"".join(b"tintaro: " + re.escape(os.fsencode(path)) + b": " + p + b"\n" for p in patterns)
    if not re.fullmatch(expected, b"".join(line + b"\n" for line in error_lines)):
        found["problems"].append("standard error %r, expected %r" % (error_lines[:4], expected[:300]))
    if found["kind"] != "listing":
        return found
    messages = [line[len(CREATED):] for line in piece.split(b"\n") if line.startswith(CREATED)]
    gradients = [(gradient_id, stops) for gradient_id, stops in listed or [] if gradient_id is not None]
    found["messages"] = len(messages)
    if len(messages) != len(gradients):
        found["problems"].append("%d created messages for %d gradients with an id" % (len(messages), len(gradients)))
        return found
    sampled = {}
    for number, (message, (gradient_id, stops)) in enumerate(zip(messages, gradients), 1):
        name = gimp_check.created_file(message, gradient_id)
        if name is None:
            found["problems"].append("created message %d is %r, for the gradient %r" % (number, message, gradient_id))
            continue
        found["named"].append(name)
        try:
            with open(os.path.join(out, os.fsdecode(name)), "rb") as f:
                text = f.read()
        except OSError as error:
            found["problems"].append("created message %d names %r: %s" % (number, name, error.strerror))
            continue
        if text.split(b"\n")[1:2] != [b"Name: " + gradient_id]:
            found["problems"].append("created message %d names %r, whose Name line is not %r"
                                     % (number, name, gradient_id))
            continue
        painted = reference.Painted(stops)
        if not painted.finite():
            found["not finite"] += 1
            continue
        if name not in sampled:
            try:
                sampled[name] = uniform_samples(ggr_segments(text), samples)
            except ValueError as error:
                sampled[name] = str(error)
        if isinstance(sampled[name], str):
            found["problems"].append("%r: %s" % (name, sampled[name]))
            continue
        failure = gimp_check.compare_samples(painted, sampled[name], samples)["failure"]
        if failure:
            failure = failure.replace("GIMP (", "the file (", 1)  # sampled here, as GIMP samples
        found["compared"].append((name, failure is None))
        if failure:
            found["problems"].append("%r, the gradient of created message %d (%r): %s"
                                     % (name, number, gradient_id, failure))
    return found


# ---------------------------------------------------------------- the runs

def batch(program, paths, out):
    """One run over the paths into out: (result, seconds)."""
    started = time.monotonic()
    result = run_captured([program, "-o", out] + paths, REPO, timeout=RUN_TIMEOUT)
    return result, time.monotonic() - started


def pieces_of(stdout, count):
    """Standard output cut into the drawings' pieces; None when the cuts do
    not give one a drawing."""
    starts = [m.start() for m in PIECE_START.finditer(stdout)]
    if len(starts) != count or (starts and starts[0] != 0) or (not starts and stdout):
        return None
    return [stdout[a:b] for a, b in zip(starts, starts[1:] + [len(stdout)])]


def lines_by_drawing(stderr, paths):
    """Standard error's lines, drawing by drawing: those that start with
    "tintaro: PATH: ", in order; and the lines left over."""
    lines = stderr.splitlines()
    at, grouped = 0, []
    for path in paths:
        prefix = b"tintaro: " + os.fsencode(path) + b": "
        mine = []
        while at < len(lines) and lines[at].startswith(prefix):
            mine.append(lines[at])
            at += 1
        grouped.append(mine)
    return grouped, lines[at:]


def alone_files(program, paths, work):
    """The files of each drawing converted alone, each run in a new folder:
    {bytes: a file name}, and the seconds the runs took side by side."""
    def one(numbered):
        number, path = numbered
        folder = os.path.join(work, "%05d" % number)
        os.mkdir(folder)
        run_captured([program, "-o", folder, path], REPO, timeout=RUN_TIMEOUT)
        files = {}
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), "rb") as f:
                files[f.read()] = name
        return files
    started = time.monotonic()
    files = {}
    with concurrent.futures.ThreadPoolExecutor(PROCESSORS) as pool:
        for found in pool.map(one, enumerate(paths)):
            files.update(found)
    return files, time.monotonic() - started


def clean_run(program, paths, out):
    """A run that must convert everything: its exit status and failure lines,
    and what its report breaks, if anything."""
    result, _ = batch(program, paths, out)
    try:
        check_run_report(result.stdout, result.stderr, result.returncode)
        broken = None
    except AssertionError as error:
        broken = str(error)[:300]
    return result.returncode, len(failure_lines(result.stderr)), broken


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program", nargs="?", default=os.environ.get("TINTARO_BIN",
                                                                     os.path.join(REPO, "build", "tintaro")))
    parser.add_argument("--root", default="/usr/share", help="the folder whose SVG files are converted")
    parser.add_argument("--samples", type=int, default=1001, help="uniform samples per gradient")
    parser.add_argument("--keep", action="store_true", help="keep the output folders")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        raise SystemExit("no program at %s" % program)
    work = tempfile.mkdtemp(prefix="tintaro-batch-")
    problems = []
    try:
        paths = find_drawings(args.root)
        runs = argument_runs(program, os.path.join(work, "out-00"), paths)
        print("drawings: %d under %s, in %d run(s) (ARG_MAX %d; the arguments take %d bytes)"
              % (len(paths), args.root, len(runs), os.sysconf("SC_ARG_MAX"),
                 sum(len(os.fsencode(p)) + 1 for p in paths)))
        tasks, statuses, seconds, left, leftover = [], [], 0.0, 0, []
        for number, run_paths in enumerate(runs):
            out = os.path.join(work, "out-%02d" % number)
            os.mkdir(out)
            result, took = batch(program, run_paths, out)
            seconds += took
            statuses.append(result.returncode)
            left += len(os.listdir(out))
            try:
                check_run_report(result.stdout, result.stderr, result.returncode)
            except AssertionError as error:
                problems.append("run %d: the report does not hold together: %s" % (number, str(error)[:300]))
            pieces = pieces_of(result.stdout, len(run_paths))
            if pieces is None:
                problems.append("run %d: standard output does not cut into one piece a drawing" % number)
                continue
            grouped, rest = lines_by_drawing(result.stderr, run_paths)
            leftover += rest
            tasks += [(path, piece, lines, out, args.samples)
                      for path, piece, lines in zip(run_paths, pieces, grouped)]
        with concurrent.futures.ProcessPoolExecutor(PROCESSORS) as pool:
            results = list(pool.map(check_drawing, tasks, chunksize=16))
        for (path, *_), found in zip(tasks, results):
            problems += ["%s: %s" % (path, text) for text in found["problems"]]
        problems += ["a line of standard error that names no drawing in turn: %r" % line for line in leftover]

        named = {(task[3], name) for task, found in zip(tasks, results) for name in found["named"]}
        compared = collections.defaultdict(list)
        for task, found in zip(tasks, results):
            for name, right in found["compared"]:
                compared[(task[3], name)].append(right)
        unnamed = left - len({key for key in named if os.path.exists(os.path.join(key[0], os.fsdecode(key[1])))})
        if unnamed:
            problems.append("%d file(s) that no created message names" % unnamed)
        kinds = collections.Counter(found["kind"] for found in results)
        converted = [task[0] for task, found in zip(tasks, results) if found["kind"] == "listing" and
                     not failure_lines(b"\n".join(task[2]))]
        taken_as_xml = [task[0] for task, found in zip(tasks, results) if found["taken as XML"]]
        inkscape = os.path.join(args.root, "inkscape") + "/"
        messages = sum(found["messages"] for found in results)
        mismatches = sum(1 for rights in compared.values() for right in rights if not right)
        print("run time: %.2f s for %d run(s) of %s" % (seconds, len(runs), program))
        print("created messages: %d (%d naming a file that is not there)"
              % (messages, sum(1 for key in named if not os.path.exists(os.path.join(key[0], os.fsdecode(key[1]))))))
        print("distinct files left: %d; named by the messages: %d; named by none: %d" % (left, len(named), unnamed))
        print("files checked: %d (each with every gradient that names it: %d comparisons, %d mismatches); "
              "gradients with colours that are not finite, not compared: %d"
              % (len(compared), sum(len(r) for r in compared.values()), mismatches,
                 sum(found["not finite"] for found in results)))
        print("drawings by what they gave: " + ", ".join(
            "%s %d" % ("listing" if kind == "listing" else "ERROR nr. %d" % kind, count)
            for kind, count in sorted(kinds.items(), key=lambda pair: str(pair[0]))))
        failed = sorted((kind, count) for kind, count in kinds.items() if kind != "listing")
        print("numbered errors by kind: %s; drawings whose lines give no gradient, converted by the XML reading: "
              "%d (%d under %s)" % (", ".join("ERROR nr. %d: %d" % pair for pair in failed) or "none",
                                    len(taken_as_xml), sum(1 for path in taken_as_xml if path.startswith(inkscape)),
                                    inkscape))
        all_lines = [line for task in tasks for line in task[2]] + leftover
        print("standard-error lines: %d (failures %d, warnings %d); drawings whose lines do not match their "
              "numbered errors: %d" % (len(all_lines), len(failure_lines(b"\n".join(all_lines))),
                                       sum(1 for line in all_lines if b": warning: " in line),
                                       sum(1 for found in results if any("standard error" in p
                                                                         for p in found["problems"]))))
        print("exit status: %s" % ", ".join(str(s) for s in statuses))
        for label, clean_paths in (("the %d drawings that converted" % len(converted), converted),
                                   ("examples/sunset.svg", [os.path.join(EXAMPLES, "sunset.svg")])):
            out = tempfile.mkdtemp(prefix="clean-", dir=work)
            status, failures, broken = clean_run(program, clean_paths, out)
            print("a run over %s: exit status %d, %d failure line(s)" % (label, status, failures))
            if status != 0 or failures or broken:
                problems.append("the run over %s: exit status %d, %d failure lines, %s"
                                % (label, status, failures, broken))
        alone = os.path.join(work, "alone")
        os.mkdir(alone)
        files, took = alone_files(program, paths, alone)
        kept = set()
        for number in range(len(runs)):
            out = os.path.join(work, "out-%02d" % number)
            for name in os.listdir(out):
                with open(os.path.join(out, name), "rb") as f:
                    kept.add(f.read())
        lost = [name for text, name in files.items() if text not in kept]
        print("each drawing alone (%d runs, %.1f s side by side): %d different files; lost in the batch: %d%s"
              % (len(paths), took, len(files), len(lost), (" (%s ...)" % ", ".join(lost[:5])) if lost else ""))
        if lost:
            problems.append("%d file(s) that drawings give alone are not in the batch's folder" % len(lost))
        print("before (the issue): 8,157 created messages, 519 files left, 66 of the 585 different files lost")
    finally:
        if args.keep:
            print("folders kept in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    for text in problems[:SHOWN]:
        print("FAIL: " + text)
    print("batch check: %s" % ("%d failure(s)" % len(problems) if problems else "passed"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
