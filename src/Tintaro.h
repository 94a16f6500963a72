// The entry point's two run modes and the export run over one SVG file.
#pragma once

#include <string>
#include <vector>

#include "platform.h"

// Removes the line's leading spaces in place (spaces only; a tab stays).
void ClearText(std::string& line);

// The trimmed lines from the line "<defs" through the line "</defs>".
std::vector<std::string> ReadDefsLines(InputFile& file);

// Lists the linear gradients of one SVG file and writes each as a .ggr file,
// in the current folder, or with prefix in front of every file name.
void ExportGradient(const char* path);
void ExportGradient(const char* path, std::string prefix);

// The program: argument mode with SVG paths, interactive mode without. Always 0.
int TintaroMain(int argc, char* argv[]);
