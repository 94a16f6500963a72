// The element tree: elements and attribute records cut from whole lines of a
// definitions block laid out one piece per line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One attribute record, cut around the first '=' of its line: the character
// after the '=' and the line's last character (normally the quotes) are dropped.
class val {
public:
    std::string name;
    std::string value;

    explicit val(std::string_view line);

private:
    explicit val(std::pair<std::string_view, std::string_view> parts);
};

// One element with its records and children, held by value. Building, copying
// and destroying never recurse, so no nesting depth can exhaust the stack, and
// destroying allocates nothing, so that a tree can go while memory is short.
class c_xml {
public:
    std::vector<c_xml> childs;
    std::string name;
    std::vector<val> values;

    // Gives the next line, valid until the next call; false when there is none.
    using LineSource = std::function<bool(std::string_view& line)>;

    // Builds the element that starts at the first line and removes every line
    // it used from the front of the list. The list holds at least one line.
    explicit c_xml(std::vector<std::string>& lines);
    // The same build over lines taken one at a time, so that they need not all
    // be held at once, and then removing the direct children not named
    // keptChildName and those without children; each goes as soon as it is
    // complete, so the removed ones are never held together.
    c_xml(const LineSource& nextLine, std::string_view keptChildName);
    // An element without a name, records or children, to be filled in.
    c_xml() = default;

    c_xml(const c_xml& other);
    c_xml(c_xml&& other) noexcept = default;
    c_xml& operator=(const c_xml& other);
    c_xml& operator=(c_xml&& other) noexcept = default;
    ~c_xml();

    // Position of the first record with that name, or -1.
    std::int32_t FindValueIndex(const std::string& valueName) const;

    void EraseRekordIfNameNotMatch(std::string elementName);
    void EraseRekordIfDontHaveChild();

    // For each child: its records of that name as "Nazwa gradientu: " lines,
    // then its number of children as a "Liczba punktow: " line, then what
    // afterEach writes for it.
    void WriteChildsValue(std::string valueName) const;
    void WriteChildsValue(std::string valueName, const std::function<void(const c_xml&)>& afterEach) const;
    // For each child: its name, then each record as name=value.
    void WriteChildsValues() const;

private:
    struct Builder;
    c_xml(const c_xml& other, bool withoutChilds);
    void Build(Builder& builder, const std::string_view* keptChildName);
};
