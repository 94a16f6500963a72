#include "Tintaro.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console.h"
#include "element_tree.h"
#include "ggr_writer.h"
#include "xml_reading.h"

namespace {

constexpr const char* kSeparator = "===================================\n\n";

// A drawing that could not be converted: its numbered message, its line on
// standard error, then the wait that keeps both on screen.
bool FailDrawing(std::string_view message, std::string_view path, std::string_view why) {
    Say(message);
    ReportFailure(path, why);
    WaitForKey();
    return false;
}

// Writes every remaining gradient; one wait after all of them if any failed,
// so the error can be read before a console window closes.
bool ExportStage(const c_xml& root, Destination& destination, std::string_view path) {
    bool allWritten = true;
    for (std::size_t i = 0; i < root.childs.size(); ++i) {
        allWritten = CreateGGRFile(root, static_cast<std::int32_t>(i), destination, path) && allWritten;
    }
    if (!allWritten) WaitForKey();
    return allWritten;
}

// How many spaces open the line; only the space counts as a blank.
std::size_t LeadingBlanks(std::string_view line) { return std::min(line.find_first_not_of(' '), line.size()); }

// After the line reading found nothing: what the XML reading would find,
// looking no further than the start of the file, so that a huge one costs
// no more than that.
std::string XmlHint(const char* path) {
    constexpr std::size_t kLookLimit = 16 * 1024 * 1024;
    InputFile file;
    if (!file.Open(path)) return {};
    try {
        XmlGradients read = ReadXmlGradients(file, kLookLimit);
        auto count = std::count_if(read.root.childs.begin(), read.root.childs.end(),
                                   [](const c_xml& gradient) { return !gradient.childs.empty(); });
        if (!read.fault.empty() || count == 0) return {};
        return std::string("; --xml reads ") + (read.cut ? "at least " : "") + std::to_string(count) +
               (count == 1 ? " gradient" : " gradients") + " from it";
    } catch (const std::bad_alloc&) {
        return {};
    }
}

constexpr const char* kError1 = "ERROR nr. 1: Spowodowany przez czynnik ludzki: zla scieska do pliku svg";
constexpr const char* kError2 = "ERROR nr. 2: Cos nie tak z plikiem";
constexpr const char* kError3 = "ERROR nr. 3: Nie odnaleziono deklaracji gradientow";

// The root whose children are the gradients to export, or nothing when the
// run ended with an error.
std::optional<c_xml> ReadGradients(const char* path, Reading reading) {
    InputFile file;
    if (!file.Open(path)) {
        FailDrawing(kError1, path, "cannot open the file");
        return std::nullopt;
    }
    if (reading == Reading::Xml) {
        XmlGradients read = ReadXmlGradients(file);
        if (read.fault.empty()) return std::move(read.root);
        FailDrawing("ERROR nr. 5: Plik nie jest poprawnym plikiem XML (Not a well-formed XML file): " + read.fault,
                    path, "not well-formed XML at " + read.fault);
        return std::nullopt;
    }
    DefsLines defsLines(file);
    if (defsLines.Empty()) {
        file.Close();
        FailDrawing(kError2, path, "no definitions block in the editor's layout" + XmlHint(path));
        return std::nullopt;
    }
    // The build removes what EraseRekordIfNameNotMatch("linearGradient") and
    // EraseRekordIfDontHaveChild would, each child as soon as it is complete:
    // a third less memory on a large block than filtering the whole tree.
    return c_xml([&defsLines](std::string_view& line) { return defsLines.Next(line); }, "linearGradient");
}

bool ExportGradients(const char* path, Destination& destination, Reading reading, bool& listed) {
    std::optional<c_xml> root = ReadGradients(path, reading);
    if (!root) return false;
    if (root->childs.empty()) {
        std::string hint = reading == Reading::Lines ? XmlHint(path) : std::string();
        return FailDrawing(kError3, path, "no linear gradient with stops" + hint);
    }
    listed = true;
    Say(kSeparator);
    Say("PL: Wykryto nastepujace deklaracje gradientow:\nEN:Following statements of gradients were detected:");
    root->WriteChildsValue("id");
    Say("\n\n");
    Say(kSeparator);
    return ExportStage(*root, destination, path);
}

void WriteBanner() {
    Say("PL: Program Tintaro utworzony przez\n zespol Tintaro przeznaczony do automatycznego eksportu\n"
        " gradientow zapisanych w pliku svg.\n ");
    LineEnd();
    Say("Licencja: MIT (zobacz plik LICENSE).\nKontakt: zgloszenia w repozytorium projektu.");
    LineEnd();
    LineEnd();
    Say("EN: Program Tintaro made by the Tintaro team\n"
        " designed to automatically export gradient stored in the svg file.\n ");
    LineEnd();
    Say("License: MIT (see the LICENSE file).\nContact: the project's issue tracker.");
    LineEnd();
    LineEnd();
    Say(kSeparator);
}

void WritePrompt() {
    Say("PL: Podaj, jesli laska lokalizacje i nazwe pliku svg, z ktorego program wyeksportuje gradienty"
        " do plikow zapisanych w folderze programu (nie uzywaj spacji): ");
    LineEnd();
    Say("EN: Enter, if grace location and file name for svg, whose program will export the gradients"
        " in to the files stored in the program folder (do not use spaces)");
}

constexpr const char* kUsage = "Tintaro " TINTARO_VERSION
                               "\n"
                               "PL: eksport gradientow liniowych z plikow svg do plikow GIMP (.ggr)\n"
                               "EN: exports the linear gradients of svg drawings as GIMP gradients (.ggr)\n"
                               "\n"
                               "  tintaro [--xml] [--output DIR] FILE.svg [FILE.svg ...]\n"
                               "    PL: zapisuje pliki .ggr w folderze programu (w biezacym, gdy program\n"
                               "        uruchomiono z PATH)\n"
                               "    EN: writes the .ggr files into the program's folder (the current one\n"
                               "        when started from PATH)\n"
                               "  tintaro [--xml] [--output DIR]\n"
                               "    PL: pyta o sciezke pliku svg i zapisuje pliki .ggr w biezacym folderze\n"
                               "    EN: asks for the path of an svg file and writes the .ggr files into\n"
                               "        the current folder\n"
                               "\n"
                               "  --xml          PL: czyta pliki jako XML, w dowolnym ukladzie: po ERROR nr. 2\n"
                               "                 albo dla rysunkow nie zapisanych przez edytor wektorowy\n"
                               "                 EN: reads the files as XML, in any layout: after ERROR nr. 2\n"
                               "                 or for drawings not saved by a vector editor\n"
                               "  --output DIR, -o DIR\n"
                               "                 PL: zapisuje pliki .ggr w folderze DIR\n"
                               "                 EN: writes the .ggr files into the folder DIR\n"
                               "  --help, -h     PL: ta pomoc (tylko samo)      EN: this help (given alone)\n"
                               "  --version, -V  PL: wersja (tylko sama)        EN: the version (given alone)\n"
                               "\n"
                               "PL: Kod wyjscia 0: wszystko przeksztalcone, 1: blad (opis na stderr)\n"
                               "EN: Exit status 0: all converted, 1: a file failed (told on stderr)\n"
                               "PL: Wiecej: man tintaro albo README.md. EN: More: man tintaro or README.md.\n";

// Whether the argument is that option: never when a file of that name exists,
// which is converted like any other.
bool IsOption(const char* argument, std::initializer_list<std::string_view> names) {
    std::error_code error;
    return std::find(names.begin(), names.end(), argument) != names.end() && !std::filesystem::exists(argument, error);
}

// --help or --version given alone prints its text.
bool AnsweredOption(int argc, char* argv[]) {
    if (argc != 2) return false;
    bool help = IsOption(argv[1], {"--help", "-h"});
    if (!help && !IsOption(argv[1], {"--version", "-V"})) return false;
    Say(help ? kUsage : "tintaro " TINTARO_VERSION "\n");
    return true;
}

// What the arguments ask for: the options, anywhere among them, and the SVG
// paths in their order.
struct Arguments {
    Reading reading = Reading::Lines;
    std::optional<std::string> outputFolder;  // --output DIR
    std::vector<const char*> paths;
};

Arguments ParseArguments(int argc, char* argv[]) {
    Arguments parsed;
    for (int i = 1; i < argc; ++i) {
        if (IsOption(argv[i], {"--xml"})) {
            parsed.reading = Reading::Xml;
        } else if (IsOption(argv[i], {"--output", "-o"})) {
            parsed.outputFolder = i + 1 < argc ? argv[++i] : "";
        } else {
            parsed.paths.push_back(argv[i]);
        }
    }
    return parsed;
}

bool RunInteractive(Reading reading, const std::string& prefix) {
    WriteBanner();
    WritePrompt();
    std::string typedPath = ReadConsoleWord();
    Destination destination(prefix);
    bool converted = ExportGradient(typedPath.c_str(), destination, reading);
    WaitForKey();
    return converted;
}

// The run itself; gives the exit status.
int Run(int argc, char* argv[]) {
    if (AnsweredOption(argc, argv)) return 0;
    const Arguments arguments = ParseArguments(argc, argv);
    std::optional<std::string> outputPrefix;
    if (arguments.outputFolder) {
        if (!IsFolder(*arguments.outputFolder)) {
            ConsoleText("ERROR nr. 7: Nie ma takiego folderu (No such folder): ", *arguments.outputFolder);
            ReportFailure(*arguments.outputFolder, "no such folder");
            WaitForKey();
            return 1;
        }
        outputPrefix = FolderPrefix(*arguments.outputFolder);
    }
    bool converted = true;
    if (arguments.paths.empty()) {
        converted = RunInteractive(arguments.reading, outputPrefix.value_or(""));
    } else {
        // The program's folder, unless --output names another.
        Destination destination(outputPrefix.value_or(ProgramFolderPrefix(argc > 0 ? argv[0] : nullptr)));
        for (const char* path : arguments.paths) {
            converted = ExportGradient(path, destination, arguments.reading) && converted;
        }
    }
    return converted ? 0 : 1;
}

}  // namespace

