"""The .ggr files as they land on the file system: contents, names, where they
go, and what a failed write leaves behind."""

import itertools
import os
import resource
import shlex
import signal
import stat
import unittest

from tintaro_run import WRITERS, SandboxCase, obeying_file_modes, writer_env
from tintaro_testing import (BAND_GGR, BANNER, GRADIENTS_FILES, GRADIENTS_RUN, SKIPPED, STOP_COUNTS_FILES,
                             STOP_COUNTS_RUN, created, error_4, fixture, listing, one_stop_file, read_bytes,
                             write_bytes)


def limit_file_size(limit):
    """For preexec_fn: a file-size limit, with SIGXFSZ at its default (which
    ends a program that does not ignore it itself)."""
    def apply():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
    return apply


class FileContentTest(SandboxCase):

    def test_worked_examples_in_both_modes(self):
        for mode in ("argument", "interactive"):
            with self.subTest(mode):
                self.new_sandbox()
                if mode == "argument":
                    out, target, other = self.run_args(fixture("gradients.svg")), self.program_dir, self.cwd
                    self.assertEqual(out, GRADIENTS_RUN)
                else:
                    out = self.run_interactive(os.fsencode(fixture("gradients.svg")) + b"\n")
                    target, other = self.cwd, self.program_dir
                    self.assertEqual(out, BANNER + GRADIENTS_RUN)
                self.assertFolder(target, GRADIENTS_FILES)
                self.assertFolder(other, {})

    def test_stop_counts(self):
        # One stop, two short of both ends, three in order, five out of order
        # (tintaro_testing.STOP_COUNTS_FILES says how each file comes about).
        self.assertEqual(self.run_args(fixture("stop_counts.svg")), STOP_COUNTS_RUN)
        self.assertFolder(self.program_dir, STOP_COUNTS_FILES)

    def test_colour_forms(self):
        # CSS Color 4's forms, converted to sRGB (the values worked out from its
        # formulas), currentColor and inherit from the gradient, children that
        # are no stops passed over, the editor's two notations read by the
        # rules: the same files in both readings.
        files = {
            "modern.ggr": b"GIMP Gradient\nName: modern\n2\n"
                          b"0.000000 0.250000 0.500000 1.000000 0.000000 0.000000 0.500000"
                          b" 0.000000 1.000000 0.000000 0.500000 0 0 0 0\n"
                          b"0.500000 0.750000 1.000000 0.000000 1.000000 0.000000 0.500000"
                          b" 0.000000 0.000000 1.000000 1.000000 0 0 0 0\n",
            "lab.ggr": b"GIMP Gradient\nName: lab\n3\n"
                       b"0.000000 0.125000 0.250000 0.466327 0.466327 0.466327 1.000000"
                       b" 0.796243 0.479815 0.396562 1.000000 0 0 0 0\n"
                       b"0.250000 0.375000 0.500000 0.796243 0.479815 0.396562 1.000000"
                       b" 0.388573 0.388573 0.388573 1.000000 0 0 0 0\n"
                       b"0.500000 0.750000 1.000000 0.388573 0.388573 0.388573 1.000000"
                       b" 0.821993 0.516237 0.610815 0.200000 0 0 0 0\n",
            "spaces.ggr": b"GIMP Gradient\nName: spaces\n3\n"
                          b"0.000000 0.150000 0.300000 1.000000 0.500000 0.000000 1.000000"
                          b" 0.473738 0.603751 0.710276 1.000000 0 0 0 0\n"
                          b"0.300000 0.450000 0.600000 0.473738 0.603751 0.710276 1.000000"
                          b" 0.000000 0.659523 0.740505 1.000000 0 0 0 0\n"
                          b"0.600000 0.800000 1.000000 0.000000 0.659523 0.740505 1.000000"
                          b" 0.461746 0.648516 0.741567 1.000000 0 0 0 0\n",
            "current.ggr": b"GIMP Gradient\nName: current\n2\n"
                           b"0.000000 0.250000 0.500000 0.000000 1.000000 0.000000 1.000000"
                           b" 0.000000 0.000000 1.000000 1.000000 0 0 0 0\n"
                           b"0.500000 0.750000 1.000000 0.000000 0.000000 1.000000 1.000000"
                           b" 1.000000 0.000000 0.000000 0.500000 0 0 0 0\n",
            "legacy.ggr": b"GIMP Gradient\nName: legacy\n2\n"
                          b"0.000000 0.125000 0.250000 1.000000 0.501961 0.000000 0.500000"
                          b" 1.000000 0.501961 0.000000 0.500000 0 0\n"
                          b"0.250000 0.625000 1.000000 1.000000 0.501961 0.000000 0.500000"
                          b" 1.000000 0.000000 0.000000 0.500000 0 0\n",
        }
        ids = (b"modern", b"lab", b"spaces", b"current", b"legacy")
        expected_out = listing((b"modern", 3), (b"lab", 4), (b"spaces", 4), (b"current", 3), (b"legacy", 2))
        expected_out += b"".join(created(gradient_id) for gradient_id in ids)
        for options in ([], ["--xml"]):
            with self.subTest(options=options):
                self.new_sandbox()
                self.assertEqual(self.run_args(*options, fixture("colour_forms.svg")), expected_out)
                self.assertFolder(self.program_dir, files)

    def test_existing_longer_file_is_fully_replaced(self):
        write_bytes(os.path.join(self.program_dir, "fade.ggr"), b"old content\n" * 100)
        self.assertEqual(self.run_args(fixture("gradients.svg")), GRADIENTS_RUN)
        self.assertFolder(self.program_dir, GRADIENTS_FILES)


