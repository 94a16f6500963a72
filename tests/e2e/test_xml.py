"""--xml: drawings in any XML layout, and the same bytes as the line reading
for drawings in the editor's layout."""

import gzip
import os
import shutil
import subprocess
import tempfile
import threading
import unittest

from tintaro_run import BIN, SANITIZED, UNDER_VALGRIND, SandboxCase
from tintaro_testing import (BANNER, ERROR_1, ERROR_3, ERROR_5, EXAMPLES, GRADIENTS_FILES, GRADIENTS_RUN,
                             STOP_COUNTS_FILES, STOP_COUNTS_RUN, TIMEOUT, created, end_process, files_in, fixture,
                             listing, one_after_another, one_stop_file, read_bytes, reported, write_bytes)


# gradients.svg as the XML reading takes it: the gradient of its second block too.
ALL_OF_GRADIENTS_RUN = (listing((b"fade", 2), (b"band", 3), (b"late", 1)) + created(b"fade") + created(b"band")
                        + created(b"late"))
ALL_OF_GRADIENTS_FILES = dict(GRADIENTS_FILES, **{
    "late.ggr": one_stop_file(b"late", b"0.000000 1.000000 0.000000 1.000000")})


def available_memory():
    """MemAvailable of /proc/meminfo, in bytes."""
    with open("/proc/meminfo") as info:
        return next(int(line.split()[1]) << 10 for line in info if line.startswith("MemAvailable:"))


