"""Generated drawings for the GIMP check: the gradients whose files once failed
to load (swatches, stops short of 0 or 1, stops going backwards), the numbers
and notations that reach the segment rules' edges (children that are no stop,
huge and invalid offsets, out-of-range colours), the stops read by SVG's and
CSS Color 4's rules (every named colour, short and long hex, rgb() and rgba()
in both forms, a table of every other colour form with the colours worked
out by hand, currentColor and inherit from the stop, the gradient and the
elements around them, attributes instead of style, declarations with
!important, icc-color and other properties), ids that repeat within a
drawing, plus a fixed set of random gradients. Each drawing is in the line
layout the program reads, with ids unique over all generated drawings but
the ones that repeat.

xml_generated() gives drawings in layouts only the XML reading reads (on one
line, minified, svg: prefixes and other namespaces, entities, gradients in
groups and inside gradients, UTF-16 and ISO-8859-1, and files that are not
well-formed XML).

radial_generated() gives drawings with radial gradients, in the line layout
(with both kinds, with radials only) and in XML layouts, for runs with and
without --radial; compressed() gives generated drawings as gzip streams,
whole (a name in the header or none, several members, under a .svg name) and
damaged (cut inside and after the definitions block, a wrong CRC).

    python3 drawings.py FOLDER     writes them there, for a look by hand
"""

import gzip
import io
import os
import random
import sys

import reference


def stop(style, offset, stop_id=b"s"):
    """A stop element's lines: style, offset and id, as Inkscape writes them."""
    return [b"<stop", b'style="' + style + b'"', b'offset="' + offset + b'"', b'id="' + stop_id + b'" />']


def element(name, *records):
    """An element's lines, one attribute (name, value) a line; the last one closes it."""
    lines = [b"<" + name] + [record + b'="' + value + b'"' for record, value in records]
    lines[-1] += b" />"
    return lines


def svg_stop(*records):
    return element(b"stop", *records)


def hex_stop(colour, opacity, offset):
    return stop(b"stop-color:#" + colour + b";stop-opacity:" + opacity + b";", offset)


def rgb_stop(colour, opacity, offset):
    return stop(b"stop-color:rgb(" + colour + b");stop-opacity:" + opacity, offset)


def drawing(gradients, tail=b"", around=()):
    """The SVG text of a drawing whose definitions block holds these
    gradients, each (id, [child lines...]) or (id, [child lines...], element
    name, [(attribute, value), ...]); children are lists of lines, an id of
    None writes none, and a gradient without children is closed on its last
    attribute. The tail goes after the block; around holds attributes
    (name, value) of both the svg element and the definitions block."""
    extra = [b"   " + name + b'="' + value + b'"' for name, value in around]
    lines = ([b'<?xml version="1.0" encoding="UTF-8" standalone="no"?>', b"<svg", b'   version="1.1"'] + extra +
             [b'   xmlns:xlink="http://www.w3.org/1999/xlink"', b'   xmlns="http://www.w3.org/2000/svg">', b"  <defs"] +
             [b"  " + line for line in extra] + [b'     id="defs1">'])
    for gradient in gradients:
        gradient_id, children = gradient[:2]
        name, records = gradient[2:] if len(gradient) > 2 else (b"linearGradient", [])
        if gradient_id is not None:
            records = records + [(b"id", gradient_id)]
        lines += [b"    <" + name] + [b"       " + record + b'="' + value + b'"' for record, value in records]
        lines[-1] += b">" if children else b" />"
        if not children:
            continue
        for child in children:
            lines.append(b"      " + child[0])
            lines += [b"         " + line for line in child[1:]]
        lines.append(b"    </" + name + b">")
    lines += [b"  </defs>", b'  <rect', b'     width="10"', b'     height="10" />']
    return b"\n".join(lines) + b"\n" + tail + b"</svg>\n"


