"""Inputs and surroundings that break the usual assumptions: special files,
files cut short or failing to read, huge or binary content, a standard output
that is closed or no longer read, and the inputs that once found bugs.
Whatever happens, the program must not crash or hang, and only whole .ggr
files may be left."""

import ast
import ctypes
import fcntl
import gzip
import os
import resource
import select
import signal
import subprocess
import sys
import termios
import time
import unittest
import zlib

from tintaro_run import (BIN, SANITIZED, UNDER_VALGRIND, SandboxCase, blocked_reading, failing_read_env, gradient_svg,
                         obeying_file_modes, run)
from tintaro_testing import (ERROR_1, ERROR_2, ERROR_3, ERROR_11, FADE_GGR, FIXTURES, GRADIENTS_FILES,
                             GRADIENTS_RUN, LISTED_ID, LISTED_STOPS, SEPARATOR, STOP_COUNTS_FILES, TIMEOUT, created,
                             end_process, error_4, failure_lines, files_in, fixture, line_drawing, listing,
                             one_after_another, one_stop_file, read_bytes, reported, wait_until, write_bytes)

MB = 1 << 20
GRADIENTS = read_bytes(fixture("gradients.svg"))
# gradients.svg through the line that closes its first definitions block.
GRADIENTS_BLOCK = GRADIENTS[:GRADIENTS.index(b"  </defs>\n") + len(b"  </defs>\n")]
HEADER = listing()[:-len(b"\n\n" + SEPARATOR)]
ORANGE = b"1.000000 0.501961 0.000000 1.000000"

# Runs the program once from a fresh interpreter, so that RUSAGE_CHILDREN there
# covers this one run; prints (exit code, stdout, stderr, peak RSS in KiB).
MEASURED_RUN = """
import resource, subprocess, sys
result = subprocess.run(sys.argv[3:], executable=sys.argv[1], cwd=sys.argv[2], stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, start_new_session=True)
print(repr((result.returncode, result.stdout, result.stderr,
            resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)))
"""


def listed_stops(out):
    """Gradient id -> number of stops, from the listing of a run; a later gradient
    of the same id wins, as its file does."""
    stops = {}
    gradient_id = None
    for line in out.split(b"\n"):
        if line.startswith(LISTED_ID):
            gradient_id = line[len(LISTED_ID):]
        elif line.startswith(LISTED_STOPS):
            if gradient_id is not None:
                stops[gradient_id] = int(line[len(LISTED_STOPS):])
            gradient_id = None
    return stops


def check_ggr(test, name, content, stops):
    """A whole GGR file that GIMP loads, for a gradient of the given number of
    stops: header, name line, the segment count, then that many segment lines
    of 13 columns (exactly two stops) or 15 (any other number), and a final line
    feed. The segments run from 0 to 1, each starting where the one before ends,
    each middle between its ends; one stop gives one segment, n stops n - 1 to
    n + 1."""
    lines = content.split(b"\n")
    test.assertGreaterEqual(len(lines), 5, name)
    test.assertEqual(lines[0], b"GIMP Gradient", name)
    test.assertTrue(lines[1].startswith(b"Name: "), name)
    test.assertTrue(lines[2].isdigit(), name)
    segments = int(lines[2])
    test.assertEqual(len(lines), segments + 4, name)
    test.assertEqual(lines[-1], b"", name)
    if stops == 1:
        test.assertEqual(segments, 1, name)
    else:
        test.assertTrue(stops - 1 <= segments <= stops + 1, (name, stops, segments))
    end = 0.0
    for line in lines[3:-1]:
        columns = line.split(b" ")
        test.assertEqual(len(columns), 13 if stops == 2 else 15, name)
        left, middle, right = (float(column) for column in columns[:3])
        test.assertEqual(left, end, name)
        test.assertTrue(left <= middle <= right, (name, line))
        end = right
    test.assertEqual(end, 1.0, name)


