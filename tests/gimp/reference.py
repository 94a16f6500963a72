"""What a drawing's gradients paint, computed from the SVG file alone: an
independent reference for the colours GIMP samples from the program's files.

A file whose first two bytes are 1F 8B, whatever its name, is a gzip stream
(.svgz): the drawing is what Python's gzip module decompresses from it;
drawing() tells that apart. It reads the drawing in either of the program's
readings. The line reading, gradients(), as the README documents it: one
element or attribute per line inside the definitions block. The XML reading
of --xml, xml_gradients(): the file parsed by expat (without its namespace
mode: namespaces are followed from the xmlns attributes here, and an
undeclared prefix is no error), every linearGradient of the SVG namespace
anywhere in the document with a child element, in the order of the start
tags; its child elements, whatever their name or namespace, are its children,
their attributes the records (as written, in order, then any the internal DTD
gives a default); a file that is not well-formed, or in an encoding expat
itself does not know, gives nothing. Both give the children to the same stop
rules. With radial (--radial), radialGradient elements count exactly as
linearGradient ones do, in the same order among them. Neither reading follows
xlink:href: a gradient without children of its own is not listed, whatever
it refers to.

A stop element with exactly three attributes, style and offset among them,
keeps one of the two old notations when its style holds "rgb(" or has the
fixed layout of "stop-color:#RRGGBB;stop-opacity:N" (bytes 0-11 and 18-31,
whatever the six digits between hold); there numbers are read as C's strtod,
strtol and sscanf read them, each text ending at its first NUL byte, and an
rgb stop without stop-opacity is opaque. Every other stop element is read by
SVG's rules: stop-color and stop-opacity from the style's declarations (the
last valid one of each wins, case and "!important" aside), else from the
attributes of those names, else black and 1; CSS colours (#rgb, #rgba,
#rrggbb, #rrggbbaa, rgb() and rgba() with numbers or percentages, the named
colours, transparent and the keywords, an icc-color() part ignored), clamped;
the opacity clamped and multiplied by the colour's alpha; the offset a number
or percentage, 0 when missing or invalid; numbers in CSS's grammar only. A
child that is no stop element repeats the stop before it (black and opaque at
0 when it is the first). It then applies the SVG 1.1 gradient rules: each
offset clamped to [0, 1] (NaN, which SVG does not know, as 0) and raised to
the largest offset before it; before the first stop its colour, after the last
stop its colour; where stops share a position the later one holds from there
on; in between, red, green, blue and alpha each interpolated linearly (not
premultiplied, as GIMP samples them). At a position that several stops share,
a sample may also lie between two of them (see Painted.span). Colours and
opacities are used as decoded (the old notations' are not clamped), as the
program writes them.

It knows nothing of segments or of the GGR format.
"""

import bisect
import gzip
import math
import re
import xml.parsers.expat
import zlib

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

GZIP_MAGIC = b"\x1f\x8b"


class Drawing:
    """What a file holds: its bytes, or the drawing decompressed from them.
    A damaged or cut stream gives what comes out before the damage, and
    damaged is true."""

    def __init__(self, data, compressed=False, damaged=False):
        self.data, self.compressed, self.damaged = data, compressed, damaged


def drawing(data):
    """The drawing a file's bytes hold."""
    if not data.startswith(GZIP_MAGIC):
        return Drawing(data)
    try:
        return Drawing(gzip.decompress(data), compressed=True)
    except (EOFError, OSError, zlib.error):
        return Drawing(_inflated_before_damage(data), compressed=True, damaged=True)


def _inflated_before_damage(data):
    """The bytes a damaged gzip stream gives before its fault, member after
    member, fed a byte at a time so that no output is lost with the fault."""
    out, pending = [], data
    while pending:
        inflater = zlib.decompressobj(wbits=31)
        fed = 0
        try:
            while fed < len(pending) and not inflater.eof:
                out.append(inflater.decompress(pending[fed:fed + 1]))
                fed += 1
        except zlib.error:
            break
        if not inflater.eof:
            break
        pending = inflater.unused_data + pending[fed:]
    return b"".join(out)


def gradient_names(radial):
    """The element names of the gradients the program keeps."""
    return (b"linearGradient", b"radialGradient") if radial else (b"linearGradient",)


