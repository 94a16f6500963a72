// Writing one gradient of the element tree as a GIMP gradient (.ggr) file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "element_tree.h"
#include "gradient_stop.h"

// One gradient's file as a value: its id and its whole text, to be written
// as <id>.ggr (or under the name the run gives it). A gradient without an id
// has no name for a file: no id, no text.
struct GradientFile {
    std::optional<std::string> id;
    std::string text;
};

// The file of the gradient at that index of root's children, its stops'
// currentColor given the color text it inherits (DecodeStops); nothing for
// an index out of range.
std::optional<GradientFile> CreateGGRFile(const c_xml& root, std::int32_t index, std::string_view inheritedColour = {});

// The whole file text, with LF line ends; the Name line holds the id with
// each CR and LF as a blank, so that it stays one line. Positions are the
// offsets with NaN as 0, clamped to [0, 1] and raised to the largest before
// them; one stop gives one flat segment from 0 to 1; with more, a flat
// segment is added before a first position above 0 and after a last one
// below 1. The count line is the number of segment lines (0 without stops); a
// gradient of exactly two stops has 13 columns in every line, any other 15.
std::string GGRText(const std::string& id, const std::vector<pt>& stops);