class SpecialFileTest(SandboxCase):
    # A directory as the SVG path is covered in test_cli.py.

    def test_fifo_without_a_writer(self):
        fifo = os.path.join(self.root, "pipe.svg")
        os.mkfifo(fifo)
        # Opening must not wait for a writer; with none the file reads as empty.
        self.assertEqual(self.run_args(fifo, fixture("gradients.svg")), one_after_another(ERROR_2, GRADIENTS_RUN))
        self.assertFolder(self.program_dir, GRADIENTS_FILES)

    def test_unreadable_file(self):
        svg = os.path.join(self.root, "locked.svg")
        write_bytes(svg, GRADIENTS)
        os.chmod(svg, 0)
        preexec_fn = obeying_file_modes(self, ["cat", svg])
        out = self.run_args(svg, fixture("gradients.svg"), preexec_fn=preexec_fn)
        self.assertEqual(out, one_after_another(ERROR_1, GRADIENTS_RUN))
        self.assertFolder(self.program_dir, GRADIENTS_FILES)


class ReadErrorTest(SandboxCase):

    def test_a_read_error_fails_its_drawing_alone(self):
        block = 256 << 10  # what the program reads at a time
        svg, _ = gradient_svg(3000)
        # Stored, not deflated: the compressed file spans blocks as the plain one does.
        drawings = (("plain", "many.svg", svg), ("compressed", "many.svgz", gzip.compress(svg, 0)))
        for kind, name, data in drawings:
            self.assertGreater(len(data), 2 * block)
            path = os.path.join(self.root, name)
            write_bytes(path, data)
            # (where, the first byte that cannot be read)
            failures = (("the first read", 0), ("the second block", block),
                        ("inside the second block", block + 1000),
                        # Every byte was read: the read that would meet the end fails instead.
                        ("the read at the end", len(data)))
            for where, failing_at in failures:
                for options in ((), ("--xml",)):
                    with self.subTest(kind, where=where, options=options):
                        out_dir = os.path.join(self.root, "out-%s-%d%s" % (kind, failing_at, "".join(options)))
                        os.mkdir(out_dir)
                        out = self.run_args(*options, "-o", out_dir, path, fixture("fade_band.svg"),
                                            env=failing_read_env(self, path, failing_at))
                        self.assertEqual(out, one_after_another(ERROR_11 + os.fsencode(path), GRADIENTS_RUN))
                        self.assertEqual((out.errors, out.status),
                                         (reported(path, b"cannot read: Input/output error"), 1))
                        self.assertFolder(out_dir, GRADIENTS_FILES)


