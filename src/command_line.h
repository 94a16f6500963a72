// The command line: what the options ask for, and the usage text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "drawings.h"

// What the command line asks for.
struct Arguments {
    enum class Action { Convert, Help, Version, UsageError };
    Action action = Action::Convert;
    std::string usageError;  // what is wrong, as "unknown option '-q'"
    Reading reading = Reading::Lines;
    bool radial = false;                      // --radial
    bool preview = false;                     // --preview
    bool gimp = false;                        // --gimp
    std::optional<std::string> gimpVersion;   // --gimp=VERSION
    std::optional<std::string> outputFolder;  // --output DIR
    bool recursive = false;                   // -r: folders with their subfolders
    std::optional<std::string> filesFrom;     // -T FILE: drawings named in FILE ("-": standard input)
    bool nullSeparated = false;               // -0: the names in FILE end with a NUL, not a line end
    bool noClobber = false;                   // -n: no file there before the run is replaced
    std::vector<std::string> paths;
};

// The arguments after the program's own path, in order, as GNU's getopt_long
// reads them: a long option by its whole name or a start only it has, its
// value after '=' or as the next argument (--gimp's only after '='); short
// options alone or together (-Vh), the value right after the letter or as
// the next argument; "--" ends the options, and "-" alone is a drawing
// (standard input's). The first help, version or usage error decides the
// action.
Arguments ParseArguments(const std::vector<std::string>& arguments);

// What --help prints: lines of at most 80 columns.
extern const char* const kUsage;
