#!/usr/bin/env python3
"""Parity of the Windows build (under Wine) and the Linux build.

Generates drawings with odd ids (every kind of odd byte, device names, hidden
and empty names), numbers in every notation and out of range, CR LF and mixed
line ends, 0x1A bytes, a lone CR at the end, one-stop and short gradients,
and runs each through both builds, in the argument mode (several drawings per
run) and in the interactive mode (one typed path per run). Fails on any
difference in the console text (CR removed; ERROR nr. 4 compared by file
name), in the set of file names, in a file's bytes (CR removed), and when a
Windows file has a line end that is not CR LF.

    parity.py --wine WINE --exe tintaro.exe --posix tintaro [--work DIR]

Wine should have a persistent wineserver (.ci/windows starts one): the runs
go in parallel.
"""
import argparse
import concurrent.futures
import os
import random
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

TIMEOUT = 120
ERROR_4 = re.compile(rb"(ERROR nr\. 4: Nie mozna zapisac pliku \(Cannot write file\): )(.*?\.ggr)")

# ---------------------------------------------------------------- names

REFUSED = set(b'/\\:<>"|?*')
DEVICES = {b"con", b"prn", b"aux", b"nul", b"conin$", b"conout$"}
DEVICE_NUMBERS = {bytes([d]) for d in b"0123456789"} | {"¹".encode(), "²".encode(), "³".encode()}


def utf8_length(data, i):
    """Length of the well-formed UTF-8 sequence of 2 to 4 bytes at i, or 0."""
    lead = data[i]
    n = 2 if 0xC2 <= lead <= 0xDF else 3 if 0xE0 <= lead <= 0xEF else 4 if 0xF0 <= lead <= 0xF4 else 0
    if n == 0 or i + n > len(data):
        return 0
    try:
        data[i:i + n].decode("utf-8")
        return n
    except UnicodeDecodeError:
        return 0


def expected_file_name(gradient_id):
    """The file name the rules give; used to keep names apart that Windows
    would take for one (it ignores case) and to check the names written."""
    name = bytearray()
    i = 0
    while i < len(gradient_id):
        c = gradient_id[i]
        if c >= 0x80:
            n = utf8_length(gradient_id, i)
            name += gradient_id[i:i + n] if n else b"_"
            i += n or 1
            continue
        name += b"_" if c < 0x20 or c in REFUSED else bytes([c])
        i += 1
    stem = bytes(name).split(b".")[0].rstrip(b" ").lower()
    device = stem in DEVICES or (stem[:3] in (b"com", b"lpt") and stem[3:] in DEVICE_NUMBERS)
    if not name or name.startswith(b".") or device:
        name[:0] = b"_"
    return bytes(name) + b".ggr"


ODD_ASCII = [bytes([c]) for c in b'/\\:<>"|?*'] + [b"\t", b"\x01", b"\x1a", b"\x1f", b"\x7f", b"\x00", b"\r", b" "]
GOOD_UTF8 = ["ü", "złoty", "€", "żółw", "日本", "😀", "Ωμέγα", "ñ", "\u00a0", "\u200b", "\U0010fffd"]
BAD_UTF8 = [b"\xe9", b"\xff", b"\xc0\xaf", b"\xe0\x80\xaf", b"\xed\xa0\x80", b"\xf4\x90\x80\x80", b"\xe2\x82",
            b"\x80", b"\xc3", b"\xf0\x9f\x98"]
DEVICE_IDS = [b"NUL", b"nul", b"CON", b"con.x", b"Aux  .txt", b"prn ", b"COM1", b"com0", b"LPT9", b"lpt1.a.b",
              b"CONIN$", b"conout$.x", "COM¹".encode(), "lpt³.x".encode(), "Com²".encode()]
NEAR_DEVICES = [b"NULL", b"COM10", b" NUL", b"nul:", b"COM", b"LPT", "LPT¼".encode(), b"CON_", b"AUX\t", b"xNUL"]
HIDDEN_IDS = [b"", b".", b"..", b".x", b"...", b"../up", b"./a", b".hidden.ggr"]


