"""End-to-end checks of the Windows build, run under Wine.

Environment: TINTARO_WINE (the command that runs a .exe, shell-quoted),
TINTARO_EXE (tintaro.exe), TINTARO_FIXTURES, TINTARO_EXAMPLES, and
TINTARO_POSIX_BIN (the Linux build whose console texts must match).
"""
import os
import shlex
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

WINE = shlex.split(os.environ["TINTARO_WINE"])
EXE = Path(os.environ["TINTARO_EXE"])
FIXTURES = Path(os.environ["TINTARO_FIXTURES"])
EXAMPLES = Path(os.environ["TINTARO_EXAMPLES"])
POSIX_BIN = os.environ.get("TINTARO_POSIX_BIN", "")

FADE = (
    "GIMP Gradient\nName: fade\n1\n"
    "0.000000 0.500000 1.000000 1.000000 0.501961 0.000000 1.000000"
    " 0.000000 0.000000 0.501961 0.250000 0 0\n"
)
BAND = (
    "GIMP Gradient\nName: band\n2\n"
    "0.000000 0.150000 0.300000 0.000000 0.000000 0.000000 1.000000"
    " 0.200000 0.400000 0.600000 0.800000 0 0 0 0\n"
    "0.300000 0.650000 1.000000 0.200000 0.400000 0.600000 0.800000"
    " 1.000000 1.000000 1.000000 1.000000 0 0 0 0\n"
)
# stop_counts.svg: one stop at 0.5, and two stops short of 0 and of 1.
ONE = (
    "GIMP Gradient\nName: one\n1\n"
    "0.000000 0.500000 1.000000 1.000000 0.000000 0.000000 1.000000"
    " 1.000000 0.000000 0.000000 1.000000 0 0 0 0\n"
)
TWO = (
    "GIMP Gradient\nName: two\n3\n"
    "0.000000 0.100000 0.200000 0.000000 0.000000 0.000000 1.000000"
    " 0.000000 0.000000 0.000000 1.000000 0 0\n"
    "0.200000 0.500000 0.800000 0.000000 0.000000 0.000000 1.000000"
    " 1.000000 1.000000 1.000000 0.500000 0 0\n"
    "0.800000 0.900000 1.000000 1.000000 1.000000 1.000000 0.500000"
    " 1.000000 1.000000 1.000000 0.500000 0 0\n"
)
CREATED = b"Utworzono plik o nazwie (Create file with name): "


def crlf(data):
    return data.replace(b"\n", b"\r\n")


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def folder_files(folder, skip=()):
    return {p.name: p.read_bytes() for p in Path(folder).iterdir() if p.name not in skip}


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
            (self.work_dir / name).write_bytes(data)

    def run(self, command_prefix, args, typed=None):
        return subprocess.run(
            command_prefix + [str(self.program)] + args,
            cwd=self.work_dir,
            input=typed,
            stdin=None if typed is not None else subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            timeout=60,
            # No controlling terminal: the key waits return at once.
            start_new_session=True,
        )

    def written(self):
        return folder_files(self.program_dir, {self.program.name}), folder_files(self.work_dir)


class WineTestCase(unittest.TestCase):
    def layout(self, program=EXE, inputs=None, program_folder="program"):
        root = tempfile.mkdtemp(prefix="tintaro-wine-")
        self.addCleanup(shutil.rmtree, root)
        return Layout(root, program, inputs or {}, program_folder)

    def run_exe(self, layout, args, typed=None):
        result = layout.run(WINE, args, typed)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        return result


