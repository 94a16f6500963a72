/*
 * Runs the exporter end to end on drawings written into scratch folders and compares its complete
 * console text, its result and the files it leaves. Export calls ExportGradient for one drawing
 * with default settings, while RunMain goes through TintaroMain with a built argument list and
 * replaced standard input. Both return the captured text, which the tests match against strings
 * put together from the constants below, so one changed character in a message fails several
 * tests. The last test calls ParseArguments alone. Two tests change the current folder, which
 * belongs to the whole process, and set it back before they end.
 */
#include "Tintaro.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "file_names.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// The numbered errors carry no line end of their own. ExportGradient's output is compared without
// one, while the runs through TintaroMain expect a "\n" after them.
const std::string kError1 = "ERROR nr. 1: Spowodowany przez czynnik ludzki: zla scieska do pliku svg";
const std::string kError2 = "ERROR nr. 2: Cos nie tak z plikiem";
const std::string kError3 = "ERROR nr. 3: Nie odnaleziono deklaracji gradientow";
const std::string kSeparator = "===================================\n\n";
// Ends without a line end because each listed gradient starts with its own "\n" before "Nazwa
// gradientu".
const std::string kHeader =
    "PL: Wykryto nastepujace deklaracje gradientow:\nEN:Following statements of gradients were detected:";
// The line end comes first and the gradient's name is appended last, so the output of an export
// stops right after a name.
const std::string kCreated = "\nUtworzono plik o nazwie (Create file with name): ";

// Four gradients, of which two count: the radial one is not linear, and "ref" has no stops of its
// own, only a reference. The svg element is never closed, so this is not well-formed XML and the
// tests using it rest on the line reading. The last two stops of "band" share the offset 100%,
// which gives a segment of no width.
const std::string kTwoGradients =
    "<svg\n"
    "   width=\"10\">\n"
    "  <defs\n"
    "     id=\"defs1\">\n"
    "    <linearGradient\n"
    "       id=\"fade\">\n"
    "      <stop\n"
    "         style=\"stop-color:#ff8000;stop-opacity:1\"\n"
    "         offset=\"0\"\n"
    "         id=\"stop1\" />\n"
    "      <stop\n"
    "         style=\"stop-color:#000080;stop-opacity:0.25\"\n"
    "         offset=\"1\"\n"
    "         id=\"stop2\" />\n"
    "    </linearGradient>\n"
    "    <radialGradient\n"
    "       id=\"round\">\n"
    "      <stop\n"
    "         offset=\"1\" />\n"
    "    </radialGradient>\n"
    "    <linearGradient\n"
    "       id=\"ref\"\n"
    "       xlink:href=\"#fade\" />\n"
    "    <linearGradient\n"
    "       id=\"band\">\n"
    "      <stop\n"
    "         style=\"stop-color:rgb(0,0,0);stop-opacity:1\"\n"
    "         offset=\"0%\"\n"
    "         id=\"stop3\" />\n"
    "      <stop\n"
    "         style=\"stop-color:rgb(255,255,255);stop-opacity:1\"\n"
    "         offset=\"100%\"\n"
    "         id=\"stop4\" />\n"
    "      <stop\n"
    "         style=\"stop-color:rgb(255,0,0);stop-opacity:1\"\n"
    "         offset=\"100%\"\n"
    "         id=\"stop5\" />\n"
    "    </linearGradient>\n"
    "  </defs>\n"
    "  <rect />\n";

// Document order, with "round" and "ref" left out. The whole listing stands between two separators
// and comes before the first created file is told.
const std::string kTwoGradientsListing =
    kSeparator + kHeader + "\nNazwa gradientu: fade\nLiczba punktow: 2\nNazwa gradientu: band\nLiczba punktow: 3\n\n" +
    kSeparator;

struct RunResult {
    std::string console;
    std::string errors;
    // What ExportGradient returned. It is also true for a readable drawing without gradients, even
    // though kError3 is printed then.
    bool converted;
};

