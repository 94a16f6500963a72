// The entry point's two run modes and the export run over one SVG file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drawings.h"

// Converts the SVG file at path: its listing, then a .ggr file for each of
// its gradients, whose names start with prefix (a folder with its separator,
// or none for the current folder). False when the drawing could not be
// converted: a numbered error, or a file not written.
bool ExportGradient(const char* path, const std::string& prefix, const RunSettings& settings);

// What the command line asks for.
struct Arguments {
    enum class Action { Convert, Help, Version, UsageError };
    Action action = Action::Convert;
    std::string usageError;  // what is wrong, as "unknown option '-q'"
    Reading reading = Reading::Lines;
    bool radial = false;                      // --radial
    bool preview = false;                     // --preview
    bool gimp = false;                        // --gimp
    std::optional<std::string> outputFolder;  // --output DIR
    std::vector<std::string> paths;
};

// The arguments after the program's own path, in order, as GNU's getopt_long
// reads them: a long option by its whole name or a start only it has, its
// folder after '=' or as the next argument; short options alone or together
// (-Vh), the folder right after the letter or as the next argument; "--" ends
// the options, and "-" alone is a drawing (standard input's). The first help,
// version or usage error decides the action.
Arguments ParseArguments(const std::vector<std::string>& arguments);

// The program: argument mode with SVG paths, interactive mode without.
// installFolder is where it was built to be installed: run from there, it
// writes into the current folder. The exit status: 0 when every file was
// converted, 1 when any failed, 2 for a usage error.
int TintaroMain(int argc, char* argv[], const std::string& installFolder);
