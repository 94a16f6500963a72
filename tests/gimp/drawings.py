"""Generated drawings for the GIMP check: the gradients whose files once failed
to load (swatches, stops short of 0 or 1, stops going backwards) and the
numbers and notations that reach the segment rules' edges (undecoded stops,
NaN, infinite and huge offsets, out-of-range colours), plus a fixed set of
random gradients. Each drawing is in the line layout the program reads, with
ids unique over all generated drawings.

    python3 drawings.py FOLDER     writes them there, for a look by hand
"""

import os
import random
import sys


def stop(style, offset, stop_id=b"s"):
    """A stop element's lines: style, offset and id, as Inkscape writes them."""
    return [b"<stop", b'style="' + style + b'"', b'offset="' + offset + b'"', b'id="' + stop_id + b'" />']


def hex_stop(colour, opacity, offset):
    return stop(b"stop-color:#" + colour + b";stop-opacity:" + opacity + b";", offset)


def rgb_stop(colour, opacity, offset):
    return stop(b"stop-color:rgb(" + colour + b");stop-opacity:" + opacity, offset)


def drawing(gradients):
    """The SVG text of a drawing whose definitions block holds these
    gradients, each (id, [child lines...]); children are lists of lines."""
    lines = [b'<?xml version="1.0" encoding="UTF-8" standalone="no"?>', b"<svg", b'   version="1.1"',
             b'   xmlns="http://www.w3.org/2000/svg">', b"  <defs", b'     id="defs1">']
    for gradient_id, children in gradients:
        lines += [b"    <linearGradient", b'       id="' + gradient_id + b'">']
        for child in children:
            lines.append(b"      " + child[0])
            lines += [b"         " + line for line in child[1:]]
        lines.append(b"    </linearGradient>")
    lines += [b"  </defs>", b'  <rect', b'     width="10"', b'     height="10" />', b"</svg>", b""]
    return b"\n".join(lines)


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
    yield "undecoded", True, "children that are no readable stop (they repeat the stop before them)", [
        (b"first-not-a-stop", [[b"<desc", b'id="d" />'], hex_stop(blue, b"1", b"1")]),
        (b"short-hex", [hex_stop(red, b"1", b"0.3"), stop(b"stop-color:#fff;stop-opacity:1;", b"0.9"),
                        hex_stop(blue, b"1", b"1")]),
        # The fixed positions read "la", "ck" and ";s" as colour and "3137255" as the opacity.
        (b"colour-name", [stop(b"stop-color:black;stop-opacity:0.3137255", b"0"), hex_stop(green, b"1", b"1")]),
        (b"four-records", [hex_stop(red, b"1", b"0"),
                           [b"<stop", b'style="stop-color:#0000ff;stop-opacity:1;"', b'offset="0.5"', b'id="s"',
                            b'class="x" />'],
                           hex_stop(green, b"1", b"0.9")]),
        (b"stop-color-attribute", [hex_stop(red, b"0.5", b"0.25"),
                                   [b"<stop", b'stop-color="#0000ff"', b'offset="0.75"', b'id="s" />']]),
        (b"only-undecoded", [[b"<desc", b'id="d" />'], [b"<title", b'id="t" />']]),
    ]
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
    # Not finite colours have no colour to compare with; GIMP must still load the files.
    yield "nonfinite", False, "opacities that are not finite: loaded, not sampled", [
        (b"nan-opacity", [hex_stop(red, b"nan", b"0"), hex_stop(blue, b"1", b"1")]),
        (b"inf-opacity", [hex_stop(red, b"inf", b"0.2"), hex_stop(blue, b"-inf", b"0.8")]),
    ]
    yield "not-utf8", False, "an id that is not UTF-8: GIMP warns and loads it under a name of its own", [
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


def generated():
    """[(file name, svg bytes, compare samples, note)], ids prefixed "t10-"."""
    result = []
    for name, compare, note, gradients in _cases():
        named = [(b"t10-" + name.encode() + b"-" + suffix, children) for suffix, children in gradients]
        result.append((name + ".svg", drawing(named), compare, note))
    return result


if __name__ == "__main__":
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for file_name, data, _, note in generated():
        with open(os.path.join(folder, file_name), "wb") as f:
            f.write(data)
        print(file_name + ": " + note)