class Names:
    """Ids for one program folder: no two different file names that Windows,
    ignoring case, would take for one."""

    def __init__(self, rng):
        self.rng = rng
        self.keys = {}
        self.counter = 0

    def fits(self, gradient_id):
        name = expected_file_name(gradient_id)
        key = name.decode("utf-8").casefold()
        if self.keys.get(key, name) != name:
            return False
        self.keys[key] = name
        return True

    def odd_core(self):
        rng = self.rng
        kind = rng.randrange(7)
        if kind == 0:
            return b"".join(rng.choice(ODD_ASCII) for _ in range(rng.randint(1, 3)))
        if kind == 1:
            return rng.choice(GOOD_UTF8).encode()
        if kind == 2:
            return rng.choice(BAD_UTF8)
        if kind == 3:
            return bytes([rng.randrange(0x80, 0x100)])
        if kind == 4:
            return bytes(rng.choice([c for c in range(1, 0x100) if c not in (10, 13)]) for _ in range(3))
        if kind == 5:
            return b"x" * rng.randint(50, 120)
        return rng.choice([b" ", b".", b" .", b"-", b"#", b"%", b"&", b"'", b"=", b">", b"[", b"~"])

    def pick(self):
        rng = self.rng
        for _ in range(100):
            self.counter += 1
            tag = b"g%d" % self.counter
            kind = rng.randrange(10)
            if kind == 0:
                gradient_id = rng.choice(DEVICE_IDS)
            elif kind == 1:
                gradient_id = rng.choice(NEAR_DEVICES)
            elif kind == 2:
                gradient_id = rng.choice(HIDDEN_IDS)
            elif kind == 3:
                gradient_id = rng.choice(DEVICE_IDS).split(b".")[0] + b"." + tag
            elif kind == 4:
                gradient_id = tag
            else:
                core = self.odd_core()
                gradient_id = [tag + core, core + tag, tag + core + tag][rng.randrange(3)]
            if self.fits(gradient_id):
                return gradient_id
        raise RuntimeError("no id fits")


# ---------------------------------------------------------------- numbers

REALS = ["0", "1", "0.5", "0.25", ".5", "5.", "+0.3", "-0", "-0.0", "  0.75", "\t1", "1e-3", "1E2", "5D-1", "1d2",
         "0x1.8p1", "0X.8P-2", "0x", "0xg", "0x1p", "0x1P-1074", "inf", "-INF", "Infinity", "infin", "nan", "-nan",
         "NaN(123)", "nan(", "1e999", "-1e999", "1e-999", "4.9e-324", "2.4703282292062328e-324",
         "1.7976931348623159e308", "1.7976931348623157e308", "0.1000000000000000055511151231257827021181583404541015625",
         "1e", "1e+", "12.5%", "", "abc", "0.5\x00junk", "0.5\x1a", "1,5", "1" + "0" * 400, "0." + "0" * 330 + "5",
         "9007199254740993", "0x1.fffffffffffff8p1023", "50%", "1e22", "1e23", "123456789012345678901234567890"]
INTEGERS = ["0", "1", "255", "128", "-255", "510", "+7", " 9", "\t10", "0x10", "0X1a", "0x", "0xg", "010", "08", "09",
            "0b1", "00", "4294967296", "2147483648", "2147483647", "-2147483648", "-2147483649", "99999999999",
            "0xFFFFFFFF", "037777777777", "-0x80000001", "99999999999999999999999", "", " ", "-", "+", "1.5", "100%",
            "5D", "0x7fffffff"]


def random_real(rng):
    kind = rng.randrange(6)
    if kind < 3:
        return rng.choice(REALS)
    if kind == 3:
        return repr(rng.uniform(-2, 2))
    if kind == 4:
        return "%.*f%s%d" % (rng.randint(0, 20), rng.uniform(0, 10), rng.choice("eE"), rng.randint(-330, 330))
    return rng.choice(["", "-", "+"]) + "0x%x.%xp%d" % (rng.getrandbits(20), rng.getrandbits(40), rng.randint(-1100, 1100))


