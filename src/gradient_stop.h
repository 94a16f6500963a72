// Decoding one stop element into colour, opacity and position.
#pragma once

#include <string>

#include "element_tree.h"

// One decoded stop. An element that is no stop keeps the values the stop
// starts from: the SVG defaults (black, opaque, at 0), or the previous stop's
// values, so that it repeats the stop before it.
class pt {
public:
    double r = 0;
    double g = 0;
    double b = 0;
    double opacity = 1;
    double offset = 0;

    explicit pt(c_xml element);
    pt(c_xml element, const pt& previous);
};

// Overwrites the stop's fields when the element is a stop: the editor's two
// notations (a six-digit colour at fixed positions, or rgb() with an integer
// percent offset) as they have always been read, any other stop by SVG's
// rules. Any other element leaves them as they are. The constructors above decode so; this
// form needs no copy of the element.
void DecodeStop(const c_xml& element, pt& stop);

// Value of one hexadecimal digit, or -1 for any other character.
int HexSingleValue(char c);

// Value of a text of hexadecimal digits; each non-digit counts as -1 in its
// place. The sum is kept within the 32-bit signed range.
int CharHexToInt(std::string digits);