def _cases():
    """(drawing name, compare samples, note, [(id suffix, children)])."""
    red, green, blue = b"ff0000", b"00ff00", b"0000ff"
    yield "swatches", True, "one-stop gradients (Inkscape swatches), at any position", [
        (b"at0", [hex_stop(red, b"1", b"0")]),
        (b"at-half", [hex_stop(green, b"0.5", b"0.5")]),
        (b"at1", [hex_stop(blue, b"1", b"1")]),
        (b"below0", [hex_stop(b"336699", b"0.8", b"-2")]),
        (b"beyond1", [hex_stop(b"c0306a", b"1", b"7")]),
        (b"nan", [hex_stop(b"1a1040", b"1", b"nan")]),
        (b"rgb", [rgb_stop(b"0,96,160", b"0.25", b"40%")]),
        (b"rgb-opaque", [stop(b"stop-color:rgb(10,20,30)", b"100%")]),
    ]
    yield "short", True, "stops that do not reach 0 or 1", [
        (b"short-of-0", [hex_stop(b"000000", b"1", b"0.2"), hex_stop(b"ffffff", b"1", b"1")]),
        (b"short-of-1", [hex_stop(b"000000", b"1", b"0"), hex_stop(b"ffffff", b"0.5", b"0.8")]),
        (b"short-of-both", [hex_stop(b"000000", b"1", b"0.2"), hex_stop(b"ffffff", b"0.5", b"0.8")]),
        (b"short-of-both-3", [hex_stop(red, b"1", b"0.1"), hex_stop(green, b"0.3", b"0.5"),
                              hex_stop(blue, b"1", b"0.7")]),
        (b"short-rgb", [rgb_stop(b"255,128,0", b"1", b"25%"), rgb_stop(b"0,0,128", b"0.25", b"75%")]),
        (b"narrow", [hex_stop(red, b"1", b"0.499"), hex_stop(blue, b"1", b"0.501")]),
        (b"spanning", [hex_stop(b"ff8000", b"1", b"0"), hex_stop(b"000080", b"0.25", b"1")]),
    ]
    yield "backwards", True, "positions that go backwards or coincide", [
        (b"two-backwards", [hex_stop(red, b"1", b"0.8"), hex_stop(blue, b"1", b"0.2")]),
        (b"three-backwards", [hex_stop(red, b"1", b"1"), hex_stop(green, b"1", b"0.5"), hex_stop(blue, b"1", b"0")]),
        (b"one-step-back", [hex_stop(red, b"1", b"0"), hex_stop(green, b"0.5", b"0.6"), hex_stop(blue, b"1", b"0.3"),
                            hex_stop(b"ffffff", b"1", b"1")]),
        (b"hard-edge", [hex_stop(red, b"1", b"0"), hex_stop(red, b"1", b"0.5"), hex_stop(blue, b"1", b"0.5"),
                        hex_stop(blue, b"0.2", b"1")]),
        (b"all-at-half", [hex_stop(red, b"1", b"0.5"), hex_stop(green, b"1", b"0.5"), hex_stop(blue, b"1", b"0.5")]),
        (b"two-at-half", [hex_stop(red, b"1", b"0.5"), hex_stop(blue, b"0.5", b"0.5")]),
        (b"all-at-0", [hex_stop(red, b"1", b"0"), hex_stop(green, b"1", b"0"), hex_stop(blue, b"1", b"-1")]),
        (b"all-at-1", [hex_stop(red, b"1", b"1"), hex_stop(green, b"1", b"1"), hex_stop(blue, b"1", b"3")]),
    ]
    yield "undecoded", True, "children that are no stop element: neither counted nor painted", [
        (b"first-not-a-stop", [[b"<desc", b'id="d" />'], hex_stop(blue, b"1", b"1")]),
        (b"after-svg-stop", [hex_stop(red, b"1", b"0"), svg_stop((b"stop-color", b"#00f"), (b"offset", b"60%")),
                             [b"<desc", b'id="d" />'], hex_stop(green, b"1", b"0.9")]),
        (b"only-undecoded", [[b"<desc", b'id="d" />'], [b"<title", b'id="t" />']]),
    ]
    yield from _svg_cases()
    yield "numbers", True, "offsets and values at the edges of the number rules", [
        (b"nan-first", [hex_stop(red, b"1", b"nan"), hex_stop(blue, b"1", b"0.6")]),
        (b"nan-middle", [hex_stop(red, b"1", b"0.2"), hex_stop(green, b"1", b"-nan"), hex_stop(blue, b"1", b"0.8")]),
        (b"inf", [hex_stop(red, b"1", b"-inf"), hex_stop(green, b"1", b"0.5"), hex_stop(blue, b"1", b"inf")]),
        (b"huge", [hex_stop(red, b"1", b"-1e300"), hex_stop(green, b"1", b"0.4"), hex_stop(blue, b"1", b"1e300")]),
        (b"huge-20", [hex_stop(red, b"1", b"0.3"), hex_stop(blue, b"1", b"1e20")]),
        (b"overflow", [hex_stop(red, b"1", b"1e999"), hex_stop(blue, b"1", b"0")]),
        (b"minus-zero", [hex_stop(red, b"1", b"-0"), hex_stop(blue, b"1", b"-0.0")]),
        (b"percent-in-hex", [hex_stop(red, b"1", b"0%"), hex_stop(blue, b"1", b"25%")]),
        (b"odd-texts", [hex_stop(red, b"1", b"  0.25"), hex_stop(green, b"0.5", b"0.5abc"), hex_stop(blue, b"1", b""),
                        hex_stop(b"ffffff", b"1", b"0x1.8p-1")]),
        (b"out-of-range", [hex_stop(b"g00000", b"50", b"0"), rgb_stop(b"510,-255,0", b"-1", b"50%"),
                           rgb_stop(b"0x10,010,16", b"2", b"90%")]),
        (b"rgb-fractions", [rgb_stop(b"255,0,0", b"1", b"12.5%"), rgb_stop(b"0,0,255", b"1", b"0.99")]),
    ]
    # No CSS numbers: ignored, so the stops are opaque.
    yield "nonfinite", True, "opacities and offsets that are no CSS numbers (nan, inf): ignored", [
        (b"nan-opacity", [hex_stop(red, b"nan", b"0"), hex_stop(blue, b"1", b"1")]),
        (b"inf-opacity", [hex_stop(red, b"inf", b"0.2"), hex_stop(blue, b"-inf", b"0.8")]),
    ]
    yield "repeated", True, "ids that repeat: other colours get -2, -3, ..., the same bytes share the file", [
        (b"g", [hex_stop(red, b"1", b"0"), hex_stop(blue, b"1", b"1")]),
        (b"g", [hex_stop(blue, b"1", b"0"), hex_stop(red, b"0.5", b"1")]),
        (b"g", [hex_stop(red, b"1", b"0"), hex_stop(blue, b"1", b"1")]),
        # Names differ from the ones written in case only: taken all the same.
        (b"G", [hex_stop(red, b"1", b"0"), hex_stop(blue, b"1", b"1")]),
        (b"g-2", [hex_stop(green, b"1", b"0.5")]),
        (b"g", [hex_stop(blue, b"1", b"0"), hex_stop(red, b"0.5", b"1")]),
    ]
    yield "not-utf8", True, "an id that is not UTF-8: GIMP warns and loads it under a name of its own", [
        (b"latin1-\xe9t\xe9", [hex_stop(red, b"1", b"0.2"), hex_stop(blue, b"1", b"0.8")]),
    ]
    rng = random.Random(10)
    gradients = []
    for k in range(60):
        children = []
        for _ in range(rng.choice([1, 2, 2, 3, 4, 5, 8])):
            offset = round(rng.uniform(-0.3, 1.3), 3)
            if rng.random() < 0.5:
                colour = b"%02x%02x%02x" % (rng.randrange(256), rng.randrange(256), rng.randrange(256))
                text = rng.choice([b"%g" % offset, b"%g" % offset, b"%g" % min(max(offset, 0), 1)])
                children.append(hex_stop(colour, b"%g" % round(rng.random(), 3), text))
            else:
                colour = b"%d,%d,%d" % (rng.randrange(256), rng.randrange(256), rng.randrange(256))
                children.append(rgb_stop(colour, b"%g" % round(rng.random(), 3), b"%d%%" % round(offset * 100)))
        if rng.random() < 0.3:
            children.sort(key=lambda lines: lines[2])
        gradients.append((b"random-%02d" % k, children))
    yield "random", True, "random gradients (fixed seed)", gradients