class Listed(tuple):
    """A listed gradient: (id or None, [Stop, ...]), and its element name."""

    def __new__(cls, gradient_id, stops, name):
        listed = super().__new__(cls, (gradient_id, stops))
        listed.name = name
        return listed


def defs_complete(data):
    """Whether the bytes hold the definitions block through its "</defs>"
    line and that line's end: a reading of the lines needs nothing after."""
    lines = defs_lines(data[:data.rfind(b"\n") + 1])
    return bool(lines) and lines[-1] == b"</defs>"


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


def gradients(data, radial=False):
    """The gradients the program lists, as [(id or None, [Stop, ...]), ...] in
    document order (each a Listed): the linear gradients (and with radial the
    radial ones) with children directly in the definitions block. It writes a
    file for each that has an id, whether or not an earlier one has the same
    id."""
    lines = defs_lines(data)
    if not lines:
        return []
    names = gradient_names(radial)
    return _listed([g for g in element_tree(lines).childs if g.name in names])


def _listed(gradients):
    """[Listed, ...] of the gradients, in document order, that have children."""
    result = []
    for gradient in gradients:
        if not gradient.childs:
            continue
        stops = []
        for child in gradient.childs:
            stops.append(decode_stop(child, stops[-1] if stops else Stop()))
        result.append(Listed(gradient.first(b"id"), stops, gradient.name))
    return result


SVG_NAMESPACE = "http://www.w3.org/2000/svg"
# The encodings expat knows by itself. Python's binding of expat also reads
# every one-byte codec Python has (windows-1252 and the like); the program's
# expat refuses those files.
EXPAT_ENCODINGS = {"utf-8", "utf-16", "utf-16be", "utf-16le", "iso-8859-1", "us-ascii"}


def xml_gradients(data, radial=False):
    """The gradients the program lists with --xml, as gradients() gives
    them; None when the file is not well-formed XML (the program writes
    nothing for it). Names, ids and values are given as UTF-8."""
    names = [name.decode() for name in gradient_names(radial)]
    parser = xml.parsers.expat.ParserCreate()
    parser.ordered_attributes = True
    # The attributes as XML has them: those written, in order, then those the
    # internal DTD gives a default value (XML: "as though present").
    parser.specified_attributes = False
    scopes = [{}]  # prefix -> namespace, None for the default one
    parents = []  # the open elements: (Element, is an exported kind of gradient)
    gradients = []
    foreign_encodings = []

    def declaration(version, encoding, standalone):
        if encoding is not None and encoding.lower() not in EXPAT_ENCODINGS:
            foreign_encodings.append(encoding)

    def start(name, attributes):
        pairs = list(zip(attributes[0::2], attributes[1::2]))
        scope = scopes[-1]
        bindings = [(n, v) for n, v in pairs if n == "xmlns" or n.startswith("xmlns:")]
        if bindings:
            scope = dict(scope)
            for n, v in bindings:
                scope[None if n == "xmlns" else n[len("xmlns:"):]] = v
        scopes.append(scope)
        prefix, colon, local = name.partition(":")
        if colon:
            in_svg = scope.get(prefix) == SVG_NAMESPACE
        else:
            # No default namespace, or xmlns="", counts as SVG's too.
            local = name
            in_svg = scope.get(None, "") in ("", SVG_NAMESPACE)
        # An SVG element goes by its local name: svg:stop is a stop.
        element = Element((local if in_svg else name).encode("utf-8"))
        element.values = [(n.encode("utf-8"), v.encode("utf-8")) for n, v in pairs]
        if parents and parents[-1][1]:
            parents[-1][0].childs.append(element)
        svg = in_svg and local in names
        if svg:
            gradients.append(element)
        parents.append((element, svg))

    def end(name):
        scopes.pop()
        parents.pop()

    parser.XmlDeclHandler = declaration
    parser.StartElementHandler = start
    parser.EndElementHandler = end
    try:
        parser.Parse(data, True)
    except xml.parsers.expat.ExpatError:
        return None
    if foreign_encodings:
        return None
    return _listed(gradients)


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
    """The stop a child of a gradient gives. Stops the two fixed notations
    read as the drawing means keep those readings; every other stop is read
    by SVG's rules, which never look at the stop before."""
    if element.name != b"stop":
        return previous.copy()
    style = element.first(b"style")
    offset = element.first(b"offset")
    if len(element.values) == 3 and style is not None and offset is not None:
        if b"rgb(" in style:
            return _rgb_notation(style, offset)
        if len(style) >= 32 and style[:12] == b"stop-color:#" and style[18:32] == b";stop-opacity:":
            return _hex_notation(style, offset)
    return svg_stop(element)


