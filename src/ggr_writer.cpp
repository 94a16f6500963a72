#include "ggr_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <limits>

#include "platform.h"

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

void AppendPlainFileName(std::string& out, std::string_view id);
void DecodeStopsInto(const c_xml& gradient, std::vector<pt>& stops);
void MakeGGRText(std::string& text, const std::string& id, const std::vector<pt>& stops);

bool WriteGradient(const c_xml& root, std::int32_t index, const std::string& prefix) {
    if (index < 0 || static_cast<std::size_t>(index) >= root.childs.size()) return true;
    const c_xml& gradient = root.childs[static_cast<std::size_t>(index)];
    static const std::string kId = "id";
    std::int32_t idIndex = gradient.FindValueIndex(kId);
    if (idIndex < 0) {
        ConsoleLine("Pominieto gradient bez atrybutu id (Skipped a gradient without an id attribute)", "");
        return true;
    }
    const std::string& id = gradient.values[static_cast<std::size_t>(idIndex)].value;
    // Reused from one gradient to the next: a run may write tens of thousands.
    static std::vector<pt> stops;
    static std::string text, fileName;
    DecodeStopsInto(gradient, stops);
    MakeGGRText(text, id, stops);
    fileName.assign(prefix);
    AppendPlainFileName(fileName, id);
    fileName.append(".ggr");
    bool written = WriteFileReplacing(fileName, text);
    if (written) {
        ConsoleLine("Utworzono plik o nazwie (Create file with name): ", id);
    } else {
        ConsoleLine("ERROR nr. 4: Nie mozna zapisac pliku (Cannot write file): ", fileName);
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
    DecodeStopsInto(gradient, stops);
    return stops;
}

std::string GGRText(const std::string& id, const std::vector<pt>& stops) {
    std::string text;
    MakeGGRText(text, id, stops);
    return text;
}

namespace {

void DecodeStopsInto(const c_xml& gradient, std::vector<pt>& stops) {
    // The starting values: what a stop made from an element that is no stop keeps.
    static const pt kStart{c_xml()};
    stops.clear();
    stops.reserve(gradient.childs.size());
    for (const c_xml& child : gradient.childs) {
        // Each stop starts from the one before (the first from the starting
        // values), and is decoded in place: the element is never copied.
        stops.push_back(stops.empty() ? kStart : stops.back());
        DecodeStop(child, stops.back());
    }
}

// The segments cover 0 to 1 without a gap, as GIMP needs, and paint what the
// SVG paints: one stop fills the whole range; with more, a flat segment holds
// the first stop's colour before it and one holds the last stop's after it.
// Each position is raised to the largest before it.
void MakeGGRText(std::string& text, const std::string& id, const std::vector<pt>& stops) {
    text.clear();
    text.reserve(32 + id.size() + 110 * (stops.size() + 1));  // up to n + 1 lines of 103 or 107
    text.append("GIMP Gradient\nName: ").append(id).append("\n");
    if (stops.empty()) {
        text.append("0\n");
        return;
    }
    const std::string_view lineEnd = stops.size() == 2 ? kTwoStopLineEnd : kSegmentLineEnd;
    if (stops.size() == 1) {
        text.append("1\n");
        AppendSegment(text, lineEnd, 0, stops[0], 1, stops[0]);
        return;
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
}

// The ASCII bytes that Windows refuses in a file name: the control
// characters and these, the separators among them.
constexpr auto kRefusedInNames = [] {
    std::array<bool, 0x80> refused{};
    for (std::size_t c = 0; c < 0x20; ++c) refused[c] = true;
    for (char c : std::string_view("/\\:<>\"|?*")) refused[static_cast<unsigned char>(c)] = true;
    return refused;
}();

// Length of the well-formed UTF-8 sequence of two or more bytes at the start
// of text (no overlong forms, surrogates or values above U+10FFFF), or 0.
std::size_t MultiByteSequenceLength(std::string_view text) {
    auto byte = [&text](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    auto continuation = [&byte](std::size_t i) { return (byte(i) & 0xC0u) == 0x80u; };
    unsigned lead = byte(0);
    // The second byte's range decides what the lead byte alone cannot.
    unsigned low = 0x80, high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!continuation(i)) return 0;
    }
    return length;
}

bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower[i]) return false;
    }
    return true;
}

// Whether Windows would open a device instead of a file of this name: the
// part before the first '.', without its trailing blanks, decides.
bool IsDeviceName(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    for (std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
        if (EqualsIgnoringAsciiCase(stem, device)) return true;
    }
    if (stem.size() < 4 ||
        !(EqualsIgnoringAsciiCase(stem.substr(0, 3), "com") || EqualsIgnoringAsciiCase(stem.substr(0, 3), "lpt"))) {
        return false;
    }
    // A digit, or a superscript one, two or three in UTF-8.
    std::string_view number = stem.substr(3);
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xc2\xb9" ||
           number == "\xc2\xb2" || number == "\xc2\xb3";
}

// PlainFileName's name, appended to out. It is never longer than the id, so
// it is made in place over a copy of the id.
void AppendPlainFileName(std::string& out, std::string_view id) {
    const std::size_t start = out.size();
    out.resize(start + id.size());
    std::size_t to = start;
    for (std::size_t i = 0; i < id.size();) {
        auto c = static_cast<unsigned char>(id[i]);
        if (c < 0x80) {
            out[to++] = kRefusedInNames[c] ? '_' : id[i];
            ++i;
            continue;
        }
        std::size_t length = MultiByteSequenceLength(id.substr(i));
        if (length == 0) {
            out[to++] = '_';
            ++i;
            continue;
        }
        for (std::size_t end = i + length; i < end; ++i) out[to++] = id[i];
    }
    out.resize(to);
    // Files whose names start with '.' are hidden: GIMP would skip them unseen.
    std::string_view plain = std::string_view(out).substr(start);
    if (plain.empty() || plain.front() == '.' || IsDeviceName(plain)) out.insert(start, 1, '_');
}

}  // namespace

std::string PlainFileName(std::string_view id) {
    std::string plain;
    AppendPlainFileName(plain, id);
    return plain;
}
