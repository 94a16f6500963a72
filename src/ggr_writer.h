// Writing one gradient of the element tree as a GIMP gradient (.ggr) file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "element_tree.h"
#include "gradient_stop.h"

// Writes the gradient at that index of root's children as <id>.ggr, prefix in
// front in the second form, and reports it on the console. False only when a
// file could not be written, so the caller can keep the message on screen.
bool CreateGGRFile(const c_xml& root, std::int32_t index);
bool CreateGGRFile(const c_xml& root, std::int32_t index, std::string prefix);

// One stop per child, in order; a child that is not a readable stop repeats
// the stop before it.
std::vector<pt> DecodeStops(const c_xml& gradient);

// The whole file text, with LF line ends.
std::string GGRText(const std::string& id, const std::vector<pt>& stops);

// The id made into a file name that means the same on Windows and POSIX: the
// bytes Windows refuses (/ \ : < > " | ? * and control bytes) and those of no
// well-formed UTF-8 character become '_', so the file stays in the target
// folder under the same name everywhere; a device name (NUL, con.x, COM1 ...),
// an empty name or one starting with '.' gets a '_' in front.
std::string PlainFileName(std::string_view id);
