/*
 * Paints gradient text as a row of blanks with coloured backgrounds. PreviewLine picks the
 * positions, SampleGradientText parses the text once and blends a colour for each, and Background
 * turns that colour into an escape sequence, through NearestPaletteEntry at 256 colours.
 * Unreadable text raises no error: it yields no segments, so its samples are fully transparent and
 * the row comes out mid grey.
 */
#include "preview.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr int kCells = 48;
constexpr double kTiny = 1e-10;

// One segment line of a .ggr text: left, middle, right, then both colours.
struct Segment {
    double left = 0, middle = 0, right = 0;
    CssColour leftColour, rightColour;
};

// The numbers that open the line, as many as there are, up to count.
std::vector<double> LeadingNumbers(std::string_view line, std::size_t count) {
    std::vector<double> numbers;
    const char* at = line.data();
    const char* end = line.data() + line.size();
    while (numbers.size() < count && at < end) {
        double value = 0;
        // from_chars ignores the locale and skips no leading blanks, so a line that starts with a
        // space yields no numbers.
        auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc()) break;
        numbers.push_back(value);
        at = next;
        while (at < end && *at == ' ') ++at;
    }
    return numbers;
}

std::vector<Segment> Segments(std::string_view text) {
    std::vector<Segment> segments;
    for (std::size_t lineNumber = 0; !text.empty(); ++lineNumber) {
        std::size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
        if (lineNumber < 3) continue;  // GIMP Gradient, Name:, the count
        std::vector<double> n = LeadingNumbers(line, 11);
        // A shorter line is dropped and the rest still count; what follows the eleventh number is
        // not read.
        if (n.size() < 11) continue;
        segments.push_back({n[0], n[1], n[2], {n[3], n[4], n[5], n[6]}, {n[7], n[8], n[9], n[10]}});
    }
    return segments;
}

// How far along from the left colour to the right one, at pos within the
// segment (both as parts of its width): linear on each side of the middle.
double LinearFactor(double middle, double pos) {
    // With middle 0.25, pos 0.125 gives 0.25 and pos 0.625 gives 0.5 + 0.5 * 0.375 / 0.75 = 0.75.
    // The kTiny tests prevent a division by zero when the middle sits at either end.
    if (pos <= middle) return middle < kTiny ? 0.0 : 0.5 * pos / middle;
    pos -= middle;
    middle = 1.0 - middle;
    return middle < kTiny ? 1.0 : 0.5 + 0.5 * pos / middle;
}

CssColour ColourAt(const std::vector<Segment>& segments, double position) {
    position = std::clamp(position, 0.0, 1.0);
    // The list must not be empty and must run from left to right. The last segment takes whatever
    // lies past the others, so position 1 still finds a colour.
    std::size_t k = 0;
    while (k + 1 < segments.size() && position >= segments[k].right) ++k;
    const Segment& segment = segments[k];
    double width = segment.right - segment.left;
    // A segment too narrow to divide by keeps these halves, which give an even mix of its two
    // colours.
    double middle = 0.5, pos = 0.5;
    if (width >= kTiny) {
        middle = (segment.middle - segment.left) / width;
        pos = (position - segment.left) / width;
    }
    double f = LinearFactor(middle, pos);
    auto mix = [f](double from, double to) { return from + (to - from) * f; };
    const CssColour& l = segment.leftColour;
    const CssColour& r = segment.rightColour;
    return {mix(l.r, r.r), mix(l.g, r.g), mix(l.b, r.b), mix(l.alpha, r.alpha)};
}

int Byte(double channel) {
    if (!(channel > 0)) return 0;  // NaN too
    return channel >= 1 ? 255 : static_cast<int>(std::lround(channel * 255));
}

// The channel over mid grey, by the opacity (clamped to 0..1).
double OverGrey(double channel, double alpha) {
    // NaN is tested first because clamp would hand it on. White at opacity 0.5 gives 0.5 + 0.25 =
    // 0.75.
    alpha = std::isnan(alpha) ? 0 : std::clamp(alpha, 0.0, 1.0);
    return alpha * std::clamp(std::isnan(channel) ? 0 : channel, 0.0, 1.0) + (1 - alpha) * 0.5;
}

std::string Background(const CssColour& colour, ColourDepth depth) {
    double r = OverGrey(colour.r, colour.alpha), g = OverGrey(colour.g, colour.alpha),
           b = OverGrey(colour.b, colour.alpha);
    if (depth == ColourDepth::Palette256) return "\x1b[48;5;" + std::to_string(NearestPaletteEntry(r, g, b)) + "m";
    return "\x1b[48;2;" + std::to_string(Byte(r)) + ";" + std::to_string(Byte(g)) + ";" + std::to_string(Byte(b)) + "m";
}

int SquaredDistance(const std::array<int, 3>& a, const std::array<int, 3>& b) {
    int sum = 0;
    for (std::size_t i = 0; i < 3; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum;
}

}  // namespace

std::vector<CssColour> SampleGradientText(std::string_view ggrText, const std::vector<double>& positions) {
    const std::vector<Segment> segments = Segments(ggrText);
    std::vector<CssColour> colours;
    colours.reserve(positions.size());
    for (double position : positions)
        colours.push_back(segments.empty() ? CssColour{0, 0, 0, 0} : ColourAt(segments, position));
    return colours;
}

int NearestPaletteEntry(double r, double g, double b) {
    constexpr std::array<int, 6> kLevels = {0, 95, 135, 175, 215, 255};
    const std::array<int, 3> wanted = {Byte(r), Byte(g), Byte(b)};
    int best = 16, bestDistance = std::numeric_limits<int>::max();
    auto consider = [&](int entry, const std::array<int, 3>& colour) {
        int distance = SquaredDistance(wanted, colour);
        // On a tie the earlier entry stays, so the cube wins over the greys.
        if (distance < bestDistance) {
            best = entry;
            bestDistance = distance;
        }
    };
    // The index is read as three base-6 digits: 67 gives 1, 5, 1, which is entry 83 with the
    // levels 95, 255, 95.
    for (std::size_t i = 0; i < 216; ++i) {
        consider(16 + static_cast<int>(i), {kLevels[i / 36], kLevels[i / 6 % 6], kLevels[i % 6]});
    }
    // The ramp fills the gaps between the cube's greys: 128 matches entry 244 exactly, while the
    // cube's nearest level is 135.
    for (int k = 0; k < 24; ++k) consider(232 + k, {8 + 10 * k, 8 + 10 * k, 8 + 10 * k});
    return best;
}

std::string PreviewLine(std::string_view ggrText, ColourDepth depth) {
    // The first cell's centre at 0 and the last one's at 1: both ends show
    // their colours as they are.
    std::vector<double> centres;
    for (int i = 0; i < kCells; ++i) centres.push_back(static_cast<double>(i) / (kCells - 1));
    std::string line = "\n";
    std::string previous;
    for (const CssColour& colour : SampleGradientText(ggrText, centres)) {
        std::string background = Background(colour, depth);
        // Neighbouring cells often share a background, so the sequence is sent just on a change;
        // the first cell differs from the empty string.
        if (background != previous) line += background;
        line += ' ';
        previous = std::move(background);
    }
    return line + "\x1b[0m";
}
