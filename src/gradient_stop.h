// Reading a gradient's stops: colour, opacity and position, by SVG's and
// CSS's rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "element_tree.h"

// One decoded stop: sRGB channels and opacity from 0 to 1, the position from
// 0 to 1 (not yet raised to the positions before it).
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
};

// One stop per child that is a stop (IsStop), in order; other children are
// passed over. stop-color and stop-opacity come from the stop's style
// declarations, else its attributes, else black and 1; inherit takes the
// gradient's value, currentColor the stop's color property. That property
// is inherited: from the stop, else the gradient, else inheritedColour, the
// color value text the gradient inherits from the elements around it (empty,
// a keyword or no colour: black).
std::vector<pt> DecodeStops(const c_xml& gradient, std::string_view inheritedColour = {});

// The color value text an element passes on to the elements in it, given
// the one it inherits: its own (its style's last valid color declaration,
// else its color attribute when valid), else the inherited one (for inherit,
// currentColor and unset too); initial gives black. So that the readings
// hand each gradient what the elements around it give it.
std::string PassedOnColour(const c_xml& element, std::string_view inherited);
