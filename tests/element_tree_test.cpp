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
    c_xml root = TreeOfLines(kWorkedExample, nullptr, &used);
    EXPECT_EQ(used, kWorkedExample.size());
    EXPECT_EQ(Describe(root),
              "defs[id=defs1]{linearGradient[id=gradA]{"
              "stop[style=stop-color:#ff0000;stop-opacity:1;|offset=0|id=stop1\"] "
              "stop[style=stop-color:#0000ff;stop-opacity:1;|offset=1|id=stop2\"]} "
              "linearGradient[id=gradB|xlink:href=#gradA\"]}");
}

TEST(ElementTree, BuildTakesNoLineBeyondTheElement) {
    std::size_t used = 0;
    c_xml stop = TreeOfLines({"<stop", "offset=\"0\"/>", "<after", "x=\"1\"/>"}, nullptr, &used);
    EXPECT_EQ(Describe(stop), "stop[offset=0]");
    EXPECT_EQ(used, 2u);
    // Without any line: an empty element.
    EXPECT_EQ(Describe(TreeOfLines({}, nullptr, &used)), "[]");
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

TEST(ElementTree, KeptBuildMatchesBuildingThenRemovingWhatDoesNotCount) {
    Lines withOthers = kWorkedExample;
    withOthers.insert(withOthers.end() - 1,
                      {"<radialGradient", ">", "<stop", "/>", "</radialGradient>", "<linearGradient"});
    const Lines cases[] = {
        withOthers,
        // Elements read past: nested ones, one holding a linearGradient, one
        // whose own name comes again inside it, one left open at the end.
        {"<defs",
         ">",
         "<g",
         ">",
         "<linearGradient",
         "id=\"in\">",
         "<stop",
         "/>",
         "</linearGradient>",
         "</g>",
         "<g",
         ">",
         "<g",
         ">",
         "</g>",
         "<linearGradient",
         "id=\"kept\">",
         "<stop",
         "/>",
         "</linearGradient>",
         "</g>",
         "<linearGradient",
         "id=\"last\">",
         "<stop",
         "/>",
         "</linearGradient>",
         "<filter",
         ">",
         "<fe",
         "/>"},
        // A kept name whose tag opens children but has none, or is never closed.
        {"<defs", ">", "<linearGradient", "id=\"none\">", "</linearGradient>", "<linearGradient", "id=\"open\">",
         "<stop", "/>"},
        {"<defs", ">", "<linearGradient", "id=\"open\">"},
        // Text lines between children start elements of their own.
        {"<defs", ">", "some text", "x=\"1\">", "<linearGradient", "</defs>", "<linearGradient", "a=\"1\">", "<s", "/>",
         "</linearGradient>", "</defs>", "after"},
    };
    const GradientKinds kinds;
    for (const Lines& lines : cases) {
        std::size_t keptUsed = 0, builtUsed = 0;
        // Each kept child is told once, whole, as soon as it is complete.
        std::vector<std::string> toldOnKept;
        c_xml kept = TreeOfLines(lines, &kinds, &keptUsed, [&toldOnKept](const c_xml& element, std::size_t index) {
            EXPECT_EQ(index + 1, element.childs.size());
            toldOnKept.push_back(Describe(element.childs[index]));
        });
        std::vector<std::string> keptChildren;
        for (const c_xml& child : kept.childs) keptChildren.push_back(Describe(child));
        EXPECT_EQ(toldOnKept, keptChildren) << lines[2];
        c_xml built = TreeOfLines(lines, nullptr, &builtUsed);
        // A child counts when it is a linearGradient with a child of its own.
        built.childs.erase(
            std::remove_if(built.childs.begin(), built.childs.end(),
                           [](const c_xml& child) { return child.name != "linearGradient" || child.childs.empty(); }),
            built.childs.end());
        EXPECT_EQ(Describe(kept), Describe(built)) << lines[2];
        EXPECT_EQ(keptUsed, builtUsed) << lines[2];
    }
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
        c_xml root = TreeOfLines(lines, nullptr, &used);
        EXPECT_EQ(used, lines.size());
        // The unmatched "</defs>" ends up as the innermost child.
        EXPECT_EQ(levels(root), depth + 1);
        c_xml moved = std::move(root);
        EXPECT_EQ(levels(moved), depth + 1);
    }
    // A child that does not count goes with its million levels as it completes.
    const GradientKinds kinds;
    EXPECT_TRUE(TreeOfLines(lines, &kinds).childs.empty());
}

