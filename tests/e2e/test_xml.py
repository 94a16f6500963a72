"""--xml: drawings in any XML layout, and the same bytes as the line reading
for drawings in the editor's layout."""

import os
import shutil
import subprocess
import tempfile
import threading
import unittest

from tintaro_run import BIN, SANITIZED, UNDER_VALGRIND, SandboxCase
from tintaro_testing import (BANNER, ERROR_1, ERROR_2, ERROR_3, ERROR_5, EXAMPLES, GRADIENTS_FILES, GRADIENTS_RUN,
                             TIMEOUT, created, end_process, files_in, fixture, listing, one_stop_file, read_bytes,
                             reported, write_bytes)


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
        # styles, a gradient outside the block: ERROR nr. 2 by lines.
        self.assertEqual(self.run_args(fixture("one_line.svg")), ERROR_2)
        self.assertFolder(self.program_dir, {})
        self.assertEqual(self.run_args("--xml", fixture("one_line.svg")), GRADIENTS_RUN)
        self.assertFolder(self.program_dir, GRADIENTS_FILES)

    def test_every_gradient_anywhere(self):
        # The second block and the gradient that only refers to another count
        # as the document has them: the first is exported, the second has no stops.
        self.assertEqual(self.run_args("--xml", fixture("gradients.svg")),
                         listing((b"fade", 2), (b"band", 3), (b"late", 1))
                         + created(b"fade") + created(b"band") + created(b"late"))
        late = one_stop_file(b"late", b"0.000000 1.000000 0.000000 1.000000")
        self.assertFolder(self.program_dir, dict(GRADIENTS_FILES, **{"late.ggr": late}))

    def test_several_files_anywhere_among_them(self):
        one_line, missing = fixture("one_line.svg"), os.path.join(self.root, "missing.svg")
        out = self.run_args(one_line, missing, "--xml", fixture("no_gradients.svg"))
        self.assertEqual(out, GRADIENTS_RUN + ERROR_1 + ERROR_3)
        self.assertFolder(self.program_dir, GRADIENTS_FILES)

    def test_alone_it_asks_for_the_path(self):
        out = self.run_interactive(os.fsencode(fixture("one_line.svg")) + b"\n", options=["--xml"])
        self.assertEqual(out, BANNER + GRADIENTS_RUN)
        self.assertFolder(self.cwd, GRADIENTS_FILES)
        self.assertFolder(self.program_dir, {})

    def test_a_file_named_like_the_option_is_a_drawing(self):
        shutil.copy(fixture("fade_band.svg"), os.path.join(self.cwd, "--xml"))
        self.assertEqual(self.run_args("--xml", fixture("one_line.svg")), GRADIENTS_RUN + ERROR_2)
        self.assertFolder(self.program_dir, GRADIENTS_FILES)

    def test_not_well_formed_writes_nothing(self):
        # Gradients before the fault are not written either.
        broken = os.path.join(self.root, "broken.svg")
        data = read_bytes(fixture("one_line.svg"))
        write_bytes(broken, data.replace(b"</g>", b"</h>"))
        column = data.index(b"</g>") + 3  # counted from 1, at the name after "</"
        self.assertEqual(self.run_args("--xml", broken, fixture("one_line.svg")),
                         ERROR_5 + b"line 1, column %d: mismatched tag" % column + GRADIENTS_RUN)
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
        self.assertEqual(out.read(), ERROR_5 + fault + GRADIENTS_RUN + b"\n")
        self.assertFolder(self.program_dir, GRADIENTS_FILES)
