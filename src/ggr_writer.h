// Writing one gradient of the element tree as a GIMP gradient (.ggr) file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "element_tree.h"
#include "file_names.h"
#include "gradient_stop.h"

// Hands the gradient at that index of root's children on to be written as
// <id>.ggr, or under the name the destination gives where the run has
// written another file of that name, and to be reported in its turn; drawing
// names the SVG file in a failure's report. A file that could not be written
// counts in the destination's failures.
void CreateGGRFile(const c_xml& root, std::int32_t index, Destination& destination, std::string_view drawing);

// The whole file text, with LF line ends; the Name line holds the id with
// each CR and LF as a blank, so that it stays one line. Positions are the
// offsets with NaN as 0, clamped to [0, 1] and raised to the largest before
// them; one stop gives one flat segment from 0 to 1; with more, a flat
// segment is added before a first position above 0 and after a last one
// below 1. The count line is the number of segment lines (0 without stops); a
// gradient of exactly two stops has 13 columns in every line, any other 15.
std::string GGRText(const std::string& id, const std::vector<pt>& stops);
