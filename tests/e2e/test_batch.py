"""Many drawings in one run, as scripts convert them: no file of the run
takes another's place, every failure is named on standard error, and the
exit status says whether everything was converted."""

import gzip
import os
import shutil
import stat
import subprocess

from tintaro_run import BIN, SandboxCase, TerminalRun, require_key_waits_to_be_seen
from tintaro_testing import (BANNER, ERROR_1, ERROR_2, ERROR_3, ERROR_5, ERROR_7, ERROR_9, GRADIENTS_FILES,
                             GRADIENTS_RUN, KEY_WAIT, NO_BLOCK, NO_GRADIENT, NO_GRADIENT_RADIAL_TOO, TIMEOUT,
                             cannot_open, created, error_4, files_in, fixture, line_drawing, listing, no_list,
                             not_xml_either, one_after_another, one_stop_file, read_bytes, reported, write_bytes)

RED = b"1.000000 0.000000 0.000000 1.000000"
BLUE = b"0.000000 0.000000 1.000000 1.000000"
GREEN = b"0.000000 1.000000 0.000000 1.000000"
ORANGE = b"1.000000 0.501961 0.000000 1.000000"  # line_drawing's stops


def style(colour):
    return b"stop-color:" + colour + b";stop-opacity:1"


def write_drawing(path, gradients):
    """A drawing of one-stop gradients, each (id, CSS colour); gives its path."""
    lines = [b"<defs", b">"]
    for gradient_id, colour in gradients:
        lines += [b"<linearGradient", b'id="' + gradient_id + b'">', b"<stop", b'style="' + style(colour) + b'"',
                  b'offset="0"', b'id="s"/>', b"</linearGradient>"]
    write_bytes(path, b"\n".join(lines + [b"</defs>", b""]))
    return path


class UniqueNamesTest(SandboxCase):

    def write_drawing(self, name, gradients):
        return write_drawing(os.path.join(self.root, name), gradients)

    def test_same_ids_in_several_drawings(self):
        # (case, drawings as (id, colour) lists, console after each listing, files)
        cases = [
            ("other colours: the later one gets -2",
             [[(b"linearGradient4012", b"#f00"), (b"shared", b"#0f0")],
              [(b"linearGradient4012", b"#00f"), (b"shared", b"#0f0")]],
             [created(b"linearGradient4012") + created(b"shared"),
              created(b"linearGradient4012", b"linearGradient4012-2.ggr") + created(b"shared")],
             {"linearGradient4012.ggr": one_stop_file(b"linearGradient4012", RED),
              "linearGradient4012-2.ggr": one_stop_file(b"linearGradient4012", BLUE),
              "shared.ggr": one_stop_file(b"shared", GREEN)}),
            ("a third colour after a second: -3, and the first one's bytes again",
             [[(b"g", b"#f00")], [(b"g", b"#00f")], [(b"g", b"#0f0"), (b"g", b"#f00")]],
             [created(b"g"), created(b"g", b"g-2.ggr"), created(b"g", b"g-3.ggr") + created(b"g")],
             {"g.ggr": one_stop_file(b"g", RED), "g-2.ggr": one_stop_file(b"g", BLUE),
              "g-3.ggr": one_stop_file(b"g", GREEN)}),
            # Windows folds case in names: both platforms make the same files.
            ("ids that differ in case only", [[(b"A", b"#f00")], [(b"a", b"#f00")]],
             [created(b"A"), created(b"a", b"a-2.ggr")],
             {"A.ggr": one_stop_file(b"A", RED), "a-2.ggr": one_stop_file(b"a", RED)}),
            # Windows folds case by Unicode's rules, not ASCII's alone: É and é,
            # Ж and ж, Σ, σ and final ς name one file there.
            ("ids that differ in non-ASCII case only",
             [[("Été".encode(), b"#f00"), ("été".encode(), b"#00f")],
              [("Ж".encode(), b"#f00"), ("Σ".encode(), b"#f00"), ("ж".encode(), b"#00f"), ("σ".encode(), b"#00f"),
               ("ς".encode(), b"#0f0")]],
             [created("Été".encode()) + created("été".encode(), "été-2.ggr".encode()),
              created("Ж".encode()) + created("Σ".encode()) + created("ж".encode(), "ж-2.ggr".encode())
              + created("σ".encode(), "σ-2.ggr".encode()) + created("ς".encode(), "ς-3.ggr".encode())],
             {"Été.ggr": one_stop_file("Été".encode(), RED), "été-2.ggr": one_stop_file("été".encode(), BLUE),
              "Ж.ggr": one_stop_file("Ж".encode(), RED), "ж-2.ggr": one_stop_file("ж".encode(), BLUE),
              "Σ.ggr": one_stop_file("Σ".encode(), RED), "σ-2.ggr": one_stop_file("σ".encode(), BLUE),
              "ς-3.ggr": one_stop_file("ς".encode(), GREEN)}),
            # A name the run gave a renamed file is taken further in turn.
            ("an id like a renamed file", [[(b"g", b"#f00"), (b"g", b"#00f"), (b"g-2", b"#0f0")]],
             [created(b"g") + created(b"g", b"g-2.ggr") + created(b"g-2", b"g-2-2.ggr")],
             {"g.ggr": one_stop_file(b"g", RED), "g-2.ggr": one_stop_file(b"g", BLUE),
              "g-2-2.ggr": one_stop_file(b"g-2", GREEN)}),
        ]
        for case, drawings, messages, files in cases:
            with self.subTest(case):
                self.new_sandbox()
                paths = [self.write_drawing("d%d.svg" % i, gradients) for i, gradients in enumerate(drawings)]
                expected = one_after_another(*(listing(*[(gradient_id, 1) for gradient_id, _ in gradients]) + message
                                               for gradients, message in zip(drawings, messages)))
                for attempt in ("first run", "the same run again"):
                    out = self.run_args("-o", self.cwd, *paths)
                    self.assertEqual((out, out.status, out.errors), (expected, 0, b""), attempt)
                    self.assertFolder(self.cwd, files)


