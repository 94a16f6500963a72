"""What a drawing's gradients paint, computed from the SVG file alone: an
independent reference for the colours GIMP samples from the program's files.

It reads the drawing as the README documents it (one element or attribute per
line inside the definitions block, the two stop notations, with the choices it
states: a child that is not a readable stop repeats the stop before it, black
and opaque at 0 when it is the first; an rgb stop without stop-opacity is
opaque; numbers as C's strtod and strtol read them, each text ending at its
first NUL byte), then applies the SVG 1.1 gradient rules: each offset clamped
to [0, 1] (NaN, which SVG does not know, as 0) and raised to the largest offset
before it; before the first stop its colour, after the last stop its colour;
where stops share a position the later one holds from there on; in between,
red, green, blue and alpha each interpolated linearly (not premultiplied, as
GIMP samples them). At a position that several stops share, a sample may also
lie between two of them (see Painted.span). Colours and opacities are used as decoded, not clamped, as
the program writes them.

It knows nothing of segments or of the GGR format.
"""

import math
import re

INT32_MIN, INT32_MAX = -(1 << 31), (1 << 31) - 1
_BLANKS = b" \t\n\v\f\r"


class Element:
    def __init__(self, name):
        self.name = name
        self.values = []  # (name, value) records in line order
        self.childs = []

    def first(self, name):
        for record_name, value in self.values:
            if record_name == name:
                return value
        return None


class Stop:
    def __init__(self, r=0.0, g=0.0, b=0.0, opacity=1.0, offset=0.0):
        self.r, self.g, self.b, self.opacity, self.offset = r, g, b, opacity, offset

    def copy(self):
        return Stop(self.r, self.g, self.b, self.opacity, self.offset)

    def rgba(self):
        return (self.r, self.g, self.b, self.opacity)


# --- Reading the drawing ---

def defs_lines(data):
    """The lines from "<defs" through "</defs>", each without one trailing CR
    and without its leading blanks (spaces only); None when there is no block."""
    lines = data.split(b"\n")
    if data.endswith(b"\n"):
        lines.pop()
    collected = None
    for line in lines:
        if line.endswith(b"\r"):
            line = line[:-1]
        line = line.lstrip(b" ")
        if collected is None and line == b"<defs":
            collected = []
        if collected is not None:
            collected.append(line)
            if line == b"</defs>":
                break
    return collected


def _record(line):
    equals = line.find(b"=")
    if equals < 0:
        return (b"", b"")
    after = len(line) - equals - 1
    return (line[:equals], line[equals + 2:equals + 2 + after - 2] if after >= 3 else b"")


def element_tree(lines):
    """The element whose first line is lines[0], with its records and children."""
    def build(i):
        element = Element(lines[i][1:] if len(lines[i]) > 1 else b"")
        i += 1
        while i < len(lines):
            line = lines[i]
            i += 1
            closed = line.endswith(b">")
            if closed:
                line = line[:-1]
            empty = line.endswith(b"/")
            if empty:
                line = line[:-1]
            element.values.append(_record(line))
            if not closed:
                continue
            if empty:
                return element, i
            closing = b"</" + element.name + b">"
            while i < len(lines) and lines[i] != closing:
                child, i = build(i)
                element.childs.append(child)
            if i < len(lines):
                i += 1
            return element, i
        return element, i
    return build(0)[0]


def gradients(data):
    """The gradients the program writes, as {id: [Stop, ...]}: the linear
    gradients with children directly in the definitions block that have an id;
    of two with the same id the later one (its file replaces the earlier)."""
    lines = defs_lines(data)
    if not lines:
        return {}
    result = {}
    for gradient in element_tree(lines).childs:
        if gradient.name != b"linearGradient" or not gradient.childs:
            continue
        gradient_id = gradient.first(b"id")
        if gradient_id is None:
            continue
        stops = []
        for child in gradient.childs:
            stops.append(decode_stop(child, stops[-1] if stops else Stop()))
        result[gradient_id] = stops
    return result


# --- Numbers as the C library reads them ---

def _cut(text):
    nul = text.find(b"\0")
    return text if nul < 0 else text[:nul]


def strtod(text):
    """The number a C99 strtod reads from the start of the text (0 if none)."""
    text = _cut(text).lstrip(_BLANKS).decode("latin-1")
    sign = 1.0
    if text[:1] in ("+", "-"):
        sign = -1.0 if text[0] == "-" else 1.0
        text = text[1:]
    lower = text.lower()
    if lower.startswith("inf"):
        return sign * math.inf
    if lower.startswith("nan"):
        return math.copysign(math.nan, sign)
    hexadecimal = re.match(r"0[xX]((?:[0-9a-fA-F]+\.?[0-9a-fA-F]*|\.[0-9a-fA-F]+)(?:[pP][+-]?[0-9]+)?)", text)
    if hexadecimal:
        number = hexadecimal.group(1)
        if "p" not in number.lower():
            number += "p0"
        try:
            return sign * float.fromhex("0x" + number)
        except OverflowError:
            return sign * math.inf
    decimal = re.match(r"(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?", text)
    if not decimal:
        return sign * 0.0
    return sign * float(decimal.group(0))


def strtol_int32(text):
    """strtol base 10 from the start of the text, saturated to the int32 range."""
    match = re.match(rb"[+-]?[0-9]+", _cut(text).lstrip(_BLANKS))
    value = int(match.group(0)) if match else 0
    return max(INT32_MIN, min(INT32_MAX, value))


