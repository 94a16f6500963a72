"""The drawings users have: compressed ones, radial gradients, folders, and
GIMP's own gradients folder as the place for the files."""

import gzip
import io
import os
import shutil
import unittest
import zlib

from tintaro_run import BIN, SANITIZED, UNDER_VALGRIND, SandboxCase, peak_of_run
from tintaro_testing import (ERROR_1, ERROR_3, ERROR_8, ERROR_9, ERROR_10, EXAMPLES, GRADIENTS_FILES,
                             GRADIENTS_RUN, created, files_in, fixture, line_drawing, listing, one_after_another,
                             one_stop_file, read_bytes, reported, write_bytes)

SUNSET = os.path.join(EXAMPLES, "sunset.svg")


def gz(data, name=""):
    """The bytes as gzip writes them; with a file name in the header where given."""
    out = io.BytesIO()
    with gzip.GzipFile(filename=name, mode="wb", fileobj=out) as f:
        f.write(data)
    return out.getvalue()


class CompressedTest(SandboxCase):

    def convert(self, svg_bytes, name, *options):
        path = os.path.join(self.root, name)
        write_bytes(path, svg_bytes)
        self.new_output()
        out = self.run_args(*options, "-o", self.out, path)
        return out, files_in(self.out), path

    def new_output(self):
        self.out = os.path.join(self.root, "out%d" % len(os.listdir(self.root)))
        os.mkdir(self.out)

    def test_the_example_compressed_gives_the_same_files(self):
        plain = read_bytes(SUNSET)
        for options in ((), ("--xml",)):
            with self.subTest(options=options):
                expected_out, expected_files, _ = self.convert(plain, "sunset.svg", *options)
                for case, data, name in (("gzip", gz(plain), "sunset.svgz"),
                                         ("a name in the header", gz(plain, "sunset.svg"), "named.svgz"),
                                         ("members one after another", gz(plain[:200]) + gz(plain[200:]), "two.svgz"),
                                         ("compressed, named .svg", gz(plain), "looks_plain.svg")):
                    out, files, _ = self.convert(data, name, *options)
                    self.assertEqual((out, files), (expected_out, expected_files), case)

    def test_damaged_streams(self):
        plain = read_bytes(SUNSET)
        whole = gz(plain)
        bad_check = whole[:-8] + bytes([whole[-8] ^ 1]) + whole[-7:]
        block_end = plain.index(b"</defs>")
        compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
        # Cut after the compressed bytes of the block: the line reading has
        # what it needs, yet the stream is not whole.
        after_block = compressor.compress(plain[:block_end + 8]) + compressor.flush(zlib.Z_FULL_FLUSH)
        inside_block = whole[:len(whole) // 3]
        # Both readings read a compressed drawing to its end before anything
        # of it counts: deflate decodes a damaged literal into other digits,
        # and only the check at the end tells.
        cases = [
            ("a damaged check", bad_check, b"incorrect data check"),
            ("cut after the definitions block", after_block, b"it ends too early"),
            ("cut inside the definitions block", inside_block, b"it ends too early"),
        ]
        for case, data, damage in cases:
            for options in ((), ("--xml",)):
                with self.subTest(case, options=options):
                    out, files, path = self.convert(data, "damaged.svgz", *options)
                    self.assertEqual((out, files), (ERROR_8 + os.fsencode(path), {}))
                    self.assertEqual(out.errors, reported(path, b"damaged compressed file: " + damage))

    @unittest.skipIf(UNDER_VALGRIND or SANITIZED, "a gigabyte through the checkers takes too long")
    def test_a_gigabyte_inside_a_megabyte(self):
        # A gigabyte of zero bytes on the first line, then the drawing.
        compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
        chunk = bytes(1 << 24)
        data = b"".join(compressor.compress(chunk) for _ in range(64))
        data += compressor.compress(b"\n" + read_bytes(SUNSET)) + compressor.flush()
        self.assertLess(len(data), 2 << 20)
        path = os.path.join(self.root, "huge.svgz")
        write_bytes(path, data)
        code, out, peak_kb = peak_of_run([BIN, self.argv0, path], self.cwd)
        self.assertEqual(code, 0)
        self.assertEqual(sorted(files_in(self.program_dir)), ["sea.ggr", "sunset.ggr"])
        self.assertLess(peak_kb, 64 << 10)


RADIAL_AND_LINEAR = (
    b'<defs\n>\n'
    b'<radialGradient\nid="glow">\n<stop\nstyle="stop-color:#ff0000;stop-opacity:1"\noffset="0"\nid="a" />\n'
    b'</radialGradient>\n'
    b'<linearGradient\nid="line">\n<stop\nstyle="stop-color:#00ff00;stop-opacity:1"\noffset="0"\nid="b" />\n'
    b'</linearGradient>\n'
    b'<radialGradient\nid="borrows"\nxlink:href="#glow" />\n'
    b'</defs>\n')
RADIAL_ONLY = (b'<defs\n>\n<radialGradient\nid="glow">\n'
               b'<stop\nstyle="stop-color:#ff0000;stop-opacity:1"\noffset="0"\nid="a" />\n'
               b'</radialGradient>\n</defs>\n')
GLOW = one_stop_file(b"glow")
LINE = one_stop_file(b"line", b"0.000000 1.000000 0.000000 1.000000")


class RadialTest(SandboxCase):

    def test_radial_gradients_where_asked(self):
        both = os.path.join(self.root, "both.svg")
        write_bytes(both, RADIAL_AND_LINEAR)
        only = os.path.join(self.root, "only.svg")
        write_bytes(only, RADIAL_ONLY)
        # (case, arguments, output, files)
        cases = [
            ("both kinds", ["--radial", both], listing((b"glow", 1), (b"line", 1)) + created(b"glow")
             + created(b"line"), {"glow.ggr": GLOW, "line.ggr": LINE}),
            ("both kinds, XML", ["--radial", "--xml", both], listing((b"glow", 1), (b"line", 1)) + created(b"glow")
             + created(b"line"), {"glow.ggr": GLOW, "line.ggr": LINE}),
            ("radials only", ["--radial", only], listing((b"glow", 1)) + created(b"glow"), {"glow.ggr": GLOW}),
            ("without the option: linear only", [both], listing((b"line", 1)) + created(b"line"),
             {"line.ggr": LINE}),
            # Nothing to convert, and no failure.
            ("without the option, radials only", [only], ERROR_3, {}),
        ]
        for case, args, expected_out, expected_files in cases:
            with self.subTest(case):
                self.new_sandbox()
                out = self.run_args(*args)
                self.assertEqual((out, out.status, out.errors), (expected_out, 0, b""))
                self.assertFolder(self.program_dir, expected_files)


class FolderTest(SandboxCase):

    def test_a_folder_converts_its_drawings(self):
        drawings = os.path.join(self.root, "drawings")
        os.makedirs(os.path.join(drawings, "sub"))
        shutil.copy(fixture("fade_band.svg"), os.path.join(drawings, "b.svg"))
        write_bytes(os.path.join(drawings, "A.SVGZ"), gz(RADIAL_AND_LINEAR))
        write_bytes(os.path.join(drawings, "notes.txt"), b"not a drawing")
        shutil.copy(SUNSET, os.path.join(drawings, "sub", "inner.svg"))  # not entered
        out = self.run_args(drawings)
        # In byte order: A.SVGZ before b.svg.
        self.assertEqual(out, one_after_another(listing((b"line", 1)) + created(b"line"), GRADIENTS_RUN))
        self.assertFolder(self.program_dir, dict(GRADIENTS_FILES, **{"line.ggr": LINE}))

    def test_a_folder_without_drawings(self):
        empty = os.path.join(self.root, "empty")
        os.mkdir(empty)
        write_bytes(os.path.join(empty, "x.txt"), b"")
        out = self.run_args(empty, fixture("gradients.svg"))
        self.assertEqual(out, one_after_another(ERROR_9 + os.fsencode(empty), GRADIENTS_RUN))
        self.assertEqual((out.errors, out.status), (reported(empty, b"no .svg or .svgz file in the folder"), 1))

    def test_folders_of_drawings_without_gradients(self):
        # What a folder of icons or sketches gives: nothing to convert is no failure.
        plain, more = os.path.join(self.root, "plain"), os.path.join(self.root, "more")
        for folder in (plain, more):
            os.mkdir(folder)
        shutil.copy(fixture("no_gradients.svg"), os.path.join(plain, "a.svg"))
        write_bytes(os.path.join(plain, "b.svgz"), gz(RADIAL_ONLY))
        write_bytes(os.path.join(more, "icon.svg"), b'<svg xmlns="http://www.w3.org/2000/svg"><rect/></svg>')
        out = self.run_args(plain, more)
        self.assertEqual((out, out.status, out.errors), (one_after_another(ERROR_3, ERROR_3, ERROR_3), 0, b""))
        self.assertFolder(self.program_dir, {})

    def test_wildcards_are_left_to_the_shell(self):
        # On Linux the shell expands them; an unexpanded pattern is a file name.
        shutil.copy(SUNSET, os.path.join(self.cwd, "a.svg"))
        self.assertEqual(self.run_args("*.svg"), ERROR_1)


class GimpFolderTest(SandboxCase):

    def profile_tree(self, *versions):
        config = os.path.join(self.root, "config")
        for version in versions:
            os.makedirs(os.path.join(config, "GIMP", version))
        return config

    def test_the_newest_profile_a_folder_per_drawing(self):
        config = self.profile_tree("2.8", "2.10")
        other = os.path.join(self.root, "other")
        os.mkdir(other)
        shutil.copy(fixture("fade_band.svg"), os.path.join(other, "sunset.svg"))
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        out = self.run_args("--gimp", SUNSET, os.path.join(other, "sunset.svg"), fixture("gradients.svg"), env=env)
        self.assertEqual(out.status, 0)
        gradients = os.path.join(config, "GIMP", "2.10", "gradients")
        # Two drawings of one name share a folder, and keep their files apart there.
        self.assertEqual(sorted(os.listdir(gradients)), ["gradients", "sunset"])
        self.assertEqual(sorted(os.listdir(os.path.join(gradients, "sunset"))),
                         ["band.ggr", "fade.ggr", "sea.ggr", "sunset.ggr"])
        self.assertFolder(os.path.join(gradients, "gradients"), GRADIENTS_FILES)
        self.assertEqual(os.listdir(os.path.join(config, "GIMP", "2.8")), [])
        self.assertFolder(self.program_dir, {})

    def test_folders_as_windows_makes_and_compares_them(self):
        config = self.profile_tree("2.10")
        drawings = {"Sun.svgz": gz(read_bytes(SUNSET)), "sun.svg": line_drawing([b"sunset"]),
                    "Ż.svg": read_bytes(fixture("fade_band.svg")), "ż.svg": line_drawing([b"fade"]),
                    "trail .svg": read_bytes(fixture("fade_band.svg")), "dot..svg": line_drawing([b"dot"])}
        for name, data in drawings.items():
            write_bytes(os.path.join(self.root, name), data)
        out = self.run_args("--gimp", *(os.path.join(self.root, name) for name in drawings),
                            env=dict(os.environ, XDG_CONFIG_HOME=config))
        self.assertEqual((out.status, out.errors), (0, b""))
        # Names that differ in case only share the first one's folder, and
        # keep their files apart there; trailing dots and blanks are dropped.
        for message in (created(b"sunset", b"sunset-2.ggr"), created(b"fade", b"fade-2.ggr"), created(b"dot")):
            self.assertIn(message, out)
        gradients = os.path.join(config, "GIMP", "2.10", "gradients")
        self.assertEqual(sorted(os.listdir(gradients)), ["Sun", "dot", "trail", "Ż"])
        orange = b"1.000000 0.501961 0.000000 1.000000"
        self.assertEqual(sorted(os.listdir(os.path.join(gradients, "Sun"))), ["sea.ggr", "sunset-2.ggr", "sunset.ggr"])
        self.assertEqual(read_bytes(os.path.join(gradients, "Sun", "sunset-2.ggr")), one_stop_file(b"sunset", orange))
        self.assertFolder(os.path.join(gradients, "Ż"), dict(GRADIENTS_FILES, **{"fade-2.ggr": one_stop_file(
            b"fade", orange)}))
        self.assertFolder(os.path.join(gradients, "trail"), GRADIENTS_FILES)
        self.assertEqual(os.listdir(os.path.join(gradients, "dot")), ["dot.ggr"])

    def test_no_profile_converts_nothing(self):
        config = self.profile_tree()
        looked_in = os.path.join(config, "GIMP")
        out = self.run_args("--gimp", SUNSET, env=dict(os.environ, XDG_CONFIG_HOME=config))
        self.assertEqual(out, ERROR_10 + os.fsencode(looked_in))
        why = b"no GIMP profile in the folder (GIMP makes one when it first starts)"
        self.assertEqual((out.status, out.errors), (1, reported(looked_in, why)))
        self.assertFolder(self.program_dir, {})

    def test_no_home_names_the_folder_as_written(self):
        env = {name: value for name, value in os.environ.items() if name not in ("HOME", "XDG_CONFIG_HOME")}
        out = self.run_args("--gimp", SUNSET, env=env)
        self.assertEqual((out, out.status), (ERROR_10 + b"$HOME/.config/GIMP", 1))
        self.assertFolder(self.program_dir, {})

    def test_not_with_output(self):
        out = self.run_args("--gimp", "-o", self.cwd, SUNSET)
        self.assertEqual((out.status, out.errors.split(b"\n")[0]),
                         (2, b"tintaro: options '--gimp' and '--output' exclude each other"))


if __name__ == "__main__":
    unittest.main()
