// Decoding one stop element into colour, opacity and position.
#pragma once

#include <string_view>
#include <vector>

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

    pt() = default;
    pt(double red, double green, double blue, double opacity_, double offset_)
        : r(red), g(green), b(blue), opacity(opacity_), offset(offset_) {}
    // Decoded from the element: the editor's two notations (a six-digit
    // colour at fixed positions, or rgb() with an integer percent offset) as
    // they have always been read, any other stop by SVG's rules.
    explicit pt(const c_xml& element);
    pt(const c_xml& element, const pt& previous);
};

// One stop per child of the gradient, in order.
std::vector<pt> DecodeStops(const c_xml& gradient);

// Value of a text of hexadecimal digits, as the fixed notation reads its
// two-digit channels: each non-digit counts as -1 in its place. The sum is
// kept within the 32-bit signed range.
int CharHexToInt(std::string_view digits);