class ArgumentMode(WineTestCase):
    def test_files_go_beside_the_program_with_crlf(self):
        svg = (FIXTURES / "fade_band.svg").read_bytes()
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
                self.assertEqual(sorted(beside), ["band.ggr", "fade.ggr"])
                self.assertEqual(beside["fade.ggr"], crlf(FADE.encode()))
                self.assertEqual(beside["band.ggr"], crlf(BAND.encode()))
                self.assertIn(CREATED + b"fade\r\n", result.stdout)
                self.assertTrue(result.stdout.endswith(CREATED + b"band"))

    def test_existing_files_are_replaced_whole(self):
        layout = self.layout(inputs={"fade_band.svg": (FIXTURES / "fade_band.svg").read_bytes()})
        (layout.program_dir / "band.ggr").write_bytes(b"old\r\n" * 200)
        (layout.program_dir / "fade.ggr").write_bytes(b"x")
        for _ in range(2):
            self.run_exe(layout, ["fade_band.svg"])
            beside, _ = layout.written()
            self.assertEqual(beside, {"fade.ggr": crlf(FADE.encode()), "band.ggr": crlf(BAND.encode())})

    def test_read_only_file_is_kept(self):
        layout = self.layout(inputs={"fade_band.svg": (FIXTURES / "fade_band.svg").read_bytes()})
        fade = layout.program_dir / "fade.ggr"
        fade.write_bytes(b"keep\r\n")
        fade.chmod(0o444)  # the read-only attribute under Wine
        result = self.run_exe(layout, ["fade_band.svg"])
        beside, _ = layout.written()
        self.assertEqual(beside, {"fade.ggr": b"keep\r\n", "band.ggr": crlf(BAND.encode())})
        self.assertIn(b"ERROR nr. 4: Nie mozna zapisac pliku (Cannot write file): ", result.stdout)
        self.assertTrue(result.stdout.endswith(CREATED + b"band"))

    def test_segments_span_zero_to_one(self):
        layout = self.layout(inputs={"stop_counts.svg": (FIXTURES / "stop_counts.svg").read_bytes()})
        self.run_exe(layout, ["stop_counts.svg"])
        beside, _ = layout.written()
        self.assertEqual(sorted(beside), ["five.ggr", "one.ggr", "three.ggr", "two.ggr"])
        self.assertEqual(beside["one.ggr"], crlf(ONE.encode()))
        self.assertEqual(beside["two.ggr"], crlf(TWO.encode()))

    def test_crlf_svg_reads_like_lf(self):
        for name, folder in (("fade_band.svg", FIXTURES), ("sunset.svg", EXAMPLES)):
            with self.subTest(svg=name):
                lf = (folder / name).read_bytes()
                self.assertNotIn(b"\r", lf)
                outcomes = []
                for data in (lf, crlf(lf)):
                    layout = self.layout(inputs={name: data})
                    result = self.run_exe(layout, [name])
                    outcomes.append((result.stdout, layout.written()[0]))
                self.assertEqual(outcomes[0], outcomes[1])
                self.assertGreater(len(outcomes[0][1]), 1)

    def test_xml_reads_a_drawing_on_one_line(self):
        # An entity, a comment in the block, stop attributes, a gradient in a
        # group: the line reading finds no block. The name is not ASCII and
        # given as a Windows path, so the wide open feeds the XML reading.
        svg = (FIXTURES / "one_line.svg").read_bytes()
        self.assertNotIn(b"\n", svg.rstrip(b"\n"))
        layout = self.layout(inputs={"rysunek ż.svg": svg})
        path = windows_path(layout.work_dir / "rysunek ż.svg")
        self.assertEqual(self.run_exe(layout, [path]).stdout, b"ERROR nr. 2: Cos nie tak z plikiem")
        self.assertEqual(layout.written()[0], {})
        result = self.run_exe(layout, [path, "--xml"])
        beside, current = layout.written()
        self.assertEqual(beside, {"fade.ggr": crlf(FADE.encode()), "band.ggr": crlf(BAND.encode())})
        self.assertEqual(current, {"rysunek ż.svg": svg})
        self.assertIn(b"Nazwa gradientu: fade\r\nLiczba punktow: 2\r\nNazwa gradientu: band\r\nLiczba punktow: 3\r\n",
                      result.stdout)
        self.assertTrue(result.stdout.endswith(CREATED + b"fade\r\n" + CREATED + b"band"))



class UnicodeNames(WineTestCase):
    """Paths and ids in any script: Wine shows the UTF-16 names as UTF-8."""

    SVG = (FIXTURES / "fade_band.svg").read_bytes().replace(b'id="fade"', 'id="złoty €"'.encode())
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


@unittest.skipUnless(POSIX_BIN, "TINTARO_POSIX_BIN names no Linux build to compare with")
class ConsoleMatchesPosixBuild(WineTestCase):
    INPUTS = {
        "fade_band.svg": (FIXTURES / "fade_band.svg").read_bytes(),
        "stop_counts.svg": (FIXTURES / "stop_counts.svg").read_bytes(),
        "sunset.svg": (EXAMPLES / "sunset.svg").read_bytes(),
        "no_defs.svg": b"<svg\n   id=\"a\">\n</svg>\n",
        "no_gradients.svg": b"<defs\n   id=\"d\">\n<radialGradient\n   id=\"r\">\n"
        b"<stop\n   offset=\"0\" />\n</radialGradient>\n</defs>\n",
    }
    CASES = [
        ("two files in order", ["sunset.svg", "fade_band.svg"], None),
        ("one stop, short, backwards and undecoded stops", ["stop_counts.svg"], None),
        ("error 1 then a good file", ["missing.svg", "fade_band.svg"], None),
        ("errors 2 and 3", ["no_defs.svg", "no_gradients.svg"], None),
        ("interactive, files in the current folder", [], b" \t\n fade_band.svg rest\n"),
        ("interactive, input ends at once", [], b""),
    ]

    def test_console_and_files_equal_once_cr_is_removed(self):
        for label, args, typed in self.CASES:
            with self.subTest(label):
                win = self.layout(inputs=self.INPUTS)
                win_result = self.run_exe(win, args, typed)
                posix = self.layout(Path(POSIX_BIN), self.INPUTS)
                posix_result = posix.run([], args, typed)
                self.assertEqual(posix_result.returncode, 0)

                console = win_result.stdout
                self.assertNotIn(b"\n", console.replace(b"\r\n", b""), "every console line ends in CR LF")
                self.assertEqual(console.replace(b"\r", b""), posix_result.stdout)
                win_files = [{n: d.replace(b"\r", b"") for n, d in f.items()} for f in win.written()]
                self.assertEqual(win_files, list(posix.written()))


if __name__ == "__main__":
    unittest.main()
