#!/usr/bin/env python3
"""Parity of the Windows build (under Wine) and the Linux build.

Generates drawings with odd ids (every kind of odd byte, device names, hidden
and empty names), numbers in every notation and out of range, CR LF and mixed
line ends, 0x1A bytes, a lone CR at the end, one-stop and short gradients, and
runs each through both builds, in the argument mode (several drawings per run)
and in the interactive mode (one typed line per run, with blanks, quotes and
lines around the path, some with a 0x1A in it). Read-only .ggr files with
names in several scripts wait in the output folder of some runs: both builds
keep them, read-only, with ERROR nr. 4. For --xml it writes the same gradients
in several XML layouts (one line, minified, attributes on the element lines,
self-closing stops, comments inside the block, gradients outside it and in
groups, svg: prefixes, internal entities, UTF-16, Latin-1 or US-ASCII, a
byte-order mark), some of them not well-formed (UTF-16 ones also by a
surrogate without its pair), and runs them with --xml in both modes, and
without it, where the default reading reads them as XML (or refuses them with
the XML fault). Batches of its own go beside them: drawings with the same ids
into one folder (other colours, the same bytes, ids that differ in case, ASCII
or not), every numbered error and several in one run (each drawing's output on
a line of its own), drawings neither reading takes and well-formed ones
without gradients, and the option forms, usage errors among them. So do the
inputs users have: wildcards (given to the Windows build as they are, directly
and through cmd /c, and to the Linux build as a shell that ignores case
expands them), folders, compressed drawings (whole, with a name in the header,
in several members, damaged, cut short) in both readings, --radial, --gimp
over made-up profile trees in APPDATA and XDG_CONFIG_HOME (drawings whose
names differ in case only, or end in dots and blanks before the extension), -r
over a tree with links in it, lists of drawings (-T, CR LF or LF lines, from
standard input, NUL-separated with -0), -n over a folder an earlier run wrote,
and a read that fails (/proc/self/mem, which Wine reads for the Windows
build); the paths the program joins compared with "/". Fails on any difference
in the console text or standard error (CR removed; the files that cannot be
written compared by file name), in the exit status, in the set of file names,
in a file's bytes (CR removed), when a Windows line end is not CR LF, when a
run's report does not hold together (check_run_report), and when a read-only
file was changed or is read-only no more. A difference known and reported is
shown, not counted.

    parity.py --wine WINE --exe tintaro.exe --posix tintaro [--work DIR]

Wine should have a persistent wineserver (.ci/windows starts one): the runs
go in parallel. WINE should turn address randomization off (setarch x86_64
-R wine64, as .ci/windows gives it): with it on, Wine fails to start about
one run in 3,000.
"""
import argparse
import base64
import collections
import concurrent.futures
import fnmatch
import gzip
import io
import os
import random
import re
import shlex
import shutil
import sys
import tempfile
import time
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))  # tintaro_testing, which all suites share
from tintaro_testing import (ERROR_1, ERROR_2, ERROR_3, ERROR_4, ERROR_5, ERROR_8, ERROR_9, ERROR_10,  # noqa: E402
                             ERROR_11, EXAMPLES, GRADIENTS_RUN, NO_BLOCK, NO_GRADIENT, NO_GRADIENT_RADIAL_TOO,
                             cannot_open, check_run_report, created, files_in, fixture, line_drawing,
                             not_xml_either, one_after_another, read_bytes, reported, run_captured)

# ERROR nr. 4 with the file name tried, its folder part apart; the same on
# standard error, where a line holds no separator after the file's.
ERROR_4_PATH = re.compile(b"(" + re.escape(ERROR_4) + rb")(.*?\.ggr)")
CANNOT_WRITE_FOLDER = re.compile(rb"(: cannot write ).*[\\/]")
# A name the run took further because it had written it already.
TAKEN_FURTHER = re.compile(r"-\d+\.ggr$")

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

    def __init__(self, rng, xml=False):
        self.rng = rng
        self.keys = {}
        self.counter = 0
        self.xml = xml  # ids written in drawings for the line reading may be read as XML too

    def fits(self, gradient_id):
        forms = [gradient_id]
        if self.xml:  # XML reads tabs and line ends in attribute values as blanks
            forms.append(re.sub(rb"\r\n|[\t\n\r]", b" ", gradient_id))
        keys = {}
        for form in forms:
            name = expected_file_name(form)
            key = name.decode("utf-8").casefold()
            if self.keys.get(key, name) != name or keys.get(key, name) != name:
                return False
            keys[key] = name
        self.keys.update(keys)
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

    def pick(self, usable=None):
        """An id that fits; with usable, one that it accepts."""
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
            if (usable is None or usable(gradient_id)) and self.fits(gradient_id):
                return gradient_id
        raise RuntimeError("no id fits")


# ---------------------------------------------------------------- numbers

