// The element tree on arbitrary lines: built, copied, filtered, listed and
// destroyed, with the invariants that hold for any layout.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "element_tree.h"
#include "fuzz_support.h"

namespace {

struct Counts {
    std::size_t elements = 0;
    std::size_t records = 0;
};

// Iterative, like the tree itself: inputs nest thousands of levels deep.
Counts Count(const c_xml& root) {
    Counts counts;
    std::vector<const c_xml*> pending{&root};
    while (!pending.empty()) {
        const c_xml* element = pending.back();
        pending.pop_back();
        ++counts.elements;
        counts.records += element->values.size();
        for (const c_xml& child : element->childs) pending.push_back(&child);
    }
    return counts;
}

bool SameRecords(const std::vector<val>& a, const std::vector<val>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].value != b[i].value) return false;
    }
    return true;
}

bool SameTree(const c_xml& a, const c_xml& b) {
    std::vector<std::pair<const c_xml*, const c_xml*>> pending{{&a, &b}};
    while (!pending.empty()) {
        auto [left, right] = pending.back();
        pending.pop_back();
        if (left == right) return false;  // a copy must not share anything
        if (left->name != right->name || !SameRecords(left->values, right->values)) return false;
        if (left->childs.size() != right->childs.size()) return false;
        for (std::size_t i = 0; i < left->childs.size(); ++i) pending.emplace_back(&left->childs[i], &right->childs[i]);
    }
    return true;
}

// A plain recursive reading of the line rules, to hold the iterative builder
// against. Only used where the nesting is shallow enough for recursion.
struct Reference {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<Reference> childs;
};

std::pair<std::string, std::string> ReferenceRecord(const std::string& line) {
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) return {};
    std::size_t after = line.size() - equals - 1;
    return {line.substr(0, equals), after >= 3 ? line.substr(equals + 2, after - 2) : std::string()};
}

Reference BuildReference(const std::vector<std::string>& lines, std::size_t& next) {
    Reference element;
    if (lines[next].size() > 1) element.name = lines[next].substr(1);
    ++next;
    while (next < lines.size()) {
        std::string line = lines[next++];
        bool closed = !line.empty() && line.back() == '>';
        if (closed) line.pop_back();
        bool empty = !line.empty() && line.back() == '/';
        if (empty) line.pop_back();
        element.values.push_back(ReferenceRecord(line));
        if (!closed) continue;
        if (empty) return element;
        const std::string closing = "</" + element.name + ">";
        while (next < lines.size() && lines[next] != closing) element.childs.push_back(BuildReference(lines, next));
        if (next < lines.size()) ++next;
        return element;
    }
    return element;
}

// Each level of nesting needs a line that ends in '>' without a '/' before it.
std::size_t NestingBound(const std::vector<std::string>& lines) {
    std::size_t bound = 0;
    for (const std::string& line : lines) {
        std::size_t n = line.size();
        bound += n > 0 && line[n - 1] == '>' && (n < 2 || line[n - 2] != '/') ? 1 : 0;
    }
    return bound;
}

bool SameAsReference(const c_xml& element, const Reference& reference) {
    if (element.name != reference.name || element.values.size() != reference.values.size() ||
        element.childs.size() != reference.childs.size())
        return false;
    for (std::size_t i = 0; i < element.values.size(); ++i) {
        if (element.values[i].name != reference.values[i].first ||
            element.values[i].value != reference.values[i].second)
            return false;
    }
    for (std::size_t i = 0; i < element.childs.size(); ++i) {
        if (!SameAsReference(element.childs[i], reference.childs[i])) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> input = fuzz::SplitLines(data, size);
    std::size_t used = 0;
    c_xml root = fuzz::BuildTree(input, &used);

    // The element starts at the first line, which is always there.
    fuzz::Check(used > 0, "the build used no line");

    // Each element uses its first line, one line per record and at most one
    // closing line.
    const Counts counts = Count(root);
    fuzz::Check(used >= counts.elements + counts.records, "fewer lines used than elements and records");
    fuzz::Check(used <= 2 * counts.elements + counts.records, "more lines used than the tree accounts for");

    if (NestingBound(input) <= 1000) {
        std::size_t next = 0;
        const Reference reference = BuildReference(input, next);
        fuzz::Check(next == used, "the tree used another number of lines than the line rules say");
        fuzz::Check(SameAsReference(root, reference), "the tree differs from the line rules");
    }

    // A tree moves whole: moved into an element that held another tree, and back.
    c_xml assigned = fuzz::BuildTree({"<other", ">", "<child", "/>", "</other>"});
    const c_xml again = fuzz::BuildTree(input);
    assigned = std::move(root);
    fuzz::Check(SameTree(assigned, again), "a moved tree differs from its original");
    root = std::move(assigned);

    const std::string listing = root.WriteChildsValue("id", [](const c_xml&) { return std::string(); });
    std::size_t lines = 0;
    for (const c_xml& child : root.childs) lines += 1 + static_cast<std::size_t>(child.FindValueIndex("id") >= 0);
    fuzz::Check(std::count(listing.begin(), listing.end(), '\n') >= static_cast<std::ptrdiff_t>(lines),
                "the listing has fewer lines than the children ask for");
    return 0;
}