// The captures must be in place before the export starts and be read while they still exist; the
// returned struct is filled before the locals are destroyed.
RunResult Export(const std::string& path, const std::string& prefix) {
    CaptureStdout out;
    CaptureStream errors(std::cerr);
    bool converted = ExportGradient(path.c_str(), prefix, RunSettings());
    return {out.Text(), errors.Text(), converted};
}

TEST(ExportRun, NumberedErrorsWriteNothing) {
    ScratchFolder folder;
    struct Case {
        std::string path;
        std::string message;
        std::string why;  // the line on standard error; none for no failure
    };
    // Shared start of the reasons where the line reading finds no definitions block; the position
    // and cause from the XML reading follow it.
    const std::string kNoBlock = "no definitions block in the editor's layout; not well-formed XML at ";
    const Case cases[] = {
        {(folder.Path() / "missing.svg").string(), kError1, "cannot open the file"},
        {folder.Path().string(), kError1, "cannot open the file"},
        {"", kError1, "cannot open the file"},
        // Where the lines give no gradient, the XML reading says why.
        {folder.Write("empty.svg", ""), kError2, kNoBlock + "line 1, column 1: no element found"},
        {folder.Write("nodefs.svg", "<svg\n<rect/>\n"), kError2,
         kNoBlock + "line 2, column 1: not well-formed (invalid token)"},
        {folder.Write("deep.svg",
                      [] {
                          std::string deep = "<defs\n>\n";
                          for (int i = 0; i < 1000000; ++i) deep += "<g\n>\n";
                          return deep + "</defs>\n";
                      }()),
         kError3, "no linear gradient with stops; not well-formed XML at line 2000003, column 3: mismatched tag"},
        // Well-formed without gradients: told, and no failure.
        {folder.Write("radial.svg", "<defs\n>\n<radialGradient\n>\n<stop\n/>\n</radialGradient>\n</defs>\n"), kError3,
         ""},
        {folder.Write("childless.svg", "<defs\n>\n<linearGradient\nid=\"a\"/>\n</defs>\n"), kError3, ""},
    };
    // The empty last part makes the path end in a separator. The prefix is put directly before the
    // file name, so without it "fade.ggr" would become "outfade.ggr" beside the folder.
    std::string prefix = (folder.Path() / "out" / "").string();
    fs::create_directory(folder.Path() / "out");
    for (const Case& c : cases) {
        RunResult run = Export(c.path, prefix);
        EXPECT_EQ(run.console, c.message) << c.path;
        // An empty reason stands for success, so the same field decides both the expected result
        // and whether standard error holds a line.
        EXPECT_EQ(run.converted, c.why.empty()) << c.path;
        EXPECT_EQ(run.errors, c.why.empty() ? "" : "tintaro: " + c.path + ": " + c.why + "\n") << c.path;
    }
    // Checked once after the loop: the folder is shared by the cases, so a file written by any of
    // them would still be there.
    EXPECT_TRUE(fs::is_empty(folder.Path() / "out"));
}

// A drawing the line reading finds nothing in converts as the XML reading
// converts it, without a word of it.
TEST(ExportRun, OtherLayoutsConvertAsXml) {
    ScratchFolder folder;
    const std::string oneLine =
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs id=\"d\"><linearGradient id=\"a\"><stop offset=\"1\"/>"
        "</linearGradient></defs></svg>";
    RunResult run = Export(folder.Write("oneline.svg", oneLine), folder.Prefix());
    EXPECT_EQ(run.console,
              kSeparator + kHeader + "\nNazwa gradientu: a\nLiczba punktow: 1\n\n" + kSeparator + kCreated + "a");
    EXPECT_TRUE(run.converted);
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(fs::exists(folder.Path() / "a.ggr"));
}

