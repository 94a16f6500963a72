"""The drawings users have: compressed ones, radial gradients, folders, and
GIMP's own gradients folder as the place for the files."""

import gzip
import io
import os
import shutil
import unittest
import zlib

from tintaro_run import BIN, SANITIZED, UNDER_VALGRIND, SandboxCase, gradient_svg, peak_of_run
from tintaro_testing import (ERROR_1, ERROR_2, ERROR_3, ERROR_5, ERROR_8, ERROR_9, ERROR_10, EXAMPLES, GRADIENTS_FILES,
                             GRADIENTS_RUN, SKIPPED, created, files_in, fixture, gimp_folder, line_drawing, listing,
                             one_after_another, one_stop_file, read_bytes, reported, write_bytes)

SUNSET = os.path.join(EXAMPLES, "sunset.svg")
SUNSET_RUN = listing((b"sunset", 3), (b"sea", 2)) + created(b"sunset") + created(b"sea")


def gz(data, name=""):
    """The bytes as gzip writes them; with a file name in the header where given."""
    out = io.BytesIO()
    with gzip.GzipFile(filename=name, mode="wb", fileobj=out) as f:
        f.write(data)
    return out.getvalue()


CLEAN, DAMAGED, NOT_GZIP = "clean", "damaged", "not gzip"
HEADER = 10  # ID1, ID2, CM, FLG, MTIME (4 bytes), XFL, OS
NAME = b"drawing.svg\0"


def damage_fixture():
    """A gzip stream, with NAME in its header, of a few hundred gradients in a
    definitions block followed by other elements; the (start, end) of the
    deflate data of the block and of what follows it; what it holds; and the
    gradients' files."""
    svg, files = gradient_svg(300)
    rest = b"".join(b'<rect\nid="r%d"\nwidth="%d"\nheight="%d" />\n' % (i, i * 7 % 101, i * 13 % 97)
                    for i in range(300))
    block_text, rest_text = b"<svg\n>\n" + svg, rest + b"</svg>\n"
    content = block_text + rest_text
    header = b"\x1f\x8b\x08\x08" + bytes(4) + b"\x02\x03" + NAME
    # Raw deflate, flushed to a byte at the block's end, so that its data and
    # the data after it lie apart.
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    block = deflate.compress(block_text) + deflate.flush(zlib.Z_FULL_FLUSH)
    after = deflate.compress(rest_text) + deflate.flush()
    trailer = zlib.crc32(content).to_bytes(4, "little") + len(content).to_bytes(4, "little")
    block_start, after_start = len(header), len(header) + len(block)
    return (header + block + after + trailer, (block_start, after_start), (after_start, after_start + len(after)),
            content, dict(files))


def flipped(data, at, bit):
    return data[:at] + bytes([data[at] ^ (1 << bit)]) + data[at + 1:]


