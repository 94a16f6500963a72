// The element tree: elements and attribute records cut from whole lines of a
// definitions block laid out one piece per line.
#pragma once

#include <cstddef>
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
    val(std::string_view recordName, std::string_view recordValue);

private:
    explicit val(std::pair<std::string_view, std::string_view> parts);
};

class c_xml;

// Which elements are the gradients a drawing's files are made of: the
// linear gradients (and the radial ones where asked) with at least one stop
// (IsStop) among their children. Both readings ask this, so that they keep
// the same gradients.
struct GradientKinds {
    bool radial = false;

    bool IsGradientName(std::string_view elementName) const;
    bool Counts(const c_xml& element) const;
};

// One element with its records and children, held by value. Building and
// destroying never recurse, so no nesting depth can exhaust the stack, and
// destroying allocates nothing, so that a tree can go while memory is short.
class c_xml {
public:
    std::vector<c_xml> childs;
    std::string name;
    std::vector<val> values;

    // Gives the next line, valid until the next call; false when there is none.
    using LineSource = std::function<bool(std::string_view& line)>;

    // Builds the element that starts at the first line the source gives,
    // taking lines one at a time and none beyond the element's end, so that
    // they need not all be held at once. An element without any line is an
    // empty one.
    explicit c_xml(const LineSource& nextLine);
    c_xml(std::string_view elementName, std::vector<val> records);
    // An element without a name, records or children.
    c_xml() = default;

    // Moved, never copied: a tree is built once and read where it stands.
    c_xml(const c_xml& other) = delete;
    c_xml(c_xml&& other) noexcept = default;
    c_xml& operator=(const c_xml& other) = delete;
    c_xml& operator=(c_xml&& other) noexcept = default;
    ~c_xml();

    // Position of the first record with that name, or -1.
    std::int32_t FindValueIndex(const std::string& valueName) const;

    // The listing's lines, as the console shows them: for each child, its
    // records of that name as "Nazwa gradientu: " lines, then its number of
    // stops (IsStop) as a "Liczba punktow: " line, then what afterEach gives
    // for it.
    std::string WriteChildsValue(std::string valueName,
                                 const std::function<std::string(const c_xml&)>& afterEach) const;

private:
    struct Builder;
    void Build(Builder& builder);
};

// Which children of a gradient are its stops: the elements named "stop" (the
// XML reading names SVG's stop so, whatever its prefix); the others are
// neither counted nor written.
inline bool IsStop(const c_xml& element) { return element.name == "stop"; }

// What a reading of a drawing gives.
struct GradientsRead {
    // The gradients that count, as the root's children, in document order.
    c_xml root;
    // The line reading: whether the file has a definitions block at all.
    bool blockFound = true;
    // The XML reading: empty for a well-formed document, else "line L,
    // column C: " and the parser's message; root is then of no use.
    std::string fault;
    // Whether reading stopped at a byte limit, before the end: then root
    // holds what came before, and its last gradient may not be complete.
    bool cut = false;
    // The XML reading: for each gradient, the color value text the elements
    // around it pass on to it (PassedOnColour), in the root's order.
    std::vector<std::string> inheritedColours;
};