void ClearText(std::string& line) { line.erase(0, LeadingBlanks(line)); }

DefsLines::DefsLines(InputFile& file) : file_(file) { firstReady_ = Read(); }

bool DefsLines::Next(std::string_view& line) {
    if (firstReady_) {
        firstReady_ = false;
    } else if (!Read()) {
        return false;
    }
    line = line_;
    return true;
}

bool DefsLines::Read() {
    while (!done_) {
        // A failed read leaves raw_ as the stream leaves a line: empty, or
        // the last line again once the end was met. Before the block only a
        // line's start can make it "<defs" or "</defs>": nothing more of it
        // is held, however long it is.
        constexpr std::size_t kLongestMarker = 7;  // "</defs>"
        bool read = collecting_ ? file_.ReadLine(raw_) : file_.ReadLineStart(raw_, kLongestMarker);
        line_ = raw_.substr(LeadingBlanks(raw_));
        collecting_ = collecting_ || line_ == "<defs";
        done_ = !read || line_ == "</defs>";
        if (collecting_) return true;
    }
    return false;
}

// A drawing too large for the memory there is ends its own run only.
bool ExportGradient(const char* path, Destination& destination, Reading reading) {
    bool listed = false;
    try {
        return ExportGradients(path, destination, reading, listed);
    } catch (const std::bad_alloc&) {
        // What the run held is released by now: there is room to say so.
        if (listed) LineEnd();
        ConsoleText("ERROR nr. 6: Brak pamieci (Out of memory): ", path);
        ReportFailure(path, "out of memory");
        WaitForKey();
        return false;
    }
}

int TintaroMain(int argc, char* argv[]) {
    PrepareProcess();
    StartConsole();
    int status = Run(argc, argv);
    FinishConsole();
    return status;
}