def _svg_cases():
    """Stops in the forms of SVG and CSS: names, hex, rgb(), attributes and
    declarations, the colour table, currentColor and inherit."""
    names = sorted(reference.NAMED_COLOURS)
    bands = []
    # Every named colour as a flat band of its own, in four spellings.
    for k, spell in enumerate([
            lambda name: [(b"style", b"stop-color:" + name)],
            lambda name: [(b"style", b"stop-color:" + name.upper() + b";stop-opacity:1")],
            lambda name: [(b"stop-color", name)],
            lambda name: [(b"style", b"Stop-Color: " + name.capitalize() + b" !important;")]]):
        part = names[k::4]
        children = []
        for i, name in enumerate(part):
            for end in (i, i + 1):
                children.append(svg_stop(*spell(name), (b"offset", b"%.6f" % (end / len(part))), (b"id", b"s")))
        bands.append((b"names-%d" % k, children))
    yield "named-colours", True, "the named colours, each a band, in style and attribute", bands

    def styled(style, offset):
        return svg_stop((b"style", style), (b"offset", offset), (b"id", b"s"))
    yield "hex-colours", True, "#rgb, #rgba, #rrggbb and #rrggbbaa, with and without an opacity", [
        (b"short", [styled(b"stop-color:#fff;stop-opacity:0.5;", b"0"), styled(b"stop-color:#f80", b"0.5"),
                    styled(b"stop-color:#09C;stop-opacity:1", b"1")]),
        (b"with-alpha", [styled(b"stop-color:#f80c", b"0"), styled(b"stop-color:#FFFF", b"0.3"),
                         styled(b"stop-color:#ff800080;stop-opacity:0.5", b"0.6"),
                         styled(b"stop-color:#0000ff40;stop-opacity:1;", b"1")]),
        (b"six-no-opacity", [styled(b"stop-color:#ABCDEF", b"0.25"), styled(b"stop-color:#123456", b"75%")]),
        # "#g00000" is no colour, whatever the records around it.
        (b"layout-elsewhere", [svg_stop((b"style", b"stop-color:#ff0000;stop-opacity:0.5;"), (b"id", b"s")),
                               svg_stop((b"style", b"stop-color:#g00000;stop-opacity:0.5;"), (b"offset", b"0.5"),
                                        (b"id", b"s"), (b"class", b"c")),
                               svg_stop((b"style", b"stop-color:#0000ff;stop-opacity:1;"), (b"offset", b"1"),
                                        (b"id", b"s"), (b"class", b"c"))]),
        (b"invalid", [styled(b"stop-color:#12345;stop-opacity:0.7", b"0"), styled(b"stop-color:#ff00ff", b"0.4"),
                      styled(b"stop-color:#ggg;stop-opacity:0.4", b"0.8"), styled(b"stop-color:ff0000", b"1")]),
    ]
    yield "functions", True, "rgb() and rgba() with numbers, percentages and blanks, in both forms", [
        (b"in-style", [styled(b"stop-color:RGB(255, 128, 0)", b"0"),
                       styled(b"stop-color:rgba(100%,50%,0%,0.5)", b"0.25"),
                       styled(b"stop-color:rgba( 10% ,\t20% , 30%,40% );stop-opacity:50%", b"0.5"),
                       styled(b"stop-color:rgba(300,-20,127.5,2)", b"0.75"),
                       styled(b"stop-color:Rgba(0,0,255,1e-1)", b"1")]),
        (b"rgb-elsewhere", [svg_stop((b"stop-color", b"rgb(0%,100%,50%)"), (b"offset", b"0"), (b"id", b"s")),
                            svg_stop((b"style", b"stop-color:rgb(12.5%,25%,50%);stop-opacity:0.8"),
                                     (b"offset", b"0.3"), (b"id", b"s"), (b"class", b"c")),
                            svg_stop((b"stop-color", b"rgb(255,0,0,50%)"), (b"offset", b"0.6")),
                            svg_stop((b"stop-color", b"rgba(0, 0, 255)"), (b"offset", b"1"), (b"id", b"s"))]),
        # Each invalid (numbers and percentages mixed in the legacy form too):
        # the attribute, or black, stands.
        (b"invalid", [svg_stop((b"style", b"stop-color:rgba(0, 50%, 0, 0.5)"), (b"stop-color", b"#f00"),
                               (b"offset", b"0"), (b"id", b"s")),
                      svg_stop((b"stop-color", b"rgb(255,255)"), (b"offset", b"0.2"), (b"stop-opacity", b"0.5")),
                      svg_stop((b"style", b"stop-color:rgba(255,,0,1)"), (b"stop-color", b"#0f0"),
                               (b"offset", b"0.4"), (b"id", b"s")),
                      svg_stop((b"stop-color", b"rgba (0,0,255)"), (b"offset", b"0.6")),
                      svg_stop((b"stop-color", b"rgb(0,0,255,1,1)"), (b"offset", b"0.8")),
                      svg_stop((b"stop-color", b"rgb(255,255,255))"), (b"offset", b"1"))]),
    ]
    yield "attributes", True, "stop-color, stop-opacity and offset as attributes, often without offset or style", [
        # No offsets: all at 0, where the last one holds.
        (b"no-offsets", [svg_stop((b"stop-color", b"#ff0000"), (b"id", b"s")),
                         svg_stop((b"id", b"s"), (b"stop-color", b"#0000ff")),
                         svg_stop((b"stop-color", b"#00ff00"), (b"offset", b"1"), (b"id", b"s"))]),
        (b"opacity", [svg_stop((b"stop-color", b"#00f"), (b"stop-opacity", b"0.25"), (b"offset", b"0"),
                               (b"id", b"s")),
                      svg_stop((b"stop-opacity", b"50%"), (b"stop-color", b"yellow"), (b"offset", b"0.25")),
                      svg_stop((b"stop-color", b"#f0f"), (b"stop-opacity", b"inherit"), (b"offset", b"0.5")),
                      svg_stop((b"stop-color", b"#0ff"), (b"stop-opacity", b"half"), (b"offset", b"0.75")),
                      svg_stop((b"stop-opacity", b"0"), (b"offset", b"1"), (b"id", b"s"))]),
        (b"style-first", [svg_stop((b"style", b"stop-color:#ff0000"), (b"stop-color", b"#0000ff"), (b"offset", b"0"),
                                   (b"id", b"s")),
                          svg_stop((b"style", b"stop-color:nonsense"), (b"stop-color", b"#0000ff"),
                                   (b"offset", b"0.3")),
                          svg_stop((b"stop-color", b"nonsense"), (b"offset", b"0.6"), (b"id", b"s")),
                          svg_stop((b"style", b"stop-opacity:0.5"), (b"stop-color", b"#00ff00"),
                                   (b"stop-opacity", b"1"), (b"offset", b"1"))]),
        (b"offsets", [svg_stop((b"stop-color", b"red"), (b"offset", b" 25% "), (b"id", b"s")),
                      svg_stop((b"stop-color", b"lime"), (b"offset", b"+.5e0")),
                      svg_stop((b"stop-color", b"blue"), (b"offset", b"1.")),
                      svg_stop((b"stop-color", b"white"), (b"offset", b"6E-1"), (b"id", b"s")),
                      svg_stop((b"stop-color", b"black"), (b"offset", b"0x1")),
                      svg_stop((b"stop-color", b"olive"), (b"offset", b"80 %")),
                      svg_stop((b"stop-color", b"teal"), (b"offset", b"90%%")),
                      svg_stop((b"stop-color", b"navy"), (b"offset", b"150%"), (b"id", b"s"))]),
        (b"bare", [svg_stop((b"id", b"s")), svg_stop((b"offset", b"0.5"), (b"id", b"s")),
                   svg_stop((b"stop-color", b"#fff"), (b"offset", b"1"))]),
    ]
    yield "declarations", True, "style declarations: !important, icc-color, other properties, the last valid one", [
        (b"important", [styled(b"stop-color:#ff0000 !important;stop-opacity:0.5!IMPORTANT", b"0"),
                        styled(b"stop-color:#00ff00 icc-color(#CMYK, 0.1, 0.2, 0.3, 0.4);stop-opacity:1", b"0.25"),
                        styled(b"stop-color:#0000ff;stroke-width:2;fill:none", b"0.5"),
                        styled(b"stop-color:#ffff00 icc-color(x) ! important", b"0.75"),
                        styled(b"stop-color:#ffffff icc-color(x) junk", b"1")]),
        (b"last-valid", [styled(b"stop-color:red;stop-color:blue", b"0"),
                         styled(b"stop-color:red;stop-color:bogus", b"0.2"),
                         styled(b" Stop-Color : Yellow ; STOP-OPACITY : 40% ;;  ; garbage ;", b"0.4"),
                         styled(b"stop-opacity:2;stop-opacity:nan;stop-color:#ffficc-color(x)", b"0.6"),
                         styled(b"stop-color:!important;stop-opacity:-1", b"0.8"),
                         styled(b"stop-color:white;stop-opacity:0.3137255", b"1")]),
        (b"alpha", [styled(b"stop-opacity:0.5;stop-color:rgba(255,0,0,50%)", b"0"),
                    styled(b"stop-color:transparent;stop-opacity:1", b"0.25"),
                    styled(b"stop-color:currentColor;stop-opacity:1e999", b"0.5"),
                    styled(b"stop-color:inherit;stop-opacity:unset", b"0.75"),
                    svg_stop((b"style", b"stop-color:#80ff8080"), (b"stop-opacity", b"150%"), (b"offset", b"1"))]),
    ]
    yield "colour-table", True, "every other CSS Color 4 form, each a band, against colours worked out by hand", \
        _colour_table_cases()
    yield "current-colour", True, "currentColor and inherit from the stop, the gradient and around them", \
        _current_colour_cases()


