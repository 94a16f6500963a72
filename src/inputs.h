// The drawings an argument names: a file, a folder's drawings, or, where the
// shell leaves wildcards to the program (Windows), the files a pattern
// matches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct NamedDrawings {
    std::vector<std::string> paths;
    // The argument names a folder that holds no drawing.
    bool emptyFolder = false;
};

// A folder gives each file directly in it whose name ends in .svg or .svgz
// (ASCII case ignored), in byte order of the names, the same on every
// platform; no subfolder is entered. Where expandWildcards, an argument
// holding '*' or '?' that names no existing file is matched within its
// folder as a Unix shell does (MatchesPattern), the matches in the same
// order; no match leaves the argument as it is. Anything else is the
// argument itself.
NamedDrawings DrawingsNamedBy(const std::string& argument, bool expandWildcards);

// Whether the name matches the pattern: '*' any run of characters, '?' one
// character (a whole UTF-8 character), anything else itself. A name that
// starts with '.' matches only a pattern that starts with '.', as hidden
// files do in a shell.
bool MatchesPattern(std::string_view name, std::string_view pattern);
