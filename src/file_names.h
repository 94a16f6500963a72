// The name of a gradient's file, made from its id by the same rules on every
// platform.
#pragma once

#include <string>
#include <string_view>

// The id made into a file name that means the same on Windows and POSIX: the
// bytes Windows refuses (/ \ : < > " | ? * and control bytes) and those of no
// well-formed UTF-8 character become '_', so the file stays in the target
// folder under the same name everywhere; a device name (NUL, con.x, COM1 ...),
// an empty name or one starting with '.' gets a '_' in front.
std::string PlainFileName(std::string_view id);