def random_integer(rng):
    if rng.randrange(3):
        return rng.choice(INTEGERS)
    return str(rng.randint(-300, 300))


def hex_style(rng):
    digits = "".join(rng.choice("0123456789abcdefABCDEF" if rng.randrange(8) else "g;# z") for _ in range(6))
    return "stop-color:#%s;stop-opacity:%s%s" % (digits, random_real(rng), rng.choice(["", ";", ";;"]))


def rgb_style(rng):
    parts = [random_integer(rng) for _ in range(3)]
    separators = [rng.choice([",", ",", ",", ", ", " ,", ""]) for _ in range(2)]
    colour = parts[0] + separators[0] + parts[1] + separators[1] + parts[2]
    closing = ")" if rng.randrange(8) else ""
    opacity = random_real(rng) + rng.choice(["", "%", ";"])
    if rng.randrange(6) == 0:
        return "stop-opacity:%s;stop-color:rgb(%s%s" % (opacity, colour, closing)
    if rng.randrange(10) == 0:
        return "stop-color:rgb(%s%s" % (colour, closing)
    return "stop-color:rgb(%s%s;stop-opacity:%s" % (colour, closing, opacity)


def stop_lines(rng, n):
    kind = rng.randrange(20)
    if kind == 0:
        return ["<text", '   x="1" />']
    rgb = rng.randrange(2)
    style = rgb_style(rng) if rgb else hex_style(rng)
    offset = (random_integer(rng) + rng.choice(["%", "%", ""])) if rgb else random_real(rng)
    attributes = ['style="%s"' % style, 'offset="%s"' % offset, 'id="stop%d"' % n]
    if kind == 1:
        attributes.pop()
    elif kind == 2:
        attributes.append('x="0"')
    rng.shuffle(attributes)
    lines = ["      <stop"] + ["         " + a for a in attributes]
    lines[-1] += " />"
    return lines


# ---------------------------------------------------------------- drawings


def gradient_lines(rng, names):
    kind = rng.randrange(25)
    if kind == 0:
        return ["    <linearGradient", '       id="ref%d"' % rng.randrange(1000), '       xlink:href="#a" />']
    if kind == 1:
        return ["    <radialGradient", '       id="round">', "      <stop", '         offset="1" />', "    </radialGradient>"]
    lines = ["    <linearGradient"]
    if kind == 2:
        lines.append('       x1="0">')
    else:
        gradient_id = names.pick().decode("latin-1")
        lines.append('       id="%s">' % gradient_id)
    for n in range(rng.choice([1, 1, 2, 2, 2, 3, 3, 5])):
        lines += stop_lines(rng, n)
    lines.append("    </linearGradient>")
    return lines


def drawing(rng, names):
    """The bytes of one drawing."""
    kind = rng.randrange(40)
    if kind == 0:
        return b""
    lines = ['<?xml version="1.0" encoding="UTF-8" standalone="no"?>', "<svg", '   id="svg1">']
    if kind == 1:
        return "\n".join(lines + ["</svg>", ""]).encode("latin-1")
    lines += ["  <defs", '     id="defs1">']
    if kind == 2:
        lines += ["    <radialGradient", '       id="r">', "    </radialGradient>"]
    else:
        for _ in range(rng.randint(1, 4)):
            lines += gradient_lines(rng, names)
            if rng.randrange(15) == 0:
                lines.append(rng.choice(["\x1a", "    \x1a", "", "   "]))
    closed = rng.randrange(12) != 0
    if closed:
        lines += ["  </defs>", "</svg>"]
    text = "\n".join(lines)
    line_end = rng.randrange(4)
    if line_end == 1:
        text = text.replace("\n", "\r\n")
    elif line_end == 2:
        text = re.sub("\n", lambda m: rng.choice(["\n", "\r\n"]), text)
    ending = rng.randrange(5)
    text += ["\n", "", "\r", "\r\n", "\n\x1a"][ending]
    return text.encode("latin-1")


# ---------------------------------------------------------------- runs