REALS = ["0", "1", "0.5", "0.25", ".5", "5.", "+0.3", "-0", "-0.0", "  0.75", "\t1", "1e-3", "1E2", "5D-1", "1d2",
         "0x1.8p1", "0X.8P-2", "0x", "0xg", "0x1p", "0x1P-1074", "inf", "-INF", "Infinity", "infin", "nan", "-nan",
         "NaN(123)", "nan(", "1e999", "-1e999", "1e-999", "4.9e-324", "2.4703282292062328e-324",
         "1.7976931348623159e308", "1.7976931348623157e308",
         "0.1000000000000000055511151231257827021181583404541015625", "1e", "1e+", "12.5%", "", "abc",
         "0.5\x00junk", "0.5\x1a", "1,5", "1" + "0" * 400, "0." + "0" * 330 + "5",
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
    sign = rng.choice(["", "-", "+"])
    return sign + "0x%x.%xp%d" % (rng.getrandbits(20), rng.getrandbits(40), rng.randint(-1100, 1100))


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
        return ["    <radialGradient", '       id="round">', "      <stop", '         offset="1" />',
                "    </radialGradient>"]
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


# ---------------------------------------------------------------- XML layouts

SVG_NAMESPACE = "http://www.w3.org/2000/svg"
SVG_NAMES = {"svg", "defs", "g", "linearGradient", "radialGradient", "stop", "text", "rect"}
LAYOUTS = ["editor", "one-line", "minified", "element-lines", "self-closing", "comments", "groups", "prefixed",
           "entity", "utf-16", "latin-1", "bom"]
# Text that an internal entity may stand for: nothing XML or the DTD treats specially.
ENTITY_TEXT = re.compile(r"[A-Za-z0-9#:;.,()+ -]{2,12}")
COLOURS = ["red", "white", "Black", "transparent", "currentColor", "none", "#f80", "#FF8000", "#000080", "#12345",
           "rgb(10%,50%,100%)", "rgba(1,2,3,0.5)", "hsl(120,100%,50%)", "", " #0f0 ", "inherit",
           # Forms whose conversions take powers, cube roots and angles: the same bytes on both builds.
           "rgb(255 0 0 / 50%)", "hsl(120deg 100% 25%)", "hwb(90 10% 10%)", "lab(50 20 -30)", "lch(60 40 120)",
           "oklab(0.7 0.1 -0.1)", "oklch(70% 0.1 200 / 0.5)", "color(display-p3 1 0.5 0)",
           "color(rec2020 0.5 0.6 0.7)", "color(prophoto-rgb 0.5 0.6 0.7)", "color(a98-rgb 0.5 0.6 0.7)",
           "color(xyz-d50 0.2 0.3 0.4)"]
BETWEEN = ["<!-- Gradients -->", "<!---->", "<!-- <stop offset=\"1\"/> - -->", "<?tintaro skip?>",
           "<![CDATA[<linearGradient id=\"fake\"><stop/></linearGradient>]]>", "text &amp; &#65; more", "\n\t  "]
FAULTS = ["<a></b>", "&nope;", "<", "& ", "\x01", "<stop offset='1' offset='2'/>", "</svg>", "<!-- -- -->",
          "<?xml version='1.0'?>", "]]>", "<1/>", "<a b='<'/>"]


def xml_char(c):
    code = ord(c)
    return code in (9, 10, 13) or 0x20 <= code <= 0xD7FF or 0xE000 <= code <= 0xFFFD or code >= 0x10000


def xml_text(text):
    """The text without the characters that XML 1.0 cannot hold at all."""
    return "".join(c for c in text if xml_char(c))


def xml_id(gradient_id):
    """Whether the id's bytes can be an attribute value of a UTF-8 document."""
    try:
        return all(xml_char(c) for c in gradient_id.decode("utf-8"))
    except UnicodeDecodeError:
        return False


class Node:
    """An element; a foreign one (of another namespace), and all inside it,
    never gets the SVG prefix."""

    def __init__(self, name, attributes=(), children=(), foreign=False):
        self.name = name
        self.attributes = list(attributes)
        self.children = list(children)
        self.foreign = foreign

    def values(self):
        yield from (value for _, value in self.attributes)
        for child in self.children:
            yield from child.values()


def colour(rng):
    kind = rng.randrange(3)
    if kind == 0:
        return rng.choice(COLOURS)
    if kind == 1:
        return "#" + "".join(rng.choice("0123456789abcdefABCDEF") for _ in range(rng.choice([3, 6, 6])))
    return "rgb(%s,%s,%s)" % tuple(random_integer(rng) for _ in range(3))


def xml_stop(rng, n):
    kind = rng.randrange(20)
    if kind == 0:
        return Node("text", [("x", "1")])
    rgb = rng.randrange(2)
    offset = (random_integer(rng) + rng.choice(["%", "%", ""])) if rgb else random_real(rng)
    attributes = [("offset", offset), ("id", "stop%d" % n)]
    if kind < 7:  # presentation attributes, alone or beside a style
        attributes += [("stop-color", colour(rng)), ("stop-opacity", random_real(rng))][:rng.randint(1, 2)]
    if kind >= 4:
        attributes.append(("style", rgb_style(rng) if rgb else hex_style(rng)))
    if kind == 8:
        attributes.pop(1)
    rng.shuffle(attributes)
    return Node("stop", [(name, xml_text(value)) for name, value in attributes])


def xml_gradient(rng, names, nested=False):
    kind = rng.randrange(25)
    if kind == 0:
        return Node("linearGradient", [("id", "ref%d" % rng.randrange(1000)), ("xlink:href", "#a")])
    if kind == 1:
        return Node("radialGradient", [("id", "round")], [Node("stop", [("offset", "1")])])
    attributes = [] if kind == 2 else [("id", names.pick(xml_id).decode("utf-8"))]
    if rng.randrange(4) == 0:
        attributes.insert(rng.randrange(len(attributes) + 1), ("x1", "0"))
    children = [xml_stop(rng, n) for n in range(rng.choice([1, 1, 2, 2, 2, 3, 3, 5]))]
    if kind == 3 and not nested:  # a gradient inside a gradient: a child, and a gradient of its own
        children.insert(rng.randrange(len(children) + 1), xml_gradient(rng, names, True))
    return Node("linearGradient", attributes, children)


def foreign_gradient(rng, index):
    """A linearGradient of another namespace: never exported."""
    gradient_id = ("id", "foreign%d" % index)
    if rng.randrange(2):
        return Node("o:linearGradient", [("xmlns:o", "urn:example:other"), gradient_id],
                    [Node("o:stop", [("offset", "0")])], foreign=True)
    return Node("g", [("xmlns", "urn:example:other")],
                [Node("linearGradient", [gradient_id], [Node("stop", [("offset", "0")])])], foreign=True)


def xml_gradients(rng, names):
    """The gradients of one drawing, and the elements of other namespaces among them."""
    gradients = [xml_gradient(rng, names) for _ in range(rng.randint(1, 4))]
    if rng.randrange(4) == 0:
        gradients.insert(rng.randrange(len(gradients) + 1), foreign_gradient(rng, rng.randrange(1000)))
    return gradients


class XmlWriter:
    """Writes one drawing in one layout."""

    def __init__(self, rng, layout):
        self.rng = rng
        self.layout = layout
        self.indent = None if layout in ("one-line", "minified") else rng.choice(["  ", " ", "\t", "    "])
        self.separator = "" if layout == "minified" else rng.choice(["", " "])
        self.attribute_lines = layout == "editor"
        self.close = {"editor": " />", "minified": "/>", "self-closing": "/>", "element-lines": "></>"}.get(
            layout, rng.choice(["/>", " />", "></>"]))
        self.quote = rng.choice(["\"", "'", None]) if layout == "minified" else "\""
        self.equals = rng.choice(["=", " = ", "\t="]) if layout == "element-lines" else "="
        self.encoding = {"utf-16": "UTF-16", "latin-1": rng.choice(["ISO-8859-1", "US-ASCII"])}.get(layout, "UTF-8")
        self.max_raw = {"ISO-8859-1": 0xFF, "US-ASCII": 0x7F}.get(self.encoding, 0x10FFFF)
        self.prefix = rng.choice(["svg", "s", "svg2"]) if layout == "prefixed" else None
        self.mixed = self.prefix is not None and rng.randrange(2)  # the default namespace is SVG's too
        self.entities = {}  # text -> entity name

    def line(self, depth):
        return self.separator if self.indent is None else "\n" + self.indent * depth

    def char(self, c, quote):
        rng = self.rng
        code = ord(c)
        named = {"&": "&amp;", "<": "&lt;", "\"": "&quot;", "'": "&apos;", ">": "&gt;"}
        if c in "&<\t\n\r" or c == quote or code > self.max_raw or rng.randrange(30) == 0:
            if c in named and rng.randrange(2):
                return named[c]
            return rng.choice(["&#%d;", "&#x%X;", "&#x%x;"]) % code
        return c

    def value(self, text, quote):
        out = []
        i = 0
        while i < len(text):
            entity = next((t for t in self.entities if text.startswith(t, i)), None)
            if entity:
                out.append("&%s;" % self.entities[entity])
                i += len(entity)
            else:
                out.append(self.char(text[i], quote))
                i += 1
        return "".join(out)

    def between(self, depth):
        if self.layout != "comments" or self.rng.randrange(2):
            return ""
        return self.line(depth) + self.rng.choice(BETWEEN)

    def element(self, node, depth, foreign=False):
        rng = self.rng
        foreign = foreign or node.foreign
        name = node.name
        if self.prefix and not foreign and name in SVG_NAMES and not (self.mixed and rng.randrange(2)):
            name = self.prefix + ":" + name
        out = [self.line(depth), "<", name]
        for attribute, value in node.attributes:
            quote = self.quote or rng.choice("\"'")
            out += [self.line(depth) + "   " if self.attribute_lines else " ", attribute, self.equals, quote,
                    self.value(value, quote), quote]
        if not node.children:
            out.append(">" + "</" + name + ">" if self.close == "></>" else self.close)
            return "".join(out)
        out.append(">")
        for child in node.children:
            out += [self.between(depth + 1), self.element(child, depth + 1, foreign)]
        out += [self.between(depth + 1), self.line(depth), "</", name, ">"]
        return "".join(out)

    def body(self, items):
        """The root's children: one block, or blocks, groups and the root itself in turn."""
        rng = self.rng
        rect = Node("rect", [("style", "fill:url(#a)"), ("width", "10"), ("height", "10")])
        if self.layout != "groups":
            return [Node("defs", [("id", "defs1")], items), rect]
        body = []
        rest = list(items)
        while rest:
            size = rng.randint(1, len(rest))
            chunk, rest = rest[:size], rest[size:]
            place = rng.randrange(4)
            if place == 0:
                body.append(Node("defs", [], chunk))
            elif place == 1:
                body += chunk
            else:
                node = Node("g", [("id", "layer%d" % len(body))], chunk if place == 2 else [Node("defs", [], chunk)])
                for _ in range(rng.randrange(3)):
                    node = Node("g", [], [node])
                body.append(node)
            if rng.randrange(2):
                body.append(rect)
        return body

    def declare_entities(self, items):
        """Up to three entities, each for a piece of an attribute value."""
        rng = self.rng
        pieces = [m.group() for node in items for value in node.values() for m in ENTITY_TEXT.finditer(value)]
        for n in range(min(len(pieces), rng.randint(1, 3))):
            piece = rng.choice(pieces)
            start = rng.randrange(len(piece) - 1)
            self.entities.setdefault(piece[start:rng.randint(start + 2, len(piece))], "e%d" % n)
        declarations = "".join("<!ENTITY %s \"%s\">" % (name, text) for text, name in self.entities.items())
        # Longest first, so that no entity takes part of a longer one's text.
        self.entities = dict(sorted(self.entities.items(), key=lambda item: -len(item[0])))
        return "<!DOCTYPE svg [%s<!ENTITY unused \"x\">]>" % declarations

    def document(self, items):
        rng = self.rng
        parts = []
        if self.layout not in ("minified", "bom") or rng.randrange(2):
            parts.append("<?xml version=\"1.0\" encoding=\"%s\"%s?>" % (
                self.encoding, rng.choice(["", " standalone=\"no\""])))
        if self.layout == "entity":
            parts.append(self.line(0) + self.declare_entities(items))
        attributes = [("width", "10"), ("height", "10"), ("id", "svg1")]
        if self.prefix:
            attributes.insert(0, ("xmlns:" + self.prefix, SVG_NAMESPACE))
        if self.mixed or (not self.prefix and rng.randrange(4)):
            attributes.insert(0, ("xmlns", SVG_NAMESPACE))
        if rng.randrange(2):
            attributes.append(("xmlns:xlink", "http://www.w3.org/1999/xlink"))
        parts.append(self.element(Node("svg", attributes, self.body(items)), 0))
        return "".join(parts).lstrip("\n") + rng.choice(["", "\n"])


def not_well_formed(rng, text):
    """The document with one fault: between elements, in an attribute value,
    or the document cut short."""
    kind = rng.randrange(4)
    if kind == 0:
        return text[:rng.randrange(text.rindex(">"))]
    if kind == 1:
        at = rng.choice([m.end() for m in re.finditer("=[\"']", text)])
        return text[:at] + rng.choice(["&nope;", "<", "& ", "&#0;", "&#xD800;"]) + text[at:]
    at = rng.choice([m.start() for m in re.finditer("<", text)][1:])
    return text[:at] + rng.choice(FAULTS) + text[at:]


# Surrogates without their pair: high ones before a character, at the end of
# a value or before another high one, and low ones alone.
LONE_SURROGATES = ["\ud800", "\udbff", "\ud800\ud800\udc00", "\udc00", "\udfff", "\udc00\ud800"]


def xml_drawing(rng, items, layout, fault=False):
    """The bytes of a drawing of the items in that layout; with fault, one
    that is not well-formed."""
    writer = XmlWriter(rng, layout)
    text = writer.document(items)
    if fault and writer.encoding == "UTF-16" and rng.randrange(2):
        # A surrogate without its pair in a value: both builds refuse it
        # themselves, whatever their expat makes of it.
        at = rng.choice([m.end() for m in re.finditer("=[\"']", text)])
        text = text[:at] + rng.choice(LONE_SURROGATES) + text[at:]
        fault = False
    if fault and (writer.encoding != "UTF-8" or rng.randrange(4)):
        text = not_well_formed(rng, text)
        fault = False
    text = text.replace("\n", rng.choice(["\n", "\r\n"]))
    if writer.encoding == "UTF-16":
        big_endian = rng.randrange(2)
        data = text.encode("utf-16-be" if big_endian else "utf-16-le", "surrogatepass")
        return (b"\xfe\xff" if big_endian else b"\xff\xfe") + data if rng.randrange(4) else data
    data = text.encode({"ISO-8859-1": "latin-1", "US-ASCII": "ascii"}.get(writer.encoding, "utf-8"))
    if fault:  # bytes that are no UTF-8
        at = rng.choice([m.start() for m in re.finditer(b"[<\"]", data)][1:])
        data = data[:at] + rng.choice([b"\xff", b"\xc3(", b"\xe2\x82", b"\xed\xa0\x80", b"\xc0\xaf"]) + data[at:]
    return b"\xef\xbb\xbf" + data if layout == "bom" else data


# ---------------------------------------------------------------- runs


class Case:
    def __init__(self, label, names, inputs, args=(), typed=None, blocked=(), expect=(), kept=None, folders=(),
                 expand=False, via_cmd=False, gimp=None, joined_paths=False, known=None, earlier=()):
        self.label = label
        # The file names its ids may give (Names, or the names themselves).
        self.names = names if isinstance(names, set) else {name.decode("utf-8") for name in names.keys.values()}
        self.inputs = inputs  # path (str, "/" between folders) -> bytes, in the current folder
        self.args = list(args)
        self.typed = typed
        self.blocked = list(blocked)  # folders in the program folder
        self.folders = list(folders)  # folders in the current folder, whose files are compared too
        self.expect = list(expect)  # texts the Linux console must hold
        self.kept = dict(kept or {})  # read-only files (name -> bytes) in the folder the run writes into
        self.xml = "--xml" in self.args
        # The Linux build gets the arguments as a shell expands them; the
        # Windows build gets them as they are, through cmd /c where via_cmd.
        self.expand = expand
        self.via_cmd = via_cmd or gimp is not None
        # GIMP's profiles for --gimp: a tree of PROFILE_TREES in APPDATA
        # (Windows) and XDG_CONFIG_HOME (Linux), or "unset": neither set.
        self.gimp = gimp
        # The program joins folder and file names with the platform's
        # separator: Windows texts are compared with "/" for "\\".
        self.joined_paths = joined_paths
        # A difference known and reported: shown, not counted as a failure.
        self.known = known
        # The arguments of runs before this one in the same folders, whose
        # files it finds (their outcome is not compared).
        self.earlier = list(earlier)


# Read-only targets: the read-only attribute is looked up through the wide
# path, so a name outside the ANSI code page must be kept like an ASCII one.
KEPT_STEMS = ["złoty", "zloty", "中", "café", "żółw", "日本", "Ωμέγα"]


def kept_drawing(rng, names, index):
    """A drawing whose gradients meet read-only files of their names (most
    of them): the drawing and those files."""
    ids = [("%s-%d" % (stem, index)).encode() for stem in rng.sample(KEPT_STEMS, rng.randint(1, 4))]
    for gradient_id in ids:
        names.fits(gradient_id)
    read_only = [i for i in ids if rng.randrange(4)] or ids[:1]
    kept = {i.decode() + ".ggr": b"kept %d\r\n" % n for n, i in enumerate(read_only)}
    return line_drawing(ids, style=b"stop-color:#00ff00;stop-opacity:0.5"), kept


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
        inputs["blocked-%d.svg" % index] = line_drawing([gradient_id], style=b"stop-color:#ff0000;stop-opacity:1")
        args.insert(rng.randrange(len(args) + 1), "blocked-%d.svg" % index)
    kept = {}
    if rng.randrange(4) == 0:
        inputs["kept-%d.svg" % index], kept = kept_drawing(rng, names, index)
        args.insert(rng.randrange(len(args) + 1), "kept-%d.svg" % index)
    expect = [ERROR_4 + name.encode() for name in kept]
    return Case("arguments %d" % index, names, inputs, args, blocked=blocked, expect=expect, kept=kept)


# What may stand around the typed line: blank lines before it, blanks and
# tabs around the path, and lines after it, none of them part of the path.
TYPED_BEFORE = ["", " ", "\n", "\t \n", "\r\n  "]
TYPED_AFTER = ["", "\n", "\r\n", " \t\n", "\t", "\nrest\n"]


def typed_line(rng, word):
    """The word typed as a line: around it what the program drops, and at
    times one pair of quotes."""
    if rng.randrange(5) == 0:
        quote = rng.choice("\"'")
        word = quote + word + quote
    return rng.choice(TYPED_BEFORE) + word + rng.choice(TYPED_AFTER)


def interactive_case(rng, index):
    names = Names(rng)
    # The whole line is the path: blanks inside it are the name's.
    file_name = rng.choice(["t%d.svg", "żółw-%d.svg", "Ü%d.svg", "rysunek %d.svg", "a  b %d.svg"]) % index
    kept = {}
    if rng.randrange(6) == 0:
        data, kept = kept_drawing(rng, names, index)
    else:
        data = drawing(rng, names)
    inputs = {file_name: data}
    word = file_name
    expect = [ERROR_4 + name.encode() for name in kept]
    if rng.randrange(6) == 0:
        # Typed bytes are read as they are: the 0x1A is part of the word,
        # which names no file (Windows names cannot hold it). A read that
        # stopped at it would open the drawing given the name before it.
        # A cut after a blank would name a file that Windows cannot hold.
        cut = rng.choice([k for k in range(1, len(file_name) + 1) if file_name[k - 1] != " "])
        word = file_name[:cut] + "\x1a" + file_name[cut:]
        inputs[file_name[:cut]] = data
        expect = [ERROR_1]
    typed = typed_line(rng, word)
    if rng.randrange(12) == 0:
        typed = rng.choice(["", "\n", "missing.svg\n"])
        expect = []
    return Case("interactive %d" % index, names, inputs, typed=typed.encode(), expect=expect, kept=kept)


def xml_layouts(xml):
    """The layouts for --xml, or for the default reading: without the
    editor's, whose lines it reads as they are (entities and all), as the
    line-layout runs do."""
    return LAYOUTS if xml else [layout for layout in LAYOUTS if layout != "editor"]


def xml_argument_case(rng, index, xml=True):
    """The same gradients in several layouts, --xml anywhere among the files;
    without xml, the default reading, which reads them as XML where their
    lines give no gradient."""
    names = Names(rng, xml=True)
    items = xml_gradients(rng, names)
    inputs = {}
    args = []
    for n, layout in enumerate(rng.sample(xml_layouts(xml), rng.randint(1, 5))):
        file_name = "x%d-%d-%s.svg" % (index, n, layout)
        inputs[file_name] = xml_drawing(rng, items, layout, fault=rng.randrange(10) == 0)
        args.append(file_name)
    if rng.randrange(4) == 0:  # a drawing made for the line reading, often not well-formed
        inputs["raw-%d.svg" % index] = drawing(rng, names)
        args.insert(rng.randrange(len(args) + 1), "raw-%d.svg" % index)
    if rng.randrange(10) == 0:
        args.append("missing-%d.svg" % index)
    if xml:
        args.insert(rng.randrange(len(args) + 1), "--xml")
    return Case("%s arguments %d" % ("xml" if xml else "fallback", index), names, inputs, args)


def xml_interactive_case(rng, index, xml=True):
    names = Names(rng, xml=not xml)  # the default reading may read the ids as lines or as XML
    layout = rng.choice(xml_layouts(xml))
    file_name = rng.choice(["x%d-%s.svg", "żółw-%d-%s.svg"]) % (index, layout)
    inputs = {file_name: xml_drawing(rng, xml_gradients(rng, names), layout, fault=rng.randrange(8) == 0)}
    return Case("%s interactive %d" % ("xml" if xml else "fallback", index), names, inputs,
                ["--xml"] if xml else [], typed_line(rng, file_name).encode())


BROKEN = [b'<?xml version="1.0"?>', b'<svg xmlns="http://www.w3.org/2000/svg">', b"  <defs>",
          b'    <linearGradient id="early"><stop offset="0"/></linearGradient>',
          b'    <linearGradient id="broken"><stop offset="1"></linearGradient>', b"  </defs>", b"</svg>", b""]


def broken_cases(rng):
    """A drawing with CR LF line ends that is not well-formed, given and typed:
    ERROR nr. 5 at the end tag's name (columns count from 1), nothing written;
    and a lone surrogate in UTF-16, little-endian and big-endian."""
    data = b"\r\n".join(BROKEN)
    error = ERROR_5 + b"line 5, column %d: mismatched tag" % (BROKEN[4].index(b"</linearGradient>") + 3)
    names = Names(rng)
    inputs = {"broken.svg": data, "good.svg": xml_drawing(rng, xml_gradients(rng, names), "one-line")}
    cases = [Case("not well-formed, given", names, inputs, ["--xml", "broken.svg", "good.svg"], expect=[error]),
             Case("not well-formed, typed", Names(rng), {"broken.svg": data}, ["--xml"], b"broken.svg\n",
                  expect=[error])]
    # A lone high surrogate in UTF-16, in both byte orders: an older expat
    # took it and the next character for one, a newer refuses it.
    lone = '<svg xmlns="%s"><linearGradient id="a\ud800b"><stop offset="0"/></linearGradient></svg>' % SVG_NAMESPACE
    for encoding, mark in (("utf-16-le", b"\xff\xfe"), ("utf-16-be", b"")):
        names = Names(rng)
        inputs = {"lone.svg": mark + lone.encode(encoding, "surrogatepass"),
                  "good.svg": xml_drawing(rng, xml_gradients(rng, names), "utf-16")}
        error = ERROR_5 + b"line 1, column %d: not well-formed (unpaired UTF-16 surrogate)" % (
            lone.index("\ud800") + 1 + len(mark) // 2)
        cases.append(Case("unpaired surrogate, " + encoding, names, inputs, ["--xml", "lone.svg", "good.svg"],
                          expect=[error]))
    return cases


RED = b"stop-color:#ff0000;stop-opacity:1"
BLUE = b"stop-color:#0000ff;stop-opacity:1"
# Well-formed: ERROR nr. 3's text, no failure. Not well-formed: the line
# reading's error, with the XML fault.
NO_DEFS = b"<svg\n   id=\"a\">\n</svg>\n"
NO_DEFS_NOT_XML = b"<svg\n   id=\"a\">\n</g>\n"
NO_GRADIENTS = (b"<defs\n   id=\"d\">\n<radialGradient\n   id=\"r\">\n<stop\n   offset=\"0\" />\n</radialGradient>\n"
                b"</defs>\n")
NO_GRADIENTS_NOT_XML = NO_GRADIENTS + b"</svg>\n"
NO_ID = b"<defs\n>\n<linearGradient\n   x1=\"0\">\n<stop\n   offset=\"0\" />\n</linearGradient>\n</defs>\n"
NOT_XML = b"<svg>\n<defs></g></svg>\n"
USAGE = b"\nTry 'tintaro --help'.\n"


def batch_cases():
    """Runs whose outcome is known: the names a run gives (the same ids in
    several drawings into one folder), every numbered error's line and exit
    status, several failures in one run, and the option forms."""
    fade_band = read_bytes(fixture("fade_band.svg"))
    red_blue = {"red.svg": line_drawing([b"g", b"shared"], style=RED), "blue.svg": line_drawing([b"g"], style=BLUE),
                "red again.svg": line_drawing([b"g", b"shared"], style=RED), "upper.svg": line_drawing([b"A"]),
                "lower.svg": line_drawing([b"a"]),
                "accents upper.svg": line_drawing(["Été".encode(), "Ж".encode(), "Σ".encode()], style=RED),
                "accents lower.svg": line_drawing(["été".encode(), "ж".encode(), "σ".encode(), "ς".encode()],
                                                  style=BLUE)}
    accents_names = {"Été.ggr", "Ж.ggr", "Σ.ggr", "été-2.ggr", "ж-2.ggr", "σ-2.ggr", "ς-3.ggr"}
    errors = {"fade_band.svg": fade_band, "no_defs.svg": NO_DEFS, "no_gradients.svg": NO_GRADIENTS,
              "no_defs_not_xml.svg": NO_DEFS_NOT_XML, "no_gradients_not_xml.svg": NO_GRADIENTS_NOT_XML,
              "one_line.svg": read_bytes(fixture("one_line.svg")), "no_id.svg": NO_ID, "broken.svg": NOT_XML,
              "long.svg": line_drawing([b"x" * 300]), "-q.svg": line_drawing([b"q"])}
    fade_band_names = {"fade.ggr", "band.ggr"}
    no_block = not_xml_either("no_defs_not_xml.svg", NO_BLOCK, b"line 3, column 3: mismatched tag")
    no_gradient = not_xml_either("no_gradients_not_xml.svg", NO_GRADIENT, b"line 9, column 2: ")[:-1]
    cases = [
        # (label, inputs, arguments, file names, folders in the current folder, what the Linux build must say)
        ("same ids, other colours, one folder", red_blue, ["-o", "out", "red.svg", "blue.svg"],
         {"g.ggr", "g-2.ggr", "shared.ggr"}, ["out"], [created(b"g", b"g-2.ggr")]),
        ("same ids, same bytes", red_blue, ["-o", "out", "red.svg", "red again.svg", "blue.svg", "red.svg"],
         {"g.ggr", "g-2.ggr", "shared.ggr"}, ["out"], [created(b"g") + created(b"shared")]),
        ("ids that differ in case", red_blue, ["upper.svg", "lower.svg"], {"A.ggr", "a-2.ggr"}, [],
         [created(b"a", b"a-2.ggr")]),
        ("ids that differ in case beyond ASCII", red_blue, ["accents upper.svg", "accents lower.svg"],
         accents_names, [], [created("été".encode(), "été-2.ggr".encode()), created("ς".encode(), "ς-3.ggr".encode())]),
        ("ids that differ in case beyond ASCII, into a folder", red_blue,
         ["-o", "out", "accents lower.svg", "accents upper.svg"],
         {"été.ggr", "ж.ggr", "σ.ggr", "ς-2.ggr", "Été-2.ggr", "Ж-2.ggr", "Σ-3.ggr"}, ["out"],
         [created("Σ".encode(), "Σ-3.ggr".encode())]),
        ("error 1: no such file", errors, ["missing.svg"], set(), [], [b"tintaro: missing.svg: cannot open"]),
        ("error 9: a folder without drawings", errors, ["sub"], set(), ["sub"],
         [reported("sub", b"no .svg or .svgz file in the folder")]),
        ("error 2: no block, not XML either", errors, ["no_defs_not_xml.svg"], set(), [], [ERROR_2, no_block]),
        ("no block, well-formed XML without gradients: no failure", errors, ["no_defs.svg"], set(), [], [ERROR_3]),
        ("no block, read as XML", errors, ["one_line.svg"], fade_band_names, [], [GRADIENTS_RUN]),
        ("error 3: no gradient, not XML either", errors, ["no_gradients_not_xml.svg"], set(), [],
         [ERROR_3, no_gradient]),
        ("no gradient, well-formed XML: no failure", errors, ["no_gradients.svg"], set(), [], [ERROR_3]),
        ("each drawing's output on a line of its own", errors,
         ["missing.svg", "no_defs.svg", "no_defs_not_xml.svg", "fade_band.svg", "no_gradients.svg", "one_line.svg",
          "no_gradients_not_xml.svg"], fade_band_names, [],
         [one_after_another(ERROR_1, ERROR_3, ERROR_2, GRADIENTS_RUN, ERROR_3, GRADIENTS_RUN, ERROR_3) + b"\n"]),
        ("error 4: a folder in the way", errors, ["fade_band.svg"], fade_band_names, [], [b": Is a directory\n"]),
        ("error 4: a name too long", errors, ["long.svg"], set(), [], [b": File name too long\n"]),
        ("error 5", errors, ["--xml", "broken.svg"], set(), [], [b"broken.svg: not well-formed XML at line 2"]),
        ("error 7", errors, ["-o", "nowhere", "fade_band.svg"], set(), [], [reported("nowhere", b"no such folder")]),
        ("a gradient without an id: a warning", errors, ["no_id.svg"], set(), [], [b"no_id.svg: warning: "]),
        ("several failures in one run", errors,
         ["missing.svg", "no_defs_not_xml.svg", "fade_band.svg", "sub", "no_gradients.svg", "--xml", "broken.svg"],
         fade_band_names, ["sub"], [cannot_open(b"missing.svg") + b"tintaro: no_defs_not_xml.svg: "]),
        ("--output=DIR", errors, ["--output=out", "fade_band.svg"], fade_band_names, ["out"], []),
        ("-oDIR", errors, ["-oout", "fade_band.svg"], fade_band_names, ["out"], []),
        ("--out=DIR, a start of the name", errors, ["fade_band.svg", "--out=out"], fade_band_names, ["out"], []),
        ("--: every later argument a file", errors, ["-o", "out", "--", "--xml", "-q.svg"], {"q.ggr"}, ["out"],
         [b"tintaro: --xml: cannot open"]),
        ("a file named like an option is an option", errors, ["-q.svg"], set(), [],
         [b"tintaro: unknown option '-q'" + USAGE]),
        ("--help after files", errors, ["fade_band.svg", "--help"], set(), [], [b"  -o, --output=DIR\n"]),
        ("--help before a wrong option", errors, ["--help", "--nope"], set(), [], [b"  -o, --output=DIR\n"]),
        ("--version", errors, ["missing.svg", "--version"], set(), [], [b"tintaro "]),
        ("an unknown long option", errors, ["fade_band.svg", "--nope"], set(), [],
         [b"tintaro: unknown option '--nope'" + USAGE]),
        ("an unknown short option", errors, ["-x", "fade_band.svg"], set(), [], [b"unknown option '-x'" + USAGE]),
        ("a value for an option without one", errors, ["--xml=1", "fade_band.svg"], set(), [], [USAGE]),
        ("-o without a folder", errors, ["fade_band.svg", "-o"], set(), [],
         [b"tintaro: option '--output' needs a folder" + USAGE]),
        ("--output without a folder", errors, ["--output"], set(), [], [b"needs a folder" + USAGE]),
    ]
    out = []
    for label, inputs, args, names, folders, expect in cases:
        blocked = ["fade.ggr"] if label == "error 4: a folder in the way" else []
        out.append(Case(label, names, inputs, args, blocked=blocked, expect=expect, folders=folders))
    # A name handed on stays the run's though its file could not be written:
    # the same bytes again go to a name of their own.
    out.append(Case("a name not written stays the run's", {"g.ggr", "g-2.ggr", "g-3.ggr", "shared.ggr"}, red_blue,
                    ["red.svg", "blue.svg", "red.svg"], kept={"g.ggr": b"kept\r\n"},
                    expect=[ERROR_4 + b"g.ggr", created(b"g", b"g-2.ggr"), created(b"g", b"g-3.ggr")]))
    return out


# ---------------------------------------------------------------- inputs


def gz(data, name=""):
    """The bytes as gzip writes them, without a time; with a file name in the header where given."""
    out = io.BytesIO()
    with gzip.GzipFile(filename=name, mode="wb", fileobj=out, mtime=0) as f:
        f.write(data)
    return out.getvalue()


def gz_cut(data, at):
    """A gzip stream of the data that ends, flushed but unfinished, after its first at bytes."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
    return compressor.compress(data[:at]) + compressor.flush(zlib.Z_FULL_FLUSH)


def padded(drawing, rng, size):
    """The drawing with a comment of size random bytes (base64, 76 to a line)
    after its first line: compressed, it still takes several reads."""
    first, rest = drawing.split(b"\n", 1)
    return first + b"\n<!--\n" + base64.encodebytes(rng.randbytes(size)) + b"-->\n" + rest


def one_stop(element, gradient_id, colour):
    return (b"<%s\nid=\"%s\">\n<stop\nstyle=\"stop-color:%s;stop-opacity:1\"\noffset=\"0\"\nid=\"s\" />\n</%s>\n"
            % (element, gradient_id, colour, element))


RADIAL_AND_LINEAR = (b"<defs\n>\n" + one_stop(b"radialGradient", b"glow", b"#ff0000")
                     + one_stop(b"linearGradient", b"line", b"#00ff00")
                     + b"<radialGradient\nid=\"borrows\"\nxlink:href=\"#glow\" />\n</defs>\n")
RADIAL_ONLY = b"<defs\n>\n" + one_stop(b"radialGradient", b"halo", b"#0000ff") + b"</defs>\n"
NO_GRADIENT_AT_ALL = b"<defs\n>\n<g\n/>\n</defs>\n"
NO_GRADIENT_NOT_XML = NO_GRADIENT_AT_ALL + b"<g\n/>\n"  # a second root
# Every id the drawings of these cases hold.
INPUT_IDS = {"sunset", "sea", "fade", "band", "glow", "late", "line", "halo", "zolw", "zebra", "hidden", "dot", "a1",
             "a2", "a10", "aż", "A3", "ab", "b", "D", "inner", "Éclair", "ĆMA", "Σ", "trail", "ta", "tb", "tc", "td",
             "tf", "tg", "th", "ti", "g", "shared"}
# GIMP's profiles: the newest is the highest version (2.10 above 2.9 and
# 2.8), among names that are no version and a file named like one.
PROFILE_TREES = {
    "two versions": {"GIMP/2.8/gradients/old.ggr": b"kept as it is", "GIMP/2.9/": None,
                     "GIMP/2.10/": None, "GIMP/3.0": b"a file", "GIMP/notes/": None, "GIMP/2.x/": None},
    "none": {"GIMP/notes/": None, "GIMP/3.0": b"a file"},
    "no GIMP folder": {"Other/2.10/": None},
}


class Link(str):
    """An input that is a symbolic link to that path (Wine shows it as a
    reparse point)."""


def input_cases(rng):
    """The inputs users have, in both builds: wildcards (Windows expands
    them, the Linux build gets them as a shell expands them), folders,
    compressed drawings in both readings, --radial and --gimp."""
    sunset = read_bytes(os.path.join(EXAMPLES, "sunset.svg"))
    fade_band = read_bytes(fixture("fade_band.svg"))
    gradients = read_bytes(fixture("gradients.svg"))
    block_end = sunset.index(b"</defs>")
    whole = gz(sunset)
    compressed = {
        "sunset.svgz": whole,
        "named.svgz": gz(sunset, "sunset.svg"),
        "members.svgz": gz(sunset[:200]) + gz(sunset[200:block_end - 100]) + gz(sunset[block_end - 100:]),
        "packed.svg": gz(fade_band),  # the bytes tell, not the name
        "plain.svgz": fade_band,
        "bad-check.svgz": whole[:-8] + bytes([whole[-8] ^ 1]) + whole[-7:],
        "cut-inside.svgz": gz_cut(sunset, sunset.index(b"id=\"sea\"")),
        "cut-after.svgz": gz_cut(sunset, block_end + 8),
        "large.svgz": gz(padded(sunset, rng, 3 << 19)),
        "gradients.svgz": gz(gradients, "gradients.svg"),
        "radial.svgz": gz(RADIAL_AND_LINEAR),
        "fade_band.svg": fade_band,
    }
    assert len(compressed["large.svgz"]) > 4 * 256 * 1024
    damaged = ERROR_8
    wild = {name: line_drawing([name.rsplit(".", 1)[0].lstrip(".").encode()]) for name in
            ["a1.svg", "a2.svg", "a10.svg", "aż.svg", "A3.svg", "b.svg", "D.SVG", ".dot.svg", ".hidden.svg",
             "Éclair.svg", "ĆMA.Svg", "Σ.svg"]}
    wild.update({"ab.svgz": gz(line_drawing([b"ab"])), "notes.txt": b"not a drawing\n",
                 "sub/inner.svg": line_drawing([b"inner"])})
    folder = {
        "drawings/b.svg": fade_band,
        "drawings/A.SVGZ": gz(RADIAL_AND_LINEAR),
        "drawings/żółw.svg": line_drawing([b"zolw"]),
        "drawings/Zebra.svg": line_drawing([b"zebra"]),
        "drawings/.hidden.svg": line_drawing([b"hidden"]),
        "drawings/.svg": line_drawing([b"dot"]),  # no name before the ending
        "drawings/packed.svg": gz(sunset, "sunset.svg"),
        "drawings/notes.txt": b"not a drawing\n",
        "drawings/old.svg.bak": line_drawing([b"late"]),
        "drawings/sub/inner.svg": line_drawing([b"inner"]),  # not entered
        "drawings/folder.svg/inner.svg": line_drawing([b"inner"]),
        "nodrawings/readme.txt": b"",
        "fade_band.svg": fade_band,
    }
    radial = {"both.svg": RADIAL_AND_LINEAR, "only.svg": RADIAL_ONLY, "gradients.svg": gradients,
              "none.svg": NO_GRADIENT_AT_ALL, "broken.svg": NO_GRADIENT_NOT_XML, "radial.svgz": gz(RADIAL_AND_LINEAR)}
    gimp = {"sunset.svg": sunset, "sunset.svgz": gz(sunset), "żółw.svg": line_drawing([b"zolw"]),
            "a.b.svg": fade_band, "drawings/inner.svg": line_drawing([b"inner"])}
    # Folders that are one on Windows: names that differ in case only, and
    # trailing dots and blanks, which Windows drops.
    gimp_folded = {"Sun.svgz": gz(sunset), "sun.svg": line_drawing([b"sunset"]), "ŻÓŁW.svg": fade_band,
                   "żółw.svg": line_drawing([b"fade", b"zolw"]), "trail .svg": line_drawing([b"trail"]),
                   "trail.svg": fade_band, "dot..svg": line_drawing([b"dot"]),
                   "dot. .svg": line_drawing([b"dot"], style=RED), ". .svg": line_drawing([b"dot"])}
    matched_folder = {"dir.svg/inner.svg": line_drawing([b"inner"]), "b.svg": line_drawing([b"b"])}
    # -r: files first, then subfolders, each in byte order; no hidden folder,
    # no link to a folder (one to a drawing is that drawing).
    tree = {"tree/link": Link("sub"), "tree/sub/up": Link(".."), "tree/alias.svg": Link("a.svg"),
            "tree/a.svg": line_drawing([b"ta"]), "tree/B.svg": line_drawing([b"tb"]),
            "tree/sub/c.svg": line_drawing([b"tc"]), "tree/sub/deeper/d.svgz": gz(line_drawing([b"td"])),
            "tree/.hidden/e.svg": line_drawing([b"hidden"]), "tree/Żółw/f.svg": line_drawing([b"tf"]),
            "tree/Sub/g.svg": line_drawing([b"tg"]), "tree/sub.svg/h.svg": line_drawing([b"th"]),
            "tree/notes.txt": b"not a drawing\n", "tree/empty/notes.txt": b"", "deep/x/y/i.svg": line_drawing([b"ti"]),
            "fade_band.svg": fade_band}
    # -T: names one a line, CR LF or LF, blank lines naming nothing; -0:
    # NUL-separated (in a file not named nul.txt: that is Windows' NUL device).
    names = ["fade_band.svg", "tree/sub/c.svg", "tree/Żółw/f.svg", "missing.svg", "tree/sub", "tree"]
    lists = dict(tree)
    lists["crlf.txt"] = "\r\n".join(names[:3] + ["", names[3]]).encode() + b"\r\n"
    lists["mixed.txt"] = "\r\n".join(names[:2]).encode() + b"\n\n" + "\n".join(names[2:]).encode()
    lists["names0.txt"] = "\0".join(names[:3] + ["", names[4]]).encode() + b"\0"
    lists["line-end.txt"] = b"tree/sub/c.svg\0tree/a.svg\n"  # the line end is part of the name
    # -n: over the files an earlier run wrote, and one written by hand.
    again = {"red.svg": line_drawing([b"g", b"shared"], style=RED), "blue.svg": line_drawing([b"g"], style=BLUE),
             "fade_band.svg": fade_band, "out/other.ggr": b"by hand"}
    no_folder = reported("nodrawings", b"no .svg or .svgz file in the folder")
    # (label, inputs, arguments, typed, options of Case, texts the Linux build must give)
    cases = [
        ("wildcards: *.svg", wild, ["*.svg"], None, {}, [created(b"a1"), created(b"a10"), created(b"a\xc5\xbc")]),
        ("wildcards: a?.svg, one character of any length", wild, ["a?.svg"], None, {}, [created(b"a\xc5\xbc")]),
        ("wildcards: *.svg through cmd /c", wild, ["*.svg"], None, {"via_cmd": True}, [created(b"a1")]),
        ("wildcards: a?.svg and b* through cmd /c", wild, ["a?.svg", "b*"], None, {"via_cmd": True}, []),
        ("wildcards: no match", wild, ["*.nothing", "a?.svg"], None, {}, [cannot_open(b"*.nothing")]),
        ("wildcards: no match through cmd /c", wild, ["x?.svg"], None, {"via_cmd": True}, [cannot_open(b"x?.svg")]),
        ("wildcards: any case", wild, ["*.SVG", "A*"], None, {},
         [created(b"D"), created(b"A3"), created(b"a1"), created("ĆMA".encode())]),
        ("wildcards: any case beyond ASCII", wild, ["é*", "ć?a.*", "σ.SV?"], None, {},
         [created("Éclair".encode()), created("ĆMA".encode()), created("Σ".encode())]),
        ("wildcards: any case through cmd /c", wild, ["*.SVG", "éCL*"], None, {"via_cmd": True},
         [created("Éclair".encode())]),
        ("wildcards: hidden files for .* only", wild, [".*", "?dot*"], None, {}, [created(b"hidden")]),
        ("wildcards: in a subfolder, with --radial and -o", wild, ["-o", "out", "--radial", "sub/*.sv?", "*.svgz"],
         None, {"folders": ["out"]}, [created(b"inner"), created(b"ab")]),
        ("folders: drawings in byte order, no subfolder", folder, ["drawings"], None, {}, [created(b"zolw")]),
        ("folders: a separator last, --xml", folder, ["--xml", "drawings/"], None, {}, [created(b"sunset")]),
        ("folders: --radial", folder, ["--radial", "drawings"], None, {}, [created(b"glow")]),
        ("folders: empty, no drawings, then drawings", folder, ["empty", "nodrawings", "drawings", "fade_band.svg"],
         None, {"folders": ["empty"]}, [ERROR_9 + b"empty", no_folder]),
        ("folders: typed", folder, [], b"drawings\n", {}, [created(b"hidden")]),
        ("folders: typed, no drawings", folder, [], b"nodrawings\n", {}, [no_folder]),
        ("compressed: whole, named, members, by the bytes", compressed,
         ["sunset.svgz", "named.svgz", "members.svgz", "packed.svg", "plain.svgz", "large.svgz"], None, {},
         [created(b"sunset") + created(b"sea")]),
        ("compressed: whole, named, members, by the bytes, --xml", compressed,
         ["--xml", "sunset.svgz", "named.svgz", "members.svgz", "packed.svg", "plain.svgz", "large.svgz"], None,
         {}, [created(b"band")]),
        ("compressed: a damaged check", compressed, ["bad-check.svgz", "fade_band.svg"], None, {},
         [damaged + b"bad-check.svgz"]),
        ("compressed: a damaged check, --xml", compressed, ["--xml", "bad-check.svgz", "fade_band.svg"], None, {},
         [damaged + b"bad-check.svgz", b"damaged compressed file: incorrect data check\n"]),
        ("compressed: cut inside the block", compressed, ["cut-inside.svgz", "fade_band.svg"], None, {},
         [damaged + b"cut-inside.svgz", b"damaged compressed file: it ends too early\n"]),
        ("compressed: cut inside the block, --xml", compressed, ["cut-inside.svgz", "--xml"], None, {},
         [damaged + b"cut-inside.svgz"]),
        ("compressed: cut after the block", compressed, ["cut-after.svgz"], None, {}, [damaged + b"cut-after.svgz"]),
        ("compressed: cut after the block, --xml", compressed, ["cut-after.svgz", "--xml"], None, {},
         [damaged + b"cut-after.svgz"]),
        ("compressed: typed", compressed, [], b"named.svgz\n", {}, [created(b"sea")]),
        ("compressed: --radial, both readings", compressed, ["--radial", "gradients.svgz", "radial.svgz"], None, {},
         [created(b"glow"), created(b"line")]),
        ("compressed: --radial --xml", compressed, ["--radial", "--xml", "gradients.svgz", "radial.svgz"], None,
         {}, [created(b"late")]),
        ("--radial: both kinds, radials only, neither", radial,
         ["--radial", "both.svg", "only.svg", "none.svg", "broken.svg"], None, {},
         [created(b"halo"), ERROR_3, b"broken.svg: " + NO_GRADIENT_RADIAL_TOO + b"; not well-formed XML at line "]),
        ("--radial: --xml", radial, ["--xml", "--radial", "both.svg", "only.svg", "gradients.svg"], None, {},
         [created(b"glow")]),
        ("--radial: without it, linear only", radial, ["both.svg", "only.svg", "gradients.svg", "broken.svg"], None,
         {}, [ERROR_3, b"broken.svg: " + NO_GRADIENT + b"; not well-formed XML at line "]),
        ("--gimp: the newest of two versions", gimp, ["--gimp", "sunset.svg", "sunset.svgz", "żółw.svg", "a.b.svg",
                                                      "drawings"], None, {"gimp": "two versions"}, []),
        ("--gimp: wildcards and --radial", gimp, ["--radial", "*.svg", "--gimp"], None, {"gimp": "two versions"}, []),
        ("--gimp: typed", gimp, ["--gimp"], b"sunset.svgz\n", {"gimp": "two versions"}, [created(b"sunset")]),
        ("--gimp: folders that are one on Windows", gimp_folded,
         ["--gimp", "Sun.svgz", "sun.svg", "ŻÓŁW.svg", "żółw.svg", "trail .svg", "trail.svg", "dot..svg",
          "dot. .svg", ". .svg"], None, {"gimp": "two versions"},
         [created(b"sunset", b"sunset-2.ggr"), created(b"fade", b"fade-2.ggr"), created(b"dot", b"dot-2.ggr")]),
        ("--gimp: folders that are one on Windows, by a wildcard", gimp_folded, ["--gimp", "s*", "*Ł*", "t*"],
         None, {"gimp": "two versions"}, [created(b"sunset", b"sunset-2.ggr"), created(b"zolw")]),
        ("--gimp=VERSION: an older profile", gimp, ["--gimp=2.8", "sunset.svg"], None, {"gimp": "two versions"},
         [b"<appdata>/GIMP/2.8/gradients\n", created(b"sunset")]),
        ("--gimp=VERSION: none of that version", gimp, ["sunset.svg", "--gimp=3.0"], None, {"gimp": "two versions"},
         [ERROR_10 + b"<appdata>/GIMP/3.0", b"no GIMP 3.0 profile in the folder (it has "]),
        ("--gimp: no profile", gimp, ["--gimp", "sunset.svg"], None, {"gimp": "none"},
         [ERROR_10 + b"<appdata>/GIMP", reported("<appdata>/GIMP", b"no GIMP profile in the folder")[:-1]]),
        ("--gimp: no GIMP folder", gimp, ["sunset.svg", "--gimp"], None, {"gimp": "no GIMP folder"}, [ERROR_10]),
        ("--gimp: neither APPDATA nor HOME", gimp, ["--gimp", "sunset.svg"], None, {"gimp": "unset"},
         [ERROR_10 + b"<appdata>/GIMP", reported("<appdata>/GIMP", b"no GIMP profile in the folder")[:-1]]),
        ("--gimp: with --output", gimp, ["--gimp", "-o", "drawings", "sunset.svg"], None, {"gimp": "two versions"},
         [b"options '--gimp' and '--output' exclude each other" + USAGE]),
        # A shell gives a folder a pattern matches as an argument, which
        # converts its drawings: so does the Windows build.
        ("wildcards: a folder among the matches", matched_folder, ["*.svg"], None, {}, [created(b"inner")]),
        # No shell expands a typed path, on either platform.
        ("wildcards: typed", wild, [], b"a?.svg\n", {}, [cannot_open(b"a?.svg")]),
        ("-r: a tree", tree, ["-r", "tree", "fade_band.svg"], None, {},
         [created(b"ta"), created(b"th"), created(b"td")]),
        ("-r: drawings only deep inside", tree, ["deep", "--recursive", "tree/sub"], None, {}, [created(b"ti")]),
        ("-r: typed", tree, ["-r"], b"tree\n", {}, [created(b"tf")]),
        ("without -r: no subfolder", tree, ["deep", "tree"], None, {}, [ERROR_9 + b"deep"]),
        ("-T: CR LF lines after the arguments", lists, ["fade_band.svg", "-T", "crlf.txt"], None, {},
         [created(b"tc"), created(b"tf"), cannot_open(b"missing.svg")]),
        ("-T: LF and CR LF, a folder, -r", lists, ["--files-from=mixed.txt", "-r"], None, {},
         [created(b"td"), created(b"tg")]),
        ("-T -0: NUL-separated", lists, ["-0", "-T", "names0.txt"], None, {}, [created(b"tf"), created(b"tc")]),
        # Windows' separator is not "/" in the text here: "\\n" stays as it is.
        ("-T -0: a line end is part of a name", lists, ["--null", "--files-from", "line-end.txt"], None,
         {"joined_paths": False},
         [created(b"tc"), cannot_open(b"tree/a.svg\\n")]),
        ("-T -: the names on standard input", lists, ["-T", "-"], "\r\n".join(names[:4]).encode(), {},
         [created(b"tf"), cannot_open(b"missing.svg")]),
        ("-n: over the files an earlier run wrote", again, ["-n", "-o", "out", "red.svg", "blue.svg", "fade_band.svg"],
         None, {"folders": ["out"], "earlier": [["-o", "out", "red.svg", "fade_band.svg"]]},
         [created(b"g") + created(b"shared"), created(b"g", b"g-2.ggr")]),
        ("-n: blue's files first, then red's", again, ["--no-clobber", "-o", "out", "red.svg", "fade_band.svg"],
         None, {"folders": ["out"], "earlier": [["-o", "out", "blue.svg"]]}, [created(b"g", b"g-2.ggr")]),
        ("-n: the same bytes again share the run's file", again, ["-n", "-o", "out", "blue.svg", "red.svg", "blue.svg"],
         None, {"folders": ["out"], "earlier": [["-o", "out", "red.svg"]]},
         [created(b"g", b"g-2.ggr"), created(b"g") + created(b"shared")]),
        ("-: standard input's drawing, then a file", compressed, ["-", "fade_band.svg"],
         sunset.replace(b"\n", b"\r\n"), {}, [created(b"sunset"), created(b"band")]),
        ("-: standard input's drawing, read again as XML", compressed, ["-"], read_bytes(fixture("one_line.svg")), {},
         [created(b"fade")]),
        ("-: standard input's drawing, compressed and cut", compressed, ["-"], compressed["cut-after.svgz"], {},
         [damaged + b"stdin"]),
        # A file of an earlier run whose name differs in case only is replaced
        # on Windows and kept beside the new one on Linux: with -n, Windows
        # gives the new one a name of its own.
        ("-n: an earlier file whose name differs in case only", dict(again, **{"out/FADE.ggr": b"by hand"}),
         ["-n", "-o", "out", "fade_band.svg"], None,
         {"folders": ["out"], "known": "a name that differs in case only is one file on Windows, two on Linux"}, []),
        # Reading /proc/self/mem at its start fails on both (Wine reads it
        # for the Windows build): nothing is mapped at address 0.
        ("a read error", tree, ["/proc/self/mem", "fade_band.svg"], None, {},
         [ERROR_11 + b"/proc/self/mem", reported("/proc/self/mem", b"cannot read: Input/output error")]),
    ]
    names = {gradient_id + ".ggr" for gradient_id in INPUT_IDS | {"old"}}
    return [Case(label, names | {"other.ggr", "FADE.ggr"}, inputs, args, typed, expect=expect,
                 **dict({"joined_paths": True, "expand": typed is None}, **options))
            for label, inputs, args, typed, options, expect in cases]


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
        (work_dir / name).parent.mkdir(parents=True, exist_ok=True)
        if isinstance(data, Link):
            (work_dir / name).symlink_to(data)
        else:
            (work_dir / name).write_bytes(data)
    for name in case.blocked:
        (program_dir / name).mkdir()
    for name in case.folders:
        (work_dir / name).mkdir(exist_ok=True)
    # The interactive mode writes into the current folder.
    for name, data in case.kept.items():
        kept = (work_dir if case.typed is not None else program_dir) / name
        kept.write_bytes(data)
        kept.chmod(0o444)  # the read-only attribute under Wine
    profiles = folder / "appdata"
    if case.gimp:
        profiles.mkdir()
    for name, data in PROFILE_TREES.get(case.gimp, {}).items():
        path = profiles / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if data is None:
            path.mkdir(exist_ok=True)
        else:
            path.write_bytes(data)
    return target, program_dir, work_dir, profiles


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def shell_expanded(args, work_dir):
    """The arguments as a POSIX shell that ignores case (bash's nocaseglob)
    passes them, as Windows matches: a last part holding * or ? replaced by
    the names in its folder it matches in any case, in byte order, hidden
    ones only for a pattern that starts with a dot; one that matches nothing
    as it is."""
    expanded = []
    for arg in args:
        folder, _, pattern = arg.rpartition("/")
        matches = []
        if "*" in pattern or "?" in pattern:
            where = os.path.join(work_dir, folder)
            names = os.listdir(where) if os.path.isdir(where) else []
            matches = [(folder + "/" if folder else "") + name for name in names
                       if (pattern.startswith(".") or not name.startswith("."))
                       and fnmatch.fnmatchcase(name.casefold(), pattern.casefold())]
        expanded += sorted(matches, key=os.fsencode) or [arg]
    return expanded


def run_command(wine, target, work_dir, profiles, case, args):
    """The command and environment of one run with those arguments. Windows
    (wine given): the arguments as they are, through cmd /c where the case
    asks, which alone can set APPDATA (Wine sets its own for a program it
    starts). Linux: the arguments as a shell expands them, the profiles in
    XDG_CONFIG_HOME."""
    if wine and not case.via_cmd:
        return wine + [str(target)] + args, None
    if wine:
        settings = []
        if case.gimp:
            appdata = "" if case.gimp == "unset" else windows_path(profiles)
            if " " in appdata:
                raise RuntimeError("cmd's set takes no blank in the value: %r" % appdata)
            settings = ["set", "APPDATA=%s&&" % appdata]
        return wine + ["cmd", "/c"] + settings + [windows_path(target)] + args, None
    env = None
    if case.gimp:
        env = dict(os.environ)
        env.pop("XDG_CONFIG_HOME", None)
        if case.gimp == "unset":
            env.pop("HOME", None)
        else:
            env["XDG_CONFIG_HOME"] = str(profiles)
    return [str(target)] + (shell_expanded(args, work_dir) if case.expand else args), env


def comparable_paths(data, case, windows, profiles):
    """The text with the profiles' folder as <appdata>, and, where the
    program joins paths, "/" for Windows' separator."""
    if case.gimp == "unset":
        data = data.replace(b"%APPDATA%\\GIMP" if windows else b"$HOME/.config/GIMP", b"<appdata>/GIMP")
    elif case.gimp:
        data = data.replace((windows_path(profiles) if windows else str(profiles)).encode(), b"<appdata>")
    return data.replace(b"\\", b"/") if windows and case.joined_paths else data


def tree_in(folder):
    """Every file and folder under the folder: path (with "/") -> content, or "<dir>"."""
    tree = {}
    for path in sorted(Path(folder).rglob("*")):
        tree[path.relative_to(folder).as_posix()] = "<dir>" if path.is_dir() else path.read_bytes()
    return tree


def outcome(root, label, program, prefix, case):
    target, program_dir, work_dir, profiles = prepare(root / label, program, case)
    for args in case.earlier:
        earlier, earlier_env = run_command(prefix, target, work_dir, profiles, case, args)
        run_captured(earlier, work_dir, env=earlier_env)
    command, env = run_command(prefix, target, work_dir, profiles, case, case.args)
    started = time.monotonic()
    result = run_captured(command, work_dir, case.typed, env=env)
    seconds = time.monotonic() - started
    skip = {target.name} | set(case.blocked)
    kept_dir = work_dir if case.typed is not None else program_dir
    folders = {name: files_in(work_dir / name) for name in case.folders}
    return {
        "folders": folders,
        "writable": sorted(name for name in case.kept
                           if (kept_dir / name).exists() and (kept_dir / name).stat().st_mode & 0o222),
        "code": result.returncode,
        "stdout": comparable_paths(result.stdout, case, bool(prefix), profiles),
        "stderr": comparable_paths(result.stderr, case, bool(prefix), profiles),
        "beside": files_in(program_dir, skip),
        "current": files_in(work_dir, {name.split("/")[0] for name in case.inputs} | set(case.folders)),
        "gimp": tree_in(profiles) if case.gimp else {},
        "seconds": seconds,
    }


def without_cr(data):
    return data.replace(b"\r", b"") if isinstance(data, bytes) else data


def comparable_console(stdout):
    def by_file_name(match):
        return match.group(1) + re.split(rb"[\\/]", match.group(2))[-1]

    return ERROR_4_PATH.sub(by_file_name, without_cr(stdout))


def comparable_errors(stderr):
    return b"".join(CANNOT_WRITE_FOLDER.sub(rb"\1", line) for line in without_cr(stderr).splitlines(True))


def report_faults(build, result):
    try:
        check_run_report(without_cr(result["stdout"]), without_cr(result["stderr"]), result["code"])
        return []
    except AssertionError as fault:
        return ["%s: %s" % (build, fault)]


def differences(case, win, posix):
    found = []
    if win["code"] != posix["code"]:
        # The program always prints: exit code 1 and no output is Wine failing
        # to start it, which address randomization causes (run Wine through
        # setarch -R, as .ci/windows does).
        failed_start = win["code"] == 1 and not win["stdout"] and not win["stderr"]
        note = " (exit code 1 and no output: Wine failed to start it)" if failed_start else ""
        found.append("exit codes: Windows %d, Linux %d%s" % (win["code"], posix["code"], note))
    found += report_faults("Windows", win) + report_faults("Linux", posix)
    for stream, what in (("stdout", "console"), ("stderr", "standard error")):
        if b"\n" in win[stream].replace(b"\r\n", b""):
            found.append("a Windows %s line ends without CR LF" % what)
    if comparable_errors(win["stderr"]) != comparable_errors(posix["stderr"]):
        found.append("standard error:\n  Windows %r\n  Linux   %r"
                     % (comparable_errors(win["stderr"])[-600:], comparable_errors(posix["stderr"])[-600:]))
    if comparable_console(win["stdout"]) != comparable_console(posix["stdout"]):
        found.append("console text:\n  Windows %r\n  Linux   %r"
                     % (comparable_console(win["stdout"])[-600:], comparable_console(posix["stdout"])[-600:]))
    places = [("beside", win["beside"], posix["beside"]), ("current", win["current"], posix["current"])]
    places += [("in " + name, win["folders"][name], posix["folders"][name]) for name in case.folders]
    places += [("in the GIMP profiles", win["gimp"], posix["gimp"])] if case.gimp else []
    for folder, win_files, posix_files in places:
        if set(win_files) != set(posix_files):
            found.append("%s, file names: only Windows %s, only Linux %s" % (
                {"beside": "beside the program", "current": "in the current folder"}.get(folder, folder),
                sorted(set(win_files) - set(posix_files)), sorted(set(posix_files) - set(win_files))))
        for name in sorted(set(win_files) & set(posix_files)):
            data = win_files[name]
            if without_cr(data) != without_cr(posix_files[name]):
                found.append("file %r: Windows %r, Linux %r" % (name, data[:300], posix_files[name][:300]))
            if isinstance(data, bytes) and b"\n" in data.replace(b"\r\n", b""):
                found.append("file %r has a Windows line end that is not CR LF" % name)
    for build, result in (("Windows", win), ("Linux", posix)):
        folder = result["current" if case.typed is not None else "beside"]
        for name, data in sorted(case.kept.items()):
            if folder.get(name) != data:
                found.append("%s changed the read-only %r: %r" % (build, name, folder.get(name, b"")[:300]))
        if result["writable"]:
            found.append("%s left %s read-only no more" % (build, result["writable"]))
    for text in case.expect:
        if text not in comparable_console(posix["stdout"]) and text not in posix["stderr"]:
            found.append("the Linux console and standard error lack %r" % text)
    written = set(posix["beside"]) | set(posix["current"]) | {n for files in posix["folders"].values() for n in files}
    written |= {path.split("/")[-1] for path in posix["gimp"] if path.endswith(".ggr")}
    given = {name for name in written if name in case.names or TAKEN_FURTHER.sub(".ggr", name) in case.names}
    if written != given:
        found.append("file names the rules do not give: %s" % sorted(written - given))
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
    parser.add_argument("--xml-runs", type=int, default=200, help="--xml runs in the argument mode")
    parser.add_argument("--xml-interactive", type=int, default=40, help="--xml runs in the interactive mode")
    parser.add_argument("--fallback-runs", type=int, default=100,
                        help="runs over the XML layouts without --xml in the argument mode")
    parser.add_argument("--fallback-interactive", type=int, default=20,
                        help="runs over the XML layouts without --xml in the interactive mode")
    parser.add_argument("--jobs", type=int, default=min(16, os.cpu_count() or 4))
    options = parser.parse_args()

    rng = random.Random(options.seed)
    cases = []
    drawings = 0
    while drawings < options.drawings:
        count = min(options.per_run, options.drawings - drawings)
        cases.append(argument_case(rng, len(cases), count))
        drawings += count
    line_runs = len(cases)
    cases += [interactive_case(rng, n) for n in range(options.interactive)]
    cases += [xml_argument_case(rng, n) for n in range(options.xml_runs)]
    cases += [xml_interactive_case(rng, n) for n in range(options.xml_interactive)]
    fallbacks = [xml_argument_case(rng, n, xml=False) for n in range(options.fallback_runs)]
    fallbacks += [xml_interactive_case(rng, n, xml=False) for n in range(options.fallback_interactive)]
    cases += fallbacks
    cases += broken_cases(rng)
    batches = batch_cases()
    cases += batches
    inputs = input_cases(random.Random(options.seed))
    cases += inputs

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
    input_failures = []
    known = []  # (label, what is known, whether it still differs)
    wine_seconds = []
    xml_drawings = xml_faults = xml_files = 0
    fallback = collections.Counter()
    kept_runs = sum(1 for case in cases if case.kept)
    kept_files = sum(len(case.kept) for case in cases)
    typed_1a = sum(1 for case in cases if case.typed and b"\x1a" in case.typed)
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        for case, win, posix in pool.map(both, range(len(cases))):
            wine_seconds.append((win["seconds"], case.label))
            if case.xml and case not in inputs:
                xml_drawings += len(case.inputs)
                xml_faults += posix["stdout"].count(ERROR_5)
                xml_files += len(posix["beside"]) + len(posix["current"])
            if case in fallbacks:
                fallback["drawings"] += len(case.inputs)
                fallback["not XML"] += posix["stderr"].count(b"; not well-formed XML at ")
                fallback["no gradient"] += posix["stdout"].count(ERROR_3)
                fallback["files"] += len(posix["beside"]) + len(posix["current"])
            found = differences(case, win, posix)
            if case.known:
                known.append((case.label, case.known, bool(found)))
            elif found:
                failures += 1
                if case in inputs:
                    input_failures.append(case.label)
            if found:
                heading = "KNOWN DIFFERENCE" if case.known else "DIFFERENT"
                print("%s: %s (args %r, typed %r)" % (heading, case.label, case.args, case.typed))
                for line in found:
                    print("  " + line)
    elapsed = time.monotonic() - started
    interactive = options.interactive
    print("parity, --xml: %d drawings in %d layouts, in %d argument-mode and %d interactive runs: "
          "%d times ERROR nr. 5, %d files written" % (
              xml_drawings, len(LAYOUTS), sum(1 for case in cases if case.xml and case.typed is None),
              sum(1 for case in cases if case.xml and case.typed is not None), xml_faults, xml_files))
    print("parity, the XML layouts without --xml: %d drawings in %d argument-mode and %d interactive runs: "
          "%d refused as neither the lines nor XML (the XML fault on standard error), %d times ERROR nr. 3, "
          "%d files written" % (fallback["drawings"], options.fallback_runs, options.fallback_interactive,
                                fallback["not XML"], fallback["no gradient"], fallback["files"]))
    print("parity: %d read-only files in the way of %d runs, %d typed paths with a 0x1A, %d batches and option forms"
          % (kept_files, kept_runs, typed_1a, len(batches)))
    kinds = collections.Counter(case.label.split(":")[0] for case in inputs)
    print("parity, inputs: %d runs (%s; %d through cmd /c): %s" % (
        len(inputs), ", ".join("%d %s" % (n, kind) for kind, n in sorted(kinds.items())),
        sum(1 for case in inputs if case.via_cmd),
        "%d differ" % len(input_failures) if input_failures else "all the same"))
    for label, what, still in known:
        print("parity, known difference %s: %s (%s)" % (
            "still there" if still else "GONE, drop the case's mark", label, what))
    print("parity: %d drawings in %d argument-mode runs, %d interactive runs, seed %d: %s in %.1f s "
          "(%d jobs; Wine runs %.2f s median, %.2f s longest: %s)" % (
              drawings, line_runs, interactive, options.seed,
              "%d differ" % failures if failures else "all the same", elapsed, options.jobs,
              sorted(wine_seconds)[len(wine_seconds) // 2][0], *max(wine_seconds)))
    if not options.work and not failures:
        shutil.rmtree(root)
    elif failures:
        print("runs kept in %s" % root)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
