// The whole export run on an arbitrary SVG file, writing into a folder of its
// own: nothing may land outside out/, every file there is a whole GGR file, and
// the console and the files are what the line rules give for that input.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Tintaro.h"
#include "case_folding.h"
#include "element_tree.h"
#include "file_names.h"
#include "fuzz_support.h"
#include "ggr_writer.h"
#include "gradient_stop.h"

namespace fs = std::filesystem;

namespace {

fs::path folder;  // input.svg, out/ and xml/, nothing else
fs::path outFolder;
fs::path xmlFolder;  // the files of the same input read with --xml
fs::path inputPath;
fs::path startFolder;  // the current folder, which the prefixed run must not touch

void RemoveFolder() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

// "GIMP Gradient", the name line, the segment count, then that many segment
// lines: 13 columns for a gradient of exactly two stops, 15 for any other
// number; the text ends in a line feed. The segments are what GIMP loads: at
// least one, the first starting at 0, each next one where the one before ends,
// the last ending at 1, each middle between its ends; one stop gives one
// segment, n stops n - 1 to n + 1.
void CheckGGR(const std::string& name, const std::string& text, std::size_t stops) {
    const std::vector<std::string_view> lines = Split(text, '\n');
    fuzz::Check(lines.size() >= 5 && lines[0] == "GIMP Gradient" && lines[1].substr(0, 6) == "Name: ",
                name + ": no GGR header or no segment");
    fuzz::Check(lines.back().empty(), name + ": the text does not end in a line feed");
    const std::string_view count = lines[2];
    fuzz::Check(!count.empty() && count.size() < 10 && count.find_first_not_of("0123456789") == std::string_view::npos,
                name + ": a bad segment count");
    const std::size_t segments = std::stoul(std::string(count));
    fuzz::Check(lines.size() == segments + 4, name + ": the segment count does not match the segment lines");
    // No stop count where the XML reading's run gave the file.
    fuzz::Check(stops == 0 || (stops == 1 ? segments == 1 : segments + 1 >= stops && segments <= stops + 1),
                name + ": another number of segments than the stops give");
    double end = 0;
    // Without a stop count every line has the first line's columns.
    const std::size_t wanted = stops == 0 ? Split(lines[3], ' ').size() : stops == 2 ? 13u : 15u;
    fuzz::Check(wanted == 13 || wanted == 15, name + ": a segment line with a wrong number of columns");
    for (std::size_t k = 0; k < segments; ++k) {
        const std::vector<std::string_view> columns = Split(lines[3 + k], ' ');
        fuzz::Check(columns.size() == wanted, name + ": a segment line with a wrong number of columns");
        const double left = std::strtod(std::string(columns[0]).c_str(), nullptr);
        const double middle = std::strtod(std::string(columns[1]).c_str(), nullptr);
        const double right = std::strtod(std::string(columns[2]).c_str(), nullptr);
        fuzz::Check(left == end, name + ": a segment does not start where the one before ends");
        fuzz::Check(left <= middle && middle <= right, name + ": a middle outside its segment");
        end = right;
    }
    fuzz::Check(end == 1, name + ": the segments do not end at 1");
}

// The lines as a line reader gives them: split at line feeds, one carriage
// return dropped from the end of each, and after a last line without a line
// feed the failed read keeps that line; after one with a feed it is empty.
// Each one without its leading spaces.
std::vector<std::string> ReferenceDefsLines(const std::string& input) {
    std::vector<std::string> defs;
    bool collecting = false;
    std::size_t start = 0;
    std::string line;
    for (;;) {
        bool read = start < input.size();
        if (read) {
            std::size_t feed = std::min(input.find('\n', start), input.size());
            line = input.substr(start, feed - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            start = feed + 1;
            if (feed == input.size()) start = feed;  // no line feed: the stream met its end
        } else if (start == 0 || input[input.size() - 1] == '\n') {
            line.clear();
        }
        line.erase(0, line.find_first_not_of(' '));
        collecting = collecting || line == "<defs";
        if (collecting) defs.push_back(line);
        if (!read || line == "</defs>") return defs;
    }
}

struct ExpectedFile {
    std::string text;
    std::size_t stops = 0;
};

struct Expected {
    std::string console;
    std::map<std::string, ExpectedFile> files;  // by file name
};

// The file a gradient's text goes to: among NAME.ggr, NAME-2.ggr, ... (case
// ignored as Windows ignores it: the program's own folding, whose table a
// test holds to Unicode's data) the one written with that text, else the
// first not written.
std::string UniqueName(const std::string& stem, const std::string& text,
                       const std::map<std::string, ExpectedFile>& files) {
    for (int n = 1;; ++n) {
        std::string name = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".ggr";
        auto same = std::find_if(files.begin(), files.end(),
                                 [&](const auto& file) { return NameKey(file.first) == NameKey(name); });
        if (same == files.end()) return name;
        if (same->second.text == text) return same->first;
    }
}

// What the run must print and write, from the tree of all the lines with
// the children that are no linear gradient with stops removed afterwards.
// The children named "stop": a gradient's stops, all that is counted and written.
std::size_t StopCount(const c_xml& gradient) {
    return static_cast<std::size_t>(std::count_if(gradient.childs.begin(), gradient.childs.end(),
                                                  [](const c_xml& child) { return child.name == "stop"; }));
}

Expected ReferenceRun(const std::string& input, const std::string& prefix) {
    Expected expected;
    std::vector<std::string> defs = ReferenceDefsLines(input);
    if (defs.empty()) {
        expected.console = "ERROR nr. 2: Cos nie tak z plikiem";
        return expected;
    }
    c_xml root = fuzz::BuildTree(defs);
    root.childs.erase(
        std::remove_if(root.childs.begin(), root.childs.end(),
                       [](const c_xml& child) { return child.name != "linearGradient" || StopCount(child) == 0; }),
        root.childs.end());
    if (root.childs.empty()) {
        expected.console = "ERROR nr. 3: Nie odnaleziono deklaracji gradientow";
        return expected;
    }
    std::string& out = expected.console;
    out =
        "===================================\n\nPL: Wykryto nastepujace deklaracje gradientow:\n"
        "EN:Following statements of gradients were detected:";
    for (const c_xml& gradient : root.childs) {
        for (const val& record : gradient.values) {
            if (record.name == "id") out += "\nNazwa gradientu: " + record.value;
        }
        out += "\nLiczba punktow: " + std::to_string(StopCount(gradient));
    }
    out += "\n\n===================================\n\n";
    for (const c_xml& gradient : root.childs) {
        std::int32_t idIndex = gradient.FindValueIndex("id");
        if (idIndex < 0) {
            out += "\nPominieto gradient bez atrybutu id (Skipped a gradient without an id attribute)";
            continue;
        }
        const std::string& id = gradient.values[static_cast<std::size_t>(idIndex)].value;
        const std::string text = GGRText(id, DecodeStops(gradient));
        const std::string name = UniqueName(PlainFileName(id), text, expected.files);
        if (name.size() > NAME_MAX) {
            out += "\nERROR nr. 4: Nie mozna zapisac pliku (Cannot write file): " + prefix + name;
            continue;
        }
        expected.files.emplace(name, ExpectedFile{text, StopCount(gradient)});
        // The file is named where its name is not the id's.
        out += "\nUtworzono plik o nazwie (Create file with name): " + id;
        if (name != id + ".ggr") out += " (" + name + ")";
    }
    return expected;
}

void CheckNoGGRIn(const fs::path& place) {
    for (const fs::directory_entry& entry : fs::directory_iterator(place)) {
        const std::string name = entry.path().filename().string();
        fuzz::Check(name.size() < 4 || name.compare(name.size() - 4, 4, ".ggr") != 0,
                    "a .ggr file outside the output folder: " + entry.path().string());
    }
}

}  // namespace

std::stringstream console;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietConsole();
    // Two writers and two readers: the texts and names are decided in order
    // while files are made and written.
    setenv("TINTARO_WRITERS", "2", 1);
    setenv("TINTARO_READERS", "2", 1);
    std::cout.rdbuf(console.rdbuf());
    std::string pattern = (fs::temp_directory_path() / "tintaro-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fuzz::Fail("cannot create a temporary folder");
    folder = pattern;
    outFolder = folder / "out";
    xmlFolder = folder / "xml";
    inputPath = folder / "input.svg";
    fs::create_directory(outFolder);
    fs::create_directory(xmlFolder);
    startFolder = fs::current_path();
    std::atexit(RemoveFolder);
    return 0;
}

const std::string kNoBlock = "ERROR nr. 2: Cos nie tak z plikiem";
const std::string kNoGradient = "ERROR nr. 3: Nie odnaleziono deklaracji gradientow";

// Where the line rules find no gradient, the drawing converts as --xml
// converts it; where that gives none either, the line rules' error stays,
// or, for a well-formed drawing without gradients, ERROR nr. 3's text.
Expected AsTheXmlReadingTakesIt(const Expected& byLines) {
    console.str(std::string());
    std::cout.clear();
    RunSettings xml;
    xml.reading = Reading::Xml;
    const std::string prefix = xmlFolder.string() + "/";
    ExportGradient(inputPath.c_str(), prefix, xml);
    Expected expected;
    expected.console = console.str();
    for (const fs::directory_entry& entry : fs::directory_iterator(xmlFolder)) {
        expected.files.emplace(entry.path().filename().string(), ExpectedFile{ReadWhole(entry.path()), 0});
        fs::remove(entry.path());
    }
    const bool converted = expected.console.rfind("=====", 0) == 0;
    if (!converted && expected.console != kNoGradient) expected.console = byLines.console;
    fuzz::Check(converted || expected.files.empty(), "files of the XML reading without its listing");
    return expected;
}

// One run on the input as the file's whole content, with every check.
void RunOn(const std::string& input) {
    {
        std::ofstream out(inputPath, std::ios::binary | std::ios::trunc);
        out << input;
        if (!out.flush()) fuzz::Fail("cannot write the input file");
    }

    const std::string prefix = outFolder.string() + "/";
    console.str(std::string());
    std::cout.clear();
    ExportGradient(inputPath.c_str(), prefix, RunSettings());
    const std::string said = console.str();
    Expected expected = ReferenceRun(input, prefix);
    if (expected.console == kNoBlock || expected.console == kNoGradient) expected = AsTheXmlReadingTakesIt(expected);
    fuzz::Check(said == expected.console, "the console differs from the line rules");

    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        fuzz::Check(entry.path() == inputPath || entry.path() == outFolder || entry.path() == xmlFolder,
                    "a file outside the output folder: " + entry.path().string());
    }
    CheckNoGGRIn(startFolder);
    fuzz::Check(ReadWhole(inputPath) == input, "the run changed its input file");

    std::vector<fs::path> written;
    for (const fs::directory_entry& entry : fs::directory_iterator(outFolder)) written.push_back(entry.path());
    fuzz::Check(written.size() == expected.files.size(), "another number of files than gradients to write");
    for (const fs::path& path : written) {
        const std::string name = path.filename().string();
        fuzz::Check(fs::is_regular_file(fs::symlink_status(path)), "not a plain file: " + name);
        fuzz::Check(name.size() >= 4 && name.compare(name.size() - 4, 4, ".ggr") == 0,
                    "a file not ending in .ggr: " + name);
        const std::string text = ReadWhole(path);
        auto wanted = expected.files.find(name);
        fuzz::Check(wanted != expected.files.end(), "a file that no gradient gives: " + name);
        CheckGGR(name, text, wanted->second.stops);
        fuzz::Check(wanted->second.text == text, "a file differs: " + name);
        fs::remove(path);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    RunOn(input);
    // Again behind one long line that puts the middle of the input at the end
    // of the reader's first read, where lines are gathered across two reads.
    const std::size_t boundary = InputFile::kReadSize;
    RunOn(std::string(boundary - size / 2 - 1, 'x') + "\n" + input);
    return 0;
}
