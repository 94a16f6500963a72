#include "element_tree.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>

#include "console.h"

namespace {

bool EndsWith(std::string_view text, char c) { return !text.empty() && text.back() == c; }

// Whether the line is exactly "</" + name + ">", without building that text.
bool IsClosingLine(std::string_view line, std::string_view name) {
    return line.size() == name.size() + 3 && line.substr(0, 2) == "</" && line.back() == '>' &&
           line.substr(2, name.size()) == name;
}

// The element name on an element's first line: all after its '<'.
std::string_view ElementName(std::string_view line) { return line.substr(std::min<std::size_t>(1, line.size())); }

// The name and the value of a record, cut around the line's first '='.
std::pair<std::string_view, std::string_view> CutRecord(std::string_view line) {
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return {};
    std::size_t after = line.size() - equals - 1;
    return {line.substr(0, equals), after > 2 ? line.substr(equals + 2, after - 2) : std::string_view()};
}

}  // namespace

val::val(std::string_view line) : val(CutRecord(line)) {}

val::val(std::pair<std::string_view, std::string_view> parts) : val(parts.first, parts.second) {}

val::val(std::string_view recordName, std::string_view recordValue) : name(recordName), value(recordValue) {}

bool GradientKinds::IsGradientName(std::string_view elementName) const {
    return elementName == "linearGradient" || (radial && elementName == "radialGradient");
}

bool GradientKinds::Counts(const c_xml& element) const {
    return IsGradientName(element.name) && std::any_of(element.childs.begin(), element.childs.end(), IsStop);
}

// Takes the lines on demand, never more than one ahead, so that every line it
// took was used.
struct c_xml::Builder {
    explicit Builder(const LineSource& source) : nextLine(source) {}

    const LineSource& nextLine;
    std::string_view current;
    bool taken = true;
    bool exhausted = false;
    // The records of the tag being read: an element takes them at their
    // number, in one allocation, however many lines they came from.
    std::vector<val> records;

    // Gives the first line not yet used; false when the lines ran out.
    bool Peek(std::string_view& line) {
        if (taken && !exhausted) {
            exhausted = !nextLine(current);
            taken = exhausted;
        }
        line = current;
        return !taken;
    }
    void Take() { taken = true; }

    // Reads an element's first line and its attribute lines; true when the
    // opening tag was closed by '>' alone, so that children follow.
    bool ReadOpeningTag(c_xml& element) {
        std::string_view line;
        if (!Peek(line)) return false;
        element.name = std::string(ElementName(line));
        Take();
        bool closed = false, empty = false;
        records.clear();
        while (!closed && Peek(line)) {
            closed = EndsWith(line, '>');
            if (closed) line.remove_suffix(1);
            empty = EndsWith(line, '/');
            if (empty) line.remove_suffix(1);
            records.emplace_back(line);
            Take();
        }
        element.values.assign(std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
        return closed && !empty;
    }
};

void c_xml::Build(Builder& builder) {
    // The elements whose closing line is still ahead, innermost last. Each is
    // the last child of the one before it, so adding a child to the innermost
    // moves none of them.
    std::vector<c_xml*> open;
    if (builder.ReadOpeningTag(*this)) open.push_back(this);
    std::string_view line;
    while (!open.empty() && builder.Peek(line)) {
        if (IsClosingLine(line, open.back()->name)) {
            builder.Take();
            open.pop_back();
            continue;
        }
        c_xml& child = open.back()->childs.emplace_back();
        if (builder.ReadOpeningTag(child)) open.push_back(&child);
    }
    // Lines ran out: what is still open is complete with what it has.
}

c_xml::c_xml(const LineSource& nextLine) {
    Builder builder(nextLine);
    Build(builder);
}

c_xml::c_xml(std::string_view elementName, std::vector<val> records) : name(elementName), values(std::move(records)) {}

// Taken apart from the last child down, without recursing and without
// allocating, so that it can run while memory is short (as when a build ran
// out of it). The lists still to go form a chain through the tree itself: an
// element whose children are being taken apart holds, in their place, the list
// it stands in, and that list is held by the next one out.
c_xml::~c_xml() {
    std::vector<c_xml> work = std::move(childs);
    std::vector<c_xml> held;  // the list last stepped out of, or none
    for (;;) {
        if (work.empty()) {
            if (held.empty()) return;
            work = std::move(held);
            held = std::move(work.back().childs);
            work.pop_back();  // the element stepped into, childless now
        } else if (work.back().childs.empty()) {
            work.pop_back();
        } else {
            c_xml& last = work.back();
            std::vector<c_xml> inner = std::move(last.childs);
            last.childs = std::move(held);
            held = std::move(work);
            work = std::move(inner);
        }
    }
}

std::int32_t c_xml::FindValueIndex(const std::string& valueName) const {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].name == valueName) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::string c_xml::WriteChildsValue(std::string valueName,
                                    const std::function<std::string(const c_xml&)>& afterEach) const {
    std::string listing;
    for (const c_xml& child : childs) {
        for (const val& record : child.values) {
            if (record.name != valueName) continue;
            AppendConsoleLine(listing, "Nazwa gradientu: ", record.value);
        }
        char count[24];
        char* end =
            std::to_chars(count, std::end(count), std::count_if(child.childs.begin(), child.childs.end(), IsStop)).ptr;
        AppendConsoleLine(listing, "Liczba punktow: ", std::string_view(count, static_cast<std::size_t>(end - count)));
        listing += afterEach(child);
    }
    return listing;
}