class CutShortTest(SandboxCase):
    """Files that end inside the definitions block: the lines read so far, plus
    the leftover of the failed read, still make a tree that is exported."""

    def test_exact_cuts(self):
        fade_end = GRADIENTS.index(b"    </linearGradient>\n") + len(b"    </linearGradient>\n")
        second_offset = GRADIENTS.index(b'offset="1"') + len(b'offset="1"')
        second_style = GRADIENTS.index(b'style="stop-color:#000080')
        # The cut stop has two records and no colour of its own: black, opaque,
        # at 0, so a hard edge at 0 and then black to 1.
        cut_stop = (b"GIMP Gradient\nName: fade\n2\n"
                    b"0.000000 0.000000 0.000000 1.000000 0.501961 0.000000 1.000000"
                    b" 0.000000 0.000000 0.000000 1.000000 0 0\n"
                    b"0.000000 0.500000 1.000000 0.000000 0.000000 0.000000 1.000000"
                    b" 0.000000 0.000000 0.000000 1.000000 0 0\n")
        # (case, bytes kept, output, files)
        cases = [
            ("after the opening line", GRADIENTS.index(b"     id=\"defs1\">"), ERROR_3, {}),
            ("after a closed gradient", fade_end, listing((b"fade", 2)) + created(b"fade"), {"fade.ggr": FADE_GGR}),
            # The last line, without a line feed, is read twice: the stop gets a
            # third record and still decodes.
            ("inside a stop, no line feed", second_offset, listing((b"fade", 2)) + created(b"fade"),
             {"fade.ggr": FADE_GGR}),
            # Cut inside a line: the stop has two records, read by SVG's rules.
            ("inside a line", second_style + len(b'style="stop-col'), listing((b"fade", 2)) + created(b"fade"),
             {"fade.ggr": cut_stop}),
        ]
        for case, size, expected_out, expected_files in cases:
            with self.subTest(case):
                self.new_sandbox()
                svg = os.path.join(self.root, "cut.svg")
                write_bytes(svg, GRADIENTS[:size])
                self.assertEqual(self.run_args(svg), expected_out)
                self.assertFolder(self.program_dir, expected_files)

    def test_every_cut_in_the_block(self):
        start = GRADIENTS.index(b"  <defs\n")
        ends = [i + 1 for i in range(start, len(GRADIENTS_BLOCK) - 1) if GRADIENTS[i] == ord("\n")]
        # Each cut after a line feed, and each cut in the middle of the next line.
        cuts = sorted(set(ends) | {(a + b) // 2 for a, b in zip(ends, ends[1:])})
        for size in cuts:
            with self.subTest(size=size):
                self.new_sandbox()
                svg = os.path.join(self.root, "cut.svg")
                write_bytes(svg, GRADIENTS[:size])
                out = self.run_args(svg)
                self.assertTrue(out == ERROR_3 or out.startswith(HEADER), out)
                written = files_in(self.program_dir)
                self.assertLessEqual(set(written), {"fade.ggr", "band.ggr"})
                stops = listed_stops(out)
                for name, content in written.items():
                    check_ggr(self, name, content, stops[os.fsencode(name[:-len(".ggr")])])
                self.assertFolder(self.cwd, {})


class LargeInputTest(SandboxCase):

    def test_huge_drawing_body_after_the_block_is_not_read(self):
        svg = os.path.join(self.root, "huge.svg")
        write_bytes(svg, GRADIENTS_BLOCK)
        os.truncate(svg, 1 << 30)  # sparse: a gigabyte of NUL bytes, no line feed
        measured = subprocess.run([sys.executable, "-c", MEASURED_RUN, BIN, self.cwd, self.argv0, svg],
                                  stdout=subprocess.PIPE, check=True, timeout=TIMEOUT).stdout
        code, out, errors, peak_kib = ast.literal_eval(measured.decode())
        self.assertEqual((code, errors), (0, b""))
        self.assertEqual(out, GRADIENTS_RUN + b"\n")
        self.assertFolder(self.program_dir, GRADIENTS_FILES)
        self.assertEqual(os.path.getsize(svg), 1 << 30)
        # Far below the file's size; the bound leaves room for a memory checker
        # wrapped around the program.
        self.assertLess(peak_kib * 1024, 256 * MB)

    def test_lines_of_several_megabytes(self):
        big = 4 * MB

        def insert(after, text):
            at = GRADIENTS.index(after) + len(after)
            return GRADIENTS[:at] + text + GRADIENTS[at:]

        cases = [
            ("before the block", insert(b"<svg\n", b'   data-x="' + b"x" * big + b'"\n')),
            ("an attribute that is not read",
             insert(b"    <linearGradient\n", b'       data-x="' + b"1," * (big // 2) + b'"\n')),
            ("an opacity and an offset with megabytes of digits",
             GRADIENTS.replace(b"stop-opacity:0.25;", b"stop-opacity:0.25" + b"0" * big + b";")
             .replace(b'offset="30%"', b'offset="30.' + b"0" * big + b'%"')),
            ("the last line, no line feed, the block not closed",
             GRADIENTS_BLOCK[:-len(b"  </defs>\n")] + b"x" * big),
        ]
        for case, svg_bytes in cases:
            with self.subTest(case):
                self.new_sandbox()
                svg = os.path.join(self.root, "long.svg")
                write_bytes(svg, svg_bytes)
                self.assertEqual(self.run_args(svg), GRADIENTS_RUN)
                self.assertFolder(self.program_dir, GRADIENTS_FILES)

    @unittest.skipIf(UNDER_VALGRIND or SANITIZED, "a gigabyte through the checkers takes too long, and they need "
                     "far more address space")
    def test_a_gigabyte_line_in_the_block_within_a_small_address_space(self):
        # An attribute line of the block itself, a gigabyte long, deflated
        # into a megabyte: read past, never held.
        compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
        chunk = b"x" * (16 * MB)
        data = compressor.compress(b'<defs\ndata-x="') + b"".join(compressor.compress(chunk) for _ in range(64))
        data += compressor.compress(b'"\n>\n' + line_drawing([b"long"])[len(b"<defs\n>\n"):]) + compressor.flush()
        self.assertLess(len(data), 2 * MB)
        long_line = os.path.join(self.root, "long.svgz")
        write_bytes(long_line, data)
        # A second drawing of several batches: the reader and writer threads
        # start, each wanting address space of its own.
        many = os.path.join(self.root, "many.svg")
        svg, files = gradient_svg(3000)
        write_bytes(many, svg)

        def limit_address_space():
            resource.setrlimit(resource.RLIMIT_AS, (256 * MB, 256 * MB))
        out = self.run_args("-o", self.cwd, long_line, many, preexec_fn=limit_address_space)
        ids = [b"g%05d" % i for i in range(3000)]
        self.assertEqual(out, one_after_another(listing((b"long", 1)) + created(b"long"),
                                                listing(*[(i, 3) for i in ids]) + b"".join(created(i) for i in ids)))
        self.assertEqual((out.errors, out.status), (b"", 0))
        self.assertFolder(self.cwd, dict(files, **{"long.ggr": one_stop_file(b"long", ORANGE)}))

    def test_id_of_several_megabytes(self):
        long_id = b"f" * (4 * MB)
        svg = os.path.join(self.root, "long.svg")
        write_bytes(svg, GRADIENTS.replace(b'id="fade">', b'id="' + long_id + b'">'))
        # Too long for a file name: the error names the whole file name tried.
        self.assertEqual(self.run_args(svg), listing((long_id, 2), (b"band", 3))
                         + error_4(os.path.join(self.program_dir, os.fsdecode(long_id) + ".ggr")) + created(b"band"))
        self.assertFolder(self.program_dir, {"band.ggr": GRADIENTS_FILES["band.ggr"]})


class BinaryContentTest(SandboxCase):

    def test_nul_bytes_and_invalid_utf8_anywhere(self):
        gradient_id = b"g\x00\xe9\xff/x"
        svg = os.path.join(self.root, "binary.svg")
        write_bytes(svg, (
            b"\xff\xfe<?xml \x00 version?>\n"
            b"<svg\n   id=\"\xc3\x28\x00\">\n"
            b"  <defs\n"
            b"     id=\"d\x00\xc0\xaf\">\n"
            b"    <linearGradient\n"
            b"       id=\"" + gradient_id + b"\">\n"
            b"      <stop\n"
            b"         style=\"stop-color:#ff8000;stop-opacity:0.5\x00junk\"\n"
            b"         offset=\"0.25\xff\"\n"
            b"         id=\"s\x00\xed\xa0\x80\" />\n"
            b"      <stop\n"
            b"         style=\"stop-color:rgb(1,2\x00,3);stop-opacity:1\"\n"
            b"         offset=\"100%\"\n"
            b"         id=\"s2\" />\n"
            b"    </linearGradient>\n"
            b"    <linear\x00Gradient\n"
            b"       id=\"hidden\">\n"
            b"      <stop\n"
            b"         style=\"stop-color:#00ff00;stop-opacity:1;\"\n"
            b"         offset=\"0\"\n"
            b"         id=\"s3\" />\n"
            b"    </linear\x00Gradient>\n"
            b"  </defs>\n"
            b"\x00\xff\x00 after the block\n"))
        self.assertEqual(self.run_args(svg), listing((gradient_id, 2)) + created(gradient_id, b"g____x.ggr"))
        # A NUL byte, or a byte of no UTF-8 character, makes a value invalid as
        # any stray byte does: the opacity 1, the offset 0 and the colour black
        # stand. The id stays byte for byte in the file, and in the file name
        # its NUL, its '/' and each byte of no UTF-8 character become '_'.
        self.assertFolder(self.program_dir, {
            "g____x.ggr": b"GIMP Gradient\nName: " + gradient_id + b"\n1\n"
            b"0.000000 0.500000 1.000000 1.000000 0.501961 0.000000 1.000000"
            b" 0.000000 0.000000 0.000000 1.000000 0 0\n"})

    def test_nul_bytes_are_part_of_the_line(self):
        gradient = (b"<linearGradient\nid=\"g\">\n<stop\nstyle=\"stop-color:#ff0000;stop-opacity:1;\"\n"
                    b"offset=\"0\"\nid=\"s\"/>\n</linearGradient>\n")
        cases = [
            ("after <defs", b"<defs\x00\n>\n" + gradient + b"</defs>\n", ERROR_2),
            ("before <defs", b"\x00<defs\n>\n" + gradient + b"</defs>\n", ERROR_2),
            ("in a gradient's name", b"<defs\n>\n" + gradient.replace(b"linearGradient", b"linearGradient\x00")
             + b"</defs>\n", ERROR_3),
            # Reading stops at "</defs>" only: this line before the block is ignored.
            ("after </defs>", b"</defs>\x00\n<defs\n>\n" + gradient + b"</defs>\n", listing((b"g", 1)) + created(b"g")),
        ]
        for case, svg_bytes, expected_out in cases:
            with self.subTest(case):
                self.new_sandbox()
                svg = os.path.join(self.root, "nul.svg")
                write_bytes(svg, svg_bytes)
                self.assertEqual(self.run_args(svg), expected_out)
                self.assertFolder(self.program_dir, {"g.ggr": one_stop_file(b"g")} if case == "after </defs>"
                                  else {})


def many_gradients(count):
    """A block of one-stop gradients g0000, g0001, ... and their files."""
    ids = [b"g%04d" % i for i in range(count)]
    files = {os.fsdecode(gradient_id + b".ggr"): one_stop_file(gradient_id) for gradient_id in ids}
    return line_drawing(ids, style=b"stop-color:#ff0000;stop-opacity:1"), files


class StandardOutputTest(SandboxCase):

    def test_closed_standard_descriptors(self):
        # A closed descriptor would be taken by the first file the program
        # opens: no console text may land in any file.
        for mode in ("argument", "interactive"):
            for closed in ((1,), (1, 2), (0, 1, 2)):
                with self.subTest(mode=mode, closed=closed):
                    self.new_sandbox()
                    svg = os.path.join(self.root, "gradients.svg")
                    write_bytes(svg, GRADIENTS)

                    def close():
                        for fd in closed:
                            os.close(fd)
                    if mode == "argument":
                        out = self.run_args(svg, os.path.join(self.root, "missing.svg"), svg, preexec_fn=close,
                                            checked=False)
                        self.assertEqual(out.status, 1)
                        target, other, files = self.program_dir, self.cwd, GRADIENTS_FILES
                    else:
                        # With standard input closed no path is read: no drawing named, no files.
                        out = self.run_interactive(os.fsencode(svg) + b"\n", preexec_fn=close, checked=False)
                        self.assertEqual(out.status, 2 if 0 in closed else 0)
                        target, other = self.cwd, self.program_dir
                        files = {} if 0 in closed else GRADIENTS_FILES
                    self.assertEqual(out, b"")
                    self.assertFolder(target, files)
                    self.assertFolder(other, {})
                    self.assertEqual(read_bytes(svg), GRADIENTS)

    def test_closed_descriptors_are_opened_on_the_null_device(self):
        read_end, write_end = os.pipe()
        stdin_name = os.readlink("/proc/self/fd/%d" % read_end)
        proc = subprocess.Popen([self.argv0], executable=BIN, cwd=self.cwd, stdin=read_end,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
                                preexec_fn=lambda: [os.close(1), os.close(2)])
        os.close(read_end)
        try:
            wait_until(lambda: blocked_reading(proc.pid, stdin_name), "it reads the path from standard input", proc)
            # Before anything else is opened: the prompt has been written by now.
            for fd in (1, 2):
                self.assertEqual(os.readlink("/proc/%d/fd/%d" % (proc.pid, fd)), "/dev/null")
            os.write(write_end, os.fsencode(fixture("gradients.svg")) + b"\n")
            os.close(write_end)
            write_end = None
            self.assertEqual(proc.wait(timeout=TIMEOUT), 0)
        finally:
            if write_end is not None:
                os.close(write_end)
            end_process(proc)
        self.assertFolder(self.cwd, GRADIENTS_FILES)

    def run_into(self, stdout, args, typed=None):
        """Runs the program with that standard output, typed on standard input
        (None: /dev/null); gives the exit status and standard error."""
        result = subprocess.run([self.argv0] + args, executable=BIN, cwd=self.cwd, input=typed,
                                stdin=subprocess.DEVNULL if typed is None else None, stdout=stdout,
                                stderr=subprocess.PIPE, start_new_session=True, timeout=TIMEOUT)
        return result.returncode, result.stderr

    def test_output_pipe_closed_from_the_start(self):
        # As `tintaro a.svg b.svg | true`: the console text is lost, no file
        # is, and that is no failure.
        for args, files in (([fixture("gradients.svg"), fixture("stop_counts.svg")],
                             dict(STOP_COUNTS_FILES, **GRADIENTS_FILES)), (["--help"], {}), (["--version"], {})):
            with self.subTest(args[0]):
                self.new_sandbox()
                read_end, write_end = os.pipe()
                os.close(read_end)
                try:
                    self.assertEqual(self.run_into(write_end, args), (0, b""))
                finally:
                    os.close(write_end)
                self.assertFolder(self.program_dir, files)

    def test_a_full_disk_under_standard_output(self):
        # Any other write error is told and fails the run; the files are
        # written whole all the same.
        full = b"tintaro: standard output: No space left on device\n"
        svg_bytes, many = many_gradients(300)
        svg = os.path.join(self.root, "many.svg")
        write_bytes(svg, svg_bytes)
        cases = [
            ("a run", [svg, fixture("gradients.svg")], None, self.program_dir, dict(many, **GRADIENTS_FILES)),
            ("a failing run", [os.path.join(self.root, "missing.svg"), fixture("gradients.svg")], None,
             self.program_dir, GRADIENTS_FILES),
            ("the interactive mode", [], os.fsencode(svg) + b"\n", self.cwd, many),
            ("--help", ["--help"], None, None, {}),
            ("--version", ["--version"], None, None, {}),
        ]
        for case, args, typed, folder, files in cases:
            with self.subTest(case):
                with open("/dev/full", "wb") as stdout:
                    code, errors = self.run_into(stdout, args, typed)
                failures = failure_lines(errors)
                self.assertEqual((code, failures[-1:]), (1, [full.rstrip(b"\n")]))
                self.assertEqual(errors.count(full), 1)
                if folder is not None:
                    self.assertFolder(folder, files)
                    for name in os.listdir(folder):
                        os.remove(os.path.join(folder, name))

    def test_output_pipe_that_is_no_longer_read(self):
        count = 300
        svg_bytes, files = many_gradients(count)
        # The listing fits the pipe; the messages of the export stage overflow it.
        whole = listing(*[(b"g%04d" % i, 1) for i in range(count)]) + b"".join(
            created(b"g%04d" % i) for i in range(count))
        # As `tintaro many.svg | head -c 1000`, whatever the program was started with.
        for case, sigpipe in (("broken pipe signal", signal.SIG_DFL), ("broken pipe signal ignored", signal.SIG_IGN)):
            with self.subTest(case):
                self.new_sandbox()
                svg = os.path.join(self.root, "many.svg")
                write_bytes(svg, svg_bytes)
                code, out = self.run_into_stalled_pipe(svg, 1000, sigpipe)
                self.assertEqual(out, whole[:1000])
                self.assertEqual(code, 0)
                self.assertFolder(self.program_dir, files)
                self.assertFolder(self.cwd, {})

    def run_into_stalled_pipe(self, svg, wanted, sigpipe):
        """Runs the program into a pipe of four pages, reads its first `wanted`
        bytes, stops reading until the pipe is full, then closes it and waits for
        the program to end. Gives the exit code and the bytes read."""
        read_end, write_end = os.pipe()
        fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 4 * 4096)
        capacity = fcntl.fcntl(write_end, fcntl.F_GETPIPE_SZ)
        # The pipe holds whole pages: the part of the first page already read,
        # and the end of each page that a console line did not fit, stay unused.
        full = capacity - wanted - capacity // 4096 * 128
        proc = subprocess.Popen([self.argv0, svg], executable=BIN, cwd=self.cwd, stdin=subprocess.DEVNULL,
                                stdout=write_end, stderr=subprocess.PIPE, start_new_session=True,
                                preexec_fn=lambda: signal.signal(signal.SIGPIPE, sigpipe))
        os.close(write_end)
        try:
            deadline = time.monotonic() + TIMEOUT
            out = b""
            while len(out) < wanted:
                self.assertLess(time.monotonic(), deadline, "the program wrote too little")
                if select.select([read_end], [], [], 0.1)[0]:
                    chunk = os.read(read_end, wanted - len(out))
                    self.assertTrue(chunk, "the program closed its output early")
                    out += chunk
            pending = ctypes.c_int(0)

            def pipe_full():
                fcntl.ioctl(read_end, termios.FIONREAD, pending)
                # The page model above is only an estimate: a program that sleeps
                # in a pipe write has met a full pipe in any case.
                return pending.value >= full or (pending.value > 0 and blocked_in_pipe_write(proc.pid))
            wait_until(pipe_full, "the pipe is full", proc)
            os.close(read_end)
            read_end = None
            code = proc.wait(timeout=TIMEOUT)
            self.assertEqual(proc.stderr.read(), b"")
            return code, out
        finally:
            if read_end is not None:
                os.close(read_end)
            end_process(proc)
            proc.stderr.close()


def blocked_in_pipe_write(pid):
    try:
        with open("/proc/%d/wchan" % pid) as f:
            return f.read().strip().endswith("pipe_write")
    except OSError:
        return False


class RegressionInputTest(SandboxCase):
    """Every input that once found a bug: the run ends normally, and only whole
    .ggr files land in the program's folder."""

    def test_each_regression_input(self):
        folder = os.path.join(FIXTURES, "regressions")
        inputs = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        if not inputs:
            self.skipTest("no regression inputs yet")
        for name in inputs:
            with self.subTest(name):
                self.new_sandbox()
                out = run([os.path.join(folder, name)], self.argv0, self.cwd)
                stops = listed_stops(out)
                for file_name, content in files_in(self.program_dir).items():
                    self.assertTrue(file_name.endswith(".ggr"), file_name)
                    gradient_id = content.split(b"\n")[1][len(b"Name: "):]
                    check_ggr(self, file_name, content, stops[gradient_id])
                self.assertEqual(sorted(os.listdir(self.root)), ["cwd", "program"])
                self.assertFolder(self.cwd, {})


if __name__ == "__main__":
    unittest.main()
