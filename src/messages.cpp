/*
 * Puts the outcomes of a run into words. A reporting function first writes its dialogue text
 * through Say, ConsoleLine or ConsoleText, then, where the outcome is a failure or a warning,
 * passes a second, English text to ReportFailure with the drawing or folder concerned. ListingText
 * differs: it writes nothing and hands its text back to the caller. No state is kept between
 * calls, so the order of messages is the order in which the callers report.
 */
#include "messages.h"

#include <string>

#include "console.h"
#include "platform.h"

namespace {

constexpr std::string_view kSeparator = "===================================\n\n";

}  // namespace

// Nothing is put between the header and the lines, so a line break there has to come from the
// lines themselves. The two line feeds after them end the last line and leave an empty one before
// the closing separator.
std::string ListingText(std::string_view lines) {
    std::string listing(kSeparator);
    listing += "PL: Wykryto nastepujace deklaracje gradientow:\nEN:Following statements of gradients were detected:";
    listing += lines;
    listing += "\n\n";
    listing += kSeparator;
    return listing;
}

// Which file it is, where the name is not the id's: ids that differ may
// share one.
void ReportCreated(std::string_view id, std::string_view fileName) {
    std::string named(id);
    // Id "sky" in "sky.ggr" is told as "sky"; in "sky_2.ggr" it becomes "sky (sky_2.ggr)".
    if (fileName != named + ".ggr") named.append(" (").append(fileName).append(")");
    ConsoleLine("Utworzono plik o nazwie (Create file with name): ", named);
}

// The failure is filed under the drawing, not the file that could not be written; that path and
// the system's reason go into the message.
void ReportNotWritten(std::string_view filePath, std::string_view drawing, const std::error_code& error) {
    ConsoleLine("ERROR nr. 4: Nie mozna zapisac pliku (Cannot write file): ", filePath);
    ReportFailure(drawing, "cannot write " + std::string(filePath) + ": " + error.message());
}

void ReportNoId(std::string_view drawing) {
    ConsoleLine("Pominieto gradient bez atrybutu id (Skipped a gradient without an id attribute)", "");
    ReportFailure(drawing, "warning: a gradient without an id is skipped");
}

void ReportCannotOpen(std::string_view path) {
    Say("ERROR nr. 1: Spowodowany przez czynnik ludzki: zla scieska do pliku svg");
    ReportFailure(path, "cannot open the file");
}

void ReportNoBlock(std::string_view path, std::string_view notXml) {
    Say("ERROR nr. 2: Cos nie tak z plikiem");
    ReportFailure(path, "no definitions block in the editor's layout; " + std::string(notXml));
}

// Shares the dialogue text of ReportNoGradient and adds the failure that function leaves out;
// radialToo changes only the failure's wording.
void ReportNoGradientNotXml(std::string_view path, std::string_view notXml, bool radialToo) {
    ReportNoGradient();
    ReportFailure(path, std::string(radialToo ? "no linear or radial gradient" : "no linear gradient") +
                            " with stops; " + std::string(notXml));
}

void ReportNoGradient() { Say("ERROR nr. 3: Nie odnaleziono deklaracji gradientow"); }

void ReportNotWellFormed(std::string_view path, std::string_view fault) {
    Say("ERROR nr. 5: Plik nie jest poprawnym plikiem XML (Not a well-formed XML file): " + std::string(fault));
    ReportFailure(path, "not well-formed XML at " + std::string(fault));
}

void ReportDamaged(std::string_view path, std::string_view damage) {
    ConsoleText("ERROR nr. 8: Plik skompresowany jest uszkodzony (Damaged compressed file): ", path);
    ReportFailure(path, "damaged compressed file: " + std::string(damage));
}

void ReportUnreadable(std::string_view path, std::string_view reason) {
    ConsoleText("ERROR nr. 11: Nie mozna odczytac pliku (Cannot read file): ", path);
    ReportFailure(path, "cannot read: " + std::string(reason));
}

void ReportOutOfMemory(std::string_view path, bool afterLines) {
    // Has to come before the error text, which would otherwise run on from the unfinished last
    // line.
    if (afterLines) LineEnd();
    ConsoleText("ERROR nr. 6: Brak pamieci (Out of memory): ", path);
    ReportFailure(path, "out of memory");
}

void ReportNoFolder(std::string_view folder) {
    ConsoleText("ERROR nr. 7: Nie ma takiego folderu (No such folder): ", folder);
    ReportFailure(folder, "no such folder");
}

void ReportNoDrawings(std::string_view folder) {
    ConsoleText("ERROR nr. 9: W folderze nie ma rysunkow svg (No svg drawings in the folder): ", folder);
    ReportFailure(folder, "no .svg or .svgz file in the folder");
}

void ReportNoGimpProfile(std::string_view profilesFolder) {
    ConsoleText("ERROR nr. 10: Nie znaleziono profilu GIMP (No GIMP profile found): ", profilesFolder);
    ReportFailure(profilesFolder, "no GIMP profile in the folder (GIMP makes one when it first starts)");
}

// The dialogue names the folder the version would have, while the failure is filed under the
// folder of all profiles and lists the versions found there.
void ReportNoGimpVersion(std::string_view profilesFolder, std::string_view version,
                         const std::vector<std::string>& versions) {
    std::string folder = FolderPrefix(std::string(profilesFolder)) + std::string(version);
    ConsoleText("ERROR nr. 10: Nie znaleziono profilu GIMP (No GIMP profile found): ", folder);
    std::string found;
    // The comma goes before each entry once found holds text: "2.10" and "3.0" give "2.10, 3.0".
    for (const std::string& each : versions) found += (found.empty() ? "" : ", ") + each;
    ReportFailure(profilesFolder, "no GIMP " + std::string(version) + " profile in the folder (it has " + found + ")");
}

// Tells a plain fact, so nothing goes to ReportFailure.
void ReportGimpFolder(std::string_view gradientsFolder) {
    ConsoleText("Folder gradientow GIMP-a (GIMP's gradients folder): ", gradientsFolder);
    LineEnd();
}