def scan_three_ints(text):
    """sscanf(text, "%i,%i,%i"): the values read; a value not reached stays 0.
    Each %i skips blanks, takes a sign, then 0x and hex digits, 0 and octal
    digits, or decimal digits; each comma must follow its number directly."""
    text = _cut(text)
    values = [0, 0, 0]
    at = 0
    for k in range(3):
        while at < len(text) and text[at:at + 1] in (b" ", b"\t", b"\n", b"\v", b"\f", b"\r"):
            at += 1
        match = re.compile(rb"[+-]?(0[xX][0-9a-fA-F]+|0[0-7]*|[1-9][0-9]*)").match(text, at)
        if not match:
            break
        number = match.group(1)
        sign = -1 if text[at:at + 1] == b"-" else 1
        end = match.end()
        if number == b"0" and text[end:end + 1] in (b"x", b"X"):
            end += 1  # "0x" without a hexadecimal digit: 0, and the scan goes on after the x
        if number[:2].lower() == b"0x":
            value = int(number[2:], 16)
        elif number.startswith(b"0"):
            value = int(number, 8)
        else:
            value = int(number)
        values[k] = max(INT32_MIN, min(INT32_MAX, sign * value))
        at = end
        if k < 2:
            if text[at:at + 1] != b",":
                break
            at += 1
    return values


def hex_pair(text):
    """CharHexToInt of two characters: each non-hexadecimal one counts as -1."""
    def digit(c):
        c = chr(c)
        return int(c, 16) if c in "0123456789abcdefABCDEF" else -1
    total = 0
    for i, c in enumerate(text):
        total += digit(c) * 16 ** (len(text) - 1 - i)
    return total


# --- Decoding one stop ---

def decode_stop(element, previous):
    stop = previous.copy()
    if element.name != b"stop" or len(element.values) != 3:
        return stop
    style = element.first(b"style")
    offset = element.first(b"offset")
    if style is None or offset is None:
        return stop
    rgb = style.find(b"rgb(")
    if rgb >= 0:
        start = rgb + 4
        closing = style.find(b")")
        colour = style[start:closing] if closing >= start else style[start:]
        red, green, blue = scan_three_ints(colour)
        stop.r, stop.g, stop.b = red / 255.0, green / 255.0, blue / 255.0
        marker = style.find(b"stop-opacity:")
        stop.opacity = 1.0
        if marker >= 0:
            text = style[marker + len(b"stop-opacity:"):]
            stop.opacity = strtod(text[:-1] if text.endswith(b"%") else text)
        text = offset[:-1] if offset.endswith(b"%") else offset
        stop.offset = strtol_int32(text) / 100.0
    elif len(style) >= 32:
        stop.r = hex_pair(style[12:14]) / 255.0
        stop.g = hex_pair(style[14:16]) / 255.0
        stop.b = hex_pair(style[16:18]) / 255.0
        text = style[32:]
        stop.opacity = strtod(text[:-1] if text.endswith(b";") else text)
        stop.offset = strtod(offset)
    return stop


# --- What the gradient paints (SVG 1.1) ---

class Painted:
    """The colour along a gradient of decoded stops, by the SVG rules."""

    def __init__(self, stops):
        self.positions = []
        self.colours = [stop.rgba() for stop in stops]
        for stop in stops:
            position = 0.0 if math.isnan(stop.offset) else min(max(stop.offset, 0.0), 1.0)
            if self.positions:
                position = max(position, self.positions[-1])
            self.positions.append(position)

    def finite(self):
        return all(math.isfinite(v) for colour in self.colours for v in colour)

    def _between(self, i, x):
        p, q = self.positions[i], self.positions[i + 1]
        t = (x - p) / (q - p)
        return tuple(a * (1 - t) + b * t for a, b in zip(self.colours[i], self.colours[i + 1]))

    def after(self, x):
        """The colour at x and just after it: where stops share x, the last of them."""
        last = None
        for i, p in enumerate(self.positions):
            if p <= x:
                last = i
        if last is None:
            return self.colours[0]
        if last == len(self.positions) - 1 or self.positions[last] == x:
            return self.colours[last]
        return self._between(last, x)

    def before(self, x):
        """The colour just before x: where stops share x, the first of them."""
        for j, p in enumerate(self.positions):
            if p >= x:
                if j == 0:
                    return self.colours[0]
                if p == x:
                    return self.colours[j]
                return self._between(j - 1, x)
        return self.colours[-1]

    def span(self, x, eps):
        """Per channel, the least and the largest value that a sample at x may
        rightly have: what the gradient takes within eps of x (the positions in
        a GGR file are rounded to six decimals, and GIMP's sample positions are
        sums of steps); where stops share a position, also the mean of each two
        neighbours among them (GIMP samples a segment of zero width, which they
        make, at its middle)."""
        points = [x - eps, x, x + eps] + [p for p in self.positions if x - eps <= p <= x + eps]
        colours = [self.before(p) for p in points] + [self.after(p) for p in points]
        for i in range(len(self.positions) - 1):
            if self.positions[i] == self.positions[i + 1] and x - eps <= self.positions[i] <= x + eps:
                colours.append(tuple((a + b) / 2 for a, b in zip(self.colours[i], self.colours[i + 1])))
        return [(min(c[k] for c in colours), max(c[k] for c in colours)) for k in range(4)]