class FilesFromTest(SandboxCase):
    """-T: the drawings named in a list, after those on the command line, as
    if all were named on it."""

    def drawings(self):
        """Drawings of one gradient each, one with a line end in its name, and
        a folder of one more; their paths as bytes."""
        paths = []
        for name, gradient_id in ((b"a.svg", b"a"), (b"b c.svg", b"b"), (b"line\nend.svg", b"lf"),
                                  (b"folder/d.svg", b"d")):
            path = os.path.join(os.fsencode(self.root), b"drawings", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            write_bytes(path, line_drawing([gradient_id]))
            paths.append(path)
        return paths

    def test_a_list_gives_what_the_same_arguments_give(self):
        a, b, lf, d = self.drawings()
        folder = os.path.dirname(d)
        missing = os.path.join(os.fsencode(self.root), b"missing.svg")
        # (case, arguments before the list, options, the list, the drawings it stands for)
        cases = [
            ("one a line", [], ["-T", "LIST"], a + b"\n" + b + b"\n", [a, b]),
            ("CR LF, empty lines, no last line end", [], ["-T", "LIST"], b"\r\n" + a + b"\r\n\r\n\n" + b, [a, b]),
            ("a folder and a missing file among them", [], ["--files-from=LIST"], folder + b"\n" + missing + b"\n",
             [folder, missing]),
            ("after the arguments", [b], ["-T", "LIST"], a + b"\n" + b + b"\n", [b, a, b]),
            ("from standard input", [a], ["-T", "-"], b + b"\n", [a, b]),
            ("NUL-separated, a line end in a name", [], ["-0", "-T", "-"], lf + b"\0" + a + b"\0", [lf, a]),
            ("NUL-separated from a file", [], ["--null", "--files-from", "LIST"], a + b"\0" + lf, [a, lf]),
            ("with -r", [], ["-rT", "LIST"], os.path.dirname(folder) + b"\n", [a, b, lf, d]),
        ]
        list_file = os.path.join(self.root, "list")
        for case, before, options, names, drawings in cases:
            with self.subTest(case):
                listed, named = os.path.join(self.root, "listed"), os.path.join(self.root, "named")
                for each in (listed, named):
                    shutil.rmtree(each, ignore_errors=True)
                    os.mkdir(each)
                write_bytes(list_file, names)
                options = [option.replace("LIST", list_file) for option in options]
                out = self.run_args("-o", listed, *options, *before, stdin=names)
                one_run = self.run_args("-o", named, *drawings)
                self.assertEqual((out, out.errors, out.status), (one_run, one_run.errors, one_run.status))
                self.assertEqual(files_in(listed), files_in(named))
                self.assertTrue(files_in(listed))

    def test_more_names_than_a_command_line_holds(self):
        drawing = os.path.join(self.root, "d.svg")
        write_bytes(drawing, line_drawing([b"same"]))
        # Each name some 3,800 bytes long: far more than ARG_MAX in all.
        name = os.fsencode(self.root) + b"/" + b"./" * 1900 + b"d.svg"
        count = os.sysconf("SC_ARG_MAX") // len(name) + 50
        out = self.run_args("-o", self.cwd, "-T", "-", stdin=(name + b"\n") * count)
        self.assertEqual((out, out.status), (one_after_another(*[listing((b"same", 1)) + created(b"same")] * count), 0))
        self.assertFolder(self.cwd, {"same.ggr": one_stop_file(b"same", ORANGE)})

    def test_an_empty_list_converts_nothing(self):
        config = os.path.join(self.root, "config")
        os.makedirs(os.path.join(config, "GIMP", "2.10"))
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        empty = os.path.join(self.root, "empty")
        write_bytes(empty, b"")
        blank = os.path.join(self.root, "blank")
        write_bytes(blank, b"\n\r\n\n")
        for case, options, stdin in (("an empty file", ["-T", empty], b""), ("empty lines", ["-T", blank], b""),
                                     ("standard input", ["-T", "-"], b""), ("NUL-separated", ["-0T-"], b"\0\0"),
                                     ("into GIMP's folder", ["--gimp", "-T", "-"], b"")):
            with self.subTest(case):
                out = self.run_args(*options, stdin=stdin, env=env)
                self.assertEqual((out, out.errors, out.status), (b"", b"", 0))
                self.assertFolder(self.program_dir, {})
                self.assertFolder(self.cwd, {})
                self.assertEqual(os.listdir(os.path.join(config, "GIMP", "2.10")), [])

    def test_a_list_that_cannot_be_read(self):
        missing = os.path.join(self.root, "missing.list")
        for case, target, errors in (("a missing list", missing, no_list(missing)),
                                     ("a folder", self.root, no_list(self.root))):
            with self.subTest(case):
                out = self.run_args("-T", target, fixture("gradients.svg"))
                self.assertEqual((out, out.errors, out.status), (b"", errors, 2))
                self.assertFolder(self.program_dir, {})
        # Standard input cannot be the list and a drawing at once.
        out = self.run_args("-T", "-", "-", stdin=os.fsencode(fixture("gradients.svg")) + b"\n")
        self.assertEqual((out, out.status), (b"", 2))
        self.assertEqual(out.errors.split(b"\n")[0],
                         b"tintaro: standard input cannot give both the list of drawings and a drawing")
        self.assertFolder(self.program_dir, {})


class NoClobberTest(SandboxCase):
    """-n over a folder that earlier runs wrote: every file there stays as it
    is, a gradient of the same bytes is its file, other bytes get new names."""

    def write_drawing(self, name, gradients):
        return write_drawing(os.path.join(self.root, name), gradients)

    def state(self):
        """Each file's bytes, inode and modification time: a file replaced
        by one of the same bytes shows too."""
        found = {}
        for name in os.listdir(self.cwd):
            info = os.stat(os.path.join(self.cwd, name))
            found[name] = (read_bytes(os.path.join(self.cwd, name)), info.st_ino, info.st_mtime_ns)
        return found

    def test_earlier_files_are_kept(self):
        first = self.write_drawing("first.svg", [(b"g", b"#f00"), (b"h", b"#0f0")])
        second = self.write_drawing("second.svg", [(b"g", b"#00f")])
        mine = self.write_drawing("mine.svg", [(b"mine", b"#f00")])
        self.assertEqual(self.run_args("-o", self.cwd, first, second).status, 0)
        write_bytes(os.path.join(self.cwd, "mine.ggr"), b"the user's own gradient")
        kept = self.state()
        unchanged = one_after_another(listing((b"g", 1), (b"h", 1)) + created(b"g") + created(b"h"),
                                      listing((b"g", 1)) + created(b"g", b"g-2.ggr"),
                                      listing((b"mine", 1)) + created(b"mine", b"mine-2.ggr"))
        # A file of other bytes gets a name of its own; then re-runs add nothing.
        for attempt, option in (("first", "-n"), ("a re-run", "--no-clobber"), ("another", "-n")):
            out = self.run_args(option, "-o", self.cwd, first, second, mine)
            self.assertEqual((out, out.errors, out.status), (unchanged, b"", 0), attempt)
            now = self.state()
            self.assertEqual(sorted(now), sorted(list(kept) + ["mine-2.ggr"]), attempt)
            self.assertEqual({name: now[name] for name in kept}, kept, attempt)
        kept = now
        # After an edit the edited gradient goes to the first name free.
        self.write_drawing("first.svg", [(b"g", b"#f00"), (b"h", b"#fff")])
        out = self.run_args("-n", "-o", self.cwd, first, second)
        self.assertEqual(out, one_after_another(listing((b"g", 1), (b"h", 1)) + created(b"g")
                                                + created(b"h", b"h-2.ggr"), listing((b"g", 1))
                                                + created(b"g", b"g-2.ggr")))
        now = self.state()
        white = b"1.000000 1.000000 1.000000 1.000000"
        self.assertEqual(now.pop("h-2.ggr")[0], one_stop_file(b"h", white))
        self.assertEqual(now, kept)
        # Without -n the first file of each name is the run's.
        self.run_args("-o", self.cwd, first)
        self.assertEqual(read_bytes(os.path.join(self.cwd, "h.ggr")), one_stop_file(b"h", white))


class FailureReportTest(SandboxCase):

    def test_every_failure_is_named_on_standard_error(self):
        missing = os.path.join(self.root, "missing.svg")
        empty = os.path.join(self.root, "empty.svg")
        write_bytes(empty, b"")
        broken = os.path.join(self.root, "broken.svg")
        write_bytes(broken, b"<svg>\n<defs></g></svg>\n")
        fault = b"line 2, column 9: mismatched tag"
        # A block in the editor's layout without gradients, and no XML: a
        # second root element after it.
        block_only = os.path.join(self.root, "block_only.svg")
        write_bytes(block_only, b"<defs\n>\n<g\n/>\n</defs>\n<defs\n/>\n")
        after_root = b"line 6, column 1: junk after document element"
        # One line each, whatever the path holds.
        odd = os.path.join(self.root, "a\nb\rc\td\x01\x7f.svg")
        odd_shown = os.path.join(self.root, "a\\nb\\rc\\td\\x01\\x7F.svg")
        # An id's C1 control (NEL) stays in its file name, which a folder of that name takes.
        nel = os.path.join(self.root, "nel.svg")
        write_bytes(nel, line_drawing([b"\xc2\x85x"]))
        nel_file = os.path.join(os.fsencode(self.program_dir), b"\xc2\x85x.ggr")
        os.mkdir(nel_file)
        # (case, arguments, standard output, standard error)
        cases = [
            ("cannot be opened", [missing], ERROR_1, cannot_open(missing)),
            ("a folder without drawings", [self.cwd], ERROR_9 + os.fsencode(self.cwd),
             reported(self.cwd, b"no .svg or .svgz file in the folder")),
            # Where the line reading finds nothing and the drawing is no XML
            # either: the line reading's error, the XML reading's fault.
            ("empty", [empty], ERROR_2, not_xml_either(empty, NO_BLOCK, b"line 1, column 1: no element found")),
            ("no block, not well-formed", [broken], ERROR_2, not_xml_either(broken, NO_BLOCK, fault)),
            ("no gradient in the block, not well-formed", [block_only], ERROR_3,
             not_xml_either(block_only, NO_GRADIENT, after_root)),
            ("the same with --radial", ["--radial", block_only], ERROR_3,
             not_xml_either(block_only, NO_GRADIENT_RADIAL_TOO, after_root)),
            ("not well-formed, with --xml", ["--xml", broken], ERROR_5 + fault,
             reported(broken, b"not well-formed XML at " + fault)),
            ("no such folder", ["-o", missing, fixture("gradients.svg")], ERROR_7 + os.fsencode(missing),
             reported(missing, b"no such folder")),
            ("a path of line ends, tabs and controls", [odd], ERROR_1, cannot_open(odd_shown)),
            ("a control character in a file name", [nel], listing((b"\xc2\x85x", 1)) + error_4(nel_file),
             reported(nel, b"cannot write " + nel_file.replace(b"\xc2\x85", b"\\x85") + b": Is a directory")),
            ("several in one run, one line each, in order",
             [missing, empty, fixture("gradients.svg"), fixture("no_gradients.svg"), missing],
             one_after_another(ERROR_1, ERROR_2, GRADIENTS_RUN, ERROR_3, ERROR_1),
             cannot_open(missing) + not_xml_either(empty, NO_BLOCK, b"line 1, column 1: no element found")
             + cannot_open(missing)),
        ]
        for case, args, expected_out, expected_errors in cases:
            with self.subTest(case):
                out = self.run_args(*args)
                self.assertEqual((out, out.errors, out.status), (expected_out, expected_errors, 1))
        self.assertFolder(self.program_dir, dict(GRADIENTS_FILES, **{os.fsdecode(os.path.basename(nel_file)): "<dir>"}))

    def test_a_file_that_cannot_be_written(self):
        write_bytes(os.path.join(self.program_dir, "fade.ggr"), b"kept")
        os.chmod(os.path.join(self.program_dir, "fade.ggr"), stat.S_IRUSR)
        out = self.run_args(fixture("gradients.svg"))
        fade = os.path.join(self.program_dir, "fade.ggr")
        self.assertEqual(out, listing((b"fade", 2), (b"band", 3)) + error_4(fade) + created(b"band"))
        self.assertEqual((out.errors, out.status),
                         (reported(fixture("gradients.svg"), b"cannot write " + os.fsencode(fade)
                                   + b": Permission denied"), 1))

    def test_the_interactive_mode_reports_as_well(self):
        missing = os.path.join(self.root, "missing.svg")
        out = self.run_interactive(os.fsencode(missing) + b"\n")
        self.assertEqual((out, out.errors, out.status), (BANNER + ERROR_1, cannot_open(missing), 1))
        out = self.run_interactive(os.fsencode(fixture("gradients.svg")) + b"\n")
        self.assertEqual((out, out.errors, out.status), (BANNER + GRADIENTS_RUN, b"", 0))
        self.assertFolder(self.cwd, GRADIENTS_FILES)


class SharedConsoleTest(SandboxCase):
    """Standard output and standard error to one place: each message on a
    line of its own."""

    def test_both_streams_into_one_file(self):
        missing = os.path.join(self.root, "missing.svg")
        fade = os.path.join(self.program_dir, "fade.ggr")
        os.mkdir(fade)
        log = os.path.join(self.root, "log")
        with open(log, "wb") as f:
            code = subprocess.run([self.argv0, missing, fixture("no_gradients.svg"), fixture("gradients.svg")],
                                  executable=BIN, cwd=self.cwd, stdin=subprocess.DEVNULL, stdout=f,
                                  stderr=subprocess.STDOUT, start_new_session=True, timeout=TIMEOUT).returncode
        # Where the report ended a line, the program's next line end is not
        # added again, nor the one before the next drawing.
        self.assertEqual(read_bytes(log), ERROR_1 + b"\n" + cannot_open(missing) + ERROR_3 + b"\n"
                         + listing((b"fade", 2), (b"band", 3)) + error_4(fade) + b"\n"
                         + reported(fixture("gradients.svg"), b"cannot write " + os.fsencode(fade)
                                    + b": Is a directory")
                         + created(b"band")[1:] + b"\n")
        self.assertEqual(code, 1)

    def test_a_terminal_shows_each_message_on_a_line(self):
        require_key_waits_to_be_seen(self)
        missing = os.path.join(self.root, "missing.svg")
        run = TerminalRun([missing, fixture("gradients.svg")], self.argv0, self.cwd, b"", stdout="terminal",
                          stderr="terminal")
        self.addCleanup(run.close)
        run.press_key()
        self.assertEqual(run.finish(), (1, b""))
        self.assertEqual(run.out, ERROR_1 + b"\n" + cannot_open(missing) + KEY_WAIT + GRADIENTS_RUN)
        self.assertEqual(files_in(self.program_dir), GRADIENTS_FILES)


class StandardOutputEndTest(SandboxCase):

    def test_output_ends_with_a_line_end(self):
        # run() checks it for every run; here the bytes themselves, read line by line.
        result = subprocess.run([self.argv0, fixture("gradients.svg")], executable=BIN, cwd=self.cwd,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, start_new_session=True,
                                timeout=TIMEOUT)
        lines = result.stdout.split(b"\n")
        self.assertEqual(lines[-2:], [created(b"band")[1:], b""])


class ThreadsTest(SandboxCase):
    """The same run with one reader and one writer and with several: the same
    console text, the same files, whatever order the readers and writers
    finish in."""

    def test_one_thread_or_several(self):
        many = os.path.join(self.root, "many.svg")
        # Ids that recur with other and with the same colours, so that names
        # are chosen while earlier files of those names are still written.
        ids = [b"g%d" % (i % 300) for i in range(3000)]
        colours = [b"#%06x" % (i * 7919 % 0xFFFFFF if i % 3 else 0) for i in range(3000)]
        lines = [b"<defs", b">"]
        for gradient_id, colour in zip(ids, colours):
            lines += [b"<linearGradient", b'id="' + gradient_id + b'">', b"<stop", b'style="' + style(colour) + b'"',
                      b'offset="0"', b'id="s"/>', b"</linearGradient>"]
        write_bytes(many, b"\n".join(lines + [b"</defs>", b""]))
        compressed = os.path.join(self.root, "many.svgz")
        write_bytes(compressed, gzip.compress(read_bytes(many)))
        broken = os.path.join(self.root, "broken.svg")
        write_bytes(broken, b"<svg><defs>")
        # Large and small, failing and not, one after another: the small ones
        # are read long before the large ones before them are written.
        drawings = [many, fixture("gradients.svg"), os.path.join(self.root, "missing.svg"), broken,
                    fixture("stop_counts.svg"), compressed, fixture("odd_ids.svg"), fixture("no_gradients.svg"),
                    fixture("one_line.svg"), many]
        seen = {}
        for readers, writers in (("1", "1"), ("4", "4"), ("15", "16")):
            self.new_sandbox()
            env = dict(os.environ, TINTARO_READERS=readers, TINTARO_WRITERS=writers)
            first = self.run_args(*drawings, env=env)
            again = self.run_args(*drawings, env=env)  # over the files of the first
            seen[readers] = (first, first.errors, first.status, again, files_in(self.program_dir))
        self.assertEqual(seen["4"], seen["1"])
        self.assertEqual(seen["15"], seen["1"])
