"""The command line and the console: both run modes, the error messages, and
inputs the program must read the same way on every platform."""

import locale
import os
import shutil
import unittest

from tintaro_run import SandboxCase, run
from tintaro_testing import (BANNER, ERROR_1, ERROR_2, ERROR_3, GRADIENTS_FILES, GRADIENTS_RUN, NO_DRAWING_NAMED,
                             STOP_COUNTS_FILES, STOP_COUNTS_RUN, USAGE_START, VERSION_LINE, created, files_in, fixture,
                             listing, one_after_another, one_stop_file, read_bytes, write_bytes)

BLACK = b"0.000000 0.000000 0.000000 1.000000"  # a child that is no stop, as the first: black, opaque


def comma_locale():
    """An installed locale with a decimal comma, or None."""
    saved = locale.setlocale(locale.LC_NUMERIC)
    try:
        for name in ("de_DE.UTF-8", "pl_PL.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "pl_PL.utf8", "fr_FR.utf8"):
            try:
                locale.setlocale(locale.LC_NUMERIC, name)
            except locale.Error:
                continue
            if locale.localeconv()["decimal_point"] == ",":
                return name
    finally:
        locale.setlocale(locale.LC_NUMERIC, saved)
    return None


class ArgumentModeTest(SandboxCase):

    def test_several_files_with_a_missing_one(self):
        inputs = [fixture("stop_counts.svg"), fixture("gradients.svg")]
        before = [(read_bytes(p), os.stat(p).st_mtime_ns) for p in inputs]
        out = self.run_args(inputs[0], os.path.join(self.root, "missing.svg"), inputs[1])
        self.assertEqual(out, one_after_another(STOP_COUNTS_RUN, ERROR_1, GRADIENTS_RUN))
        self.assertFolder(self.program_dir, dict(STOP_COUNTS_FILES, **GRADIENTS_FILES))
        self.assertFolder(self.cwd, {})
        self.assertEqual([(read_bytes(p), os.stat(p).st_mtime_ns) for p in inputs], before)

    def test_failing_runs_one_after_another(self):
        missing = os.path.join(self.root, "missing.svg")
        empty = os.path.join(self.root, "empty.svg")
        write_bytes(empty, b"")
        # Read line by line: each drawing's listing or error starts a line,
        # and nothing else moves.
        out = self.run_args(missing, empty, fixture("no_gradients.svg"), fixture("fade_band.svg"), missing,
                            fixture("no_gradients.svg"), missing)
        self.assertEqual(out.split(b"\n"), [ERROR_1, ERROR_2, ERROR_3] + GRADIENTS_RUN.split(b"\n")
                         + [ERROR_1, ERROR_3, ERROR_1])
        self.assertFolder(self.program_dir, GRADIENTS_FILES)
        self.assertFolder(self.cwd, {})

    def test_bare_program_name_writes_into_the_current_folder(self):
        out = self.run_args(fixture("gradients.svg"), argv0="tintaro")
        self.assertEqual(out, GRADIENTS_RUN)
        self.assertFolder(self.cwd, GRADIENTS_FILES)
        self.assertFolder(self.program_dir, {})

    def test_an_installed_program_writes_where_it_is_called(self):
        probe, bindir = os.environ.get("TINTARO_INSTALL_PROBE"), os.environ.get("TINTARO_INSTALL_PROBE_BINDIR")
        if not probe:
            self.skipTest("no build installed into a folder of its own (run by CTest)")
        os.makedirs(bindir, exist_ok=True)
        installed = os.path.join(bindir, "tintaro")
        shutil.copy(probe, installed)
        self.addCleanup(os.remove, installed)
        # Run by its full path, as scripts call installed tools: from the
        # folder it was installed into, into the current folder.
        self.assertEqual(run([fixture("gradients.svg")], installed, self.cwd, binary=installed), GRADIENTS_RUN)
        self.assertFolder(self.cwd, GRADIENTS_FILES)
        self.assertEqual(os.listdir(bindir), ["tintaro"])
        # The same program anywhere else writes beside itself.
        self.new_sandbox()
        elsewhere = os.path.join(self.program_dir, "tintaro")
        shutil.copy(probe, elsewhere)
        self.assertEqual(run([fixture("gradients.svg")], elsewhere, self.cwd, binary=elsewhere), GRADIENTS_RUN)
        self.assertFolder(self.program_dir, dict(GRADIENTS_FILES, tintaro=read_bytes(probe)))
        self.assertFolder(self.cwd, {})

    def test_crlf_file_reads_like_the_lf_one(self):
        crlf = os.path.join(self.root, "crlf.svg")
        write_bytes(crlf, read_bytes(fixture("gradients.svg")).replace(b"\n", b"\r\n"))
        self.assertEqual(self.run_args(crlf), GRADIENTS_RUN)
        self.assertFolder(self.program_dir, GRADIENTS_FILES)

    def test_million_levels_of_nesting(self):
        depth = 1_000_000
        nested = b"<g\n>\n" * depth + b"</defs>\n"
        cases = [
            ("no gradient at all", b"<defs\n>\n" + nested, ERROR_3, {}),
            # After the gradient's stop, a child that holds the deep tree: no
            # stop, passed over; neither reading nor releasing it needs a deep stack.
            ("inside a kept gradient", b"<defs\n>\n<linearGradient\nid=\"deep\">\n<stop\n/>\n" + nested,
             listing((b"deep", 1)) + created(b"deep"), {"deep.ggr": one_stop_file(b"deep", BLACK)}),
        ]
        for name, svg, expected_out, expected_files in cases:
            with self.subTest(name):
                self.new_sandbox()
                path = os.path.join(self.root, "deep.svg")
                write_bytes(path, svg)
                self.assertEqual(self.run_args(path), expected_out)
                self.assertFolder(self.program_dir, expected_files)

    def test_comma_locale_changes_nothing(self):
        comma = comma_locale()
        if comma is None:
            self.skipTest("no locale with a decimal comma is installed (CI generates de_DE.UTF-8)")
        env = dict(os.environ, LANG=comma, LC_ALL=comma, LC_NUMERIC=comma)
        plain = dict(os.environ, LC_ALL="C")
        comma_out = self.run_args(fixture("gradients.svg"), fixture("stop_counts.svg"), env=env)
        comma_files = files_in(self.program_dir)
        plain_dir = os.path.join(self.root, "plain")
        os.mkdir(plain_dir)
        plain_out = self.run_args(fixture("gradients.svg"), fixture("stop_counts.svg"),
                                  argv0=os.path.join(plain_dir, "tintaro"), env=plain)
        self.assertEqual(comma_out, one_after_another(GRADIENTS_RUN, STOP_COUNTS_RUN))
        self.assertEqual(comma_out, plain_out)
        self.assertEqual(comma_files, files_in(plain_dir))
        self.assertEqual(comma_files, dict(STOP_COUNTS_FILES, **GRADIENTS_FILES))


class OptionTest(SandboxCase):

    def test_help_and_version_anywhere(self):
        for args, expected in ((["--help"], USAGE_START), (["-h"], USAGE_START), (["--version"], VERSION_LINE),
                               (["-V"], VERSION_LINE), (["--help", "--xml"], USAGE_START),
                               ([fixture("gradients.svg"), "-o", self.cwd, "--ver"], VERSION_LINE)):
            with self.subTest(args):
                out = self.run_args(*args)
                self.assertRegex(out, expected)
                self.assertEqual((out.status, out.errors), (0, b""))
                self.assertFolder(self.program_dir, {})
                self.assertFolder(self.cwd, {})
        usage = self.run_args("--help")
        for mentioned in (b"FILE.svg", b"program's folder", b"current folder", b"--xml", b"--output=DIR", b"--",
                          b"-r, --recursive", b"-T, --files-from=FILE", b"-0, --null", b"-n, --no-clobber",
                          b"--gimp[=VERSION]", b"-: a drawing on standard input", b"Exit status", b"man tintaro"):
            self.assertIn(mentioned, usage)
        self.assertLessEqual(max(len(line) for line in usage.split(b"\n")), 80)

    def test_every_option_form(self):
        out_folder = os.path.join(self.root, "out")
        os.mkdir(out_folder)
        dash_file = os.path.join(self.cwd, "-q")
        write_bytes(dash_file, read_bytes(fixture("gradients.svg")))
        # (case, arguments, output, the folder that receives the files)
        cases = [
            ("--output DIR", ["--output", out_folder, fixture("gradients.svg")], GRADIENTS_RUN, out_folder),
            ("--output=DIR", ["--output=" + out_folder, fixture("gradients.svg")], GRADIENTS_RUN, out_folder),
            ("-o DIR", [fixture("gradients.svg"), "-o", out_folder], GRADIENTS_RUN, out_folder),
            ("-oDIR", ["-o" + out_folder, fixture("gradients.svg")], GRADIENTS_RUN, out_folder),
            # An option is one whatever the disk holds (the file -q is there):
            # a drawing so named comes after "--" or with its folder.
            ("a drawing named like an option, after --", ["--", "-q"], GRADIENTS_RUN, self.program_dir),
            ("a drawing named like an option, with its folder", ["./-q"], GRADIENTS_RUN, self.program_dir),
            ("-- ends the options", ["--", "--xml"], ERROR_1, None),
        ]
        for case, args, expected, folder in cases:
            with self.subTest(case):
                out = self.run_args(*args)
                self.assertEqual(out, expected)
                if folder is not None:
                    self.assertFolder(folder, GRADIENTS_FILES)
                    for name in GRADIENTS_FILES:
                        os.remove(os.path.join(folder, name))

    def test_every_batch_option_form(self):
        tree = os.path.join(self.root, "tree")
        os.makedirs(os.path.join(tree, "sub"))
        shutil.copy(fixture("gradients.svg"), os.path.join(tree, "sub", "g.svg"))
        listed = os.path.join(self.root, "list")
        write_bytes(listed, os.fsencode(fixture("gradients.svg")) + b"\n")
        gradients = os.fsencode(fixture("gradients.svg"))
        # (case, arguments, standard input)
        cases = [
            ("-r", ["-r", tree], b""),
            ("--recursive", ["--recursive", tree], b""),
            ("--rec", ["--rec", tree], b""),
            ("-T FILE", ["-T", listed], b""),
            ("-TFILE", ["-T" + listed], b""),
            ("--files-from FILE", ["--files-from", listed], b""),
            ("--files-from=FILE", ["--files-from=" + listed], b""),
            ("--files=FILE", ["--files=" + listed], b""),
            ("-0 -T -", ["-0", "-T", "-"], gradients + b"\0"),
            ("-0T-", ["-0T-"], gradients + b"\0"),
            ("--null", ["--null", "-T-"], gradients + b"\0"),
            ("-n", ["-n", fixture("gradients.svg")], b""),
            ("--no-clobber", ["--no-clobber", fixture("gradients.svg")], b""),
            ("-nr after the files", [tree, "-nr"], b""),
            ("- for standard input", ["-"], read_bytes(fixture("gradients.svg"))),
        ]
        for case, args, stdin in cases:
            with self.subTest(case):
                self.new_sandbox()
                out = self.run_args(*args, stdin=stdin)
                self.assertEqual((out, out.errors, out.status), (GRADIENTS_RUN, b"", 0))
                self.assertFolder(self.program_dir, GRADIENTS_FILES)

    def test_usage_errors_convert_nothing(self):
        try_help = b"Try 'tintaro --help'.\n"
        # Files named like the options change nothing.
        for name in ("-q", "--verbose"):
            write_bytes(os.path.join(self.cwd, name), read_bytes(fixture("gradients.svg")))
        cases = [
            (["-q", fixture("gradients.svg")], b"tintaro: unknown option '-q'\n"),
            ([fixture("gradients.svg"), "--verbose"], b"tintaro: unknown option '--verbose'\n"),
            (["--XML", fixture("gradients.svg")], b"tintaro: unknown option '--XML'\n"),
            ([fixture("gradients.svg"), "-o"], b"tintaro: option '--output' needs a folder\n"),
            (["--output=", fixture("gradients.svg")], b"tintaro: option '--output' needs a folder\n"),
            ([fixture("gradients.svg"), "-T"], b"tintaro: option '--files-from' needs a file\n"),
            (["--files-from=", fixture("gradients.svg")], b"tintaro: option '--files-from' needs a file\n"),
            (["--gimp=", fixture("gradients.svg")], b"tintaro: option '--gimp=' needs a version\n"),
            (["--null=yes", fixture("gradients.svg")], b"tintaro: option '--null' takes no value\n"),
            (["--recursive=1", fixture("gradients.svg")], b"tintaro: option '--recursive' takes no value\n"),
            (["-nq", fixture("gradients.svg")], b"tintaro: unknown option '-q'\n"),
            (["-T", "-", "-"], b"tintaro: standard input cannot give both the list of drawings and a drawing\n"),
        ]
        for args, message in cases:
            with self.subTest(args):
                out = self.run_args(*args)
                self.assertEqual((out, out.errors, out.status), (b"", message + try_help, 2))
                self.assertFolder(self.program_dir, {})


class InteractiveModeTest(SandboxCase):

    def test_typed_path(self):
        path = os.fsencode(fixture("gradients.svg"))
        other = os.fsencode(fixture("stop_counts.svg"))
        # Longer than a name may be, in folders of long names.
        long_path = "x" * 200 + "/" + "y" * 200 + ".svg"
        # (case, standard input, a copy of gradients.svg to place in the current folder,
        #  what follows the prompt (None: no drawing named), files written to the current folder)
        cases = [
            ("path and line end", path + b"\n", None, GRADIENTS_RUN, GRADIENTS_FILES),
            ("blanks, tabs and empty lines first, blanks after, another line left",
             b" \t\n\n\t " + path + b" \t\n" + other + b"\n", None, GRADIENTS_RUN, GRADIENTS_FILES),
            ("no line end", path, None, GRADIENTS_RUN, GRADIENTS_FILES),
            ("blanks in the path", b"my drawing.svg\n", "my drawing.svg", GRADIENTS_RUN, GRADIENTS_FILES),
            # As a file manager drops a file: quoted, a blank after it.
            ("dropped in single quotes", b"'my drawing.svg' \n", "my drawing.svg", GRADIENTS_RUN, GRADIENTS_FILES),
            ("in double quotes, CR LF", b'"my drawing.svg"\r\n', "my drawing.svg", GRADIENTS_RUN, GRADIENTS_FILES),
            ("one pair of quotes taken off", b"\"'q.svg'\"\n", "'q.svg'", GRADIENTS_RUN, GRADIENTS_FILES),
            ("a quote without its pair stays", b"'q.svg\n", "'q.svg", GRADIENTS_RUN, GRADIENTS_FILES),
            ("a relative path of any length", long_path.encode() + b"\n", long_path, GRADIENTS_RUN,
             GRADIENTS_FILES),
            ("empty input", b"", None, None, {}),
            ("blanks and line ends only", b" \t\n\n \r\n", None, None, {}),
            ("missing file", b"missing.svg\n", None, ERROR_1, {}),
            ("a word and more: the whole line", path + b" " + other + b"\n", None, ERROR_1, {}),
        ]
        for case, stdin, copy_as, expected_out, expected_files in cases:
            with self.subTest(case):
                self.new_sandbox()
                expected_files = dict(expected_files)
                if copy_as:
                    copy = os.path.join(self.cwd, copy_as)
                    os.makedirs(os.path.dirname(copy), exist_ok=True)
                    write_bytes(copy, read_bytes(fixture("gradients.svg")))
                    top = copy_as.split("/")[0]
                    expected_files[top] = "<dir>" if top != copy_as else read_bytes(copy)
                out = self.run_interactive(stdin)
                if expected_out is None:
                    self.assertEqual((out, out.status, out.errors), (BANNER, 2, NO_DRAWING_NAMED))
                else:
                    self.assertEqual(out, BANNER + expected_out)
                self.assertFolder(self.cwd, expected_files)
                self.assertFolder(self.program_dir, {})


if __name__ == "__main__":
    unittest.main()