class XmlReadingTest(SandboxCase):

    def test_editor_layout_gives_the_same_bytes_in_both_readings(self):
        drawings = ["fade_band.svg", "stop_counts.svg", "odd_ids.svg", "no_gradients.svg",
                    os.path.join(EXAMPLES, "sunset.svg")]
        for drawing in drawings:
            with self.subTest(os.path.basename(drawing)):
                self.new_sandbox()
                lines_out = self.run_args(fixture(drawing))
                lines_files = files_in(self.program_dir)
                self.new_sandbox()
                self.assertEqual(self.run_args("--xml", fixture(drawing)), lines_out)
                self.assertEqual(files_in(self.program_dir), lines_files)

    def test_any_layout(self):
        # One line, an entity, a comment in the block, attributes instead of
        # styles, a gradient outside the block.
        self.assertEqual(self.run_args("--xml", fixture("one_line.svg")), GRADIENTS_RUN)
        self.assertFolder(self.program_dir, GRADIENTS_FILES)

    def test_what_the_line_reading_refuses_is_read_as_xml(self):
        svg_ns = b'<svg xmlns="http://www.w3.org/2000/svg"><defs>'
        gradient = b'<linearGradient id="g%d"><stop offset="0" stop-color="red"/></linearGradient>'
        radial = b'<radialGradient id="glow"><stop offset="0" stop-color="red"/></radialGradient>'
        orange = b"1.000000 0.501961 0.000000 1.000000"
        drawings = {
            "one_line.svgz": gzip.compress(read_bytes(fixture("one_line.svg"))),
            # A gradient far into the file: all of it is read.
            "large.svg": svg_ns + gradient % 0 + b"<!--" + b"x" * (17 << 20) + b"-->" + gradient % 1
            + b"</defs></svg>",
            # The line reading finds the block, and no gradient in it.
            "outside.svg": b"<svg\n>\n<defs\n>\n</defs>\n<g>" + gradient % 7 + b"</g>\n</svg>\n",
            "radial.svg": svg_ns + radial + b"</defs></svg>",
            "no_stops.svg": svg_ns + b'<linearGradient id="a"/></defs></svg>',
            "nothing.svg": b'<svg xmlns="http://www.w3.org/2000/svg"/>',
        }
        folder = self.root  # kept while each run gets a sandbox of its own
        for name, data in drawings.items():
            write_bytes(os.path.join(folder, name), data)
        # (case, arguments, output, files): as --xml reads each, exit status 0,
        # nothing on standard error.
        cases = [
            ('"<defs id=...>" on one line', [fixture("no_defs.svg")], listing((b"fade", 1)) + created(b"fade"),
             {"fade.ggr": one_stop_file(b"fade", orange)}),
            ("one line, an entity, a gradient outside the block", [fixture("one_line.svg")], GRADIENTS_RUN,
             GRADIENTS_FILES),
            ("the same compressed", ["one_line.svgz"], GRADIENTS_RUN, GRADIENTS_FILES),
            ("a gradient after 17 MB", ["large.svg"], listing((b"g0", 1), (b"g1", 1)) + created(b"g0")
             + created(b"g1"), {"g0.ggr": one_stop_file(b"g0"), "g1.ggr": one_stop_file(b"g1")}),
            ("a gradient outside the block", ["outside.svg"], listing((b"g7", 1)) + created(b"g7"),
             {"g7.ggr": one_stop_file(b"g7")}),
            ("a radial gradient, with --radial", ["--radial", "radial.svg"], listing((b"glow", 1))
             + created(b"glow"), {"glow.ggr": one_stop_file(b"glow")}),
            # Well-formed, with nothing to convert: ERROR nr. 3's text, no failure.
            ("a radial gradient alone", ["radial.svg"], ERROR_3, {}),
            ("a gradient without stops", ["no_stops.svg"], ERROR_3, {}),
            ("no definitions at all", ["nothing.svg"], ERROR_3, {}),
            ("no gradient in the block", [fixture("no_gradients.svg")], ERROR_3, {}),
        ]
        for case, args, expected_out, expected_files in cases:
            with self.subTest(case):
                args = [arg if arg.startswith("-") else os.path.join(folder, arg) for arg in args]
                seen = []
                for options in ((), ("--xml",)):
                    self.new_sandbox()
                    out = self.run_args(*options, *args)
                    seen.append((out, out.status, out.errors, files_in(self.program_dir)))
                self.assertEqual(seen[0], (expected_out, 0, b"", expected_files))
                self.assertEqual(seen[1], seen[0])

    def test_a_drawing_from_a_pipe_is_read_as_xml_too(self):
        # A pipe gives its bytes once: what the line reading read is what the
        # XML reading reads again, for a pipe named as a path and for "-".
        for name in ("/dev/stdin", "-"):
            with self.subTest(name):
                self.new_sandbox()
                out = self.run_args(name, stdin=read_bytes(fixture("one_line.svg")))
                self.assertEqual((out, out.status, out.errors), (GRADIENTS_RUN, 0, b""))
                self.assertFolder(self.program_dir, GRADIENTS_FILES)

    def test_every_gradient_anywhere(self):
        # The second block and the gradient that only refers to another count
        # as the document has them: the first is exported, the second has no stops.
        self.assertEqual(self.run_args("--xml", fixture("gradients.svg")), ALL_OF_GRADIENTS_RUN)
        self.assertFolder(self.program_dir, ALL_OF_GRADIENTS_FILES)

    def test_several_files_anywhere_among_them(self):
        missing = os.path.join(self.root, "missing.svg")
        out = self.run_args(fixture("gradients.svg"), missing, "--xml", fixture("no_gradients.svg"))
        self.assertEqual(out, one_after_another(ALL_OF_GRADIENTS_RUN, ERROR_1, ERROR_3))
        self.assertFolder(self.program_dir, ALL_OF_GRADIENTS_FILES)

    def test_alone_it_asks_for_the_path(self):
        out = self.run_interactive(os.fsencode(fixture("gradients.svg")) + b"\n", options=["--xml"])
        self.assertEqual(out, BANNER + ALL_OF_GRADIENTS_RUN)
        self.assertFolder(self.cwd, ALL_OF_GRADIENTS_FILES)
        self.assertFolder(self.program_dir, {})

    def test_a_file_named_like_the_option_is_no_drawing_unless_so_given(self):
        shutil.copy(fixture("stop_counts.svg"), os.path.join(self.cwd, "--xml"))
        self.assertEqual(self.run_args("--xml", fixture("gradients.svg")), ALL_OF_GRADIENTS_RUN)
        self.assertFolder(self.program_dir, ALL_OF_GRADIENTS_FILES)
        self.new_sandbox()
        shutil.copy(fixture("stop_counts.svg"), os.path.join(self.cwd, "--xml"))
        self.assertEqual(self.run_args("--", "--xml"), STOP_COUNTS_RUN)
        self.assertFolder(self.program_dir, STOP_COUNTS_FILES)

    def test_not_well_formed_writes_nothing(self):
        # Gradients before the fault are not written either.
        broken = os.path.join(self.root, "broken.svg")
        data = read_bytes(fixture("one_line.svg"))
        write_bytes(broken, data.replace(b"</g>", b"</h>"))
        column = data.index(b"</g>") + 3  # counted from 1, at the name after "</"
        self.assertEqual(self.run_args("--xml", broken, fixture("one_line.svg")),
                         one_after_another(ERROR_5 + b"line 1, column %d: mismatched tag" % column, GRADIENTS_RUN))
        self.assertFolder(self.program_dir, GRADIENTS_FILES)

    @unittest.skipIf(UNDER_VALGRIND or SANITIZED, "valgrind and the sanitizers would need far more memory and time")
    def test_a_token_too_large_for_the_xml_reading(self):
        # expat holds a token in one buffer of at most 1 GB, however much
        # memory there is: a longer attribute value is a fault of the file,
        # at the start of its tag. Read through a pipe, so that it takes no disk.
        if available_memory() < 3 << 30:
            self.skipTest("needs about 1.1 GB of memory for the program, and room beside it")
        out, errors = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        self.addCleanup(out.close)
        self.addCleanup(errors.close)
        proc = subprocess.Popen([self.argv0, "--xml", "/dev/stdin", fixture("one_line.svg")], executable=BIN,
                                cwd=self.cwd, stdin=subprocess.PIPE, stdout=out, stderr=errors,
                                start_new_session=True)

        def feed():
            chunk = b"x" * (64 << 20)
            try:
                proc.stdin.write(b'<svg>\n  <g a="')
                for _ in range((1100 << 20) // len(chunk)):
                    proc.stdin.write(chunk)
                proc.stdin.write(b'"/></svg>')
            except BrokenPipeError:
                pass  # the program has stopped reading it
            finally:
                try:
                    proc.stdin.close()
                except BrokenPipeError:
                    pass
        writer = threading.Thread(target=feed)
        writer.start()
        try:
            proc.wait(timeout=TIMEOUT)
        finally:
            end_process(proc)
            writer.join()
        out.seek(0)
        errors.seek(0)
        fault = b"line 2, column 3: token too large for the XML reading"
        self.assertEqual((proc.returncode, errors.read()),
                         (1, reported("/dev/stdin", b"not well-formed XML at " + fault)))
        self.assertEqual(out.read(), one_after_another(ERROR_5 + fault, GRADIENTS_RUN) + b"\n")
        self.assertFolder(self.program_dir, GRADIENTS_FILES)
