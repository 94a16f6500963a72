// The entry point's two run modes and the export run over one SVG file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "drawings.h"

// Converts the SVG file at path: its listing, then a .ggr file for each of
// its gradients, whose names start with prefix (a folder with its separator,
// or none for the current folder). False when the drawing could not be
// converted: a numbered error, or a file not written.
bool ExportGradient(const char* path, const std::string& prefix, const RunSettings& settings);

// The program: argument mode with SVG paths, interactive mode without.
// installFolder is where it was built to be installed: run from there, it
// writes into the current folder. The exit status: 0 when every file was
// converted, 1 when any failed, 2 for a usage error.
int TintaroMain(int argc, char* argv[], const std::string& installFolder);