def _rgb_notation(style, offset):
    stop = Stop()
    start = style.find(b"rgb(") + 4
    closing = style.find(b")")
    colour = style[start:closing] if closing >= start else style[start:]
    red, green, blue = scan_three_ints(colour)
    stop.r, stop.g, stop.b = red / 255.0, green / 255.0, blue / 255.0
    marker = style.find(b"stop-opacity:")
    if marker >= 0:
        text = style[marker + len(b"stop-opacity:"):]
        stop.opacity = strtod(text[:-1] if text.endswith(b"%") else text)
    text = offset[:-1] if offset.endswith(b"%") else offset
    stop.offset = strtol_int32(text) / 100.0
    return stop


def _hex_notation(style, offset):
    # Bytes 12-17 are read as digits whatever they hold ("g0" gives -16).
    stop = Stop()
    stop.r = hex_pair(style[12:14]) / 255.0
    stop.g = hex_pair(style[14:16]) / 255.0
    stop.b = hex_pair(style[16:18]) / 255.0
    text = style[32:]
    stop.opacity = strtod(text[:-1] if text.endswith(b";") else text)
    stop.offset = strtod(offset)
    return stop


# --- SVG's rules ---

_CSS_BLANKS = b" \t\n\r\f"
_CSS_NUMBER = re.compile(rb"[+-]?(?:[0-9]+(?:\.[0-9]+)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
_HEX_DIGITS = re.compile(rb"[0-9a-fA-F]+")
_RGB = re.compile(rb"rgba?\((.*)\)", re.S | re.I)
_IMPORTANT = re.compile(rb"![ \t\n\r\f]*important\Z", re.I)
BLACK = (0.0, 0.0, 0.0, 1.0)

# CSS Color 4's named colours: name and hexadecimal value, in pairs.
_NAMES = """
aliceblue f0f8ff  antiquewhite faebd7  aqua 00ffff  aquamarine 7fffd4  azure f0ffff
beige f5f5dc  bisque ffe4c4  black 000000  blanchedalmond ffebcd  blue 0000ff
blueviolet 8a2be2  brown a52a2a  burlywood deb887  cadetblue 5f9ea0  chartreuse 7fff00
chocolate d2691e  coral ff7f50  cornflowerblue 6495ed  cornsilk fff8dc  crimson dc143c
cyan 00ffff  darkblue 00008b  darkcyan 008b8b  darkgoldenrod b8860b  darkgray a9a9a9
darkgreen 006400  darkgrey a9a9a9  darkkhaki bdb76b  darkmagenta 8b008b  darkolivegreen 556b2f
darkorange ff8c00  darkorchid 9932cc  darkred 8b0000  darksalmon e9967a  darkseagreen 8fbc8f
darkslateblue 483d8b  darkslategray 2f4f4f  darkslategrey 2f4f4f  darkturquoise 00ced1
darkviolet 9400d3  deeppink ff1493  deepskyblue 00bfff  dimgray 696969  dimgrey 696969
dodgerblue 1e90ff  firebrick b22222  floralwhite fffaf0  forestgreen 228b22  fuchsia ff00ff
gainsboro dcdcdc  ghostwhite f8f8ff  gold ffd700  goldenrod daa520  gray 808080
green 008000  greenyellow adff2f  grey 808080  honeydew f0fff0  hotpink ff69b4
indianred cd5c5c  indigo 4b0082  ivory fffff0  khaki f0e68c  lavender e6e6fa
lavenderblush fff0f5  lawngreen 7cfc00  lemonchiffon fffacd  lightblue add8e6
lightcoral f08080  lightcyan e0ffff  lightgoldenrodyellow fafad2  lightgray d3d3d3
lightgreen 90ee90  lightgrey d3d3d3  lightpink ffb6c1  lightsalmon ffa07a
lightseagreen 20b2aa  lightskyblue 87cefa  lightslategray 778899  lightslategrey 778899
lightsteelblue b0c4de  lightyellow ffffe0  lime 00ff00  limegreen 32cd32  linen faf0e6
magenta ff00ff  maroon 800000  mediumaquamarine 66cdaa  mediumblue 0000cd
mediumorchid ba55d3  mediumpurple 9370db  mediumseagreen 3cb371  mediumslateblue 7b68ee
mediumspringgreen 00fa9a  mediumturquoise 48d1cc  mediumvioletred c71585
midnightblue 191970  mintcream f5fffa  mistyrose ffe4e1  moccasin ffe4b5
navajowhite ffdead  navy 000080  oldlace fdf5e6  olive 808000  olivedrab 6b8e23
orange ffa500  orangered ff4500  orchid da70d6  palegoldenrod eee8aa  palegreen 98fb98
paleturquoise afeeee  palevioletred db7093  papayawhip ffefd5  peachpuff ffdab9
peru cd853f  pink ffc0cb  plum dda0dd  powderblue b0e0e6  purple 800080
rebeccapurple 663399  red ff0000  rosybrown bc8f8f  royalblue 4169e1  saddlebrown 8b4513
salmon fa8072  sandybrown f4a460  seagreen 2e8b57  seashell fff5ee  sienna a0522d
silver c0c0c0  skyblue 87ceeb  slateblue 6a5acd  slategray 708090  slategrey 708090
snow fffafa  springgreen 00ff7f  steelblue 4682b4  tan d2b48c  teal 008080
thistle d8bfd8  tomato ff6347  turquoise 40e0d0  violet ee82ee  wheat f5deb3
white ffffff  whitesmoke f5f5f5  yellow ffff00  yellowgreen 9acd32
"""
_WORDS = _NAMES.split()
NAMED_COLOURS = {name.encode(): tuple(int(value[k:k + 2], 16) for k in (0, 2, 4))
                 for name, value in zip(_WORDS[0::2], _WORDS[1::2])}


def css_number(text):
    """The value of a whole text in CSS's number grammar, else None."""
    return float(text) if _CSS_NUMBER.fullmatch(text) else None


def css_percentage(text):
    """p of a text "p%", else None."""
    return css_number(text[:-1]) if text.endswith(b"%") else None


def _clamp(value, low, high):
    return min(max(value, low), high)


def _channel(text):
    number = css_number(text)
    if number is not None:
        return _clamp(number, 0.0, 255.0) / 255.0
    percentage = css_percentage(text)
    return None if percentage is None else _clamp(percentage, 0.0, 100.0) / 100.0


def _alpha(text):
    number = css_number(text)
    if number is not None:
        return _clamp(number, 0.0, 1.0)
    percentage = css_percentage(text)
    return None if percentage is None else _clamp(percentage / 100.0, 0.0, 1.0)


def css_colour(text):
    """(r, g, b, alpha) of a trimmed colour value, each 0..1; None if invalid."""
    lower = text.lower()
    icc = lower.find(b"icc-color(")
    if icc >= 0:
        if not lower.endswith(b")") or icc == 0 or text[icc - 1:icc] not in _CSS_BLANKS:
            return None
        text = text[:icc].strip(_CSS_BLANKS)
        lower = text.lower()
    if text.startswith(b"#"):
        digits = text[1:]
        if len(digits) not in (3, 4, 6, 8) or not _HEX_DIGITS.fullmatch(digits):
            return None
        if len(digits) <= 4:
            values = [int(d, 16) * 17 for d in (digits[k:k + 1] for k in range(len(digits)))]
        else:
            values = [int(digits[k:k + 2], 16) for k in range(0, len(digits), 2)]
        alpha = values[3] / 255.0 if len(values) == 4 else 1.0
        return (values[0] / 255.0, values[1] / 255.0, values[2] / 255.0, alpha)
    function = _RGB.fullmatch(text)
    if function:
        arguments = [a.strip(_CSS_BLANKS) for a in function.group(1).split(b",")]
        if len(arguments) not in (3, 4):
            return None
        channels = [_channel(a) for a in arguments[:3]]
        alpha = _alpha(arguments[3]) if len(arguments) == 4 else 1.0
        if None in channels or alpha is None:
            return None
        return (channels[0], channels[1], channels[2], alpha)
    if lower in NAMED_COLOURS:
        return tuple(v / 255.0 for v in NAMED_COLOURS[lower]) + (1.0,)
    if lower == b"transparent":
        return (0.0, 0.0, 0.0, 0.0)
    if lower in (b"currentcolor", b"inherit", b"initial", b"unset"):
        return BLACK
    return None


def css_opacity(text):
    """An opacity value clamped to 0..1; None if invalid."""
    if text.lower() in (b"inherit", b"initial", b"unset"):
        return 1.0
    return _alpha(text)


def attribute_text(value):
    """A record's value up to its first quote, trimmed."""
    quote = value.find(b'"')
    return (value if quote < 0 else value[:quote]).strip(_CSS_BLANKS)


def style_declarations(style):
    """{property: parsed value} of the style's last valid stop-color and
    stop-opacity declarations."""
    readers = {b"stop-color": css_colour, b"stop-opacity": css_opacity}
    found = {}
    for piece in style.split(b";"):
        colon = piece.find(b":")
        if colon < 0:
            continue  # blank, or no declaration: ignored either way
        name = piece[:colon].strip(_CSS_BLANKS).lower()
        value = piece[colon + 1:].strip(_CSS_BLANKS)
        important = _IMPORTANT.search(value)
        if important:
            value = value[:important.start()].strip(_CSS_BLANKS)
        if name in readers:
            parsed = readers[name](value)
            if parsed is not None:
                found[name] = parsed
    return found


def svg_stop(element):
    style = element.first(b"style")
    declared = style_declarations(attribute_text(style)) if style is not None else {}

    def value(name, reader, initial):
        if name in declared:
            return declared[name]
        attribute = element.first(name)
        if attribute is None:
            return initial
        parsed = reader(attribute_text(attribute))
        return initial if parsed is None else parsed

    r, g, b, alpha = value(b"stop-color", css_colour, BLACK)
    opacity = value(b"stop-opacity", css_opacity, 1.0)
    offset = element.first(b"offset")
    position = 0.0
    if offset is not None:
        text = attribute_text(offset)
        position = css_number(text)
        if position is None:
            percentage = css_percentage(text)
            position = 0.0 if percentage is None else percentage / 100.0
    return Stop(r, g, b, opacity * alpha, position)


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
        last = bisect.bisect_right(self.positions, x) - 1
        if last < 0:
            return self.colours[0]
        if last == len(self.positions) - 1 or self.positions[last] == x:
            return self.colours[last]
        return self._between(last, x)

    def before(self, x):
        """The colour just before x: where stops share x, the first of them."""
        j = bisect.bisect_left(self.positions, x)
        if j == len(self.positions):
            return self.colours[-1]
        if j == 0:
            return self.colours[0]
        if self.positions[j] == x:
            return self.colours[j]
        return self._between(j - 1, x)

    def span(self, x, eps):
        """Per channel, the least and the largest value that a sample at x may
        rightly have: what the gradient takes within eps of x (the positions in
        a GGR file are rounded to six decimals, and GIMP's sample positions are
        sums of steps); where stops share a position, also the mean of each two
        neighbours among them (GIMP samples a segment of zero width, which they
        make, at its middle)."""
        first = bisect.bisect_left(self.positions, x - eps)
        end = bisect.bisect_right(self.positions, x + eps)
        if first == end:
            # No stop within: one straight piece, where before and after agree.
            colours = [self.after(x - eps), self.after(x), self.after(x + eps)]
        else:
            points = [x - eps, x, x + eps] + self.positions[first:end]
            colours = [self.before(p) for p in points] + [self.after(p) for p in points]
            for i in range(first, end - 1):
                if self.positions[i] == self.positions[i + 1]:
                    colours.append(tuple((a + b) / 2 for a, b in zip(self.colours[i], self.colours[i + 1])))
        return [(min(c[k] for c in colours), max(c[k] for c in colours)) for k in range(4)]