class Case:
    def __init__(self, label, names, inputs, args=(), typed=None, blocked=()):
        self.label = label
        self.names = {name.decode("utf-8") for name in names.keys.values()}  # the file names its ids may give
        self.inputs = inputs  # file name (str) -> bytes, in the current folder
        self.args = list(args)
        self.typed = typed
        self.blocked = list(blocked)  # folders in the program folder


def argument_case(rng, index, count):
    names = Names(rng)
    inputs = {}
    args = []
    blocked = []
    for n in range(count):
        file_name = rng.choice(["d%d-%d.svg", "rysunek %d-%d.svg", "żółw-%d-%d.svg", "d%d-%d.SVG"]) % (index, n)
        inputs[file_name] = drawing(rng, names)
        args.append(file_name)
        if rng.randrange(10) == 0:
            args.append("missing-%d.svg" % n)
    if rng.randrange(4) == 0:
        gradient_id = b"blocked-%d" % index
        names.fits(gradient_id)
        blocked.append(gradient_id.decode() + ".ggr")
        inputs["blocked-%d.svg" % index] = (
            b"<defs\n>\n<linearGradient\nid=\"" + gradient_id + b"\">\n<stop\nstyle=\"stop-color:#ff0000;"
            b"stop-opacity:1\"\noffset=\"0\"\nid=\"s\"/>\n</linearGradient>\n</defs>\n")
        args.insert(rng.randrange(len(args) + 1), "blocked-%d.svg" % index)
    return Case("arguments %d" % index, names, inputs, args, blocked=blocked)


def interactive_case(rng, index):
    names = Names(rng)
    file_name = rng.choice(["t%d.svg", "żółw-%d.svg", "Ü%d.svg"]) % index
    inputs = {file_name: drawing(rng, names)}
    typed = rng.choice(["", " ", "\n", "\t \n"]) + file_name + rng.choice(["", "\n", "\r\n", " rest\n", "\tx"])
    if rng.randrange(12) == 0:
        typed = rng.choice(["", "\n", "missing.svg\n"])
    return Case("interactive %d" % index, names, inputs, typed=typed.encode())


def prepare(folder, program, case):
    program_dir = folder / "program"
    work_dir = folder / "work"
    program_dir.mkdir(parents=True)
    work_dir.mkdir()
    target = program_dir / program.name
    try:
        os.link(program, target)
    except OSError:
        shutil.copy2(program, target)
    for name, data in case.inputs.items():
        (work_dir / name).write_bytes(data)
    for name in case.blocked:
        (program_dir / name).mkdir()
    return target, program_dir, work_dir


def files_of(folder, skip):
    files = {}
    for entry in sorted(os.listdir(folder)):
        if entry in skip:
            continue
        path = folder / entry
        files[entry] = path.read_bytes() if path.is_file() else "<folder>"
    return files


def run_one(command, cwd, typed):
    result = subprocess.run(command, cwd=cwd, input=typed, stdin=None if typed is not None else subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT, start_new_session=True)
    return result


def outcome(root, label, program, prefix, case):
    target, program_dir, work_dir = prepare(root / label, program, case)
    started = time.monotonic()
    result = run_one(prefix + [str(target)] + case.args, work_dir, case.typed)
    seconds = time.monotonic() - started
    skip = {target.name} | set(case.blocked)
    return {
        "code": result.returncode,
        "stdout": result.stdout,
        "stderr": result.stderr,
        "beside": files_of(program_dir, skip),
        "current": files_of(work_dir, set(case.inputs)),
        "seconds": seconds,
    }


def without_cr(data):
    return data.replace(b"\r", b"") if isinstance(data, bytes) else data


def comparable_console(stdout):
    def by_file_name(match):
        return match.group(1) + re.split(rb"[\\/]", match.group(2))[-1]

    return ERROR_4.sub(by_file_name, without_cr(stdout))