TEST(ExportRun, ListsThenWritesEachGradient) {
    ScratchFolder folder;
    std::string svg = folder.Write("drawing.svg", kTwoGradients);
    std::string prefix = (folder.Path() / "out" / "").string();
    fs::create_directory(folder.Path() / "out");
    RunResult run = Export(svg, prefix);
    EXPECT_EQ(run.console, kTwoGradientsListing + kCreated + "fade" + kCreated + "band");
    EXPECT_TRUE(run.converted);
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(fs::exists(folder.Path() / "out" / "fade.ggr"));
    // Three stops make two segments. Each row starts with left, middle and right position, then
    // the left and right colours with their opacity. Black to white spans 0 to 1 with its middle
    // at 0.5; white to red lies between two stops at 100%, so its three positions are all 1.
    EXPECT_EQ(ReadWholeFile(folder.Path() / "out" / "band.ggr"),
              WithPlatformLineEndsForTest(
                  "GIMP Gradient\nName: band\n2\n"
                  "0.000000 0.500000 1.000000 0.000000 0.000000 0.000000 1.000000 1.000000 1.000000 1.000000 "
                  "1.000000 0 0 0 0\n"
                  "1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 0.000000 0.000000 "
                  "1.000000 0 0 0 0\n"));
    // The export must leave the drawing it read untouched.
    EXPECT_EQ(ReadWholeFile(svg), kTwoGradients);
}

TEST(ExportRun, UnclosedBlockIsStillExported) {
    ScratchFolder folder;
    // The text stops inside both the gradient and the definitions block, and without a final line
    // end.
    std::string svg = folder.Write("cut.svg", "<defs\n>\n<linearGradient\nid=\"open\">\n<stop\n/>\n<stop\n/>");
    std::string prefix = folder.Prefix();
    RunResult run = Export(svg, prefix);
    // The last line comes twice: once read, once left over from the failed
    // read, as a child that is no stop.
    EXPECT_EQ(run.console,
              kSeparator + kHeader + "\nNazwa gradientu: open\nLiczba punktow: 2\n\n" + kSeparator + kCreated + "open");
}

TEST(ExportRun, FailedWritesAreReportedAndTheRestWritten) {
    ScratchFolder folder;
    std::string svg = folder.Write("drawing.svg", kTwoGradients);
    // A folder already holding the name "fade.ggr" makes that one write fail, while "band.ggr" can
    // still be written.
    fs::create_directory(folder.Path() / "fade.ggr");
    std::string prefix = folder.Prefix();
    RunResult run = Export(svg, prefix);
    // A failed write is told with the prefix and the extension, a successful one with the bare
    // name, and both keep the order of the gradients.
    EXPECT_EQ(run.console, kTwoGradientsListing + "\nERROR nr. 4: Nie mozna zapisac pliku (Cannot write file): " +
                               prefix + "fade.ggr" + kCreated + "band");
    // One failed file is enough to make the whole export count as failed.
    EXPECT_FALSE(run.converted);
}

struct MainResult {
    std::string console;
    // 0 when every drawing converted, 1 when one failed, 2 when no path was typed.
    int status;
};

// Takes the arguments by value because argv points into these very strings, which have to stay
// alive and writable during the call. The closing null pointer is not counted in the number
// passed. Standard error is captured but not returned.
MainResult RunMain(std::vector<std::string> arguments, const std::string& input = "") {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::istringstream typed(input);
    std::streambuf* previousInput = std::cin.rdbuf(typed.rdbuf());
    CaptureStdout out;
    CaptureStream errors(std::cerr);
    int status = TintaroMain(static_cast<int>(arguments.size()), argv.data(), "");
    // Has to happen before the return: typed is destroyed there, and std::cin would be left
    // reading from a buffer that no longer exists.
    std::cin.rdbuf(previousInput);
    std::cin.clear();
    return {out.Text(), status};
}