def gunzipped(data):
    """What gzip makes of the bytes: their content (members one after another,
    zero bytes padding after a member), the bytes themselves where they are no
    gzip stream, None where the stream is damaged."""
    if data[:2] != b"\x1f\x8b":
        return data
    content = b""
    while data:
        stream = zlib.decompressobj(31)
        try:
            content += stream.decompress(data) + stream.flush()
        except zlib.error:
            return None
        if not stream.eof:
            return None
        data = stream.unused_data.lstrip(b"\0")
    return content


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
        return self.out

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

    def test_bit_flips_and_cuts(self):
        stream, block, after, content, clean_files = damage_fixture()
        end = len(stream)
        crc, size = end - 8, end - 4
        # (case, the byte and the bit flipped, what the program makes of it: the
        # clean drawing's files, a damaged stream, or no gzip stream at all,
        # which is read as it is)
        flips = [
            ("ID1", 0, 0, NOT_GZIP), ("ID2", 1, 7, NOT_GZIP),
            ("CM", 2, 0, DAMAGED),
            ("FLG: FTEXT, a hint only", 3, 0, CLEAN), ("FLG: FHCRC", 3, 1, DAMAGED), ("FLG: FEXTRA", 3, 2, DAMAGED),
            ("FLG: FNAME cleared", 3, 3, DAMAGED), ("FLG: FCOMMENT", 3, 4, DAMAGED),
            ("FLG: a reserved bit", 3, 5, DAMAGED), ("FLG: the top reserved bit", 3, 7, DAMAGED),
            ("MTIME, low byte", 4, 0, CLEAN), ("MTIME, high byte", 7, 7, CLEAN),
            ("XFL", 8, 1, CLEAN), ("OS", 9, 3, CLEAN),
            ("FNAME, a letter", HEADER + 2, 5, CLEAN), ("FNAME, its terminating zero", HEADER + len(NAME) - 1, 0,
                                                        DAMAGED),
            ("the first block's header bits", block[0], 0, DAMAGED), ("the first block's type", block[0], 1, DAMAGED),
        ]
        # Across the deflate data of the definitions block and of what follows it.
        for part, (start, stop) in (("inside the block", block), ("after the block", after)):
            for i, at in enumerate(range(start + 3, stop - 1, (stop - start) // 7)):
                flips.append(("deflate data %s, byte %d" % (part, at - start), at, i % 8, DAMAGED))
        flips += [("CRC, bit 0", crc, 0, DAMAGED), ("CRC, top bit", crc + 3, 7, DAMAGED),
                  ("ISIZE, bit 0", size, 0, DAMAGED), ("ISIZE, top bit", size + 3, 7, DAMAGED)]
        cases = [(case, flipped(stream, at, bit), expected) for case, at, bit, expected in flips]
        cuts = [("the magic bytes alone", 2), ("inside the header", 9), ("inside the name", HEADER + 3),
                ("the header alone", block[0]), ("inside the block's data", (block[0] + block[1]) // 2),
                ("right after the block's data", block[1]), ("inside the data after the block", after[0] + 5),
                ("no trailer", crc), ("half the CRC", crc + 2), ("no ISIZE", size), ("the last byte", end - 1)]
        cases += [("cut: " + case, stream[:at], DAMAGED) for case, at in cuts]
        cases += [("zero padding after the member", stream + bytes(1000), CLEAN),
                  ("an empty member after it", stream + gz(b""), CLEAN),
                  ("a byte of something else after the member", stream + b"\x01", DAMAGED)]
        plain = os.path.join(self.root, "clean.svg")
        write_bytes(plain, content)
        for options in ((), ("--xml",)):
            clean_out = self.run_args(*options, "-o", self.new_output(), plain)
            self.assertEqual((clean_out.status, files_in(self.out)), (0, clean_files))
            for case, data, expected in cases:
                with self.subTest(case, options=options):
                    self.assertEqual(gunzipped(data), {CLEAN: content, DAMAGED: None, NOT_GZIP: data}[expected],
                                     "not what gzip makes of the case's bytes")
                    out, files, path = self.convert(data, "flipped.svgz", *options)
                    if expected == CLEAN:
                        self.assertEqual((out, out.errors, files), (clean_out, b"", clean_files))
                    elif expected == DAMAGED:
                        self.assertEqual((out, files), (ERROR_8 + os.fsencode(path), {}))
                        self.assertTrue(out.errors.startswith(reported(path, b"damaged compressed file: ")[:-1]),
                                        out.errors)
                    else:
                        self.assertTrue(out.startswith(ERROR_5 if options else ERROR_2), out[:200])
                        self.assertEqual(files, {})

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


def one_gradient_run(gradient_id):
    """What a drawing of line_drawing([gradient_id]) prints."""
    return listing((gradient_id, 1)) + created(gradient_id)


class RecursiveTest(SandboxCase):
    """-r: folders with their subfolders, as the same drawings named one by one."""

    def new_output(self):
        folder = os.path.join(self.root, "out%d" % len(os.listdir(self.root)))
        os.mkdir(folder)
        return folder

    def tree(self):
        """A tree of one-gradient drawings (file -> id): hidden folders and
        files, a link to a folder and a loop of links, folders without
        drawings. Gives the tree and the files -r takes, in its order."""
        tree = os.path.join(self.root, "tree")
        drawings = {"z.svg": b"z", "B.SVGZ": b"B", ".dot.svg": b"dot", "b/m.svg": b"b_m", "b/deep/n.svg": b"b_n",
                    "a/k.svg": b"a_k", "a/.hidden/h.svg": b"hidden", ".git/x.svg": b"git", "c/q.svg": b"c_q",
                    "c/r.svgz": b"c_r"}
        for name, gradient_id in drawings.items():
            path = os.path.join(tree, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            data = line_drawing([gradient_id])
            write_bytes(path, gz(data) if name.lower().endswith("z") else data)
        os.makedirs(os.path.join(tree, "empty", "none"))
        write_bytes(os.path.join(tree, "notes.txt"), b"not a drawing")
        os.symlink(os.path.join(tree, "a"), os.path.join(tree, "c", "to_a"))
        os.symlink(tree, os.path.join(tree, "b", "deep", "loop"))
        os.symlink(os.path.join("..", "c"), os.path.join(tree, "a", "to_c"))
        # In each folder its drawings (hidden ones too) in byte order, then
        # its subfolders: no hidden one, no link.
        order = [".dot.svg", "B.SVGZ", "z.svg", "a/k.svg", "b/m.svg", "b/deep/n.svg", "c/q.svg", "c/r.svgz"]
        return tree, [os.path.join(tree, name) for name in order], [drawings[name] for name in order]

    def test_a_tree_as_its_drawings_named_one_by_one(self):
        tree, drawings, ids = self.tree()
        # A link given is followed: b's drawings again, the same bytes into the same files.
        typed = os.path.join(self.root, "typed")
        os.symlink(os.path.join(tree, "b"), typed)
        walked, named = self.new_output(), self.new_output()
        out = self.run_args("-r", "-o", walked, tree, typed)
        one_by_one = self.run_args("-o", named, *drawings, os.path.join(typed, "m.svg"),
                                   os.path.join(typed, "deep", "n.svg"))
        self.assertEqual((out, out.errors, out.status), (one_by_one, b"", 0))
        self.assertEqual(files_in(walked), files_in(named))
        self.assertEqual(out, one_after_another(*(one_gradient_run(i) for i in ids + [b"b_m", b"b_n"])))
        # Without -r a folder gives only the drawings directly in it.
        flat = self.run_args("-o", self.new_output(), tree)
        self.assertEqual(flat, one_after_another(*(one_gradient_run(i) for i in ids[:3])))

    def test_a_tree_without_drawings(self):
        # Drawings in hidden folders and behind links do not count.
        bare = os.path.join(self.root, "bare")
        os.makedirs(os.path.join(bare, "x", "y"))
        os.makedirs(os.path.join(bare, "x", ".cache"))
        write_bytes(os.path.join(bare, "x", ".cache", "h.svg"), line_drawing([b"h"]))
        write_bytes(os.path.join(bare, "x", "y", "notes.txt"), b"")
        os.symlink(EXAMPLES, os.path.join(bare, "examples"))
        write_bytes(os.path.join(self.root, "g.svg"), line_drawing([b"g"]))
        out = self.run_args("-r", "-o", self.new_output(), bare, os.path.join(self.root, "g.svg"))
        self.assertEqual(out, one_after_another(ERROR_9 + os.fsencode(bare), one_gradient_run(b"g")))
        self.assertEqual((out.errors, out.status), (reported(bare, b"no .svg or .svgz file in the folder"), 1))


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

    def test_folders_only_for_drawings_that_give_files(self):
        config = self.profile_tree("2.10")
        gradients = os.path.join(config, "GIMP", "2.10", "gradients")
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        missing = os.path.join(self.root, "missing.svg")
        no_ids = os.path.join(self.root, "no_ids.svg")
        write_bytes(no_ids, line_drawing([b"x"]).replace(b'id="x"', b'name="x"'))
        nothing = [fixture("no_gradients.svg"), missing, no_ids]
        # The folder line comes once, before the first drawing, with or without files.
        out = self.run_args("--gimp", *nothing, env=env)
        self.assertEqual(out, gimp_folder(gradients) + one_after_another(ERROR_3, ERROR_1, listing((None, 1))
                                                                         + SKIPPED))
        self.assertEqual((out.status, os.listdir(os.path.join(config, "GIMP", "2.10"))), (1, []))
        out = self.run_args("--gimp", *nothing, fixture("gradients.svg"), env=env)
        self.assertEqual(out, gimp_folder(gradients) + one_after_another(ERROR_3, ERROR_1, listing((None, 1))
                                                                         + SKIPPED, GRADIENTS_RUN))
        self.assertEqual(os.listdir(gradients), ["gradients"])
        self.assertFolder(os.path.join(gradients, "gradients"), GRADIENTS_FILES)

    def test_the_version_asked_for(self):
        config = self.profile_tree("2.8", "2.10", "3.0")
        profiles = os.path.join(config, "GIMP")
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        # (case, options, the profile written into)
        for case, options, version in (("the newest by default", ["--gimp"], "3.0"),
                                       ("a version asked for", ["--gimp=2.10"], "2.10"),
                                       ("an older one", ["--gimp=2.8"], "2.8")):
            with self.subTest(case):
                gradients = os.path.join(profiles, version, "gradients")
                out = self.run_args(*options, SUNSET, env=env)
                self.assertEqual((out, out.status), (gimp_folder(gradients) + SUNSET_RUN, 0))
                self.assertEqual(sorted(os.listdir(os.path.join(gradients, "sunset"))), ["sea.ggr", "sunset.ggr"])
                shutil.rmtree(gradients)
        # Named as the folder is named: no other spelling of a version.
        for version in ("3", "2.9", "3.0.0", "../2.10"):
            with self.subTest(version):
                out = self.run_args("--gimp=" + version, SUNSET, env=env)
                self.assertEqual(out, ERROR_10 + os.fsencode(os.path.join(profiles, version)))
                why = b"no GIMP " + version.encode() + b" profile in the folder (it has 2.8, 2.10, 3.0)"
                self.assertEqual((out.status, out.errors), (1, reported(profiles, why)))
                self.assertEqual(sorted(os.listdir(profiles)), ["2.10", "2.8", "3.0"])
                for each in os.listdir(profiles):
                    self.assertEqual(os.listdir(os.path.join(profiles, each)), [])

    def test_a_tree_and_a_re_run_keeping_the_files(self):
        config = self.profile_tree("2.10")
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        tree = os.path.join(self.root, "tree")
        os.makedirs(os.path.join(tree, "old"))
        shutil.copy(SUNSET, tree)
        write_bytes(os.path.join(tree, "old", "sunset.svg"), line_drawing([b"sunset"]))
        gradients = os.path.join(config, "GIMP", "2.10", "gradients")
        sunset = os.path.join(gradients, "sunset")
        # Each drawing by its own name: both in one folder, kept apart there.
        out = self.run_args("-r", "--gimp", tree, env=env)
        self.assertEqual((out.status, out.errors), (0, b""))
        self.assertIn(created(b"sunset", b"sunset-2.ggr"), out)
        before = files_in(sunset)
        self.assertEqual(sorted(before), ["sea.ggr", "sunset-2.ggr", "sunset.ggr"])
        again = self.run_args("-n", "-r", "--gimp", tree, env=env)
        self.assertEqual((again, files_in(sunset)), (out, before))
        self.assertEqual(os.listdir(gradients), ["sunset"])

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
