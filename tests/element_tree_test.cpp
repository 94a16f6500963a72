#include "element_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

std::string Build(Lines lines) { return Describe(c_xml(lines)); }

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

TEST(ElementTree, WorkedExampleGivesTheTreeAndConsumesTheList) {
    Lines lines = kWorkedExample;
    c_xml root(lines);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(Describe(root),
              "defs[id=defs1]{linearGradient[id=gradA]{"
              "stop[style=stop-color:#ff0000;stop-opacity:1;|offset=0|id=stop1\"] "
              "stop[style=stop-color:#0000ff;stop-opacity:1;|offset=1|id=stop2\"]} "
              "linearGradient[id=gradB|xlink:href=#gradA\"]}");
}

TEST(ElementTree, ConstructorRemovesOnlyTheLinesItUsed) {
    Lines lines = {"<stop", "offset=\"0\"/>", "<after", "x=\"1\"/>"};
    c_xml stop(lines);
    EXPECT_EQ(Describe(stop), "stop[offset=0]");
    EXPECT_EQ(lines, (Lines{"<after", "x=\"1\"/>"}));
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

TEST(ElementTree, StreamedBuildWithAFilterMatchesBuildingThenFiltering) {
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
    for (const Lines& lines : cases) {
        std::size_t next = 0;
        c_xml::LineSource source = [&](std::string_view& line) {
            if (next == lines.size()) return false;
            line = lines[next++];
            return true;
        };
        c_xml filtered(source, "linearGradient");
        Lines rest = lines;
        c_xml built(rest);
        built.EraseRekordIfNameNotMatch("linearGradient");
        built.EraseRekordIfDontHaveChild();
        EXPECT_EQ(Describe(filtered), Describe(built)) << lines[2];
        EXPECT_EQ(next, lines.size() - rest.size()) << lines[2];
    }
}

TEST(ElementTree, CopiesAreDeepAndIndependent) {
    Lines lines = kWorkedExample;
    c_xml root(lines);
    c_xml copy = root;
    copy.childs[0].childs[0].values[0].value = "changed";
    copy.childs[0].childs.pop_back();
    EXPECT_EQ(root.childs[0].childs.size(), 2u);
    EXPECT_EQ(root.childs[0].childs[0].values[0].value, "stop-color:#ff0000;stop-opacity:1;");
    c_xml assigned = copy;
    assigned = root;
    EXPECT_EQ(Describe(assigned), Describe(root));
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
    c_xml root(lines);
    EXPECT_TRUE(lines.empty());
    std::size_t levels = 0;
    for (const c_xml* e = &root; !e->childs.empty(); e = &e->childs.front()) ++levels;
    // The unmatched "</defs>" ends up as the innermost child.
    EXPECT_EQ(levels, depth + 1);
    c_xml copy = root;
    copy.EraseRekordIfNameNotMatch("linearGradient");
    EXPECT_TRUE(copy.childs.empty());
    root.EraseRekordIfDontHaveChild();
    EXPECT_EQ(root.childs.size(), 1u);
}

TEST(ElementTree, FindValueIndexGivesTheFirstMatchOrMinusOne) {
    Lines lines = {"<g", "id=\"a\"", "x=\"1\"", "id=\"b\"/>"};
    c_xml g(lines);
    EXPECT_EQ(g.FindValueIndex("id"), 0);
    EXPECT_EQ(g.FindValueIndex("x"), 1);
    EXPECT_EQ(g.FindValueIndex("ID"), -1);
    Lines bare = {"<g"};
    EXPECT_EQ(c_xml(bare).FindValueIndex("id"), -1);
}

TEST(ElementTree, NameFilterKeepsExactMatchesInOrder) {
    c_xml root = [] {
        // One element per line, as in a drawing.
        // clang-format off
        Lines lines = {"<defs", ">",
                       "<linearGradient", "id=\"1\"/>",
                       "<radialGradient", "id=\"2\"/>",
                       "<radialGradient", "id=\"3\"/>",
                       "<LinearGradient", "id=\"4\"/>",
                       "<linearGradient", "id=\"5\"/>",
                       "</defs>"};
        // clang-format on
        return c_xml(lines);
    }();
    root.EraseRekordIfNameNotMatch("linearGradient");
    EXPECT_EQ(Describe(root), "defs[=]{linearGradient[id=1] linearGradient[id=5]}");
}

TEST(ElementTree, ChildlessFilterLooksAtChildrenOnly) {
    c_xml root = [] {
        // One element per line, as in a drawing.
        // clang-format off
        Lines lines = {"<defs", ">",
                       "<a", "id=\"records only\"/>",
                       "<b", ">", "<s", "/>", "</b>",
                       "<c", "/>",
                       "<d", "/>",
                       "</defs>"};
        // clang-format on
        return c_xml(lines);
    }();
    root.EraseRekordIfDontHaveChild();
    EXPECT_EQ(Describe(root), "defs[=]{b[=]{s[=]}}");
}

TEST(ElementTree, ListingsWriteLineEndsBeforeEachLine) {
    // One element per line, as in a drawing.
    // clang-format off
    Lines lines = {"<defs", ">",
                   "<linearGradient", "id=\"a\"", "id=\"b\">", "<stop", "/>", "<x", "/>", "</linearGradient>",
                   "<linearGradient", "href=\"#a\">", "<stop", "/>", "</linearGradient>",
                   "</defs>"};
    // clang-format on
    c_xml root(lines);
    {
        CaptureStdout out;
        root.WriteChildsValue("id");
        EXPECT_EQ(out.Text(),
                  "\nNazwa gradientu: a\nNazwa gradientu: b\nLiczba punktow: 2"
                  "\nLiczba punktow: 1");
    }
    {
        CaptureStdout out;
        root.WriteChildsValues();
        EXPECT_EQ(out.Text(), "\nlinearGradient\nid=a\nid=b\nlinearGradient\nhref=#a");
    }
    Lines single = {"<stop"};
    c_xml leaf(single);
    CaptureStdout out;
    leaf.WriteChildsValue("id");
    leaf.WriteChildsValues();
    EXPECT_EQ(out.Text(), "");
}

}  // namespace