class FileNameTest(SandboxCase):

    def test_ids_that_are_no_plain_file_names(self):
        out = self.run_args(fixture("odd_ids.svg"))
        self.assertEqual(out, listing((b"", 1), (b"../up", 1), (b"/abs", 1), (b"back\\slash", 1),
                                      (b"c:colon", 1), (None, 1), (b"dup", 1), (b"dup", 2))
                         + created(b"", b"_.ggr") + created(b"../up", b"_.._up.ggr") + created(b"/abs", b"_abs.ggr")
                         + created(b"back\\slash", b"back_slash.ggr") + created(b"c:colon", b"c_colon.ggr") + SKIPPED
                         + created(b"dup") + created(b"dup", b"dup-2.ggr"))
        # The messages and the Name lines keep the ids as written; only the file names change.
        self.assertFolder(self.program_dir, {
            "_.ggr": one_stop_file(b""),
            "_.._up.ggr": one_stop_file(b"../up"),
            "_abs.ggr": one_stop_file(b"/abs"),
            "back_slash.ggr": one_stop_file(b"back\\slash"),
            "c_colon.ggr": one_stop_file(b"c:colon"),
            # Each of the two keeps its file; the second one's first stop at
            # 0.25 gets a flat segment before it.
            "dup.ggr": one_stop_file(b"dup"),
            "dup-2.ggr": b"GIMP Gradient\nName: dup\n2\n"
                         b"0.000000 0.125000 0.250000 0.000000 0.000000 1.000000 1.000000"
                         b" 0.000000 0.000000 1.000000 1.000000 0 0\n"
                         b"0.250000 0.625000 1.000000 0.000000 0.000000 1.000000 1.000000"
                         b" 0.000000 0.000000 1.000000 0.500000 0 0\n",
        })
        self.assertEqual(sorted(os.listdir(self.root)), ["cwd", "program"])
        self.assertFolder(self.cwd, {})

    def test_control_bytes_in_an_id(self):
        gradient_id = b"n\x00u\x1fl\tx"
        svg = os.path.join(self.root, "control.svg")
        write_bytes(svg, b'<defs\nid="defs1">\n<linearGradient\nid="' + gradient_id + b'">\n<stop\n'
                         b'style="stop-color:#ff0000;stop-opacity:1;"\noffset="0"\nid="stop1" />\n'
                         b"</linearGradient>\n</defs>\n")
        self.assertEqual(self.run_args(svg), listing((gradient_id, 1)) + created(gradient_id, b"n_u_l_x.ggr"))
        self.assertFolder(self.program_dir, {"n_u_l_x.ggr": one_stop_file(gradient_id)})

    def test_line_ends_in_an_id_leave_the_name_line_one_line(self):
        # GIMP refuses a file whose Name line an id cuts: CR and LF are blanks
        # there; the console and the file name keep their own rules. A CR can
        # stand inside a line of the editor's layout, both with --xml.
        xml = os.path.join(self.root, "xml.svg")
        write_bytes(xml, b'<svg><linearGradient id="a&#10;3&#13;&#10;x"><stop offset="0" style="stop-color:red"/>'
                         b'</linearGradient></svg>')
        lines = os.path.join(self.root, "lines.svg")
        write_bytes(lines, b'<defs\n>\n<linearGradient\nid="c\rr">\n<stop\noffset="0"\n'
                           b'style="stop-color:#ff0000;stop-opacity:1" />\n</linearGradient>\n</defs>\n')
        cases = [(["--xml", xml], b"a\n3\r\nx", b"a_3__x.ggr", b"a 3  x"), ([lines], b"c\rr", b"c_r.ggr", b"c r")]
        for args, gradient_id, file_name, name_line in cases:
            with self.subTest(file_name):
                self.new_sandbox()
                self.assertEqual(self.run_args(*args), listing((gradient_id, 1)) + created(gradient_id, file_name))
                self.assertFolder(self.program_dir, {os.fsdecode(file_name): one_stop_file(name_line)})


