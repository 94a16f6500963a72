// The stop decoder on arbitrary style and offset values, in every record
// order, and on every element of a tree built from arbitrary lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "element_tree.h"
#include "fuzz_support.h"
#include "ggr_writer.h"
#include "gradient_stop.h"

namespace {

// Bit for bit, so that NaN from a text such as "nan" compares too.
bool Same(const pt& a, const pt& b) {
    const double left[] = {a.r, a.g, a.b, a.opacity, a.offset};
    const double right[] = {b.r, b.g, b.b, b.opacity, b.offset};
    return std::memcmp(left, right, sizeof left) == 0;
}

val Record(const std::string& name, const std::string& value) {
    val record("");
    record.name = name;
    record.value = value;
    return record;
}

c_xml Element(const std::string& name, const std::vector<val>& values) {
    std::vector<std::string> lines{"<" + name};
    c_xml element(lines);
    element.values = values;
    return element;
}

// Whether the element carries what the decoder reads; any other element leaves
// the stop it starts from as it was.
bool Readable(const c_xml& element) {
    if (element.name != "stop" || element.values.size() != 3) return false;
    std::int32_t style = element.FindValueIndex("style");
    if (style < 0 || element.FindValueIndex("offset") < 0) return false;
    const std::string& text = element.values[static_cast<std::size_t>(style)].value;
    return text.find("rgb(") != std::string::npos || text.size() >= 32;
}

const pt& Unusual() {
    static const pt previous = [] {
        std::vector<std::string> lines{"<none"};
        pt stop{c_xml(lines)};
        stop.r = -3;
        stop.g = 7.5;
        stop.b = 1e300;
        stop.opacity = -0.0;
        stop.offset = 42;
        return stop;
    }();
    return previous;
}

// The file text as the C library formats it: "%f" for every value, the
// count with "%i"; the segments that cover 0 to 1:
// positions with NaN as 0, clamped to [0, 1], raised to the largest before
// them; one stop one flat segment from 0 to 1; more stops a flat segment
// before a first position above 0 and after a last one below 1.
std::string ReferenceGGRText(const std::string& id, const std::vector<pt>& stops) {
    struct End {
        double position;
        const pt* stop;
    };
    std::vector<std::pair<End, End>> segments;
    if (stops.size() == 1) {
        segments.push_back({{0, &stops[0]}, {1, &stops[0]}});
    } else if (!stops.empty()) {
        std::vector<End> ends;
        for (const pt& stop : stops) {
            double position = stop.offset != stop.offset ? 0 : std::min(std::max(stop.offset, 0.0), 1.0);
            if (position == 0) position = 0;  // -0 as 0
            if (!ends.empty()) position = std::max(position, ends.back().position);
            ends.push_back({position, &stop});
        }
        if (ends.front().position > 0) segments.push_back({{0, ends.front().stop}, ends.front()});
        for (std::size_t k = 0; k + 1 < ends.size(); ++k) segments.push_back({ends[k], ends[k + 1]});
        if (ends.back().position < 1) segments.push_back({ends.back(), {1, ends.back().stop}});
    }
    std::string text = "GIMP Gradient\nName: " + id + "\n";
    std::vector<char> area(400);
    auto append = [&](const char* format, auto value) {
        int length = std::snprintf(area.data(), area.size(), format, value);
        text.append(area.data(), static_cast<std::size_t>(length));
    };
    append("%i\n", static_cast<int>(segments.size()));
    for (const auto& [left, right] : segments) {
        const pt& a = *left.stop;
        const pt& b = *right.stop;
        for (double value : {left.position, (left.position + right.position) / 2.0, right.position, a.r, a.g, a.b,
                             a.opacity, b.r, b.g, b.b, b.opacity})
            append("%f ", value);
        text += stops.size() == 2 ? "0 0\n" : "0 0 0 0\n";
    }
    return text;
}

void CheckText(const std::string& id, const std::vector<pt>& stops) {
    fuzz::Check(GGRText(id, stops) == ReferenceGGRText(id, stops), "the file text differs from C formatting");
}

void CheckDecoding(const c_xml& element) {
    const pt fresh(element);
    const pt following(element, Unusual());
    if (!Readable(element)) {
        fuzz::Check(Same(following, Unusual()), "an element that is no readable stop changed the stop");
        return;
    }
    fuzz::Check(Same(fresh, following), "a decoded stop depends on the stop before it");
    const std::string& style = element.values[static_cast<std::size_t>(element.FindValueIndex("style"))].value;
    if (style.find("rgb(") == std::string::npos) {
        // Two bytes per channel: -17 (two non-digits) to 255.
        for (double channel : {fresh.r, fresh.g, fresh.b})
            fuzz::Check(channel >= -17 / 255.0 && channel <= 1, "a hexadecimal channel out of its range");
    }
}

void CheckRecordOrders(const std::string& style, const std::string& offset, const std::string& id) {
    const val s = Record("style", style), o = Record("offset", offset), i = Record("id", id);
    const pt first(Element("stop", {s, o, i}), Unusual());
    for (const std::vector<val>& order :
         {std::vector<val>{i, o, s}, std::vector<val>{o, s, i}, std::vector<val>{s, i, o}})
        fuzz::Check(Same(pt(Element("stop", order), Unusual()), first), "the record order changed the stop");
    CheckText(id, {first});
    CheckText(id, {first, Unusual()});
    CheckText(id, {Unusual(), first, first});
    CheckDecoding(Element("stop", {s, o, i}));
    CheckDecoding(Element("stop", {s, o}));
    CheckDecoding(Element("stop", {s, o, i, i}));
    CheckDecoding(Element("Stop", {s, o, i}));
    CheckDecoding(Element("stop", {i, o, i}));
}

// Exact for texts of up to seven characters, where no term is rounded.
void CheckHexText(const std::string& text) {
    const int value = CharHexToInt(text);
    if (text.size() > 7) return;
    long long expected = 0;
    for (char c : text) expected = expected * 16 + HexSingleValue(c);
    fuzz::Check(value == expected, "CharHexToInt gave another sum");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Style, offset and id values as they come: the first two line feeds
    // divide them, and the id keeps any further ones.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t firstEnd = std::min(text.find('\n'), text.size());
    const std::size_t secondEnd = std::min(text.find('\n', firstEnd + 1), text.size());
    const std::string style(text.substr(0, firstEnd));
    const std::string offset(firstEnd < size ? text.substr(firstEnd + 1, secondEnd - firstEnd - 1)
                                             : std::string_view());
    const std::string id(secondEnd < size ? text.substr(secondEnd + 1) : std::string_view());
    CheckRecordOrders(style, offset, id);

    // Every element of a tree built from the lines, each element's children
    // decoded one after another as the writer does.
    std::vector<std::string> lines = fuzz::SplitLines(data, size);
    for (const std::string& line : lines) CheckHexText(line);
    const c_xml root(lines);
    std::vector<const c_xml*> pending{&root};
    while (!pending.empty()) {
        const c_xml* element = pending.back();
        pending.pop_back();
        const std::vector<pt> stops = DecodeStops(*element);
        fuzz::Check(stops.size() == element->childs.size(), "not one stop per child");
        if (!stops.empty()) CheckText(element->name, stops);
        for (std::size_t k = 0; k < stops.size(); ++k) {
            const c_xml& child = element->childs[k];
            if (k > 0)
                fuzz::Check(Same(pt(child, stops[k - 1]), stops[k]),
                            "the stops of a gradient do not follow one another");
            CheckDecoding(child);
            pending.push_back(&child);
        }
    }
    return 0;
}
