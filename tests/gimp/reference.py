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
anywhere in the document with a stop child, in the order of the start tags;
its child elements, whatever their name or namespace, are its children,
their attributes the records (as written, in order, then any the internal DTD
gives a default); a file that is not well-formed, or in an encoding expat
itself does not know, gives nothing. Both give the children named stop to the
same stop rules; other children are no stops, neither listed nor painted.
With radial (--radial), radialGradient elements count exactly as
linearGradient ones do, in the same order among them. Neither reading follows
xlink:href: a gradient without stops of its own is not listed, whatever it
refers to.

Every stop is read by SVG's and CSS Color 4's rules, here on their own:
stop-color and stop-opacity from the style's declarations (the last valid one
of each wins, case and "!important" aside), else from the attributes of those
names, else black and 1; inherit takes the gradient's value (else black and
1), currentColor the stop's color property, inherited from the gradient
(ANCESTORS_HAND_ON_COLOUR tells whether from further out); initial and unset
give black and 1. Colours in every CSS Color 4 form (the named ones,
transparent, #rgb to #rrggbbaa, rgb(), rgba(), hsl(), hsla() with commas or
blanks, hwb(), lab(), lch(), oklab(), oklch(), color() in the predefined
spaces; an icc-color() part ignored), by CSS's tokens, converted to sRGB by
CSS Color 4's formulas and matrices and clipped to [0, 1]; the opacity, a
number or a percentage, clamped and multiplied by the colour's alpha; the
offset a number or percentage, 0 when missing or invalid, clamped to [0, 1];
numbers in CSS's grammar only. It then applies the SVG 1.1 gradient rules: each
offset clamped to [0, 1] (NaN, which SVG does not know, as 0) and raised to
the largest offset before it; before the first stop its colour, after the last
stop its colour; where stops share a position the later one holds from there
on; in between, red, green, blue and alpha each interpolated linearly (not
premultiplied, as GIMP samples them). At a position that several stops share,
a sample may also lie between two of them (see Painted.span).

It knows nothing of segments or of the GGR format.
"""

import bisect
import gzip
import math
import re
import sys
import xml.parsers.expat
import zlib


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
    radial ones) with stops directly in the definitions block. It writes a
    file for each that has an id, whether or not an earlier one has the same
    id."""
    lines = defs_lines(data)
    if not lines:
        return []
    names = gradient_names(radial)
    root = element_tree(lines)
    return _listed([(g, [root]) for g in root.childs if g.name in names])


def _listed(gradients):
    """[Listed, ...] of the gradients, each (element, its ancestors outermost
    first), in document order, that have stop children; the other children
    are no stops."""
    result = []
    for gradient, ancestors in gradients:
        stops = [child for child in gradient.childs if child.name == b"stop"]
        if not stops:
            continue
        inherited = inherited_colour(ancestors) if ANCESTORS_HAND_ON_COLOUR else BLACK
        result.append(Listed(gradient.first(b"id"), [svg_stop(stop, gradient, inherited) for stop in stops],
                             gradient.name))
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
            gradients.append((element, [open_element for open_element, _ in parents]))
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


# --- The stop reading: SVG's and CSS Color 4's rules ---

