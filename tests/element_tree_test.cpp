#include "element_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

std::string Build(const Lines& lines) { return Describe(TreeOfLines(lines)); }

const Lines kWorkedExample = {
    "<defs",
    "id=\"defs1\">",
    "<linearGradient",
    "id=\"gradA\">",
    "<stop",
    "style=\"stop-color:#ff0000;stop-opacity:1;\"",
    "offset=\"0\"",
    "id=\"stop1\" />",
    "<stop",
    "style=\"stop-color:#0000ff;stop-opacity:1;\"",
    "offset=\"1\"",
    "id=\"stop2\" />",
    "</linearGradient>",
    "<linearGradient",
    "id=\"gradB\"",
    "xlink:href=\"#gradA\" />",
    "</defs>",
};

TEST(ElementTree, WorkedExampleGivesTheTreeAndTakesEveryLine) {
    std::size_t used = 0;
    c_xml root = TreeOfLines(kWorkedExample, &used);
    EXPECT_EQ(used, kWorkedExample.size());
    EXPECT_EQ(Describe(root),
              "defs[id=defs1]{linearGradient[id=gradA]{"
              "stop[style=stop-color:#ff0000;stop-opacity:1;|offset=0|id=stop1\"] "
              "stop[style=stop-color:#0000ff;stop-opacity:1;|offset=1|id=stop2\"]} "
              "linearGradient[id=gradB|xlink:href=#gradA\"]}");
}

TEST(ElementTree, BuildTakesNoLineBeyondTheElement) {
    std::size_t used = 0;
    c_xml stop = TreeOfLines({"<stop", "offset=\"0\"/>", "<after", "x=\"1\"/>"}, &used);
    EXPECT_EQ(Describe(stop), "stop[offset=0]");
    EXPECT_EQ(used, 2u);
    // Without any line: an empty element.
    EXPECT_EQ(Describe(TreeOfLines({}, &used)), "[]");
    EXPECT_EQ(used, 0u);
}

TEST(AttributeRecord, CutsAroundTheFirstEquals) {
    struct Case {
        const char* line;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"offset=\"0\"", "offset", "0"},
        {"id=\"stop1\" ", "id", "stop1\""},
        {"href=\"a=b\"", "href", "a=b"},
        {"offset = \"0\"", "offset ", "\"0"},
        {"a=\"\"", "a", ""},
        {"a=\"", "a", ""},
        {"a=", "a", ""},
        {"a=\"x\"", "a", "x"},
        {"=\"x\"", "", "x"},
        {"<stop", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        val record(c.line);
        EXPECT_EQ(record.name, c.name) << c.line;
        EXPECT_EQ(record.value, c.value) << c.line;
    }
}

TEST(ElementTree, ElementStepsOnLinesOutsideTheLayout) {
    struct Case {
        Lines lines;
        const char* tree;
    };
    const Case cases[] = {
        // '/' right after the quote keeps the value clean; a blank before it does not.
        {{"<stop", "id=\"stop1\"/>"}, "stop[id=stop1]"},
        {{"<stop", "id=\"stop1\" />"}, "stop[id=stop1\"]"},
        // A lone '>' or "/>" line adds an empty record.
        {{"<g", ">", "<a", "/>", "</g>"}, "g[=]{a[=]}"},
        // '/' without '>' leaves the tag open.
        {{"<g", "a=\"1\"/", "b=\"2\"/>", "<next"}, "g[a=1|b=2]"},
        // A tag closed on its first line keeps the '>' in the name and reads on.
        {{"<linearGradient>", "<stop", "id=\"x\">", "</linearGradient>>"}, "linearGradient>[=|id=x]"},
        {{"<", "a=\"1\"/>"}, "[a=1]"},
        {{"<defs"}, "defs[]"},
        {{"", "a=\"1\"/>"}, "[a=1]"},
        // A closing line with a blank after it, or another element's, starts a child.
        {{"<g", ">", "</g> ", "x=\"1\"/>", "</g>"}, "g[=]{/g> [x=1]}"},
        {{"<defs", ">", "</linearGradient>", "x=\"1\"/>", "</defs>"}, "defs[=]{/linearGradient>[x=1]}"},
        // Text between children becomes a child that reads the next lines as records.
        {{"<g", ">", "<a", "/>", "some text", "y=\"2\">", "</ome text>", "</g>"}, "g[=]{a[=] ome text[y=2]}"},
        // An empty line while the tag is open is an empty record; at a child's place, an empty name.
        {{"<g", "", "a=\"1\">", "", "/>", "</g>"}, "g[=|a=1]{[=]}"},
        // The list runs out before the tag closes, and before the closing line.
        {{"<g", "a=\"1\""}, "g[a=1]"},
        {{"<defs", ">", "<g", ">", "<h", "/>"}, "defs[=]{g[=]{h[=]}}"},
    };
    for (const Case& c : cases) EXPECT_EQ(Build(c.lines), c.tree) << c.lines.front();
}

TEST(ElementTree, MillionLevelNestingNeedsNoDeepStack) {
    const std::size_t depth = 1000000;
    Lines lines = {"<defs", ">"};
    lines.reserve(2 * depth + 3);
    for (std::size_t i = 0; i < depth; ++i) {
        lines.push_back("<g");
        lines.push_back(">");
    }
    lines.push_back("</defs>");
    auto levels = [](const c_xml& root) {
        std::size_t count = 0;
        for (const c_xml* e = &root; !e->childs.empty(); e = &e->childs.front()) ++count;
        return count;
    };
    {
        std::size_t used = 0;
        c_xml root = TreeOfLines(lines, &used);
        EXPECT_EQ(used, lines.size());
        // The unmatched "</defs>" ends up as the innermost child.
        EXPECT_EQ(levels(root), depth + 1);
        c_xml moved = std::move(root);
        EXPECT_EQ(levels(moved), depth + 1);
    }
}

TEST(ElementTree, FindValueIndexGivesTheFirstMatchOrMinusOne) {
    c_xml g = TreeOfLines({"<g", "id=\"a\"", "x=\"1\"", "id=\"b\"/>"});
    EXPECT_EQ(g.FindValueIndex("id"), 0);
    EXPECT_EQ(g.FindValueIndex("x"), 1);
    EXPECT_EQ(g.FindValueIndex("ID"), -1);
    EXPECT_EQ(TreeOfLines({"<g"}).FindValueIndex("id"), -1);
}

TEST(ElementTree, ListingsWriteLineEndsBeforeEachLine) {
    // One element per line, as in a drawing.
    // clang-format off
    Lines lines = {"<defs", ">",
                   "<linearGradient", "id=\"a\"", "id=\"b\">", "<stop", "/>", "<x", "/>", "</linearGradient>",
                   "<linearGradient", "href=\"#a\">", "<stop", "/>", "</linearGradient>",
                   "</defs>"};
    // clang-format on
    c_xml root = TreeOfLines(lines);
    // What comes after each child's lines, as the preview does; only the
    // stops are counted.
    auto after = [](const c_xml& child) { return " after " + child.values[0].value; };
    EXPECT_EQ(root.WriteChildsValue("id", after),
              "\nNazwa gradientu: a\nNazwa gradientu: b\nLiczba punktow: 1 after a"
              "\nLiczba punktow: 1 after #a");
    c_xml leaf = TreeOfLines({"<stop"});
    EXPECT_EQ(leaf.WriteChildsValue("id", after), "");
}

}  // namespace
