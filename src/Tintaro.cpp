#include "Tintaro.h"

#include <iostream>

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

void ExportRun(const char* path, const std::string* prefix) {
    InputFile file;
    if (!file.Open(path)) return Fail("ERROR nr. 1: Spowodowany przez czynnik ludzki: zla scieska do pliku svg");
    std::vector<std::string> defsLines = ReadDefsLines(file);
    file.Close();
    if (defsLines.empty()) return Fail("ERROR nr. 2: Cos nie tak z plikiem");

    c_xml root(defsLines);
    root.EraseRekordIfNameNotMatch("linearGradient");
    root.EraseRekordIfDontHaveChild();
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

void RunInteractive() {
    WriteBanner();
    WritePrompt();
    std::string typedPath = ReadConsoleWord();
    ExportGradient(typedPath.c_str());
    WaitForKey();
}

}  // namespace

void ClearText(std::string& line) { line.erase(0, line.find_first_not_of(' ')); }

std::vector<std::string> ReadDefsLines(InputFile& file) {
    std::vector<std::string> defsLines;
    std::string line;
    bool collecting = false;
    for (;;) {
        bool read = file.ReadLine(line);
        ClearText(line);
        if (!collecting && line == "<defs") collecting = true;
        if (collecting) defsLines.push_back(line);
        if (!read || line == "</defs>") return defsLines;
    }
}

void ExportGradient(const char* path) { ExportRun(path, nullptr); }

void ExportGradient(const char* path, std::string prefix) { ExportRun(path, &prefix); }

int TintaroMain(int argc, char* argv[]) {
    std::string programFolder = ProgramFolderPrefix(argc > 0 ? argv[0] : nullptr);
    for (int i = 1; i < argc; ++i) ExportGradient(argv[i], programFolder);
    if (argc < 2) RunInteractive();
    return 0;
}
