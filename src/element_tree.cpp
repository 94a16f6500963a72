#include "element_tree.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <utility>

#include "platform.h"

namespace {

bool EndsWith(std::string_view text, char c) { return !text.empty() && text.back() == c; }

}  // namespace

val::val(std::string_view line) {
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    name = line.substr(0, equals);
    std::size_t after = line.size() - equals - 1;
    if (after > 2) value = line.substr(equals + 2, after - 2);
}

// A read position shared by all elements being built from one list, so that
// used lines are dropped from the list once, at the end.
struct c_xml::Cursor {
    std::vector<std::string>& lines;
    std::size_t next = 0;

    bool AtEnd() const { return next == lines.size(); }
};

c_xml::c_xml(std::string elementName) : name(std::move(elementName)) {}

c_xml::c_xml(const c_xml& other, bool) : name(other.name), values(other.values) {}

// Reads the element's first line and its attribute lines; true when the
// opening tag was closed by '>' alone, so that children follow.
bool c_xml::ReadOpeningTag(Cursor& cursor) {
    std::string& first = cursor.lines[cursor.next++];
    name = std::move(first);
    name.erase(0, 1);
    while (!cursor.AtEnd()) {
        std::string_view line = cursor.lines[cursor.next++];
        bool closed = EndsWith(line, '>');
        if (closed) line.remove_suffix(1);
        bool empty = EndsWith(line, '/');
        if (empty) line.remove_suffix(1);
        values.emplace_back(line);
        if (closed) return !empty;
    }
    return false;
}

c_xml::c_xml(std::vector<std::string>& lines) {
    Cursor cursor{lines};
    struct Open {
        c_xml* element;
        std::string closingLine;
    };
    std::vector<Open> open;
    if (ReadOpeningTag(cursor)) open.push_back({this, "</" + name + ">"});
    while (!open.empty() && !cursor.AtEnd()) {
        Open& parent = open.back();
        if (cursor.lines[cursor.next] == parent.closingLine) {
            ++cursor.next;
            open.pop_back();
            continue;
        }
        c_xml& child = parent.element->childs.emplace_back(c_xml(std::string()));
        if (child.ReadOpeningTag(cursor)) open.push_back({&child, "</" + child.name + ">"});
    }
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(cursor.next));
}

c_xml::c_xml(const c_xml& other) : c_xml(other, true) {
    std::vector<std::pair<const c_xml*, c_xml*>> pending{{&other, this}};
    while (!pending.empty()) {
        auto [source, target] = pending.back();
        pending.pop_back();
        target->childs.reserve(source->childs.size());
        for (const c_xml& child : source->childs) target->childs.push_back(c_xml(child, true));
        for (std::size_t i = 0; i < source->childs.size(); ++i) {
            if (!source->childs[i].childs.empty())
                pending.emplace_back(&source->childs[i], &target->childs[i]);
        }
    }
}

c_xml& c_xml::operator=(const c_xml& other) {
    if (this != &other) *this = c_xml(other);
    return *this;
}

c_xml::~c_xml() {
    std::vector<c_xml> pending = std::move(childs);
    while (!pending.empty()) {
        c_xml last = std::move(pending.back());
        pending.pop_back();
        std::move(last.childs.begin(), last.childs.end(), std::back_inserter(pending));
        last.childs.clear();
    }
}

std::int32_t c_xml::FindValueIndex(const std::string& valueName) const {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].name == valueName) return static_cast<std::int32_t>(i);
    }
    return -1;
}

void c_xml::EraseRekordIfNameNotMatch(std::string elementName) {
    childs.erase(std::remove_if(childs.begin(), childs.end(),
                                [&](const c_xml& child) { return child.name != elementName; }),
                 childs.end());
}

void c_xml::EraseRekordIfDontHaveChild() {
    childs.erase(std::remove_if(childs.begin(), childs.end(),
                                [](const c_xml& child) { return child.childs.empty(); }),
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
