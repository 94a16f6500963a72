#include "element_tree.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <utility>

#include "platform.h"

namespace {

bool EndsWith(std::string_view text, char c) { return !text.empty() && text.back() == c; }

// Whether the line is exactly "</" + name + ">", without building that text.
bool IsClosingLine(std::string_view line, std::string_view name) {
    return line.size() == name.size() + 3 && line.substr(0, 2) == "</" && line.back() == '>' &&
           line.substr(2, name.size()) == name;
}

}  // namespace

val::val(std::string_view line) {
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    name.assign(line.substr(0, equals));
    std::size_t after = line.size() - equals - 1;
    if (after > 2) value.assign(line.substr(equals + 2, after - 2));
}

// Takes the lines on demand, never more than one ahead, so that every line it
// took was used. The records of the opening tag being read gather in one
// reused list, so that each element gets its own in a single allocation.
struct c_xml::Builder {
    explicit Builder(const LineSource& source) : nextLine(source) {}

    const LineSource& nextLine;
    std::string_view current;
    bool taken = true;
    bool exhausted = false;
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
};

c_xml::c_xml(const c_xml& other, bool) : name(other.name), values(other.values) {}

// Reads the element's first line and its attribute lines; true when the
// opening tag was closed by '>' alone, so that children follow.
bool c_xml::ReadOpeningTag(Builder& builder) {
    std::string_view line;
    if (!builder.Peek(line)) return false;
    name = line.substr(std::min<std::size_t>(1, line.size()));
    builder.Take();
    builder.records.clear();
    bool withChilds = false;
    while (builder.Peek(line)) {
        bool closed = EndsWith(line, '>');
        if (closed) line.remove_suffix(1);
        bool empty = EndsWith(line, '/');
        if (empty) line.remove_suffix(1);
        builder.records.emplace_back(line);
        builder.Take();
        if (closed) {
            withChilds = !empty;
            break;
        }
    }
    values.reserve(builder.records.size());
    std::move(builder.records.begin(), builder.records.end(), std::back_inserter(values));
    return withChilds;
}

void c_xml::Build(Builder& builder, ChildFilter keepChild) {
    // The elements whose closing line is still ahead, innermost last.
    std::vector<c_xml*> open;
    if (ReadOpeningTag(builder)) open.push_back(this);
    // A direct child is complete once the build is back at this element.
    auto offerLastChild = [&] {
        if (keepChild != nullptr && !childs.empty() && !keepChild(childs.back())) childs.pop_back();
    };
    std::string_view line;
    while (!open.empty() && builder.Peek(line)) {
        c_xml& parent = *open.back();
        if (IsClosingLine(line, parent.name)) {
            builder.Take();
            open.pop_back();
            if (open.size() == 1) offerLastChild();
            continue;
        }
        c_xml& child = parent.childs.emplace_back(c_xml());
        if (child.ReadOpeningTag(builder)) {
            open.push_back(&child);
        } else if (open.size() == 1) {
            offerLastChild();
        }
    }
    if (open.size() > 1) offerLastChild();
}

c_xml::c_xml(std::vector<std::string>& lines) {
    std::size_t used = 0;
    LineSource nextLine = [&](std::string_view& line) {
        if (used == lines.size()) return false;
        line = lines[used++];
        return true;
    };
    Builder builder(nextLine);
    Build(builder, nullptr);
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(used));
}

c_xml::c_xml(const LineSource& nextLine, ChildFilter keepChild) {
    Builder builder(nextLine);
    Build(builder, keepChild);
}

c_xml::c_xml(const c_xml& other) : c_xml(other, true) {
    if (other.childs.empty()) return;  // a stop element: no walk needed
    std::vector<std::pair<const c_xml*, c_xml*>> pending{{&other, this}};
    while (!pending.empty()) {
        auto [source, target] = pending.back();
        pending.pop_back();
        target->childs.reserve(source->childs.size());
        for (const c_xml& child : source->childs) target->childs.push_back(c_xml(child, true));
        for (std::size_t i = 0; i < source->childs.size(); ++i) {
            if (!source->childs[i].childs.empty()) pending.emplace_back(&source->childs[i], &target->childs[i]);
        }
    }
}

c_xml& c_xml::operator=(const c_xml& other) {
    if (this != &other) *this = c_xml(other);
    return *this;
}

// Grandchildren that have children of their own are set aside and taken apart
// one by one, so what is destroyed in place is never more than two levels deep.
// A gradient with its stops is destroyed in place, with nothing moved.
c_xml::~c_xml() {
    std::vector<c_xml> pending;
    auto setAside = [&pending](c_xml& element) {
        for (c_xml& child : element.childs) {
            for (c_xml& grandchild : child.childs) {
                if (!grandchild.childs.empty()) pending.push_back(std::move(grandchild));
            }
        }
    };
    setAside(*this);
    while (!pending.empty()) {
        c_xml last = std::move(pending.back());
        pending.pop_back();
        setAside(last);
    }
}

std::int32_t c_xml::FindValueIndex(const std::string& valueName) const {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].name == valueName) return static_cast<std::int32_t>(i);
    }
    return -1;
}

void c_xml::EraseRekordIfNameNotMatch(std::string elementName) {
    childs.erase(
        std::remove_if(childs.begin(), childs.end(), [&](const c_xml& child) { return child.name != elementName; }),
        childs.end());
}

void c_xml::EraseRekordIfDontHaveChild() {
    childs.erase(std::remove_if(childs.begin(), childs.end(), [](const c_xml& child) { return child.childs.empty(); }),
                 childs.end());
}

void c_xml::WriteChildsValue(std::string valueName) const {
    for (const c_xml& child : childs) {
        for (const val& record : child.values) {
            if (record.name != valueName) continue;
            LineEnd();
            std::cout << "Nazwa gradientu: " << record.value;
        }
        LineEnd();
        std::cout << "Liczba punktow: " << child.childs.size();
    }
}

void c_xml::WriteChildsValues() const {
    for (const c_xml& child : childs) {
        LineEnd();
        std::cout << child.name;
        for (const val& record : child.values) {
            LineEnd();
            std::cout << record.name << "=" << record.value;
        }
    }
}