_CSS_BLANKS = b" \t\n\r\f"
_CSS_NUMBER = re.compile(rb"[+-]?(?:[0-9]+(?:\.[0-9]+)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
_HEX_DIGITS = re.compile(rb"[0-9a-fA-F]+")
_IMPORTANT = re.compile(rb"![ \t\n\r\f]*important\Z", re.I)
BLACK = (0.0, 0.0, 0.0, 1.0)
LARGEST = sys.float_info.max

# The colour a gradient inherits from the elements around it (the definitions
# block in the line reading, every ancestor in the XML reading): a color above
# the gradient reaches its stops' currentColor.
ANCESTORS_HAND_ON_COLOUR = True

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


def _finite(value):
    """What no double holds counts as the largest one, as CSS clamps."""
    return _clamp(value, -LARGEST, LARGEST)


def _painted(value):
    """A channel as browsers paint it: clipped to [0, 1]; no number at all as 0."""
    return min(value, 1.0) if value > 0 else 0.0


# The tokens between a colour function's parentheses, as CSS cuts them: a
# number with a '%' or a unit, a word, a comma, a slash; blanks between.
_NAME = rb"(?:[A-Za-z_\x80-\xff]|-[A-Za-z_\x80-\xff-])[A-Za-z0-9_\x80-\xff-]*"
_TOKEN = re.compile(rb"[ \t\n\r\f]*(?:(?P<number>" + _CSS_NUMBER.pattern + rb")(?:(?P<percent>%)|(?P<unit>" + _NAME +
                    rb"))?|(?P<word>" + _NAME + rb")(?P<call>\()?|(?P<comma>,)|(?P<slash>/)|(?P<other>.))", re.S)


def _tokens(text):
    """[(kind, value)] of the text, kind number, percent, unit (value: (number,
    unit)), word, comma or slash; None when anything else stands there."""
    found = []
    at = 0
    text = text.rstrip(_CSS_BLANKS)
    while at < len(text):
        match = _TOKEN.match(text, at)
        at = match.end()
        if match.group("number") is not None:
            number = _finite(float(match.group("number")))
            if match.group("percent"):
                found.append(("percent", number))
            elif match.group("unit") is not None:
                found.append(("unit", (number, match.group("unit").lower())))
            else:
                found.append(("number", number))
        elif match.group("word") is not None and match.group("call") is None:
            found.append(("word", match.group("word").lower()))
        elif match.group("comma") is not None:
            found.append(("comma", None))
        elif match.group("slash") is not None:
            found.append(("slash", None))
        else:
            return None
    return found


def _arguments(text):
    """(three components, the alpha or None, legacy) of a function's
    arguments: "a, b, c[, alpha]" (legacy) or "a b c[ / alpha]"; None for
    any other shape."""
    tokens = _tokens(text)
    if tokens is None:
        return None
    components = [t for t in tokens if t[0] not in ("comma", "slash")]
    separators = [t[0] for t in tokens if t[0] in ("comma", "slash")]
    if "comma" in separators:
        shape = ["comma"] * (len(components) - 1)
        if tokens[1::2] != [("comma", None)] * len(shape) or separators != shape or len(components) not in (3, 4):
            return None
        return components[:3], (components[3] if len(components) == 4 else None), True
    if separators == ["slash"] and len(tokens) == 5 and tokens[3][0] == "slash":
        return components[:3], components[3], False
    if not separators and len(components) == 3:
        return components, None, False
    return None


def _amount(token, full, modern):
    """A number as it is, a percentage of full; none (modern only) 0."""
    kind, value = token
    if kind == "number":
        return value
    if kind == "percent":
        return _finite(value / 100 * full)
    if modern and token == ("word", b"none"):
        return 0.0
    return None


_ANGLES = {b"deg": 1.0, b"grad": 0.9, b"rad": 180 / math.pi, b"turn": 360.0}


def _hue(token, modern):
    """Degrees from 0 to 360, or None."""
    kind, value = token
    if kind == "number":
        degrees = value
    elif kind == "unit" and value[1] in _ANGLES:
        degrees = _finite(value[0] * _ANGLES[value[1]])
    elif modern and token == ("word", b"none"):
        degrees = 0.0
    else:
        return None
    degrees = math.fmod(degrees, 360.0)
    return degrees + 360 if degrees < 0 else degrees


def _alpha_of(alpha, modern):
    if alpha is None:
        return 1.0
    value = _amount(alpha, 1.0, modern)
    return None if value is None else _clamp(value, 0.0, 1.0)


def _mul(matrix, vector):
    return [sum(m * v for m, v in zip(row, vector)) for row in matrix]


_XYZ_TO_LINEAR_SRGB = [[3.2409699419045226, -1.537383177570094, -0.4986107602930034],
                       [-0.9692436362808796, 1.8759675015077202, 0.04155505740717559],
                       [0.05563007969699366, -0.20397695888897652, 1.0569715142428786]]
_BRADFORD_D50_TO_D65 = [[0.955473421488075, -0.02309845494876471, 0.06325924320057072],
                        [-0.0283697093338637, 1.0099953980813041, 0.021041441191917323],
                        [0.012314014864481998, -0.020507649298898964, 1.330365926242124]]
_TO_XYZ = {
    b"display-p3": [[0.4865709486482162, 0.26566769316909306, 0.1982172852343625],
                    [0.2289745640697488, 0.6917385218365064, 0.079286914093745],
                    [0, 0.04511338185890264, 1.043944368900976]],
    b"a98-rgb": [[0.5766690429101305, 0.1855582379065463, 0.1882286462349947],
                 [0.29734497525053605, 0.6273635662554661, 0.07529145849399788],
                 [0.02703136138641234, 0.07068885253582723, 0.9913375368376388]],
    b"prophoto-rgb": [[0.79776664490064230, 0.13518129740053308, 0.03134773412839220],
                      [0.28807482881940130, 0.71183523424187300, 0.00008993693872564],
                      [0, 0, 0.82510460251046020]],
    b"rec2020": [[0.6369580483012914, 0.14461690358620832, 0.1688809751641721],
                 [0.2627002120112671, 0.6779980715188708, 0.05930171646986196],
                 [0, 0.028072693049087428, 1.060985057710791]],
}
_OKLAB_TO_LMS = [[1, 0.3963377773761749, 0.2158037573099136], [1, -0.1055613458156586, -0.0638541728258133],
                 [1, -0.0894841775298119, -1.2914855480194092]]
_LMS_TO_XYZ = [[1.2268798758459243, -0.5578149944602171, 0.2813910456659647],
               [-0.0405757452148008, 1.1122868032803170, -0.0717110580655164],
               [-0.0763729366746601, -0.4214933324022432, 1.5869240198367816]]
_D50 = (0.3457 / 0.3585, 1.0, (1 - 0.3457 - 0.3585) / 0.3585)


def _odd(f):
    """The transfer function f on |c|, the sign kept."""
    return lambda c: math.copysign(f(abs(c)), c)


def _pow(base, exponent):
    """base ** exponent, inf where a double cannot hold it."""
    try:
        return base ** exponent
    except OverflowError:
        return math.inf


_DECODE = {
    b"srgb": _odd(lambda c: c / 12.92 if c <= 0.04045 else _pow((c + 0.055) / 1.055, 2.4)),
    b"a98-rgb": _odd(lambda c: _pow(c, 563 / 256)),
    b"prophoto-rgb": _odd(lambda c: c / 16 if c <= 16 / 512 else _pow(c, 1.8)),
    b"rec2020": _odd(lambda c: c / 4.5 if c < 4.5 * 0.018053968510807 else
                     _pow((c + 1.09929682680944 - 1) / 1.09929682680944, 1 / 0.45)),
}
_DECODE[b"display-p3"] = _DECODE[b"srgb"]
_ENCODE_SRGB = _odd(lambda c: 12.92 * c if c <= 0.0031308 else 1.055 * _pow(c, 1 / 2.4) - 0.055)


def _from_xyz_d65(xyz, alpha):
    linear = _mul(_XYZ_TO_LINEAR_SRGB, xyz)
    return tuple(_painted(_ENCODE_SRGB(c)) for c in linear) + (alpha,)


def _from_xyz_d50(xyz, alpha):
    return _from_xyz_d65(_mul(_BRADFORD_D50_TO_D65, xyz), alpha)


def _from_lab(lightness, a, b, alpha):
    kappa, epsilon = 24389 / 27, 216 / 24389
    f1 = (lightness + 16) / 116
    f0, f2 = a / 500 + f1, f1 - b / 200

    def component(f):
        cube = _pow(f, 3) if f >= 0 else -_pow(-f, 3)
        return cube if cube > epsilon else (116 * f - 16) / kappa
    y = _pow(f1, 3) if lightness > kappa * epsilon else lightness / kappa
    return _from_xyz_d50([component(f0) * _D50[0], y * _D50[1], component(f2) * _D50[2]], alpha)


def _from_oklab(lightness, a, b, alpha):
    lms = [_pow(c, 3) if c >= 0 else -_pow(-c, 3) for c in _mul(_OKLAB_TO_LMS, [lightness, a, b])]
    return _from_xyz_d65(_mul(_LMS_TO_XYZ, lms), alpha)


def _hsl_rgb(hue, saturation, lightness):
    def f(n):
        k = math.fmod(n + hue / 30, 12)
        return lightness - saturation * min(lightness, 1 - lightness) * max(-1, min(k - 3, 9 - k, 1))
    return [f(0), f(8), f(4)]


def _rgb(components, alpha, legacy):
    kinds = {kind for kind, _ in components}
    if legacy and (len(kinds) != 1 or kinds - {"number", "percent"}):
        return None
    channels = [_amount(c, 255, not legacy) for c in components]
    alpha = _alpha_of(alpha, not legacy)
    if None in channels or alpha is None:
        return None
    return tuple(_clamp(c, 0.0, 255.0) / 255 for c in channels) + (alpha,)


def _share(token, modern):
    """A percentage (modern: or a number of percent, or none) as 0-1, clamped."""
    if not modern and token[0] != "percent":
        return None
    value = _amount(token, 100, modern)
    return None if value is None else _clamp(value / 100, 0.0, 1.0)


def _hsl(components, alpha, legacy, hwb=False):
    if hwb and legacy:
        return None
    hue, second, third = _hue(components[0], not legacy), _share(components[1], not legacy), \
        _share(components[2], not legacy)
    alpha = _alpha_of(alpha, not legacy)
    if None in (hue, second, third, alpha):
        return None
    if not hwb:
        return tuple(_painted(c) for c in _hsl_rgb(hue, second, third)) + (alpha,)
    if second + third >= 1:
        grey = second / (second + third)
        return (grey, grey, grey, alpha)
    return tuple(_painted(c * (1 - second - third) + second) for c in _hsl_rgb(hue, 1, 0.5)) + (alpha,)


def _lab(components, alpha, legacy, ok, polar):
    if legacy:
        return None
    full_l, full_ab, full_c = (1.0, 0.4, 0.4) if ok else (100.0, 125.0, 150.0)
    lightness = _amount(components[0], full_l, True)
    second = _amount(components[1], full_c if polar else full_ab, True)
    third = _hue(components[2], True) if polar else _amount(components[2], full_ab, True)
    alpha = _alpha_of(alpha, True)
    if None in (lightness, second, third, alpha):
        return None
    lightness = _clamp(lightness, 0.0, full_l)
    a, b = second, third
    if polar:
        chroma = max(second, 0.0)
        a, b = chroma * math.cos(math.radians(third)), chroma * math.sin(math.radians(third))
    return (_from_oklab if ok else _from_lab)(lightness, a, b, alpha)


def _color(text):
    """color(SPACE c1 c2 c3 [/ alpha]) from its arguments."""
    tokens = _tokens(text)
    if not tokens or tokens[0][0] != "word":
        return None
    space = tokens[0][1]
    word = re.match(rb"[ \t\n\r\f]*" + _NAME, text)
    arguments = _arguments(text[word.end():])
    if arguments is None or arguments[2]:
        return None
    components, alpha, _ = arguments
    values = [_amount(c, 1.0, True) for c in components]
    alpha = _alpha_of(alpha, True)
    if None in values or alpha is None:
        return None
    if space == b"srgb":
        return tuple(_painted(v) for v in values) + (alpha,)
    if space == b"srgb-linear":
        return tuple(_painted(_ENCODE_SRGB(v)) for v in values) + (alpha,)
    if space in (b"xyz", b"xyz-d65"):
        return _from_xyz_d65(values, alpha)
    if space == b"xyz-d50":
        return _from_xyz_d50(values, alpha)
    if space in _TO_XYZ:
        xyz = _mul(_TO_XYZ[space], [_DECODE[space](v) for v in values])
        return _from_xyz_d50(xyz, alpha) if space == b"prophoto-rgb" else _from_xyz_d65(xyz, alpha)
    return None


_FUNCTIONS = {
    b"rgb": _rgb, b"rgba": _rgb, b"hsl": _hsl, b"hsla": _hsl,
    b"hwb": lambda c, a, legacy: _hsl(c, a, legacy, hwb=True),
    b"lab": lambda c, a, legacy: _lab(c, a, legacy, False, False),
    b"lch": lambda c, a, legacy: _lab(c, a, legacy, False, True),
    b"oklab": lambda c, a, legacy: _lab(c, a, legacy, True, False),
    b"oklch": lambda c, a, legacy: _lab(c, a, legacy, True, True),
}


def _plain_colour(text):
    """(r, g, b, alpha) of a colour with nothing after it, or None."""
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
    open_at = text.find(b"(")
    if open_at >= 0:
        if not text.endswith(b")"):
            return None
        name, inner = lower[:open_at], text[open_at + 1:-1]
        if name == b"color":
            return _color(inner)
        if name not in _FUNCTIONS:
            return None
        arguments = _arguments(inner)
        return None if arguments is None else _FUNCTIONS[name](*arguments)
    if lower in NAMED_COLOURS:
        return tuple(v / 255.0 for v in NAMED_COLOURS[lower]) + (1.0,)
    if lower == b"transparent":
        return (0.0, 0.0, 0.0, 0.0)
    return None


def css_colour(text):
    """(r, g, b, alpha) of a trimmed colour value, each 0..1, in sRGB; None if
    invalid (the keywords are no colours). An icc-color() after blanks is
    ignored."""
    colour = _plain_colour(text)
    if colour is not None:
        return colour
    for at in range(1, len(text)):
        if text[at - 1:at] in _CSS_BLANKS and text[at:at + 1] not in _CSS_BLANKS and \
                text[at:].lower().startswith(b"icc-color(") and text.endswith(b")"):
            return _plain_colour(text[:at].strip(_CSS_BLANKS))
    return None


_KEYWORDS = (b"currentcolor", b"inherit", b"initial", b"unset")


def colour_value(text):
    """("colour", rgba) or (keyword, None) of a colour property's value; None if invalid."""
    if text.lower() in _KEYWORDS:
        return (text.lower(), None)
    colour = css_colour(text)
    return None if colour is None else ("colour", colour)


def opacity_value(text):
    """("opacity", 0..1) or (keyword, None) of an opacity value; None if invalid."""
    if text.lower() in _KEYWORDS[1:]:
        return (text.lower(), None)
    number = css_number(text)
    if number is None:
        percentage = css_percentage(text)
        number = None if percentage is None else percentage / 100.0
    return None if number is None else ("opacity", _clamp(number, 0.0, 1.0))


def attribute_text(value):
    """A record's value up to its first quote, trimmed."""
    quote = value.find(b'"')
    return (value if quote < 0 else value[:quote]).strip(_CSS_BLANKS)


def declared(element, name, reader):
    """The element's value of the property: its style's last valid
    declaration (case and "!important" aside), else a valid attribute of
    that name; None."""
    style = element.first(b"style")
    found = None
    for piece in (attribute_text(style).split(b";") if style is not None else []):
        colon = piece.find(b":")
        if colon < 0 or piece[:colon].strip(_CSS_BLANKS).lower() != name:
            continue
        value = piece[colon + 1:].strip(_CSS_BLANKS)
        important = _IMPORTANT.search(value)
        if important:
            value = value[:important.start()].strip(_CSS_BLANKS)
        parsed = reader(value)
        if parsed is not None:
            found = parsed
    if found is not None:
        return found
    attribute = element.first(name)
    return None if attribute is None else reader(attribute_text(attribute))


def colour_property(element, parent):
    """The color property, which is inherited: the element's own, else the parent's."""
    value = declared(element, b"color", colour_value)
    if value is None:
        return parent
    kind, colour = value
    if kind == "colour":
        return colour
    return BLACK if kind == b"initial" else parent


def inherited_colour(ancestors):
    """The color the elements around a gradient pass on to it, outermost first."""
    colour = BLACK
    for element in ancestors:
        colour = colour_property(element, colour)
    return colour


def svg_stop(stop, gradient, inherited=BLACK):
    """The stop a stop element of the gradient gives: stop-color and
    stop-opacity declared (style, attribute), else black and 1; inherit takes
    the gradient's value (its own, else the initial one); currentColor the
    stop's color, which it inherits from the gradient, which inherits it."""
    value = declared(stop, b"stop-color", colour_value)
    if value is not None and value[0] == b"inherit":
        value = declared(gradient, b"stop-color", colour_value)
    colour = BLACK
    if value is not None and value[0] == "colour":
        colour = value[1]
    elif value is not None and value[0] == b"currentcolor":
        colour = colour_property(stop, colour_property(gradient, inherited))
    opacity = declared(stop, b"stop-opacity", opacity_value)
    if opacity is not None and opacity[0] == b"inherit":
        opacity = declared(gradient, b"stop-opacity", opacity_value)
    opacity = opacity[1] if opacity is not None and opacity[0] == "opacity" else 1.0
    offset = stop.first(b"offset")
    position = 0.0
    if offset is not None:
        text = attribute_text(offset)
        position = css_number(text)
        if position is None:
            percentage = css_percentage(text)
            position = 0.0 if percentage is None else percentage / 100.0
    r, g, b, alpha = colour
    return Stop(r, g, b, opacity * alpha, _clamp(position, 0.0, 1.0))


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
