"""End-to-end checks of the Windows build, run under Wine.

Environment: TINTARO_WINE (the command that runs a .exe, shell-quoted),
TINTARO_EXE (tintaro.exe), TINTARO_CONSOLE_PROBE (console_probe.exe) and
TINTARO_POSIX_BIN (the Linux build whose console texts must match); tests/
on PYTHONPATH, for tintaro_testing.
"""
import fcntl
import gzip
import os
import pty
import select
import shlex
import shutil
import signal
import stat
import struct
import subprocess
import tempfile
import termios
import time
import unittest
from pathlib import Path

from tintaro_testing import (CREATED, ERROR_1, ERROR_4, ERROR_7, ERROR_8, ERROR_9, ERROR_10, EXAMPLES,
                             GRADIENTS_FILES, GRADIENTS_RUN, KEY_WAIT, LISTED_ID, STOP_COUNTS_FILES, TIMEOUT,
                             cannot_open, check_run_report, fixture, files_in, line_drawing, one_after_another,
                             read_bytes, reported, run_captured)

WINE = shlex.split(os.environ["TINTARO_WINE"])
EXE = Path(os.environ["TINTARO_EXE"])
POSIX_BIN = os.environ.get("TINTARO_POSIX_BIN", "")
PROBE = os.environ.get("TINTARO_CONSOLE_PROBE", "")
STATUS_CONTROL_C_EXIT = 0xC000013A
GIMP_FOLDER = b"Folder gradientow GIMP-a (GIMP's gradients folder): "


def crlf(data):
    return data.replace(b"\n", b"\r\n")


def lf(data):
    """The Linux build's bytes, where every line end is CR LF."""
    if b"\n" in data.replace(b"\r\n", b""):
        raise AssertionError("a line end that is not CR LF: %r" % data[-300:])
    return data.replace(b"\r\n", b"\n")