TEST(Main, ArgumentModeRunsEachPathWithTheProgramFolder) {
    ScratchFolder folder;
    std::string svg = folder.Write("drawing.svg", kTwoGradients);
    fs::create_directory(folder.Path() / "bin");
    std::string program = (folder.Path() / "bin" / "tintaro").string();
    // The missing drawing in the middle does not stop the third one, but it sets the status to 1.
    // The program file itself does not exist; only the folder in its path matters for where the
    // output goes.
    MainResult run = RunMain({program, svg, (folder.Path() / "missing.svg").string(), svg});
    // Each drawing after the first starts a line of its own.
    EXPECT_EQ(run.console, kTwoGradientsListing + kCreated + "fade" + kCreated + "band\n" + kError1 + "\n" +
                               kTwoGradientsListing + kCreated + "fade" + kCreated + "band\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(fs::exists(folder.Path() / "bin" / "fade.ggr"));
    EXPECT_TRUE(fs::exists(folder.Path() / "bin" / "band.ggr"));
}

// Ends without a line end, so whatever is printed next follows directly on the prompt.
const std::string kBannerAndPrompt =
    "PL: Program Tintaro utworzony przez\n zespol Tintaro przeznaczony do automatycznego eksportu\n"
    " gradientow zapisanych w pliku svg.\n \n"
    "Licencja: MIT (zobacz plik LICENSE).\nKontakt: zgloszenia w repozytorium projektu.\n\n"
    "EN: Program Tintaro made by the Tintaro team\n"
    " designed to automatically export gradient stored in the svg file.\n \n"
    "License: MIT (see the LICENSE file).\nContact: the project's issue tracker.\n\n"
    "===================================\n\n"
    "PL: Podaj, jesli laska lokalizacje i nazwe pliku svg, z ktorego program wyeksportuje gradienty do plikow "
    "zapisanych w folderze programu (nie uzywaj spacji): \n"
    "EN: Enter, if grace location and file name for svg, whose program will export the gradients in to the files "
    "stored in the program folder (do not use spaces)";

TEST(Main, InteractiveModeReadsALineAndWritesIntoTheCurrentFolder) {
    ScratchFolder folder;
    std::string svg = folder.Write("drawing.svg", kTwoGradients);
    fs::create_directory(folder.Path() / "work");
    fs::path before = fs::current_path();
    fs::current_path(folder.Path() / "work");
    // Blank lines before the path are skipped, the blanks and the pair of quotes around it are
    // dropped, and "next line" is never taken as a path. The program's folder "bin" is not created
    // here: with a typed path the files belong in the current folder, "work".
    MainResult run = RunMain({(folder.Path() / "bin" / "tintaro").string()}, " \t\n\n '" + svg + "' \nnext line\n");
    fs::current_path(before);
    EXPECT_EQ(run.console, kBannerAndPrompt + kTwoGradientsListing + kCreated + "fade" + kCreated + "band\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(fs::exists(folder.Path() / "work" / "band.ggr"));
}

TEST(Main, InteractiveModeWithABadPath) {
    MainResult run = RunMain({"tintaro"}, "no-such-file.svg\n");
    EXPECT_EQ(run.console, kBannerAndPrompt + kError1 + "\n");
    EXPECT_EQ(run.status, 1);
    // Nothing typed at all: a usage of its own kind.
    for (const std::string input : {"", "   \n\t\n"}) {
        MainResult nothing = RunMain({"tintaro"}, input);
        EXPECT_EQ(nothing.console, kBannerAndPrompt + "\n") << input;
        EXPECT_EQ(nothing.status, 2) << input;
    }
    // No arguments at all, so argv holds nothing but the null pointer and there is no program path
    // to look at. The typed line also lacks its line end and is still read.
    MainResult noProgramPath = RunMain({}, "missing.svg");
    EXPECT_EQ(noProgramPath.console, kBannerAndPrompt + kError1 + "\n");
}

TEST(CommandLine, OptionsAsGetoptLongReadsThem) {
    ScratchFolder folder;
    folder.Write("--now", "");  // a file named like an option is none of the options' business
    folder.Write("-o", "");
    const fs::path before = fs::current_path();
    fs::current_path(folder.Path());
    using Action = Arguments::Action;
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        std::string folderOrError;  // the --output folder, or the usage error
        std::vector<std::string> paths;
        // Rows that leave this out expect the line reading.
        Reading reading = Reading::Lines;
    };
    // Long options may be shortened ("--out", "--x"), a short one may carry its value ("-oo"), and
    // "-o" takes even "--" as its folder. Options are judged from left to right and the first
    // deciding one wins: "-hq" is help before the unknown "q" is reached, while "-q --help" is an
    // error.
    const Case cases[] = {
        {{"a.svg", "b.svg"}, Action::Convert, "", {"a.svg", "b.svg"}},
        {{"--output", "o", "a.svg"}, Action::Convert, "o", {"a.svg"}},
        {{"a.svg", "--output=o"}, Action::Convert, "o", {"a.svg"}},
        {{"-o", "o", "a.svg"}, Action::Convert, "o", {"a.svg"}},
        {{"-oo", "a.svg"}, Action::Convert, "o", {"a.svg"}},
        {{"--out=o", "--x", "a.svg"}, Action::Convert, "o", {"a.svg"}, Reading::Xml},
        {{"--xml", "-o", "--", "a.svg"}, Action::Convert, "--", {"a.svg"}, Reading::Xml},
        {{"--", "--xml", "-q", "-"}, Action::Convert, "", {"--xml", "-q", "-"}},
        {{"-", "a.svg"}, Action::Convert, "", {"-", "a.svg"}},
        {{"--", "--now", "-o", "o"}, Action::Convert, "", {"--now", "-o", "o"}},
        {{"-o", "out", "a.svg"}, Action::Convert, "out", {"a.svg"}},
        {{"--now"}, Action::UsageError, "unknown option '--now'", {}},
        {{"a.svg", "--help", "--xml"}, Action::Help, "", {"a.svg"}},
        {{"-Vh"}, Action::Version, "", {}},
        {{"--ver"}, Action::Version, "", {}},
        {{"--", "--help"}, Action::Convert, "", {"--help"}},
        {{"-q", "--help"}, Action::UsageError, "unknown option '-q'", {}},
        {{"--verbose"}, Action::UsageError, "unknown option '--verbose'", {}},
        {{"--XML"}, Action::UsageError, "unknown option '--XML'", {}},
        {{"--xml=yes"}, Action::UsageError, "option '--xml' takes no value", {}},
        {{"-hq"}, Action::Help, "", {}},
        {{"-xh"}, Action::UsageError, "unknown option '-x'", {}},
        {{"a.svg", "-o"}, Action::UsageError, "option '--output' needs a folder", {"a.svg"}},
        {{"--output="}, Action::UsageError, "option '--output' needs a folder", {}},
    };
    for (const Case& c : cases) {
        // The list starts with the first real argument; the program's own name is not part of it.
        const Arguments parsed = ParseArguments(c.arguments);
        std::string label = testing::PrintToString(c.arguments);
        EXPECT_EQ(parsed.action, c.action) << label;
        // The expected text is the error for a usage error and the output folder otherwise, with
        // an absent folder compared as "".
        EXPECT_EQ(parsed.action == Action::UsageError ? parsed.usageError : parsed.outputFolder.value_or(""),
                  c.folderOrError)
            << label;
        // Paths and reading matter only when something is to be converted; in the other rows these
        // fields are not compared.
        if (c.action == Action::Convert) {
            EXPECT_EQ(parsed.paths, c.paths) << label;
            EXPECT_EQ(parsed.reading, c.reading) << label;
        }
    }
    fs::current_path(before);
}

}  // namespace
