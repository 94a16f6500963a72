#include "ggr_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace {

// The segment lines are "%f" eleven times, blank-separated, then these ends:
// 13 columns for a gradient of exactly two stops, 15 otherwise.
constexpr std::string_view kTwoStopLineEnd = " 0 0\n";
constexpr std::string_view kSegmentLineEnd = " 0 0 0 0\n";

// The longest "%f" of a double: a sign, 309 digits, the point and six decimals.
constexpr std::size_t kLongestFixed = 317;

// Infinity and NaN as glibc's "%f" spells them, on every platform: the C
// libraries of Windows spell them otherwise.
std::string_view NonFiniteText(double value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    return value < 0 ? "-inf" : "inf";
}

// One value as "%f" prints it, at out; gives the end. to_chars gives the same
// digits as "%f" for any finite value (exact, ties to even), on every platform.
char* WriteFixed(char* out, double value) {
    if (std::isfinite(value)) return std::to_chars(out, out + kLongestFixed, value, std::chars_format::fixed, 6).ptr;
    std::string_view text = NonFiniteText(value);
    return std::copy(text.begin(), text.end(), out);
}

// One segment line: the left and right positions, their mean as the middle,
// then the two stops' colours and opacities as decoded.
void AppendSegment(std::string& text, std::string_view lineEnd, double leftPosition, const pt& left,
                   double rightPosition, const pt& right) {
    double middle = (leftPosition + rightPosition) / 2.0;
    const double columns[] = {leftPosition, middle,  rightPosition, left.r,  left.g,       left.b,
                              left.opacity, right.r, right.g,       right.b, right.opacity};
    char line[std::size(columns) * (kLongestFixed + 1)];
    char* end = line;
    for (std::size_t i = 0; i < std::size(columns); ++i) {
        if (i > 0) *end++ = ' ';
        end = WriteFixed(end, columns[i]);
    }
    text.append(line, end).append(lineEnd);
}

// A stop's position as SVG 1.1 takes its offset: NaN as 0, then clamped to
// [0, 1], so that -0 is written as 0.
double ClampedPosition(double offset) {
    if (std::isnan(offset) || offset <= 0) return 0;
    return offset < 1 ? offset : 1;
}

}  // namespace

std::optional<GradientFile> CreateGGRFile(const c_xml& root, std::int32_t index, std::string_view inheritedColour) {
    if (index < 0 || static_cast<std::size_t>(index) >= root.childs.size()) return std::nullopt;
    const c_xml& gradient = root.childs[static_cast<std::size_t>(index)];
    std::int32_t idIndex = gradient.FindValueIndex("id");
    if (idIndex < 0) return GradientFile{};
    const std::string& id = gradient.values[static_cast<std::size_t>(idIndex)].value;
    return GradientFile{id, GGRText(id, DecodeStops(gradient, inheritedColour))};
}

// The segments cover 0 to 1 without a gap, as GIMP needs, and paint what the
// SVG paints: one stop fills the whole range; with more, a flat segment holds
// the first stop's colour before it and one holds the last stop's after it.
// Each position is raised to the largest before it.
std::string GGRText(const std::string& id, const std::vector<pt>& stops) {
    std::string text;
    text.reserve(32 + id.size() + 110 * (stops.size() + 1));  // up to n + 1 lines of 103 or 107
    text.append("GIMP Gradient\nName: ");
    // A line end in the id would end the Name line early, and GIMP refuses
    // such a file: each CR and LF is a blank there.
    const std::size_t nameStart = text.size();
    text.append(id);
    std::replace_if(
        text.begin() + static_cast<std::ptrdiff_t>(nameStart), text.end(),
        [](char c) { return c == '\n' || c == '\r'; }, ' ');
    text.append("\n");
    if (stops.empty()) {
        text.append("0\n");
        return text;
    }
    const std::string_view lineEnd = stops.size() == 2 ? kTwoStopLineEnd : kSegmentLineEnd;
    if (stops.size() == 1) {
        text.append("1\n");
        AppendSegment(text, lineEnd, 0, stops[0], 1, stops[0]);
        return text;
    }
    const double first = ClampedPosition(stops.front().offset);
    double last = first;
    for (const pt& stop : stops) last = std::max(last, ClampedPosition(stop.offset));
    const std::size_t segments = stops.size() - 1 + (first > 0 ? 1 : 0) + (last < 1 ? 1 : 0);
    text.append(std::to_string(segments)).append("\n");
    if (first > 0) AppendSegment(text, lineEnd, 0, stops.front(), first, stops.front());
    double left = first;
    for (std::size_t k = 1; k < stops.size(); ++k) {
        double right = std::max(left, ClampedPosition(stops[k].offset));
        AppendSegment(text, lineEnd, left, stops[k - 1], right, stops[k]);
        left = right;
    }
    if (last < 1) AppendSegment(text, lineEnd, last, stops.back(), 1, stops.back());
    return text;
}