GRADIENTS_FILES_CRLF = {name: crlf(data) for name, data in GRADIENTS_FILES.items()}


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def on_terminal(command, cwd):
    """Runs the command on a terminal of its own, 200 columns wide: Wine gives
    a process started there a console. What the terminal shows is dropped."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 200, 0, 0))
    process = subprocess.Popen(command, cwd=cwd, stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
                               preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    deadline = time.monotonic() + 60
    try:
        while time.monotonic() < deadline:
            if select.select([master], [], [], 0.5)[0]:
                try:
                    if not os.read(master, 65536):
                        break
                except OSError:  # EIO: every process on the terminal has gone
                    break
            elif process.poll() is not None:
                break
        else:
            os.killpg(process.pid, signal.SIGKILL)  # the probe and the program it started
        return process.wait(10)
    finally:
        os.close(master)


class Layout:
    """A program folder holding a copy of one build and a separate current
    folder with the inputs, so that every file a run writes is seen."""

    def __init__(self, root, program, inputs, program_folder="program"):
        self.program_dir = Path(root) / program_folder
        self.work_dir = Path(root) / "work"
        self.program_dir.mkdir()
        self.work_dir.mkdir()
        self.program = self.program_dir / program.name
        shutil.copy2(program, self.program)
        for name, data in inputs.items():
            (self.work_dir / name).parent.mkdir(parents=True, exist_ok=True)
            (self.work_dir / name).write_bytes(data)

    def run(self, command_prefix, args, typed=None):
        return run_captured(command_prefix + [str(self.program)] + args, self.work_dir, typed)

    def written(self):
        return files_in(self.program_dir, {self.program.name}), files_in(self.work_dir)


class WineTestCase(unittest.TestCase):
    def layout(self, program=EXE, inputs=None, program_folder="program"):
        root = tempfile.mkdtemp(prefix="tintaro-wine-")
        self.addCleanup(shutil.rmtree, root)
        return Layout(root, program, inputs or {}, program_folder)

    def run_exe(self, layout, args, typed=None, status=0, errors=b"", before=None):
        """A run whose report holds together (both streams in CR LF lines),
        with that exit status and that standard error (LF line ends). With
        before, through cmd /c after those commands (each ending in &&)."""
        if before is None:
            result = layout.run(WINE, args, typed)
        else:
            command = WINE + ["cmd", "/c"] + before + [windows_path(layout.program)] + args
            result = run_captured(command, layout.work_dir, typed)
        check_run_report(lf(result.stdout), lf(result.stderr), result.returncode)
        self.assertEqual((result.returncode, lf(result.stderr)), (status, errors))
        self.assertNoTemporaries(layout)
        return result

    def assertNoTemporaries(self, layout):
        left = [os.path.join(folder, name) for folder, folders, files in os.walk(layout.program_dir.parent)
                for name in folders + files if name.startswith(".tintaro-")]
        self.assertEqual(left, [], "temporaries left behind")

    def run_on_console(self, layout, options, args, before=()):
        """The program on a console through console_probe.exe, started by the
        programs before (cmd /c) if any: its report as exit code, key presses
        left unread, the event sent, the bytes from a pipe and the rows of
        the console."""
        report = layout.program_dir.parent / "report.txt"
        command = (WINE + [PROBE, windows_path(report)] + options + ["--"] + list(before)
                   + [windows_path(layout.program)] + args)
        self.assertEqual(on_terminal(command, layout.work_dir), 0, "console_probe.exe failed")
        self.assertNoTemporaries(layout)
        lines = report.read_bytes().split(b"\n")
        fields = {}
        while lines and lines[0] != b"screen":
            key, _, value = lines.pop(0).partition(b" ")
            fields[key.decode()] = value
        rows = [line.decode("utf-8") for line in lines[1:]]
        while rows and not rows[-1]:  # up to the last row written
            rows.pop()
        return {
            "exit": int(fields["exit"], 16),
            "keys left": int(fields["keys-left"]),
            "event": fields.get("event", b"").decode(),
            "pipe": bytes.fromhex(fields.get("pipe", b"").decode()),
            "screen": rows,
        }


class ArgumentMode(WineTestCase):
    def test_files_go_beside_the_program_with_crlf(self):
        svg = read_bytes(fixture("fade_band.svg"))
        for form in ("windows", "relative", "posix"):
            with self.subTest(form=form):
                layout = self.layout(inputs={"fade_band.svg": svg})
                arg = {
                    "windows": windows_path(layout.work_dir / "fade_band.svg"),
                    "relative": "fade_band.svg",
                    "posix": str(layout.work_dir / "fade_band.svg"),
                }[form]
                result = self.run_exe(layout, [arg])
                beside, current = layout.written()
                self.assertEqual(current, {"fade_band.svg": svg})
                self.assertEqual(beside, GRADIENTS_FILES_CRLF)
                self.assertEqual(result.stdout, crlf(GRADIENTS_RUN + b"\n"))

    def test_existing_files_are_replaced_whole(self):
        layout = self.layout(inputs={"fade_band.svg": read_bytes(fixture("fade_band.svg"))})
        (layout.program_dir / "band.ggr").write_bytes(b"old\r\n" * 200)
        (layout.program_dir / "fade.ggr").write_bytes(b"x")
        for _ in range(2):
            self.run_exe(layout, ["fade_band.svg"])
            beside, _ = layout.written()
            self.assertEqual(beside, GRADIENTS_FILES_CRLF)

    def test_read_only_file_is_kept(self):
        layout = self.layout(inputs={"fade_band.svg": read_bytes(fixture("fade_band.svg"))})
        fade = layout.program_dir / "fade.ggr"
        fade.write_bytes(b"keep\r\n")
        fade.chmod(0o444)  # the read-only attribute under Wine
        why = b"cannot write " + windows_path(fade).encode() + b": Permission denied"
        result = self.run_exe(layout, ["fade_band.svg"], status=1, errors=reported("fade_band.svg", why))
        beside, _ = layout.written()
        self.assertEqual(beside, {"fade.ggr": b"keep\r\n", "band.ggr": GRADIENTS_FILES_CRLF["band.ggr"]})
        self.assertIn(ERROR_4 + windows_path(fade).encode() + b"\r\n", result.stdout)
        self.assertTrue(result.stdout.endswith(CREATED + b"band\r\n"))

    def test_a_folder_in_the_way_is_named(self):
        layout = self.layout(inputs={"fade_band.svg": read_bytes(fixture("fade_band.svg"))})
        fade = layout.program_dir / "fade.ggr"
        fade.mkdir()
        why = b"cannot write " + windows_path(fade).encode() + b": Is a directory"
        self.run_exe(layout, ["fade_band.svg"], status=1, errors=reported("fade_band.svg", why))
        self.assertEqual(layout.written()[0], {"fade.ggr": "<dir>", "band.ggr": GRADIENTS_FILES_CRLF["band.ggr"]})

    def test_segments_span_zero_to_one(self):
        layout = self.layout(inputs={"stop_counts.svg": read_bytes(fixture("stop_counts.svg"))})
        self.run_exe(layout, ["stop_counts.svg"])
        beside, _ = layout.written()
        self.assertEqual(beside, {name: crlf(data) for name, data in STOP_COUNTS_FILES.items()})

    def test_crlf_svg_reads_like_lf(self):
        for name, path in (("fade_band.svg", fixture("fade_band.svg")),
                           ("sunset.svg", os.path.join(EXAMPLES, "sunset.svg"))):
            with self.subTest(svg=name):
                lf = read_bytes(path)
                self.assertNotIn(b"\r", lf)
                outcomes = []
                for data in (lf, crlf(lf)):
                    layout = self.layout(inputs={name: data})
                    result = self.run_exe(layout, [name])
                    outcomes.append((result.stdout, layout.written()[0]))
                self.assertEqual(outcomes[0], outcomes[1])
                self.assertGreater(len(outcomes[0][1]), 1)

    def test_a_drawing_on_one_line_is_read_as_xml(self):
        # An entity, a comment in the block, stop attributes, a gradient in a
        # group: the line reading finds no block, so the default reading
        # reads the file again as XML, as --xml does. The name is not ASCII
        # and given as a Windows path, so the wide open feeds the XML reading,
        # and the second open of the fallback too.
        svg = read_bytes(fixture("one_line.svg"))
        self.assertNotIn(b"\n", svg.rstrip(b"\n"))
        for options in ([], ["--xml"]):
            with self.subTest(options=options):
                layout = self.layout(inputs={"rysunek ż.svg": svg})
                path = windows_path(layout.work_dir / "rysunek ż.svg")
                result = self.run_exe(layout, [path] + options)
                beside, current = layout.written()
                self.assertEqual(beside, GRADIENTS_FILES_CRLF)
                self.assertEqual(current, {"rysunek ż.svg": svg})
                self.assertEqual(result.stdout, crlf(GRADIENTS_RUN + b"\n"))


class StaleTemporaries(WineTestCase):
    def test_stale_temporaries_go_when_their_folder_is_next_written(self):
        # What kill -9 left: the program's own temporaries, a day old; a
        # younger one another copy may be writing, and other names, stay.
        layout = self.layout(inputs={"fade_band.svg": read_bytes(fixture("fade_band.svg"))})
        now, day = time.time(), 24 * 60 * 60
        stale = {".tintaro-12-0": now - day - 60, ".tintaro-4242-17": now - 30 * day}
        kept = {".tintaro-12-1": now - day + 600, ".tintaro-notes": now - 30 * day, ".tintaro-12-": now - 30 * day}
        for name, mtime in {**stale, **kept}.items():
            (layout.program_dir / name).write_bytes(b"left\r\n")
            os.utime(layout.program_dir / name, (mtime, mtime))
        result = layout.run(WINE, ["fade_band.svg"])
        self.assertEqual((result.returncode, result.stderr, result.stdout), (0, b"", crlf(GRADIENTS_RUN + b"\n")))
        beside, _ = layout.written()
        self.assertEqual(sorted(name for name in beside if name.startswith(".tintaro-")), sorted(kept))
        self.assertEqual({name: data for name, data in beside.items() if name.endswith(".ggr")},
                         GRADIENTS_FILES_CRLF)


class UnicodeNames(WineTestCase):
    """Paths and ids in any script: Wine shows the UTF-16 names as UTF-8."""

    SVG = read_bytes(fixture("fade_band.svg")).replace(b'id="fade"', 'id="złoty €"'.encode())
    FILES = {"złoty €.ggr", "band.ggr"}

    def test_arguments_and_program_folder(self):
        layout = self.layout(inputs={"żółw ü.svg": self.SVG}, program_folder="programy ąę")
        result = self.run_exe(layout, ["żółw ü.svg", windows_path(layout.work_dir / "żółw ü.svg")])
        beside, _ = layout.written()
        self.assertEqual(set(beside), self.FILES)
        self.assertTrue(beside["złoty €.ggr"].startswith("GIMP Gradient\r\nName: złoty €\r\n".encode()))
        self.assertEqual(result.stdout.count(CREATED + "złoty €".encode()), 2)

    def test_typed_path_from_a_pipe_is_utf8(self):
        layout = self.layout(inputs={"żółw.svg": self.SVG})
        result = self.run_exe(layout, [], typed="żółw.svg\n".encode())
        self.assertIn(CREATED + "złoty €".encode(), result.stdout)
        self.assertEqual(set(layout.written()[1]), self.FILES | {"żółw.svg"})


class OutputFolder(WineTestCase):
    FOLDER = "wyjście 中 ü"

    def test_files_go_into_a_folder_of_any_name(self):
        svg = read_bytes(fixture("fade_band.svg"))
        for option, form in (("--output", "windows"), ("-o", "relative"), ("-o", "windows, separator last")):
            with self.subTest(option=option, form=form):
                layout = self.layout(inputs={"fade_band.svg": svg})
                folder = layout.program_dir.parent / self.FOLDER
                folder.mkdir()
                arg = {"windows": windows_path(folder), "relative": "..\\" + self.FOLDER,
                       "windows, separator last": windows_path(folder) + "\\"}[form]
                result = self.run_exe(layout, ["fade_band.svg", option, arg])
                self.assertEqual(files_in(folder), GRADIENTS_FILES_CRLF)
                self.assertEqual(layout.written(), ({}, {"fade_band.svg": svg}))
                self.assertEqual(result.stdout, crlf(GRADIENTS_RUN + b"\n"))

    def test_no_such_folder_is_error_7(self):
        svg = read_bytes(fixture("fade_band.svg"))
        for label, arg in (("missing, not ASCII", "brak ż 中"), ("a file", "fade_band.svg")):
            with self.subTest(label):
                layout = self.layout(inputs={"fade_band.svg": svg})
                result = self.run_exe(layout, ["fade_band.svg", "--output", arg], status=1,
                                      errors=reported(arg, b"no such folder"))
                self.assertEqual(result.stdout, ERROR_7 + arg.encode() + b"\r\n")
                self.assertEqual(layout.written(), ({}, {"fade_band.svg": svg}))

    def test_a_missing_folder_is_a_usage_error(self):
        layout = self.layout(inputs={"fade_band.svg": read_bytes(fixture("fade_band.svg"))})
        result = self.run_exe(layout, ["fade_band.svg", "--output"], status=2,
                              errors=b"tintaro: option '--output' needs a folder\nTry 'tintaro --help'.\n")
        self.assertEqual(result.stdout, b"")


class Inputs(WineTestCase):
    """Folders, wildcards and GIMP's folder in Windows' own forms, which
    the parity stage cannot give the Linux build: drive paths, backslashes,
    and APPDATA, which only cmd can set (Wine sets its own)."""

    SVG = read_bytes(fixture("fade_band.svg"))

    def test_folders_and_patterns_with_backslashes(self):
        cut = gzip.compress(self.SVG, mtime=0)[:60]
        inputs = {"one/b.svg": self.SVG, "one/notes.txt": b"", "packed/c.svgz": gzip.compress(self.SVG, mtime=0),
                  "packed/cut.svgz": cut, "empty/x.txt": b""}
        damaged = reported("packed\\cut.svgz", b"damaged compressed file: it ends too early")
        converted = GRADIENTS_FILES_CRLF
        for label, arg, stdout, errors, files in [
            ("a pattern after a backslash", "one\\*.svg", GRADIENTS_RUN, b"", converted),
            ("a folder as a drive path", "<work>\\one", GRADIENTS_RUN, b"", converted),
            ("a folder, a backslash last", "one\\", GRADIENTS_RUN, b"", converted),
            ("a pattern in a drive path", "<work>\\packed\\c.*", GRADIENTS_RUN, b"", converted),
            ("joined with a backslash", "packed", one_after_another(GRADIENTS_RUN, ERROR_8 + b"packed\\cut.svgz"),
             damaged, converted),
            ("an empty folder as a drive path", "<work>\\empty", ERROR_9 + b"<work>\\empty",
             reported("<work>\\empty", b"no .svg or .svgz file in the folder"), {}),
        ]:
            with self.subTest(label):
                layout = self.layout(inputs=inputs)
                work = windows_path(layout.work_dir)
                arg = arg.replace("<work>", work)
                stdout, errors = (text.replace(b"<work>", work.encode()) for text in (stdout, errors))
                result = self.run_exe(layout, [arg], status=1 if errors else 0, errors=errors)
                self.assertEqual(result.stdout, crlf(stdout + b"\n"))
                self.assertEqual(layout.written()[0], files)

    def test_gimp_profiles_in_an_appdata_of_any_name(self):
        layout = self.layout(inputs={"fade_band.svg": self.SVG})
        appdata = layout.program_dir.parent / "dane_żółw"
        for version in ("2.8", "2.10"):
            (appdata / "GIMP" / version).mkdir(parents=True)
        set_appdata = ["set", "APPDATA=%s&&" % windows_path(appdata)]
        result = self.run_exe(layout, ["--gimp", "fade_band.svg"], before=set_appdata)
        gradients = (windows_path(appdata) + "\\GIMP\\2.10\\gradients").encode()
        self.assertEqual(result.stdout, crlf(GIMP_FOLDER + gradients + b"\n" + GRADIENTS_RUN + b"\n"))
        self.assertEqual(files_in(appdata / "GIMP" / "2.10" / "gradients" / "fade_band"), GRADIENTS_FILES_CRLF)
        self.assertEqual(files_in(appdata / "GIMP" / "2.8"), {})
        self.assertEqual(layout.written(), ({}, {"fade_band.svg": self.SVG}))

        looked_in = (windows_path(appdata) + "\\GIMP").encode()
        shutil.rmtree(appdata / "GIMP" / "2.8")
        shutil.rmtree(appdata / "GIMP" / "2.10")
        why = b"no GIMP profile in the folder (GIMP makes one when it first starts)"
        result = self.run_exe(layout, ["--gimp", "fade_band.svg"], status=1, errors=reported(looked_in, why),
                              before=set_appdata)
        self.assertEqual(result.stdout, crlf(ERROR_10 + looked_in + b"\n"))


class ReadOnlyTargets(WineTestCase):
    def test_read_only_files_are_kept_under_any_name(self):
        # The read-only attribute is looked up through the wide path: a name
        # outside the ANSI code page must not read as "no such file".
        kept = ["złoty", "中", "café", "zloty"]
        svg = line_drawing([name.encode() for name in kept + ["fade"]])
        layout = self.layout(inputs={"kept.svg": svg})
        for name in kept + ["fade"]:
            (layout.program_dir / (name + ".ggr")).write_bytes(b"keep\r\n")
        for name in kept:
            (layout.program_dir / (name + ".ggr")).chmod(0o444)  # how Wine keeps the attribute
        errors = b"".join(reported("kept.svg", b"cannot write %s: Permission denied"
                                   % windows_path(layout.program_dir / (name + ".ggr")).encode()) for name in kept)
        result = self.run_exe(layout, ["kept.svg"], status=1, errors=errors)
        beside, _ = layout.written()
        self.assertEqual({name: beside[name + ".ggr"] for name in kept}, dict.fromkeys(kept, b"keep\r\n"))
        self.assertNotEqual(beside["fade.ggr"], b"keep\r\n")
        for name in kept:
            mode = (layout.program_dir / (name + ".ggr")).stat().st_mode
            self.assertEqual(stat.S_IMODE(mode) & 0o222, 0, name + ".ggr is no longer read-only")
            error = ERROR_4 + windows_path(layout.program_dir / (name + ".ggr")).encode()
            self.assertIn(error + b"\r\n", result.stdout)
        self.assertTrue(result.stdout.endswith(CREATED + b"fade\r\n"))


class TypedPath(WineTestCase):
    def test_typed_bytes_reach_the_path_whole(self):
        # Standard input is binary: a 0x1A is a byte of the word, not the end
        # of the input. Windows names cannot hold it, so the whole word names
        # no file; "a" is what a read that stopped at it would open.
        svg = read_bytes(fixture("fade_band.svg"))
        cases = [
            ("0x1A inside the word", b"a\x1ab.svg\r\n", ERROR_1, {}, cannot_open(b"a\\x1Ab.svg")),
            ("0x1A after the name", b"fade_band.svg\x1a\r\n", ERROR_1, {}, cannot_open(b"fade_band.svg\\x1A")),
            ("CR LF ends the word", b"fade_band.svg\r\nrest\r\n", CREATED + b"band", GRADIENTS_FILES_CRLF, b""),
        ]
        for label, typed, ending, written, errors in cases:
            with self.subTest(label):
                inputs = {"fade_band.svg": svg, "a": line_drawing([b"cut"])}
                layout = self.layout(inputs=inputs)
                result = self.run_exe(layout, [], typed, status=1 if errors else 0, errors=errors)
                self.assertTrue(result.stdout.endswith(ending + b"\r\n"), result.stdout[-200:])
                self.assertEqual(layout.written()[1], dict(inputs, **written))


@unittest.skipUnless(PROBE, "TINTARO_CONSOLE_PROBE names no console_probe.exe")
class OnAConsole(WineTestCase):
    """What a console shows, through console_probe.exe on a terminal."""

    def test_keys_are_read_only_where_the_console_goes_away(self):
        # Two missing drawings, so two errors that each may wait for a key.
        # Only a console that holds the program alone (--alone: the probe
        # leaves it, as none but the program is on a console opened for it)
        # goes away with it. The left arrow gives two codes, which one wait
        # takes; Ctrl-C read at a wait ends the program as Ctrl-C ends a
        # console program.
        arrow, keys = ["left", "3", "121"], ["120", "3", "121"]
        # (case, probe options, program before tintaro.exe, keys, (exit code, keys left))
        cases = [
            ("a console of its own", ["--alone"], [], arrow, (STATUS_CONTROL_C_EXIT, 1)),
            ("a console of its own, a key for each wait", ["--alone"], [], ["120", "121", "122"], (1, 1)),
            ("cmd /c on a console of its own", ["--alone"], ["cmd", "/c"], keys, (1, 3)),
            ("a console another program shares", [], [], keys, (1, 3)),
            ("standard output a pipe", ["--alone", "--stdout", "pipe"], [], keys, (1, 3)),
            ("standard output NUL", ["--alone", "--stdout", "nul"], [], keys, (1, 3)),
            ("standard output a file", ["--alone", "--stdout", "file"], [], keys, (1, 3)),
        ]
        errors = cannot_open(b"missing.svg") + cannot_open(b"missing2.svg")
        for label, options, before, pressed, expected in cases:
            with self.subTest(label):
                layout = self.layout()
                target = layout.program_dir.parent / "stdout.txt"
                options = [("file=" + windows_path(target) if option == "file" else option) for option in options]
                for key in pressed:
                    options += ["--key", key]
                report = self.run_on_console(layout, options, ["missing.svg", "missing2.svg"], before)
                self.assertEqual((report["exit"], report["keys left"]), expected)
                screen = "".join(row + "\n" for row in report["screen"]).encode()
                if "--stdout" not in options:
                    # One console shows both streams, each message on its own
                    # line, and a key wait is announced where there is one.
                    wait = KEY_WAIT if expected[1] < len(pressed) else b""
                    self.assertEqual(screen, ERROR_1 + b"\n" + cannot_open(b"missing.svg") + wait + ERROR_1 + b"\n"
                                     + cannot_open(b"missing2.svg") + wait)
                    continue
                self.assertEqual(screen, errors)
                shown = report["pipe"] if "pipe" in options else target.read_bytes() if "nul" not in options else None
                if shown is not None:
                    self.assertEqual(shown, crlf(one_after_another(ERROR_1, ERROR_1) + b"\n"))

    def test_text_reaches_the_console_as_written(self):
        # A console shows its own code page's characters for bytes: text
        # for it goes as UTF-16. The long id crosses the end of the stream's
        # buffer inside a character; its file name is too long for Windows
        # (Wine would write it cut short).
        long_id = "€" * 1400
        drawing = line_drawing(["złoty".encode(), long_id.encode()])
        for stdout in ("console", "pipe", "file"):
            with self.subTest(stdout):
                layout = self.layout(inputs={"złoto.svg": drawing})
                target = layout.program_dir.parent / "stdout.txt"
                options = ["--stdout", "file=" + windows_path(target) if stdout == "file" else stdout]
                report = self.run_on_console(layout, options, ["brak żółwia.svg", "złoto.svg"])
                self.assertEqual(report["exit"], 1)
                self.assertEqual(list(layout.written()[0]), ["złoty.ggr"])
                screen = report["screen"]
                self.assertIn("tintaro: brak żółwia.svg: cannot open the file", screen)
                if stdout == "console":
                    self.assertIn(LISTED_ID.decode() + "złoty", screen)
                    self.assertIn(CREATED.decode() + "złoty", screen)
                    self.assertIn(LISTED_ID.decode() + long_id, "".join(screen))
                else:
                    data = report["pipe"] if stdout == "pipe" else target.read_bytes()
                    self.assertIn(crlf(b"\n" + LISTED_ID + "złoty".encode() + b"\n"), data)
                    self.assertIn(crlf(b"\n" + CREATED + "złoty".encode() + b"\n"), data)
                    self.assertIn(crlf(b"\n" + LISTED_ID + long_id.encode() + b"\n"), data)

    def test_ids_are_shown_escaped_on_a_console_only(self):
        # No drawing may drive the console that shows its ids; a pipe or a
        # file gets the bytes as they are.
        gradient_id = b"a\x1b(0\x1b[?25l\xc2\x9bz\x01\x7f"
        file_name = "a_(0_[_25l\u009bz_\x7f.ggr"
        for stdout in ("console", "pipe", "file"):
            with self.subTest(stdout):
                layout = self.layout(inputs={"escape.svg": line_drawing([gradient_id])})
                target = layout.program_dir.parent / "stdout.txt"
                options = ["--stdout", "file=" + windows_path(target) if stdout == "file" else stdout]
                report = self.run_on_console(layout, options, ["escape.svg"])
                self.assertEqual(report["exit"], 0)
                self.assertEqual(list(layout.written()[0]), [file_name])
                if stdout == "console":
                    shown = "a\\x1B(0\\x1B[?25l\\x9Bz\\x01\\x7F"
                    self.assertIn(LISTED_ID.decode() + shown, report["screen"])
                    self.assertEqual(report["screen"][-1], "%s%s (a_(0_[_25l\\x9Bz_\\x7F.ggr)" % (
                        CREATED.decode(), shown))
                else:
                    data = report["pipe"] if stdout == "pipe" else target.read_bytes()
                    self.assertIn(LISTED_ID + gradient_id + b"\r\n", data)
                    self.assertTrue(data.endswith(CREATED + gradient_id + b" (" + file_name.encode() + b")\r\n"))

    def test_ctrl_c_while_writing_leaves_the_file_as_it_was(self):
        # Sent as soon as the temporary exists: the handler removes it, and
        # the old file stays, or the new one is there whole if the move came
        # first. Wine 8 sends no Ctrl-Break (GenerateConsoleCtrlEvent fails),
        # and ends a program on Ctrl-C with exit code 0, not Windows' code.
        stops = 200000
        svg = line_drawing([b"big"], stops)
        for event in ("Ctrl-C", "Ctrl-Break"):
            with self.subTest(event):
                for _ in range(3):  # again when the probe missed the write (a busy machine)
                    layout = self.layout(inputs={"big.svg": svg})
                    target = layout.program_dir / "big.ggr"
                    target.write_bytes(b"old\r\n")
                    options = ["--stdout", "pipe", "--ctrl-c", windows_path(layout.program_dir) + "\\.tintaro-*"]
                    if event == "Ctrl-Break":
                        options.append("--ctrl-break")
                    report = self.run_on_console(layout, options, ["big.svg"])
                    if report["event"] != "never sent":
                        break
                if event == "Ctrl-Break" and report["event"].startswith("failed"):
                    self.skipTest("this Wine sends no Ctrl-Break: " + report["event"])
                self.assertEqual(report["event"], "ok")
                data = target.read_bytes()
                if data != b"old\r\n":
                    self.assertTrue(data.startswith(b"GIMP Gradient\r\nName: big\r\n%d\r\n" % stops))
                    self.assertEqual(data.count(b"\r\n"), 3 + stops)
                self.assertEqual(sorted(layout.written()[0]), ["big.ggr"])


class SharedStreams(WineTestCase):
    """Standard output and standard error into one file (2>&1): each message
    on a line of its own; into two, standard output as it is."""

    def test_both_streams_into_one_file(self):
        layout = self.layout(inputs={"fade_band.svg": read_bytes(fixture("fade_band.svg"))})
        log = layout.program_dir.parent / "log"
        args = WINE + [str(layout.program), "missing.svg", "fade_band.svg"]
        with open(log, "wb") as f:
            code = subprocess.run(args, cwd=layout.work_dir, stdin=subprocess.DEVNULL, stdout=f,
                                  stderr=subprocess.STDOUT, start_new_session=True, timeout=TIMEOUT).returncode
        self.assertEqual((code, read_bytes(log)),
                         (1, crlf(ERROR_1 + b"\n" + cannot_open(b"missing.svg") + GRADIENTS_RUN + b"\n")))
        result = self.run_exe(layout, ["missing.svg", "fade_band.svg"], status=1, errors=cannot_open(b"missing.svg"))
        self.assertEqual(result.stdout, crlf(one_after_another(ERROR_1, GRADIENTS_RUN) + b"\n"))


class StandardOutputFails(WineTestCase):
    """Writes to standard output that fail: a reader gone has what it asked
    for, a full disk is a failure of its own. The files are written all the
    same, and the Linux build says the same."""

    def test_a_reader_gone_is_no_failure_a_full_disk_is(self):
        svg = read_bytes(fixture("fade_band.svg"))
        full_disk = reported("standard output", b"No space left on device")
        programs = [("Windows", EXE, WINE)] + ([("Linux", Path(POSIX_BIN), [])] if POSIX_BIN else [])
        for label, expected in (("a reader gone", (0, b"")), ("a full disk", (1, full_disk))):
            for build, program, prefix in programs:
                with self.subTest(label, build=build):
                    layout = self.layout(program, {"fade_band.svg": svg})
                    if label == "a reader gone":
                        reader, writer = os.pipe()
                        os.close(reader)
                    else:
                        writer = os.open("/dev/full", os.O_WRONLY)
                    try:
                        result = subprocess.run(prefix + [str(layout.program), "fade_band.svg"], cwd=layout.work_dir,
                                                stdin=subprocess.DEVNULL, stdout=writer, stderr=subprocess.PIPE,
                                                start_new_session=True, timeout=TIMEOUT)
                    finally:
                        os.close(writer)
                    self.assertEqual((result.returncode, result.stderr.replace(b"\r\n", b"\n")), expected)
                    self.assertEqual(set(layout.written()[0]), set(GRADIENTS_FILES))


@unittest.skipUnless(POSIX_BIN, "TINTARO_POSIX_BIN names no Linux build to compare with")
class ConsoleMatchesPosixBuild(WineTestCase):
    INPUTS = {
        "fade_band.svg": read_bytes(fixture("fade_band.svg")),
        "stop_counts.svg": read_bytes(fixture("stop_counts.svg")),
        "sunset.svg": read_bytes(os.path.join(EXAMPLES, "sunset.svg")),
        "no_defs.svg": b"<svg\n   id=\"a\">\n</svg>\n",
        "no_defs_not_xml.svg": b"<svg\n   id=\"a\">\n</g>\n",
        "no_gradients.svg": b"<defs\n   id=\"d\">\n<radialGradient\n   id=\"r\">\n"
        b"<stop\n   offset=\"0\" />\n</radialGradient>\n</defs>\n",
    }
    CASES = [
        ("two files in order", ["sunset.svg", "fade_band.svg"], None),
        ("one stop, short, backwards and undecoded stops", ["stop_counts.svg"], None),
        ("error 1 then a good file", ["missing.svg", "fade_band.svg"], None),
        ("no block or no gradient, well-formed or not", ["no_defs.svg", "no_gradients.svg", "no_defs_not_xml.svg"],
         None),
        ("options: --output=DIR and --", ["--output=.", "--", "fade_band.svg"], None),
        ("an unknown option", ["fade_band.svg", "--nope"], None),
        ("interactive, files in the current folder", [], b" \t\n \"fade_band.svg\" \t\r\nrest\n"),
        ("interactive, input ends at once", [], b""),
    ]

    def test_console_and_files_equal_once_cr_is_removed(self):
        for label, args, typed in self.CASES:
            with self.subTest(label):
                posix = self.layout(Path(POSIX_BIN), self.INPUTS)
                posix_result = posix.run([], args, typed)
                win = self.layout(inputs=self.INPUTS)
                win_result = self.run_exe(win, args, typed, posix_result.returncode, posix_result.stderr)
                self.assertEqual(lf(win_result.stdout), posix_result.stdout)
                win_files = [{n: d.replace(b"\r", b"") for n, d in f.items()} for f in win.written()]
                self.assertEqual(win_files, list(posix.written()))


if __name__ == "__main__":
    unittest.main()
