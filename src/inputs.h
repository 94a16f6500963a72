// The drawings an argument names: a file, a folder's drawings, or, where the
// shell leaves wildcards to the program (Windows), the files a pattern
// matches.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

// One drawing of a run, as its arguments name it: a path, or a folder that
// holds no drawing (then path is the folder).
struct NamedDrawing {
    std::string path;
    bool emptyFolder = false;
};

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

// The drawings the arguments name, one at a time, in order: each argument
// (what it matches, with expandWildcards) as a file or as a folder's
// drawings.
class DrawingList {
public:
    explicit DrawingList(std::vector<std::string> arguments, bool expandWildcards = WildcardsLeftToProgram());
    std::optional<NamedDrawing> Next();

private:
    std::vector<std::string> arguments_;
    bool expandWildcards_;
    std::size_t nextArgument_ = 0;
    std::deque<std::string> matched_;    // by the argument being expanded
    std::deque<NamedDrawing> drawings_;  // of the name being expanded
};

// Whether the name matches the pattern: '*' any run of characters, '?' one
// character (a whole UTF-8 character), anything else itself in any case, as
// Windows compares names (FoldedCase). A name that starts with '.' matches
// only a pattern that starts with '.', as hidden files do in a shell.
bool MatchesPattern(std::string_view name, std::string_view pattern);
