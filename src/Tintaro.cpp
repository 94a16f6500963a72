#include "Tintaro.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>

#include "element_tree.h"
#include "ggr_writer.h"

namespace {

constexpr const char* kSeparator = "===================================\n\n";

void Fail(const char* message) {
    std::cout << message;
    WaitForKey();
}

// Writes every remaining gradient; one wait after all of them if any failed,
// so the error can be read before a console window closes.
void ExportStage(const c_xml& root, const std::string* prefix) {
    bool anyFailed = false;
    for (std::size_t i = 0; i < root.childs.size(); ++i) {
        auto index = static_cast<std::int32_t>(i);
        bool written = prefix ? CreateGGRFile(root, index, *prefix) : CreateGGRFile(root, index);
        anyFailed = anyFailed || !written;
    }
    if (anyFailed) WaitForKey();
}

// How many spaces open the line; only the space counts as a blank.
std::size_t LeadingBlanks(std::string_view line) { return std::min(line.find_first_not_of(' '), line.size()); }

void ExportRun(const char* path, const std::string* prefix) {
    InputFile file;
    if (!file.Open(path)) return Fail("ERROR nr. 1: Spowodowany przez czynnik ludzki: zla scieska do pliku svg");
    DefsLines defsLines(file);
    if (defsLines.Empty()) return Fail("ERROR nr. 2: Cos nie tak z plikiem");

    // The build removes what EraseRekordIfNameNotMatch("linearGradient") and
    // EraseRekordIfDontHaveChild would, each child as soon as it is complete:
    // a third less memory on a large block than filtering the whole tree.
    c_xml root([&defsLines](std::string_view& line) { return defsLines.Next(line); }, "linearGradient");
    file.Close();
    if (root.childs.empty()) return Fail("ERROR nr. 3: Nie odnaleziono deklaracji gradientow");

    std::cout << kSeparator
              << "PL: Wykryto nastepujace deklaracje gradientow:\nEN:Following statements of gradients were detected:";
    root.WriteChildsValue("id");
    std::cout << "\n\n" << kSeparator;
    ExportStage(root, prefix);
}

void WriteBanner() {
    std::cout << "PL: Program Tintaro utworzony przez\n zespol Tintaro przeznaczony do automatycznego eksportu\n"
                 " gradientow zapisanych w pliku svg.\n ";
    LineEnd();
    std::cout << "Licencja: MIT (zobacz plik LICENSE).\nKontakt: zgloszenia w repozytorium projektu.";
    LineEnd();
    LineEnd();
    std::cout << "EN: Program Tintaro made by the Tintaro team\n"
                 " designed to automatically export gradient stored in the svg file.\n ";
    LineEnd();
    std::cout << "License: MIT (see the LICENSE file).\nContact: the project's issue tracker.";
    LineEnd();
    LineEnd();
    std::cout << kSeparator;
}

void WritePrompt() {
    std::cout << "PL: Podaj, jesli laska lokalizacje i nazwe pliku svg, z ktorego program wyeksportuje gradienty"
                 " do plikow zapisanych w folderze programu (nie uzywaj spacji): ";
    LineEnd();
    std::cout << "EN: Enter, if grace location and file name for svg, whose program will export the gradients"
                 " in to the files stored in the program folder (do not use spaces)";
}

constexpr const char* kUsage =
    "Tintaro " TINTARO_VERSION
    ": PL: eksport gradientow liniowych z plikow svg do plikow GIMP (.ggr)\n"
    "                EN: exports the linear gradients of svg drawings as GIMP gradient files (.ggr)\n"
    "\n"
    "  tintaro FILE.svg [FILE.svg ...]\n"
    "      PL: zapisuje pliki .ggr w folderze programu (w biezacym, gdy program uruchomiono z PATH)\n"
    "      EN: writes the .ggr files into the program's folder (the current one when started from PATH)\n"
    "  tintaro\n"
    "      PL: pyta o sciezke pliku svg i zapisuje pliki .ggr w biezacym folderze\n"
    "      EN: asks for the path of an svg file and writes the .ggr files into the current folder\n"
    "  tintaro --help | -h       PL: ta pomoc              EN: this help\n"
    "  tintaro --version | -V    PL: wersja programu       EN: the program's version\n"
    "\n"
    "PL: Wiecej: man tintaro albo README.md. EN: More: man tintaro or README.md.\n";

// --help or --version given alone prints its text, unless a file of that name
// exists: such a file is converted like any other.
bool AnsweredOption(int argc, char* argv[]) {
    if (argc != 2) return false;
    std::string_view argument = argv[1];
    bool help = argument == "--help" || argument == "-h";
    bool version = argument == "--version" || argument == "-V";
    std::error_code error;
    if ((!help && !version) || std::filesystem::exists(argv[1], error)) return false;
    std::cout << (help ? kUsage : "tintaro " TINTARO_VERSION "\n");
    return true;
}

void RunInteractive() {
    WriteBanner();
    WritePrompt();
    std::string typedPath = ReadConsoleWord();
    ExportGradient(typedPath.c_str());
    WaitForKey();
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
        // the last line again once the end was met.
        bool read = file_.ReadLine(raw_);
        line_ = raw_.substr(LeadingBlanks(raw_));
        collecting_ = collecting_ || line_ == "<defs";
        done_ = !read || line_ == "</defs>";
        if (collecting_) return true;
    }
    return false;
}

void ExportGradient(const char* path) { ExportRun(path, nullptr); }

void ExportGradient(const char* path, std::string prefix) { ExportRun(path, &prefix); }

int TintaroMain(int argc, char* argv[]) {
    PrepareProcess();
    if (AnsweredOption(argc, argv)) return 0;
    std::string programFolder = ProgramFolderPrefix(argc > 0 ? argv[0] : nullptr);
    for (int i = 1; i < argc; ++i) ExportGradient(argv[i], programFolder);
    if (argc < 2) RunInteractive();
    return 0;
}