class WriteFailureTest(SandboxCase):
    """Each failure gives ERROR nr. 4 with the name tried, leaves no partial or
    temporary file and no changed file, and the other gradient is still written."""

    def test_prefix_folder_does_not_exist(self):
        missing = os.path.join(self.root, "missing")
        out = self.run_args(fixture("gradients.svg"), argv0=os.path.join(missing, "tintaro"))
        self.assertEqual(out, listing((b"fade", 2), (b"band", 3))
                         + error_4(os.path.join(missing, "fade.ggr")) + error_4(os.path.join(missing, "band.ggr")))
        self.assertEqual(sorted(os.listdir(self.root)), ["cwd", "program"])
        self.assertFolder(self.program_dir, {})
        self.assertFolder(self.cwd, {})

    def test_target_is_a_directory(self):
        for mode in ("argument", "interactive"):
            with self.subTest(mode):
                self.new_sandbox()
                target = self.program_dir if mode == "argument" else self.cwd
                blocker = os.path.join(target, "fade.ggr")
                os.mkdir(blocker)
                write_bytes(os.path.join(blocker, "inside"), b"kept\n")
                if mode == "argument":
                    out = self.run_args(fixture("gradients.svg"))
                    start, failure = b"", error_4(blocker)
                else:
                    out = self.run_interactive(os.fsencode(fixture("gradients.svg")))
                    start, failure = BANNER, error_4("fade.ggr")  # no prefix in this mode
                self.assertEqual(out, start + listing((b"fade", 2), (b"band", 3)) + failure + created(b"band"))
                self.assertFolder(target, {"fade.ggr": "<dir>", "band.ggr": BAND_GGR})
                self.assertFolder(blocker, {"inside": b"kept\n"})

    def test_file_size_limit(self):
        # As under `ulimit -f 16`: fade.ggr and band.ggr fit, wide.ggr (200
        # stops) does not. The limit stays above what a memory checker logs.
        limit = 16 * 1024
        stops = b"".join(b'<stop\nstyle="stop-color:#102030;stop-opacity:1"\noffset="%d%%"\nid="s%d" />\n' % (i // 2, i)
                         for i in range(200))
        svg_bytes = read_bytes(fixture("gradients.svg")).replace(
            b"  </defs>", b'<linearGradient\nid="wide">\n' + stops + b"</linearGradient>\n  </defs>", 1)
        for writer, existing in itertools.product(WRITERS, (None, b"old wide\n")):
            with self.subTest(writer=writer, existing=existing):
                self.new_sandbox()
                svg = os.path.join(self.root, "wide.svg")
                write_bytes(svg, svg_bytes)
                wide = os.path.join(self.program_dir, "wide.ggr")
                if existing is not None:
                    write_bytes(wide, existing)
                out = self.run_args(svg, preexec_fn=limit_file_size(limit), env=writer_env(self, writer))
                self.assertEqual(out, listing((b"fade", 2), (b"band", 3), (b"wide", 200)) + created(b"fade")
                                 + created(b"band") + error_4(wide))
                expected = dict(GRADIENTS_FILES)
                if existing is not None:
                    expected["wide.ggr"] = existing
                self.assertFolder(self.program_dir, expected)
                self.assertFolder(self.cwd, {})


def folder_of_length(base, length):
    """A new folder under base whose path is exactly length bytes long."""
    path = base
    while length - len(path) - 1 > 200:
        path = os.path.join(path, "d" * 100)
    path = os.path.join(path, "d" * (length - len(path) - 1))
    os.makedirs(path)
    return path


class ExistingTargetTest(SandboxCase):
    """What already stands where a .ggr file goes."""

    def test_read_only_file_is_kept(self):
        fade = os.path.join(self.program_dir, "fade.ggr")
        write_bytes(fade, b"keep me\n")
        os.chmod(fade, 0o444)
        preexec_fn = obeying_file_modes(self, ["sh", "-c", ": >>" + shlex.quote(fade)])
        out = self.run_args(fixture("gradients.svg"), preexec_fn=preexec_fn)
        self.assertEqual(out, listing((b"fade", 2), (b"band", 3)) + error_4(fade) + created(b"band"))
        self.assertFolder(self.program_dir, {"fade.ggr": b"keep me\n", "band.ggr": BAND_GGR})
        self.assertEqual(stat.S_IMODE(os.stat(fade).st_mode), 0o444)

    def test_links_and_special_files_are_replaced_not_written_through(self):
        # A regular file keeps its permission bits; anything else gives way to
        # a regular file with the mode a new file gets under the umask.
        def regular_file(mode):
            def make(target, root):
                write_bytes(target, b"old\n")
                os.chmod(target, mode)
            return make

        # (case, what stands at the target, umask, mode of the new file)
        cases = [
            ("symlink to /dev/null", lambda target, root: os.symlink("/dev/null", target), 0o022, 0o644),
            ("symlink to /dev/null, umask 077", lambda target, root: os.symlink("/dev/null", target), 0o077, 0o600),
            ("dangling symlink", lambda target, root: os.symlink(os.path.join(root, "nowhere"), target), 0o022,
             0o644),
            ("symlink to a file elsewhere", lambda target, root: os.symlink(os.path.join(root, "elsewhere"), target),
             0o027, 0o640),
            ("FIFO", lambda target, root: os.mkfifo(target, 0o600), 0o002, 0o664),
            ("regular file of mode 0604", regular_file(0o604), 0o077, 0o604),
        ]
        for writer, (case, make, umask, mode) in itertools.product(WRITERS, cases):
            with self.subTest(case, writer=writer):
                self.new_sandbox()
                elsewhere = os.path.join(self.root, "elsewhere")
                write_bytes(elsewhere, b"not mine\n")
                fade = os.path.join(self.program_dir, "fade.ggr")
                make(fade, self.root)
                out = self.run_args(fixture("gradients.svg"), preexec_fn=lambda: os.umask(umask),
                                    env=writer_env(self, writer))
                self.assertEqual(out, GRADIENTS_RUN)
                self.assertFolder(self.program_dir, GRADIENTS_FILES)
                info = os.lstat(fade)
                self.assertTrue(stat.S_ISREG(info.st_mode))
                self.assertEqual(oct(stat.S_IMODE(info.st_mode)), oct(mode))
                self.assertEqual(sorted(os.listdir(self.root)), ["cwd", "elsewhere", "program"])
                self.assertEqual(read_bytes(elsewhere), b"not mine\n")
                self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))

    def test_paths_as_long_as_a_path_may_be(self):
        # Target paths of 4,089 to 4,095 bytes: the temporary file beside an
        # existing target has a name longer than "fade.ggr", so its full path
        # would be too long.
        for length in (4089, 4095):
            for existing in (False, True):
                with self.subTest(length=length, existing=existing):
                    self.new_sandbox()
                    folder = folder_of_length(self.program_dir, length - len("/fade.ggr"))
                    if existing:
                        for name in GRADIENTS_FILES:
                            write_bytes(os.path.join(folder, name), b"old\n")
                    out = self.run_args(fixture("gradients.svg"), argv0=os.path.join(folder, "tintaro"))
                    self.assertEqual(out, GRADIENTS_RUN)
                    self.assertFolder(folder, GRADIENTS_FILES)


if __name__ == "__main__":
    unittest.main()