# CSS Color 4's forms with their sRGB colours (r, g, b, alpha), worked out by
# hand from its formulas and matrices (six decimals where not exact); None:
# no colour, so the stop is black.
COLOUR_TABLE = [
    (b"rgb(255 0 0 / 50%)", (1, 0, 0, 0.5)),
    (b"rgba(255 50% 0 / 0.25)", (1, 0.5, 0, 0.25)),
    (b"rgb(none 255 none)", (0, 1, 0, 1)),
    (b"rgb(10%20%30%)", (0.1, 0.2, 0.3, 1)),
    (b"rgb(300 -5 1e3 / 150%)", (1, 0, 1, 1)),
    (b"rgb(255 255 255 / none)", (1, 1, 1, 0)),
    (b"hsl(120,100%,50%)", (0, 1, 0, 1)),
    (b"hsla(120, 100%, 25%, 0.5)", (0, 0.5, 0, 0.5)),
    (b"hsl(30 100% 50%)", (1, 0.5, 0, 1)),
    (b"HSL(210 50% 40% / 75%)", (0.2, 0.4, 0.6, 0.75)),
    (b"hsl(480 100% 50%)", (0, 1, 0, 1)),
    (b"hsl(-240deg, 100%, 50%)", (0, 1, 0, 1)),
    (b"hsl(0.5turn 100% 50%)", (0, 1, 1, 1)),
    (b"hsl(200grad 100% 50%)", (0, 1, 1, 1)),
    (b"hsl(3.14159265358979rad 100% 50%)", (0, 1, 1, 1)),
    (b"hsl(120, 200%, 25%)", (0, 0.5, 0, 1)),
    (b"hsl(none 0% 50%)", (0.5, 0.5, 0.5, 1)),
    (b"hwb(0 20% 30%)", (0.7, 0.2, 0.2, 1)),
    (b"hwb(90 10 10 / 0.5)", (0.5, 0.9, 0.1, 0.5)),
    (b"hwb(0 60% 60%)", (0.5, 0.5, 0.5, 1)),
    (b"hwb(none 150% 50%)", (2 / 3, 2 / 3, 2 / 3, 1)),
    (b"lab(50 0 0)", (0.466327, 0.466327, 0.466327, 1)),
    (b"lab(50% 50% -50%)", (0.690711, 0.263402, 0.893799, 1)),
    (b"lab(5 10 -10)", (0.103321, 0.042550, 0.120991, 1)),
    (b"lab(150 0 0 / 0.5)", (1, 1, 1, 0.5)),
    (b"lch(60 40 400)", (0.796243, 0.479815, 0.396562, 1)),
    (b"lch(60 50% 0.25turn)", (0.654716, 0.560226, 0, 1)),
    (b"lch(60 -10 40)", (0.566866, 0.566866, 0.566866, 1)),
    (b"oklab(50% 0 0)", (0.388573, 0.388573, 0.388573, 1)),
    (b"oklab(0.7 100% -100%)", (1, 0, 1, 1)),
    (b"oklab(0.627955 0.224863 0.125846)", (0.999999, 0, 0.000003, 1)),
    (b"oklch(70% 0.1 none / 20%)", (0.821993, 0.516237, 0.610815, 0.2)),
    (b"oklch(0.6 50% 3rad)", (0, 0.638962, 0.446516, 1)),
    (b"oklch(0.7 -0.1 100)", (0.620499, 0.620499, 0.620499, 1)),
    (b"color(srgb 120% -10% 50% / 0.5)", (1, 0, 0.5, 0.5)),
    (b"color(srgb-linear 0.214041 0 1)", (0.5, 0, 1, 1)),
    (b"color(display-p3 1 0 0)", (1, 0, 0, 1)),
    (b"color(display-p3 0.5 0.6 0.7)", (0.473738, 0.603751, 0.710276, 1)),
    (b"color(a98-rgb 0.5 0.6 0.7)", (0.455291, 0.605638, 0.709767, 1)),
    (b"color(a98-rgb -0.5 0.6 0.7)", (0, 0.605638, 0.709767, 1)),
    (b"color(prophoto-rgb 0.5 0.6 0.7)", (0.399728, 0.682795, 0.766016, 1)),
    (b"color(prophoto-rgb 0.02 0.02 0.02)", (0.016150, 0.016150, 0.016150, 1)),
    (b"color(rec2020 0.5 0.6 0.7)", (0.461746, 0.648516, 0.741567, 1)),
    (b"color(rec2020 0.05 0.05 0.05)", (0.106802, 0.106802, 0.106802, 1)),
    (b"color(xyz 0.2 0.3 0.4)", (0, 0.654239, 0.644299, 1)),
    (b"color(xyz-d50 0.2 0.3 0.4)", (0, 0.659523, 0.740505, 1)),
    (b"rgba(0, 50%, 0, 0.5)", None),
    (b"hsl(120, 100, 50)", None),
    (b"hwb(120, 0%, 0%)", None),
    (b"color(srgb 1, 0, 0)", None),
]


