// The XML reading on arbitrary bytes: expat and the tree it feeds. Where
// every prefix is declared, expat's own namespace mode is the reference for
// which elements are gradients, their order, their children, stops and
// attributes.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <expat.h>

#include "fuzz_support.h"
#include "ggr_writer.h"
#include "gradient_stop.h"
#include "xml_reading.h"

namespace {

std::string folderPath;
std::string inputPath;

void RemoveFolder() {
    std::remove(inputPath.c_str());
    rmdir(folderPath.c_str());
}

// A gradient as the reference sees it: its attributes other than namespace
// declarations, its child elements, and how many of them are stops.
struct Seen {
    std::size_t attributes;
    std::size_t childs;
    std::size_t stops;
};

struct Reference {
    std::vector<Seen> gradients;    // in the order of their start tags
    std::vector<std::size_t> open;  // for each open element, its gradient's place or npos
};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::size_t CountAttributes(const XML_Char** attributes) {
    std::size_t count = 0;
    for (; *attributes != nullptr; attributes += 2) ++count;
    return count;
}

// An element's name as expat's triplets give it: "URI local prefix" when
// written with a prefix, "URI local" in a default namespace, "local" in none.
struct Name {
    std::string_view uri, local;
    bool prefixed = false;
};

Name Split(std::string_view triplet) {
    const std::size_t first = triplet.find(' ');
    if (first == std::string_view::npos) return {{}, triplet, false};
    const std::size_t second = triplet.find(' ', first + 1);
    return {triplet.substr(0, first), triplet.substr(first + 1, second - first - 1), second != std::string_view::npos};
}

constexpr std::string_view kSvg = "http://www.w3.org/2000/svg";

void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& reference = *static_cast<Reference*>(data);
    const Name split = Split(name);
    if (!reference.open.empty() && reference.open.back() != kNone) {
        Seen& parent = reference.gradients[reference.open.back()];
        ++parent.childs;
        // Named "stop" by the reading: SVG's stop, or one written so in another namespace.
        if (split.local == "stop" && (!split.prefixed || split.uri == kSvg)) ++parent.stops;
    }
    bool gradient = split.local == "linearGradient" && (split.uri.empty() || split.uri == kSvg);
    reference.open.push_back(gradient ? reference.gradients.size() : kNone);
    if (gradient) reference.gradients.push_back({CountAttributes(attributes), 0, 0});
}

void OnEnd(void* data, const XML_Char*) { static_cast<Reference*>(data)->open.pop_back(); }

// The gradients with stops as expat's namespace mode reads the input;
// false when it does not take the input (an undeclared prefix, say).
bool ReadByNamespaceMode(std::string_view input, std::vector<Seen>& gradients) {
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreateNS(nullptr, ' '),
                                                                        XML_ParserFree);
    Reference reference;
    XML_SetReturnNSTriplet(parser.get(), XML_TRUE);
    XML_SetUserData(parser.get(), &reference);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    if (XML_Parse(parser.get(), input.data(), static_cast<int>(input.size()), XML_TRUE) != XML_STATUS_OK) return false;
    for (const Seen& seen : reference.gradients) {
        if (seen.stops > 0) gradients.push_back(seen);
    }
    return true;
}

std::size_t AttributesWithoutDeclarations(const c_xml& element) {
    std::size_t count = 0;
    for (const val& record : element.values) {
        if (record.name != "xmlns" && record.name.rfind("xmlns:", 0) != 0) ++count;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietConsole();
    char folder[] = "/tmp/tintaro-fuzz-xml-XXXXXX";
    fuzz::Check(mkdtemp(folder) != nullptr, "no temporary folder");
    folderPath = folder;
    inputPath = folderPath + "/input.svg";
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    {
        std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(inputPath.c_str(), "wb"), std::fclose);
        fuzz::Check(file && std::fwrite(data, 1, size, file.get()) == size, "the input could not be written");
    }
    InputFile file;
    fuzz::Check(file.Open(inputPath.c_str()), "the input could not be opened");
    const GradientsRead read = ReadXmlGradients(file, GradientKinds());
    if (!read.fault.empty()) {
        fuzz::Check(read.fault.rfind("line ", 0) == 0, "a fault without its line: " + read.fault);
        return 0;
    }
    for (const c_xml& gradient : read.root.childs) {
        fuzz::Check(std::any_of(gradient.childs.begin(), gradient.childs.end(),
                                [](const c_xml& child) { return child.name == "stop"; }),
                    "a gradient without stops");
        const std::string_view name = gradient.name;
        fuzz::Check(
            name == "linearGradient" || (name.size() > 15 && name.substr(name.size() - 15) == ":linearGradient"),
            "an element of another name taken as a gradient: " + gradient.name);
        std::int32_t id = gradient.FindValueIndex("id");
        GGRText(id < 0 ? std::string() : gradient.values[static_cast<std::size_t>(id)].value, DecodeStops(gradient));
    }
    std::vector<Seen> expected;
    if (!ReadByNamespaceMode(input, expected)) return 0;
    fuzz::Check(expected.size() == read.root.childs.size(), "another number of gradients than expat's namespace mode");
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const c_xml& gradient = read.root.childs[k];
        fuzz::Check(gradient.childs.size() == expected[k].childs, "a gradient with another number of children");
        fuzz::Check(AttributesWithoutDeclarations(gradient) == expected[k].attributes,
                    "a gradient with other attributes");
    }
    return 0;
}
