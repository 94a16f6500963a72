// What the program tells about each outcome, each in one place: the dialogue
// on standard output (the numbered texts as they have always stood) and,
// for every failure, its line on standard error.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "element_tree.h"

// The listing of the gradients, their lines (their ids and numbers of stops,
// as c_xml::WriteChildsValue gives them) between its separators and after
// its header.
std::string ListingText(std::string_view lines);

void ReportCreated(std::string_view id, std::string_view fileName);
void ReportNotWritten(std::string_view filePath, std::string_view drawing, const std::error_code& error);
void ReportNoId(std::string_view drawing);

// A drawing that could not be converted; notXml says why the XML reading
// took it neither, where the line reading found nothing.
void ReportCannotOpen(std::string_view path);
void ReportNoBlock(std::string_view path, std::string_view notXml);
void ReportNoGradientNotXml(std::string_view path, std::string_view notXml, bool radialToo);
// A well-formed drawing with no gradient to convert: no failure.
void ReportNoGradient();
void ReportNotWellFormed(std::string_view path, std::string_view fault);
void ReportDamaged(std::string_view path, std::string_view damage);
void ReportUnreadable(std::string_view path, std::string_view reason);
// afterLines: the drawing's listing or messages were out, their last line
// not ended.
void ReportOutOfMemory(std::string_view path, bool afterLines);

// The --output folder that is none.
void ReportNoFolder(std::string_view folder);
// A folder given that holds no drawing.
void ReportNoDrawings(std::string_view folder);
// --gimp where the folder that holds GIMP's profiles has none; --gimp=VERSION
// where it has none of that version.
void ReportNoGimpProfile(std::string_view profilesFolder);
void ReportNoGimpVersion(std::string_view profilesFolder, std::string_view version,
                         const std::vector<std::string>& versions);
// --gimp: where the files go, before the first drawing.
void ReportGimpFolder(std::string_view gradientsFolder);
