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

// One segment line: the left and right positions, their mean as the middle,
// then the two stops' colours and opacities as decoded.
void AppendSegment(std::string& text, std::string_view lineEnd, double leftPosition, const pt& left,
                   double rightPosition, const pt& right) {
    double middle = (leftPosition + rightPosition) / 2.0;
    const double columns[] = {leftPosition, middle,  rightPosition, left.r,  left.g,       left.b,
                              left.opacity, right.r, right.g,       right.b, right.opacity};
    for (std::size_t i = 0; i < std::size(columns); ++i) {
        if (i > 0) text += ' ';
        AppendFixed(text, columns[i]);
    }
    text += lineEnd;
}

// A stop's position as SVG 1.1 takes its offset: NaN as 0, then clamped to
// [0, 1], so that -0 is written as 0.
double ClampedPosition(double offset) {
    if (std::isnan(offset) || offset <= 0) return 0;
    return offset < 1 ? offset : 1;
}

// The positions of all stops: clamped, each raised to the largest before it.
std::vector<double> StopPositions(const std::vector<pt>& stops) {
    std::vector<double> positions;
    positions.reserve(stops.size());
    for (const pt& stop : stops) {
        double position = ClampedPosition(stop.offset);
        if (!positions.empty() && position < positions.back()) position = positions.back();
        positions.push_back(position);
    }
    return positions;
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

// The segments cover 0 to 1 without a gap, as GIMP needs, and paint what the
// SVG paints: one stop fills the whole range; with more, a flat segment holds
// the first stop's colour before it and one holds the last stop's after it.
std::string GGRText(const std::string& id, const std::vector<pt>& stops) {
    std::string text;
    text.reserve(32 + id.size() + 110 * (stops.size() + 1));  // up to n + 1 lines of 103 or 107
    text.append("GIMP Gradient\nName: ").append(id).append("\n");
    if (stops.empty()) return text.append("0\n");
    const std::string_view lineEnd = stops.size() == 2 ? kTwoStopLineEnd : kSegmentLineEnd;
    if (stops.size() == 1) {
        text.append("1\n");
        AppendSegment(text, lineEnd, 0, stops[0], 1, stops[0]);
        return text;
    }
    const std::vector<double> positions = StopPositions(stops);
    const bool leading = positions.front() > 0;
    const bool trailing = positions.back() < 1;
    const std::size_t segments = stops.size() - 1 + (leading ? 1 : 0) + (trailing ? 1 : 0);
    text.append(std::to_string(segments)).append("\n");
    if (leading) AppendSegment(text, lineEnd, 0, stops.front(), positions.front(), stops.front());
    for (std::size_t k = 0; k + 1 < stops.size(); ++k)
        AppendSegment(text, lineEnd, positions[k], stops[k], positions[k + 1], stops[k + 1]);
    if (trailing) AppendSegment(text, lineEnd, positions.back(), stops.back(), 1, stops.back());
    return text;
}

std::string PlainFileName(std::string_view id) {
    std::string plain(id);
    for (char& c : plain) {
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) c = '_';
    }
    return plain;
}