TEST(ElementTree, FindValueIndexGivesTheFirstMatchOrMinusOne) {
    c_xml g = TreeOfLines({"<g", "id=\"a\"", "x=\"1\"", "id=\"b\"/>"});
    EXPECT_EQ(g.FindValueIndex("id"), 0);
    EXPECT_EQ(g.FindValueIndex("x"), 1);
    EXPECT_EQ(g.FindValueIndex("ID"), -1);
    EXPECT_EQ(TreeOfLines({"<g"}).FindValueIndex("id"), -1);
}

// Only the exact name counts; runs of children that do not are removed and
// the rest keep their order.
TEST(ElementTree, KeptBuildTakesExactNamesInOrder) {
    // One element per line, as in a drawing.
    // clang-format off
    const Lines lines = {"<defs", ">",
                         "<radialGradient", "id=\"0\">", "<stop", "/>", "</radialGradient>",
                         "<linearGradient", "id=\"1\">", "<stop", "/>", "</linearGradient>",
                         "<radialGradient", "id=\"2\">", "<stop", "/>", "</radialGradient>",
                         "<radialGradient", "id=\"3\">", "<stop", "/>", "</radialGradient>",
                         "<LinearGradient", "id=\"4\">", "<stop", "/>", "</LinearGradient>",
                         "<linearGradient", "id=\"5\">", "<stop", "/>", "</linearGradient>",
                         "<linearGradient ", "id=\"6\">", "<stop", "/>", "</linearGradient >",
                         "</defs>"};
    // clang-format on
    const GradientKinds kinds;
    EXPECT_EQ(Describe(TreeOfLines(lines, &kinds)),
              "defs[=]{linearGradient[id=1]{stop[=]} linearGradient[id=5]{stop[=]}}");
}

// A linearGradient counts by its stop children alone, not its records or
// other children; the children of one that counts stay, whatever they are.
TEST(ElementTree, KeptBuildLooksAtDirectChildrenOnly) {
    // One element per line, as in a drawing.
    // clang-format off
    const Lines lines = {"<defs", ">",
                         "<linearGradient", "id=\"records only\"/>",
                         "<linearGradient", ">", "<linearGradient", "id=\"inner\"/>", "<g", ">", "</g>",
                         "<stop", "/>", "</linearGradient>",
                         "<linearGradient", "/>",
                         "<linearGradient", "id=\"none\">", "</linearGradient>",
                         "<linearGradient", "id=\"no stop\">", "<title", "/>", "<g", ">", "<stop", "/>", "</g>",
                         "</linearGradient>",
                         "</defs>"};
    // clang-format on
    const GradientKinds kinds;
    EXPECT_EQ(Describe(TreeOfLines(lines, &kinds)),
              "defs[=]{linearGradient[=]{linearGradient[id=inner] g[=] stop[=]}}");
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
    auto after = [](const c_xml& child) { Say(" after " + child.values[0].value); };
    {
        CaptureStdout out;
        root.WriteChildsValue("id", after);
        EXPECT_EQ(out.Text(),
                  "\nNazwa gradientu: a\nNazwa gradientu: b\nLiczba punktow: 1 after a"
                  "\nLiczba punktow: 1 after #a");
    }
    c_xml leaf = TreeOfLines({"<stop"});
    CaptureStdout out;
    leaf.WriteChildsValue("id", after);
    EXPECT_EQ(out.Text(), "");
}

}  // namespace
