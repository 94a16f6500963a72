// The element tree on arbitrary lines: built, copied, filtered, listed and
// destroyed, with the invariants that hold for any layout.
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

std::size_t CountChilds(const c_xml& element, bool (*keep)(const c_xml&)) {
    std::size_t kept = 0;
    for (const c_xml& child : element.childs) kept += keep(child) ? 1 : 0;
    return kept;
}

bool IsLinearGradient(const c_xml& element) { return element.name == "linearGradient"; }
bool HasChilds(const c_xml& element) { return !element.childs.empty(); }

// Lines handed out one at a time, as the export run reads them; counts how
// many were asked for.
struct Feed {
    explicit Feed(const std::vector<std::string>& all) : lines(all) {}

    const std::vector<std::string>& lines;
    std::size_t taken = 0;
    std::string current;

    bool Next(std::string_view& line) {
        if (taken == lines.size()) return false;
        current = lines[taken++];
        line = current;
        return true;
    }
};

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
    std::vector<std::string> lines = input;
    c_xml root(lines);

    // The used lines are a front part of the list, and the rest is untouched.
    fuzz::Check(lines.size() < input.size(), "the constructor used no line");
    const std::size_t used = input.size() - lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
        fuzz::Check(lines[i] == input[used + i], "a line left over was changed");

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

    c_xml copy(root);
    fuzz::Check(SameTree(root, copy), "a copy differs from its original");
    std::vector<std::string> other{"<other", ">", "<child", "/>", "</other>"};
    c_xml assigned(other);
    assigned = copy;
    fuzz::Check(SameTree(root, assigned), "an assigned copy differs from its original");

    // Built from lines taken one at a time with the export filter: the same
    // as filtering afterwards.
    Feed filteredFeed(input);
    const c_xml filtered([&](std::string_view& line) { return filteredFeed.Next(line); }, "linearGradient");
    fuzz::Check(filteredFeed.taken == used, "a filtered build took another number of lines");

    root.WriteChildsValue("id");
    root.WriteChildsValues();

    const std::size_t gradients = CountChilds(root, IsLinearGradient);
    root.EraseRekordIfNameNotMatch("linearGradient");
    fuzz::Check(root.childs.size() == gradients, "the name filter kept the wrong number of children");
    const std::size_t withStops = CountChilds(root, HasChilds);
    root.EraseRekordIfDontHaveChild();
    fuzz::Check(root.childs.size() == withStops, "the child filter kept the wrong number of children");
    for (const c_xml& child : root.childs)
        fuzz::Check(IsLinearGradient(child) && HasChilds(child), "a filtered child should be gone");

    fuzz::Check(SameTree(root, filtered), "a filtered build differs from filtering afterwards");
    root.WriteChildsValue("id");
    // The filters change their own element only, never a copy.
    c_xml moved(std::move(copy));
    fuzz::Check(SameTree(moved, assigned), "filtering the original changed a copy");
    return 0;
}
