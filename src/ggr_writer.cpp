#include "ggr_writer.h"

#include <cstdio>
#include <iostream>

#include "platform.h"

namespace {

constexpr const char* kTwoStopLine = "%f %f %f %f %f %f %f %f %f %f %f 0 0%c";
constexpr const char* kSegmentLine = "%f %f %f %f %f %f %f %f %f %f %f 0 0 0 0%c";

// Formats in full, however long the result (huge values print every digit).
template <typename... Args>
void AppendFormatted(std::string& text, const char* format, Args... args) {
    char area[256];
    int length = std::snprintf(area, sizeof area, format, args...);
    if (length < 0) return;
    std::size_t size = static_cast<std::size_t>(length);
    if (size < sizeof area) {
        text.append(area, size);
        return;
    }
    std::size_t start = text.size();
    text.resize(start + size + 1);
    std::snprintf(&text[start], size + 1, format, args...);
    text.resize(start + size);
}

void AppendSegment(std::string& text, const char* format, const pt& left, const pt& right) {
    double middle = (left.offset + right.offset) / 2.0;
    AppendFormatted(text, format, left.offset, middle, right.offset, left.r, left.g, left.b, left.opacity,
                    right.r, right.g, right.b, right.opacity, 10);
}

bool WriteGradient(const c_xml& root, std::int32_t index, const std::string& prefix) {
    if (index < 0 || static_cast<std::size_t>(index) >= root.childs.size()) return true;
    const c_xml& gradient = root.childs[static_cast<std::size_t>(index)];
    std::int32_t idIndex = gradient.FindValueIndex("id");
    if (idIndex < 0) {
        LineEnd();
        std::cout << "Pominieto gradient bez atrybutu id (Skipped a gradient without an id attribute)";
        return true;
    }
    const std::string& id = gradient.values[static_cast<std::size_t>(idIndex)].value;
    std::string text = GGRText(id, DecodeStops(gradient));
    std::string fileName = prefix + PlainFileName(id) + ".ggr";
    bool written = WriteFileReplacing(fileName, text);
    LineEnd();
    if (written) {
        std::cout << "Utworzono plik o nazwie (Create file with name): " << id;
    } else {
        std::cout << "ERROR nr. 4: Nie mozna zapisac pliku (Cannot write file): " << fileName;
    }
    return written;
}

}  // namespace

bool CreateGGRFile(const c_xml& root, std::int32_t index) { return WriteGradient(root, index, std::string()); }

bool CreateGGRFile(const c_xml& root, std::int32_t index, std::string prefix) {
    return WriteGradient(root, index, prefix);
}

std::vector<pt> DecodeStops(const c_xml& gradient) {
    std::vector<pt> stops;
    stops.reserve(gradient.childs.size());
    for (const c_xml& child : gradient.childs) {
        stops.push_back(stops.empty() ? pt(child) : pt(child, stops.back()));
    }
    return stops;
}

std::string GGRText(const std::string& id, const std::vector<pt>& stops) {
    std::string text = "GIMP Gradient\nName: " + id + "\n";
    int stopCount = static_cast<int>(stops.size());
    AppendFormatted(text, "%i", stopCount - 1);
    text += '\n';
    if (stopCount == 2) {
        AppendSegment(text, kTwoStopLine, stops[0], stops[1]);
    } else {
        for (std::size_t k = 0; k + 1 < stops.size(); ++k) AppendSegment(text, kSegmentLine, stops[k], stops[k + 1]);
    }
    return text;
}

std::string PlainFileName(std::string_view id) {
    std::string plain(id);
    for (char& c : plain) {
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) c = '_';
    }
    return plain;
}
