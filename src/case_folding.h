// Names compared as Windows compares them, on every platform: two names that
// are one file there are one name here too, so that both make the same files.
#pragma once

#include <string>
#include <string_view>

// The text with each character replaced by its simple case folding (Unicode's
// CaseFolding.txt, statuses C and S: one character for one); bytes of no
// well-formed UTF-8 character stay as they are.
std::string FoldedCase(std::string_view text);

// The name as Windows makes it from what it is given: without its trailing
// dots and blanks.
std::string_view WithoutTrailingDotsAndBlanks(std::string_view name);

// The name's key: the same for two names that Windows takes for one file
// (trailing dots and blanks dropped, then case folded).
std::string NameKey(std::string_view name);
