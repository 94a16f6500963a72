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
// platform; no subfolder is entered. Anything else is the argument itself.
NamedDrawings DrawingsNamedBy(const std::string& argument);

// What an argument stands for where the shell leaves wildcards to the
// program (Windows): when its last part holds '*' or '?' and it names no
// existing file, each entry of its folder that the part matches
// (MatchesPattern), files and folders alike, in byte order, as a Unix shell
// gives them; else, or when nothing matches, the argument itself.
std::vector<std::string> ArgumentsMatching(const std::string& argument);

// Whether the name matches the pattern: '*' any run of characters, '?' one
// character (a whole UTF-8 character), anything else itself in any case, as
// Windows compares names (FoldedCase). A name that starts with '.' matches
// only a pattern that starts with '.', as hidden files do in a shell.
bool MatchesPattern(std::string_view name, std::string_view pattern);