def _colour_table_cases():
    """The table as bands of flat colour, eight to a gradient, in style
    declarations and attributes by turns."""
    gradients = []
    for first in range(0, len(COLOUR_TABLE), 8):
        part = COLOUR_TABLE[first:first + 8]
        children = []
        for k, (text, _) in enumerate(part):
            for end in (k, k + 1):
                offset = b"%.6f" % (end / len(part))
                if k % 2:
                    children.append(svg_stop((b"stop-color", text), (b"offset", offset)))
                else:
                    children.append(svg_stop((b"style", b"stop-color:" + text), (b"offset", offset), (b"id", b"s")))
        gradients.append((b"%d" % (first // 8), children))
    return gradients


def _current_colour_cases():
    """currentColor and inherit: the stop's color, the gradient's, what is
    around it (magenta on the svg element and the definitions block)."""
    current = (b"stop-color", b"currentColor")
    return [
        # The gradient's color, the stop's own, a style's; inherit without a
        # stop-color on the gradient: black.
        (b"gradient", [svg_stop(current, (b"offset", b"0")),
                       svg_stop((b"style", b"stop-color:currentColor;color:#00f"), (b"offset", b"0.3")),
                       svg_stop(current, (b"color", b"inherit"), (b"offset", b"0.5")),
                       svg_stop(current, (b"color", b"initial"), (b"offset", b"0.7")),
                       svg_stop((b"stop-color", b"inherit"), (b"offset", b"1"))],
         b"linearGradient", [(b"color", b"lime")]),
        # inherit takes the gradient's stop-color and stop-opacity; its
        # currentColor is the stop's color, else the gradient's.
        (b"inherit", [svg_stop((b"stop-color", b"inherit"), (b"stop-opacity", b"inherit"), (b"color", b"teal"),
                               (b"offset", b"0")),
                      svg_stop((b"style", b"stop-color:inherit"), (b"offset", b"0.5")),
                      svg_stop((b"style", b"stop-color:initial;stop-opacity:unset"), (b"offset", b"1"))],
         b"linearGradient", [(b"stop-color", b"currentColor"), (b"stop-opacity", b"50%"), (b"color", b"#f80")]),
        # Nothing on the stop or the gradient: what is around them, as far as
        # the reading hands it on.
        (b"around", [svg_stop(current, (b"offset", b"0")),
                     svg_stop(current, (b"stop-opacity", b"0.5"), (b"offset", b"1"))]),
        # A title and a desc among the stops: no stops.
        (b"others", [[b"<title", b'id="t" />'], svg_stop(current, (b"offset", b"0.4")), [b"<desc", b'id="d" />'],
                     svg_stop((b"stop-color", b"navy"), (b"offset", b"0.6"))],
         b"linearGradient", [(b"style", b"color:gold")]),
    ]


def generated():
    """[(file name, svg bytes, compare samples, note)], ids prefixed "t10-"."""
    result = []
    for name, compare, note, gradients in _cases():
        named = [(b"t10-" + name.encode() + b"-" + gradient[0],) + tuple(gradient[1:]) for gradient in gradients]
        around = [(b"color", b"#ff00ff")] if name == "current-colour" else []
        result.append((name + ".svg", drawing(named, around=around), compare, note))
    return result


def colour_table_mismatches():
    """[(text, worked out by hand, the reference's)] of the table's colours
    the reference reads otherwise (beyond 1e-5): the check of the check."""
    found = []
    for text, expected in COLOUR_TABLE:
        computed = reference.css_colour(text)
        if (computed is None) != (expected is None) or (
                computed is not None and max(abs(a - b) for a, b in zip(computed, expected)) > 1e-5):
            found.append((text, expected, computed))
    return found


RADIAL = b"radialGradient"
# A radial gradient's own attributes, as Inkscape writes them.
CIRCLE = [(b"cx", b"5"), (b"cy", b"5"), (b"fx", b"4"), (b"fy", b"4"), (b"r", b"5"),
          (b"gradientUnits", b"userSpaceOnUse")]


def _radial_cases():
    """(drawing name, note, [gradient, ...]) as drawing() takes them."""
    red, green, blue = b"ff0000", b"00ff00", b"0000ff"
    yield "radial-both", "both kinds in one block: the radial ones only with --radial, in document order", [
        (b"t10r-both-linear", [hex_stop(red, b"1", b"0"), hex_stop(blue, b"1", b"1")]),
        (b"t10r-both-radial", [hex_stop(b"ffffff", b"1", b"0"), hex_stop(b"000000", b"0", b"1")], RADIAL, CIRCLE),
        # Only a reference to another gradient's stops: neither reading follows it.
        (b"t10r-both-radial-href", [], RADIAL, [(b"xlink:href", b"#t10r-both-linear")] + CIRCLE),
        (b"t10r-both-linear-href", [], b"linearGradient", [(b"xlink:href", b"#t10r-both-radial")]),
        (None, [hex_stop(green, b"1", b"0.5")], RADIAL, CIRCLE),
        (b"t10r-both-radial-svg", [svg_stop((b"stop-color", b"rgba(255,128,0,0.5)"), (b"offset", b"10%")),
                                   svg_stop((b"style", b"stop-color:teal;stop-opacity:0.75"), (b"offset", b"0.9"))],
         RADIAL, [(b"xlink:href", b"#t10r-both-linear")] + CIRCLE),
        # The id of a linear gradient before it, other colours: a file of its own.
        (b"t10r-both-linear", [rgb_stop(b"0,96,160", b"1", b"0%"), rgb_stop(b"200,0,90", b"0.5", b"100%")],
         RADIAL, CIRCLE),
        (b"t10r-both-last", [hex_stop(green, b"1", b"0.25"), hex_stop(red, b"0.5", b"0.75")]),
    ]
    yield "radial-only", "radial gradients alone: ERROR nr. 3 without --radial", [
        (b"t10r-only-swatch", [hex_stop(b"c0306a", b"0.8", b"0.4")], RADIAL, CIRCLE),
        (b"t10r-only-backwards", [hex_stop(red, b"1", b"1"), hex_stop(green, b"0.5", b"0.5"),
                                  hex_stop(blue, b"1", b"0")], RADIAL, CIRCLE),
        (b"t10r-only-href", [], RADIAL, [(b"xlink:href", b"#t10r-only-swatch")] + CIRCLE),
        (b"t10r-only-undecoded", [[b"<desc", b'id="d" />'], hex_stop(blue, b"1", b"0.5"),
                                  [b"<title", b'id="t" />']], RADIAL, CIRCLE),
    ]


def _xml_radial_cases():
    yield "xml-radial", "radial gradients in XML layouts: prefixed, in groups, inside a linear one, not SVG's", (
        b'<?xml version="1.0"?><svg:svg xmlns:svg="http://www.w3.org/2000/svg" '
        b'xmlns:xlink="http://www.w3.org/1999/xlink"><svg:defs>'
        b'<svg:radialGradient id="t10rx-prefixed" r="4"><svg:stop offset="0" stop-color="gold"/>'
        b'<stop offset="1" stop-color="navy"/></svg:radialGradient>'
        # A child of the linear one (it repeats the stop before it), and with --radial a gradient too.
        b'<linearGradient id="t10rx-outer"><stop offset="0.2" stop-color="#808000"/>'
        b'<radialGradient id="t10rx-inner"><stop offset="0.3" stop-color="#800080"/>'
        b'<stop offset="0.6" stop-color="#008080"/></radialGradient><stop offset="1" stop-color="white"/>'
        b'</linearGradient>'
        b'<radialGradient id="t10rx-href" xlink:href="#t10rx-prefixed"/>'
        b'<radialGradient id="t10rx-empty"> <!-- no child element --> </radialGradient>'
        b'<RadialGradient id="t10rx-name-case"><stop offset="0"/></RadialGradient>'
        b'<r:radialGradient xmlns:r="http://example.com/other" id="t10rx-other"><stop offset="0"/>'
        b'</r:radialGradient></svg:defs>'
        b'<svg:g><radialGradient id="t10rx-in-group"><stop offset="0" style="stop-color:#fa0;stop-opacity:0.5"/>'
        b'<stop offset="1" stop-color="#0af"/></radialGradient></svg:g></svg:svg>')
    yield "xml-radial-only", "only radial gradients, on one line", (
        SVG_ROOT + b'<radialGradient id="t10rx-only"><stop offset="0.5" stop-color="red"/></radialGradient>'
        b'<radialGradient><stop offset="0" stop-color="blue"/></radialGradient></svg>')


def radial_generated():
    """[(file name, svg bytes, compare samples, note, only the XML reading reads it)]
    of the drawings with radial gradients."""
    result = [(name + ".svg", drawing(gradients), True, note, False) for name, note, gradients in _radial_cases()]
    result += [(name + ".svg", data, True, note, True) for name, note, data in _xml_radial_cases()]
    return result


def _gzip(data, name=None):
    """A gzip member of the data, the same bytes on every run."""
    out = io.BytesIO()
    with gzip.GzipFile(filename=name or "", mode="wb", fileobj=out, mtime=0) as f:
        f.write(data)
    return out.getvalue()


def _long_tail_drawing():
    """A drawing whose block is a small part at its start: 40 gradients, then
    4,000 rectangles."""
    gradients = [(b"t10z-tail-%02d" % k, [hex_stop(b"%02x%02x%02x" % (6 * k, 255 - 6 * k, 90), b"1", b"0"),
                                          hex_stop(b"ffffff", b"0.5", b"1")]) for k in range(40)]
    rectangles = b"".join(b'  <rect\n     id="r%d"\n     width="%d" />\n' % (k, k * 7919 % 1000) for k in range(4000))
    return drawing(gradients, tail=rectangles)


def compressed():
    """[(file name, gzip bytes, compare samples, note)]: generated drawings
    compressed, whole and damaged."""
    cases = {name: data for name, data, _, _ in generated()}
    swatches = cases["swatches.svg"]
    long_tail = _gzip(_long_tail_drawing())
    # Cut where what comes out holds the block, but not the document.
    cut = long_tail[:len(long_tail) // 2]
    wrong_crc = bytearray(long_tail)
    wrong_crc[-8] ^= 0xFF
    return [
        ("gz-named.svgz", _gzip(cases["backwards.svg"], "backwards.svg"), True, "gzip with a file name in its header"),
        ("gz-plain.svgz", _gzip(cases["short.svg"]), True, "gzip without a file name"),
        ("gz-members.svgz", _gzip(swatches[:len(swatches) // 2]) + _gzip(swatches[len(swatches) // 2:]), True,
         "two gzip members, the second starting inside the block"),
        ("gz-as-svg.svg", _gzip(cases["numbers.svg"]), True, "gzip under a .svg name: read by its bytes"),
        ("gz-cut-in-defs.svgz", _gzip(cases["random.svg"])[:400], True, "cut inside the block: ERROR nr. 8"),
        ("gz-cut-after-defs.svgz", cut, True, "cut after the block: ERROR nr. 8 all the same, in both readings"),
        ("gz-wrong-crc.svgz", bytes(wrong_crc), True, "a wrong CRC, found after the block: ERROR nr. 8"),
    ]


SVG_ROOT = b'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="8" height="8">'


def _xml_cases():
    """(drawing name, note, SVG bytes) of the drawings in XML layouts; ids
    start with "t10x-"."""
    yield "one-line", "a whole drawing on one line: attributes in any order and quotes, tags closed on their line", (
        b'<?xml version="1.0" encoding="UTF-8"?>' + SVG_ROOT + b'<defs id="defs1">'
        # The fixed notations: three records, whatever their order.
        b'<linearGradient id="t10x-one-line-fixed" x1="0"><stop offset="0" id="s" '
        b'style="stop-color:#ff8000;stop-opacity:1;"/><stop id="s" style=\'stop-color:rgb(0,0,128);'
        b'stop-opacity:0.25\' offset=\'100%\'></stop></linearGradient>'
        b'<linearGradient id="t10x-one-line-svg"><stop offset=".2" stop-color="#0f0"/>'
        b'<stop stop-opacity="50%" offset="40%" style="stop-color:red"/><stop offset="0.9" '
        b'style="stop-color:#00f;stop-opacity:1" id="s" class="c"/></linearGradient>'
        # Comments, text, CDATA and PIs among the stops are no children.
        b'<linearGradient id="t10x-one-line-mixed"> text <!-- <stop offset="0.5"/> -->'
        b'<stop offset="0" stop-color="yellow"/><![CDATA[<stop offset="0.5" stop-color="red"/>]]>'
        b'<?pi <stop/>?><desc>not a stop</desc><stop offset="1" stop-color="teal"/></linearGradient>'
        # Only a reference to another gradient: nothing to export.
        b'<linearGradient id="t10x-one-line-href" xlink:href="#t10x-one-line-svg"/>'
        b'<linearGradient id="t10x-one-line-empty"> <!-- no child element --> </linearGradient>'
        b'</defs><rect width="8" height="8" style="fill:url(#t10x-one-line-fixed)"/></svg>')
    yield "minified", "minified: no blanks anywhere, several defs blocks, gradients outside defs and in nested svg", (
        SVG_ROOT + b'<defs><linearGradient id="t10x-minified-a"><stop offset="0" stop-color="#123"/>'
        b'<stop offset="1" stop-color="#456789"/></linearGradient></defs><rect width="8" height="8"/>'
        b'<defs><linearGradient id="t10x-minified-b"><stop offset="0.3" stop-color="rgba(10%,20%,30%,0.4)"/>'
        b'</linearGradient></defs><linearGradient id="t10x-minified-c"><stop offset="1" '
        b'style="stop-color:white;stop-opacity:0.5"/><stop offset="0" stop-color="black"/></linearGradient>'
        b'<svg><defs><linearGradient id="t10x-minified-d"><stop offset="0" stop-color="navy"/><stop '
        b'offset="0.5" stop-color="gold"/><stop offset="0.5" stop-color="red"/></linearGradient></defs></svg>'
        b'</svg>')
    yield "namespaces", "svg: and other prefixes, default namespaces declared and undeclared, undeclared prefixes", (
        b'<?xml version="1.0"?><svg:svg xmlns:svg="http://www.w3.org/2000/svg" '
        b'xmlns:ink="http://www.inkscape.org/namespaces/inkscape"><svg:defs>'
        # A child named svg:stop is not named "stop": it repeats the stop before it.
        b'<svg:linearGradient id="t10x-namespaces-prefixed"><svg:stop offset="0.5" stop-color="red"/>'
        b'<stop offset="0.25" stop-color="lime"/><svg:stop offset="1" stop-color="blue"/>'
        b'<stop xmlns="http://www.w3.org/2000/svg" offset="1" stop-color="blue"/></svg:linearGradient>'
        # No default namespace declared: SVG's.
        b'<linearGradient id="t10x-namespaces-no-default"><stop offset="0" stop-color="#f0f"/>'
        b'<stop offset="1" stop-color="#0ff"/></linearGradient>'
        b'<p:linearGradient xmlns:p="http://www.w3.org/2000/svg" id="t10x-namespaces-own-prefix">'
        b'<ink:stop offset="1" stop-color="red"/><stop offset="0.6" stop-color="#808080"/></p:linearGradient>'
        # Not SVG's: an undeclared prefix, another namespace, a rebound prefix, another case.
        b'<sodipodi:linearGradient id="t10x-namespaces-undeclared"><stop offset="0"/></sodipodi:linearGradient>'
        b'<ink:linearGradient id="t10x-namespaces-inkscape"><stop offset="0"/></ink:linearGradient>'
        b'<svg:g xmlns:svg="http://example.com/not-svg"><svg:linearGradient id="t10x-namespaces-rebound">'
        b'<stop offset="0"/></svg:linearGradient></svg:g>'
        b'<linearGradient xmlns="HTTP://www.w3.org/2000/svg" id="t10x-namespaces-case"><stop offset="0"/>'
        b'</linearGradient><LinearGradient id="t10x-namespaces-name-case"><stop offset="0"/></LinearGradient>'
        b'<linearGradient xmlns="http://example.com/other" id="t10x-namespaces-other"><stop offset="0"/>'
        # xmlns="" takes the other default namespace back: SVG's again.
        b'<linearGradient xmlns="" id="t10x-namespaces-undeclared-default"><stop offset="0.1" '
        b'stop-color="maroon"/><stop offset="0.9" stop-color="olive"/></linearGradient></linearGradient>'
        b'</svg:defs><g xmlns="http://www.w3.org/2000/svg"><linearGradient id="t10x-namespaces-default">'
        b'<stop offset="0" stop-color="silver"/><stop offset="1" stop-color="purple" stop-opacity="0.3"/>'
        b'</linearGradient></g></svg:svg>')
    yield "entities", "entities and character references in values, stops out of an entity, blanks normalised", (
        b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<!DOCTYPE svg [\n'
        b'  <!ENTITY red "#ff0000">\n  <!ENTITY half "0.5">\n'
        b'  <!ENTITY editor "stop-color:#00ff00;stop-opacity:0.75">\n'
        b'  <!ENTITY stops "<stop offset=\'0\' stop-color=\'teal\'/><stop offset=\'1\' stop-color=\'navy\'/>">\n'
        b']>\n' + SVG_ROOT + b'\n<defs>\n'
        b'<linearGradient id="t10x-entities-values">\n'
        b'  <stop style="stop-color:&red;;stop-opacity:1" offset="0" id="s"/>\n'
        # After the entity, the fixed layout: read at its fixed positions.
        b'  <stop style="&editor;;" offset="&half;" id="s"/>\n'
        b'  <stop style="stop-color:&#x23;0000ff;stop-opacity:&#49;" offset="&#9;0.75&#10;" id="s"/>\n'
        # A value is read up to its first quote: "red" without the rest.
        b'  <stop style="stop-color:red&quot;;stop-opacity:0.2" offset="1" class="c"/>\n'
        b'</linearGradient>\n'
        b'<linearGradient id="t10x-entities-&amp;-&lt;&gt;-&#xe9;">&stops;</linearGradient>\n'
        # Line ends and tabs in a value become blanks, character references stay.
        b'<linearGradient id="t10x-entities-blanks"><stop offset=" 0.2\n" style="stop-color:\n yellow;\t'
        b'stop-opacity:\r\n0.6"/><stop offset="80%" style="stop-color:&#10;rgb(10,&#9;20,30)"/></linearGradient>\n'
        b'</defs>\n</svg>\n')
    yield "current-colour", ("currentColor from the groups and the svg element around a gradient, as far as "
                             "the reading hands them on, and inherit"), (
        b'<svg xmlns="http://www.w3.org/2000/svg" color="red"><g color="blue"><g style="color:lime">'
        b'<linearGradient id="t10x-current-colour-groups"><stop offset="0" stop-color="currentColor"/>'
        b'<stop offset="1" style="stop-color:currentColor;color:#808"/></linearGradient></g>'
        b'<g color="inherit"><defs color="initial"><linearGradient id="t10x-current-colour-initial">'
        b'<stop offset="0.5" stop-color="currentColor" stop-opacity="0.5"/></linearGradient></defs></g>'
        b'<linearGradient id="t10x-current-colour-own" color="teal" stop-color="currentColor" stop-opacity="0.5">'
        b'<stop offset="0" stop-color="inherit" stop-opacity="inherit"/><title>t</title>'
        b'<stop offset="1" stop-color="inherit" color="gold"/></linearGradient></g></svg>')
    yield "defaults", "attributes that the internal DTD gives a default value: an id and a stop-color", (
        b'<?xml version="1.0"?>\n<!DOCTYPE svg [\n<!ATTLIST stop stop-color CDATA "#ff8000">\n'
        b'<!ATTLIST linearGradient id CDATA "t10x-defaults-from-dtd">\n]>\n' + SVG_ROOT +
        b'<linearGradient><stop offset="0"/><stop offset="1" stop-color="blue"/></linearGradient></svg>\n')
    yield "groups", "gradients in groups, inside a gradient's children and a stop, ids that repeat or lack", (
        SVG_ROOT + b'<defs><linearGradient id="t10x-groups-twice"><stop offset="0" stop-color="red"/>'
        b'</linearGradient></defs><g id="layer1"><g><linearGradient id="t10x-groups-in-group">'
        b'<stop offset="0" stop-color="#fa0"/><stop offset="1" stop-color="#0af"/></linearGradient></g>'
        # The inner gradient is a child of the outer (it repeats the stop before it) and a gradient too.
        b'<linearGradient id="t10x-groups-outer"><stop offset="0.3" stop-color="#808000"/>'
        b'<linearGradient id="t10x-groups-inner"><stop offset="0" stop-color="#800080"/>'
        b'<stop offset="1" stop-color="#008080"/></linearGradient><stop offset="1" stop-color="#ffffff"/>'
        b'</linearGradient>'
        # A gradient inside a stop: not a child of the outer gradient, a gradient of its own.
        b'<linearGradient id="t10x-groups-around-stop"><stop offset="0.4" stop-color="#204060">'
        b'<linearGradient id="t10x-groups-in-stop"><stop offset="0.7" stop-color="coral"/></linearGradient>'
        b'</stop></linearGradient>'
        b'<linearGradient xml:id="t10x-groups-xml-id"><stop offset="0"/></linearGradient>'
        b'<linearGradient><stop offset="0"/></linearGradient></g>'
        # The later gradient of an id gets a file of its own; one without children none.
        b'<linearGradient id="t10x-groups-twice"><stop offset="0" stop-color="blue"/>'
        b'<stop offset="1" stop-color="lime"/></linearGradient>'
        b'<linearGradient id="t10x-groups-twice"/></svg>')
    text = ('<?xml version="1.0" encoding="UTF-16"?>\n' + SVG_ROOT.decode() + '<defs>'
            '<linearGradient id="t10x-utf16-d\u00e9grad\u00e9-\u017c\u00f3\u0142\u0107-\u6e10\u53d8">'
            '<stop style="stop-color:#ff8000;stop-opacity:1;" offset="0" id="s"/>'
            '<stop offset="1" stop-color="rebeccapurple"/></linearGradient></defs></svg>\n')
    yield "utf16le", "UTF-16 little-endian with a byte-order mark, an id beyond ASCII", (
        b"\xff\xfe" + text.encode("utf-16-le"))
    yield "utf16be", "UTF-16 big-endian without a byte-order mark", text.replace("utf16", "utf16be").encode(
        "utf-16-be")
    yield "latin1", "ISO-8859-1: the id reaches the Name line in UTF-8", (
        b'<?xml version="1.0" encoding="ISO-8859-1"?>' + SVG_ROOT + b'<linearGradient id="t10x-latin1-caf\xe9">'
        b'<stop offset="0" stop-color="#c0ffee"/><stop offset="1" style="stop-color:#bad;stop-opacity:.5"/>'
        b'</linearGradient></svg>')
    yield "bom", "UTF-8 with a byte-order mark, no XML declaration", (
        b"\xef\xbb\xbf" + SVG_ROOT + b'<linearGradient id="t10x-bom-\xc5\x82"><stop offset="0.5" '
        b'stop-color="#abc"/></linearGradient></svg>')
    yield "line-ends", "ids holding line ends by character references: the Name line has blanks there", (
        SVG_ROOT + b'<linearGradient id="t10x-line-ends-lf&#10;cr&#13;crlf&#13;&#10;end">'
        b'<stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>'
        b'<linearGradient id="t10x-line-ends-&#13;cr-first"><stop offset="0.5" stop-color="#0f0"/></linearGradient>'
        b'</svg>')
    # Nothing is written for these, not even the gradients before the fault.
    good = b'<linearGradient id="t10x-bad-before"><stop offset="0" stop-color="red"/></linearGradient>'
    yield "bad-mismatched", "not well-formed: a mismatched tag", SVG_ROOT + good + b"<g></svg>"
    yield "bad-entity", "not well-formed: an undefined entity", SVG_ROOT + good + b'<rect id="&nope;"/></svg>'
    yield "bad-two-roots", "not well-formed: a second root element", SVG_ROOT + good + b"</svg><svg/>"
    yield "bad-encoding", "an encoding expat does not know (Python's expat would read it)", (
        b'<?xml version="1.0" encoding="windows-1252"?>' + SVG_ROOT + good + b"</svg>")


def xml_generated():
    """[(file name, svg bytes, compare samples, note)] of the drawings only
    the XML reading reads."""
    return [("xml-" + name + ".svg", data, True, note) for name, note, data in _xml_cases()]


if __name__ == "__main__":
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    radial = [case[:4] for case in radial_generated()]
    for file_name, data, _, note in generated() + xml_generated() + radial + list(compressed()):
        with open(os.path.join(folder, file_name), "wb") as f:
            f.write(data)
        print(file_name + ": " + note)
