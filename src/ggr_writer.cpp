#include "ggr_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <limits>

#include "platform.h"

namespace {

// The segment lines are "%f" eleven times, blank-separated, then these ends:
// 13 columns for a gradient of exactly two stops, 15 otherwise.
constexpr std::string_view kTwoStopLineEnd = " 0 0\n";
constexpr std::string_view kSegmentLineEnd = " 0 0 0 0\n";

// "%f" of an ordinary value, much faster than the general conversions: the
// value in millionths, rounded. The product is off by at most half a unit in
// its last place; when that could decide the rounding (a near tie), or the
// value is huge or not finite, this gives up and leaves text unchanged.
bool AppendFixedQuickly(std::string& text, double value) {
    double millionths = std::fabs(value) * 1e6;
    if (!(millionths < 1e15)) return false;
    double rounded = std::nearbyint(millionths);
    if (std::fabs(millionths - rounded) >= 0.5 - std::numeric_limits<double>::epsilon() * millionths) return false;
    auto units = static_cast<std::uint64_t>(rounded);
    char digits[32];
    char* end = digits;
    if (std::signbit(value)) *end++ = '-';  // "%f" keeps the sign of -0 and of tiny negatives
    end = std::to_chars(end, std::end(digits), units / 1000000).ptr;
    *end++ = '.';
    auto fraction = static_cast<std::uint32_t>(units % 1000000);
    for (int i = 5; i >= 0; --i, fraction /= 10) end[i] = static_cast<char>('0' + fraction % 10);
    text.append(digits, end + 6);
    return true;
}

// One value as "%f" prints it. The formatting of millions of values is most of
// the program's own work, so the common case takes the quick way; to_chars
// gives the same digits as "%f" for any finite value (exact, ties to even);
// inf and nan keep the C library's spelling.
void AppendFixed(std::string& text, double value) {
    if (AppendFixedQuickly(text, value)) return;
    char digits[330];  // the longest double in fixed notation takes 317
    char* end = std::isfinite(value) ? std::to_chars(digits, std::end(digits), value, std::chars_format::fixed, 6).ptr
                                     : digits + std::snprintf(digits, sizeof digits, "%f", value);
    text.append(digits, end);
}

void AppendSegment(std::string& text, std::string_view lineEnd, const pt& left, const pt& right) {
    double middle = (left.offset + right.offset) / 2.0;
    const double columns[] = {left.offset,  middle,  right.offset, left.r,  left.g,       left.b,
                              left.opacity, right.r, right.g,      right.b, right.opacity};
    for (std::size_t i = 0; i < std::size(columns); ++i) {
        if (i > 0) text += ' ';
        AppendFixed(text, columns[i]);
    }
    text += lineEnd;
}

// An element that is no stop: a stop made from it keeps the starting values.
const c_xml& NoStop() {
    static const c_xml none = [] {
        std::vector<std::string> lines{"<"};
        return c_xml(lines);
    }();
    return none;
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
        // Each stop starts from the one before (the first from the starting
        // values), and is decoded in place: the element is never copied.
        stops.push_back(stops.empty() ? pt(NoStop()) : stops.back());
        DecodeStop(child, stops.back());
    }
    return stops;
}

std::string GGRText(const std::string& id, const std::vector<pt>& stops) {
    std::string text;
    text.reserve(32 + id.size() + 110 * stops.size());  // segment lines take 103 or 107
    text.append("GIMP Gradient\nName: ").append(id).append("\n");
    int stopCount = static_cast<int>(stops.size());
    text.append(std::to_string(stopCount - 1)).append("\n");
    if (stopCount == 2) {
        AppendSegment(text, kTwoStopLineEnd, stops[0], stops[1]);
    } else {
        for (std::size_t k = 0; k + 1 < stops.size(); ++k) AppendSegment(text, kSegmentLineEnd, stops[k], stops[k + 1]);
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