def differences(case, win, posix):
    found = []
    if win["code"] != 0 or posix["code"] != 0:
        note = " (exit code 1 and no output: the rare Wine failure)" if win["code"] == 1 and not win["stdout"] else ""
        found.append("exit codes: Windows %d, Linux %d%s" % (win["code"], posix["code"], note))
    if win["stderr"] or posix["stderr"]:
        found.append("standard error: Windows %r, Linux %r" % (win["stderr"][:300], posix["stderr"][:300]))
    if b"\n" in win["stdout"].replace(b"\r\n", b""):
        found.append("a Windows console line ends without CR LF")
    if comparable_console(win["stdout"]) != comparable_console(posix["stdout"]):
        found.append("console text:\n  Windows %r\n  Linux   %r" % (comparable_console(win["stdout"])[-600:],
                                                                      comparable_console(posix["stdout"])[-600:]))
    for folder in ("beside", "current"):
        win_files, posix_files = win[folder], posix[folder]
        if set(win_files) != set(posix_files):
            found.append("%s the program, file names: only Windows %s, only Linux %s" % (
                "beside" if folder == "beside" else "in the current folder of",
                sorted(set(win_files) - set(posix_files)), sorted(set(posix_files) - set(win_files))))
        for name in sorted(set(win_files) & set(posix_files)):
            data = win_files[name]
            if without_cr(data) != without_cr(posix_files[name]):
                found.append("file %r: Windows %r, Linux %r" % (name, data[:300], posix_files[name][:300]))
            if isinstance(data, bytes) and b"\n" in data.replace(b"\r\n", b""):
                found.append("file %r has a Windows line end that is not CR LF" % name)
    written = set(posix["beside"]) | set(posix["current"])
    if not written <= case.names:
        found.append("file names the rules do not give: %s" % sorted(written - case.names))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--wine", required=True, help="the command that runs a .exe (shell-quoted)")
    parser.add_argument("--exe", required=True, type=Path)
    parser.add_argument("--posix", required=True, type=Path)
    parser.add_argument("--work", type=Path, help="scratch folder (default: a temporary one)")
    parser.add_argument("--seed", type=int, default=int(os.environ.get("TINTARO_PARITY_SEED", "11")))
    parser.add_argument("--drawings", type=int, default=1800, help="drawings in the argument mode")
    parser.add_argument("--per-run", type=int, default=6, help="drawings per argument-mode run")
    parser.add_argument("--interactive", type=int, default=50, help="interactive-mode runs")
    parser.add_argument("--jobs", type=int, default=min(16, os.cpu_count() or 4))
    options = parser.parse_args()

    rng = random.Random(options.seed)
    cases = []
    drawings = 0
    while drawings < options.drawings:
        count = min(options.per_run, options.drawings - drawings)
        cases.append(argument_case(rng, len(cases), count))
        drawings += count
    cases += [interactive_case(rng, n) for n in range(options.interactive)]

    if options.work:
        shutil.rmtree(options.work, ignore_errors=True)
        options.work.mkdir(parents=True)
        root = options.work
    else:
        root = Path(tempfile.mkdtemp(prefix="tintaro-parity-"))
    wine = shlex.split(options.wine)
    started = time.monotonic()

    def both(index):
        case = cases[index]
        label = "case-%03d" % index
        win = outcome(root / "windows", label, options.exe.resolve(), wine, case)
        posix = outcome(root / "linux", label, options.posix.resolve(), [], case)
        return case, win, posix

    failures = 0
    wine_seconds = []
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        for case, win, posix in pool.map(both, range(len(cases))):
            wine_seconds.append((win["seconds"], case.label))
            found = differences(case, win, posix)
            if found:
                failures += 1
                print("DIFFERENT: %s (args %r, typed %r)" % (case.label, case.args, case.typed))
                for line in found:
                    print("  " + line)
    elapsed = time.monotonic() - started
    interactive = options.interactive
    print("parity: %d drawings in %d argument-mode runs, %d interactive runs, seed %d: %s in %.1f s "
          "(%d jobs; Wine runs %.2f s median, %.2f s longest: %s)" % (
              drawings, len(cases) - interactive, interactive, options.seed,
              "%d differ" % failures if failures else "all the same", elapsed, options.jobs,
              sorted(wine_seconds)[len(wine_seconds) // 2][0], *max(wine_seconds)))
    if not options.work and not failures:
        shutil.rmtree(root)
    elif failures:
        print("runs kept in %s" % root)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
