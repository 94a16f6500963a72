#include "line_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

Lines DefsLinesOf(const std::string& content) {
    ScratchFolder folder;
    InputFile file;
    EXPECT_TRUE(file.Open(folder.Write("in.svg", content).c_str()));
    Lines lines;
    DefsLines defsLines(file);
    std::string_view line;
    while (defsLines.Next(line)) lines.emplace_back(line);
    return lines;
}

// Line by line, so that a difference in lines of a megabyte shows its place
// and not the lines.
void ExpectLines(const Lines& got, const Lines& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].size(), want[i].size()) << "line " << i;
        EXPECT_TRUE(got[i] == want[i]) << "line " << i;
    }
}

TEST(ClearText, RemovesLeadingSpacesOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"   <defs", "<defs"}, {"\t<defs", "\t<defs"}, {"  a b  ", "a b  "}, {"    ", ""}, {"", ""}, {" \r", "\r"},
    };
    for (const auto& [line, want] : cases) {
        std::string_view view = line;
        ClearText(view);
        EXPECT_EQ(view, want);
    }
}

TEST(ReadingDefsLines, CollectsFromDefsThroughEndOfDefs) {
    struct Case {
        const char* label;
        std::string content;
        Lines want;
    };
    const Case cases[] = {
        {"block found, closed, trimmed",
         "<svg\n  <defs\n   a=\"1\">\n\n     \n  </defs>\n<after\n",
         {"<defs", "a=\"1\">", "", "", "</defs>"}},
        {"end of defs as the last line without a line feed", "<defs\n</defs>", {"<defs", "</defs>"}},
        {"only the whole trimmed line opens", "<defs>\n<defs id=\"x\">\n\t<defs\n<defs \n<defsx\n", {}},
        {"end of defs before any defs stops reading", "</defs>\n<defs\n</defs>\n", {}},
        {"empty file", "", {}},
        {"a second <defs is an ordinary line", "<defs\n<defs\n</defs>\n", {"<defs", "<defs", "</defs>"}},
        {"unclosed, ends with a line feed: one empty entry", "<defs\n<g\n", {"<defs", "<g", ""}},
        {"unclosed, no final line feed: the last line twice", "<defs\n<g", {"<defs", "<g", "<g"}},
        {"<defs as the last line without a line feed", "<defs", {"<defs", "<defs"}},
        {"<defs as the last line with a line feed", "<defs\n", {"<defs", ""}},
        {"CR LF line ends read like LF", "<svg\r\n <defs\r\n>\r\n </defs>\r\n", {"<defs", ">", "</defs>"}},
        {"only one CR is removed", "<defs\r\r\n</defs>\r\n", {}},
        {"leftover line keeps its remaining CR", "<defs\r\n<g\r\r", {"<defs", "<g\r", "<g\r"}},
        {"a 0x1A byte is an ordinary byte", "<defs\n\x1a\n</defs>\n", {"<defs", "\x1a", "</defs>"}},
    };
    for (const Case& c : cases) EXPECT_EQ(DefsLinesOf(c.content), c.want) << c.label;
}

TEST(ReadingDefsLines, GathersLinesAcrossReads) {
    const std::size_t readSize = InputFile::kReadSize;
    // Longer than three reads, so that it is gathered over several, and a
    // line split exactly by the end of the first read.
    const std::string longLine(3 * readSize + 5, 'x');
    const std::string head = "<defs\r\n\n";
    const std::string split(readSize - head.size() - 3, 'y');
    // The end was met: the leftover line comes once more.
    ExpectLines(DefsLinesOf(head + split + "\nsplit\n" + longLine + "\r\nshort\ntail"),
                {"<defs", "", split, "split", longLine, "short", "tail", "tail"});
}

// Before the block only the start of a line is looked at, wherever the reads
// cut it.
TEST(ReadingDefsLines, FindsTheBlockByLineStartsAcrossReads) {
    const std::size_t readSize = InputFile::kReadSize;
    // A line over two reads long that starts as the end of the block does,
    // then blanks that fill a whole read before a "<defs" cut by the end of
    // the next.
    const std::string first = "</defs>" + std::string(2 * readSize, 'x') + "\n";
    const std::string blanks(3 * readSize - first.size() % readSize - 2, ' ');
    EXPECT_EQ(DefsLinesOf(first + blanks + "<defs\na=\"1\">\n</defs>\n"), (Lines{"<defs", "a=\"1\">", "</defs>"}));
}

// What the scan keeps, built: each gradient as Describe gives it.
std::string Kept(const std::string& content) {
    ScratchFolder folder;
    InputFile file;
    EXPECT_TRUE(file.Open(folder.Write("in.svg", content).c_str()));
    std::string kept;
    for (const c_xml& gradient : ReadLineGradients(file, GradientKinds()).root.childs) {
        kept += (kept.empty() ? "" : " ") + Describe(gradient);
    }
    return kept;
}

// The block's tree built whole from its lines, then filtered: what the scan,
// which holds only what may count, must keep.
std::string BuiltThenFiltered(const std::string& content) {
    const Lines lines = DefsLinesOf(content);
    if (lines.empty()) return "";
    c_xml root = TreeOfLines(lines);
    std::string kept;
    for (const c_xml& child : root.childs) {
        if (GradientKinds().Counts(child)) kept += (kept.empty() ? "" : " ") + Describe(child);
    }
    return kept;
}

std::string Joined(const Lines& lines) {
    std::string content;
    for (const std::string& line : lines) content += line + "\n";
    return content;
}

TEST(ReadingLineGradients, KeepsWhatBuildingThenFilteringKeeps) {
    // Lines longer than a read, so that they are gathered and only their
    // ends and digests are held where nothing kept needs them.
    const std::string huge(2 * InputFile::kReadSize + 7, 'n');
    const std::string hugeOther = huge.substr(1) + "m";
    Lines withOthers = {"<defs", "id=\"d\">",         "<radialGradient", ">",         "<stop",
                        "/>",    "</radialGradient>", "<linearGradient", "id=\"a\">", "<stop",
                        "/>",    "</linearGradient>", "<linearGradient"};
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
        {"<defs", ">", "some text", "x=\"1\">", "<linearGradient", "</defs>"},
        // Only the exact name counts, in order; a gradient counts by its stop
        // children alone, not its records or other children.
        {"<defs",
         ">",
         "<LinearGradient",
         "id=\"4\">",
         "<stop",
         "/>",
         "</LinearGradient>",
         "<linearGradient ",
         "id=\"6\">",
         "<stop",
         "/>",
         "</linearGradient >",
         "<linearGradient",
         "id=\"records only\"/>",
         "<linearGradient",
         ">",
         "<linearGradient",
         "id=\"inner\"/>",
         "<g",
         ">",
         "</g>",
         "<stop",
         "/>",
         "</linearGradient>",
         "<linearGradient",
         "/>",
         "<linearGradient",
         "id=\"no stop\">",
         "<title",
         "/>",
         "<g",
         ">",
         "<stop",
         "/>",
         "</g>",
         "</linearGradient>",
         "</defs>"},
        // Long lines: the block's own record, an element's name with its
        // closing line, a line of the same length that is not its closing
        // line, and a gradient's own long record, which is kept whole.
        {"<defs", "d=\"" + huge + "\">", "<linearGradient", "id=\"" + huge + "\">", "<stop", "/>", "</linearGradient>",
         "</defs>"},
        {"<defs", ">", "<" + huge, ">", "<linearGradient", "id=\"inside\">", "<stop", "/>", "</linearGradient>",
         "</" + huge + ">", "<linearGradient", "id=\"after\">", "<stop", "/>", "</linearGradient>", "</defs>"},
        {"<defs", ">", "<" + huge, ">", "</" + hugeOther + ">", "<linearGradient", "id=\"not a child of defs\">",
         "<stop", "/>", "</linearGradient>", "</defs>"},
        {"<defs", ">", "<" + huge + "\r", ">\r", "</" + huge + ">\r", "<linearGradient\r", "id=\"crlf\">\r", "<stop\r",
         "/>\r", "</linearGradient>\r", "</defs>\r"},
    };
    for (const Lines& lines : cases) {
        const std::string content = Joined(lines);
        const std::string kept = Kept(content);
        EXPECT_TRUE(kept == BuiltThenFiltered(content)) << lines[2].substr(0, 40) << ": " << kept.substr(0, 200);
    }
    EXPECT_EQ(Kept(Joined(cases[6])), "linearGradient[id=" + huge + "]{stop[=]}");
    EXPECT_EQ(Kept(Joined(cases[7])), "linearGradient[id=after]{stop[=]}");
    EXPECT_EQ(Kept(Joined(cases[8])), "");
}

// The block is all of a drawing the line reading sees: its own color is
// what its gradients inherit, the style's before the attribute's, a long
// record of it no matter.
TEST(ReadingLineGradients, TheBlockPassesItsColorOn) {
    const std::string gradient = "<linearGradient\nid=\"a\">\n<stop\n/>\n</linearGradient>\n";
    const std::pair<std::string, std::string> cases[] = {
        {"<defs\n>\n", ""},
        {"<defs\ncolor=\"red\">\n", "red"},
        {"<defs\nstyle=\"fill:none;color:#00ff00\"\ncolor=\"red\">\n", "#00ff00"},
        {"<defs\ncolor=\"inherit\"\nd=\"" + std::string(3 * InputFile::kReadSize, 'x') + "\">\n", ""},
        {"<defs\ncolor=\"blue\" />\n", "blue"},
    };
    for (const auto& [block, colour] : cases) {
        ScratchFolder folder;
        InputFile file;
        ASSERT_TRUE(file.Open(folder.Write("in.svg", block + gradient + "</defs>\n").c_str()));
        EXPECT_EQ(ScanLineGradients(file, GradientKinds()).inheritedColour, colour) << block.substr(0, 40);
    }
}

TEST(ReadingLineGradients, KeepsTheGradientsThatCount) {
    const std::size_t readSize = InputFile::kReadSize;
    // An id over two reads long, and the gradient's closing line cut by the
    // end of a read.
    const std::string head = "<defs\n>\n<linearGradient\nid=\"";
    const std::string afterId = "\">\n<stop\n/>\n";
    const std::string longId(3 * readSize - head.size() - afterId.size() - 5, 'i');
    struct Case {
        const char* label;
        std::string content;
        bool blockFound;
        std::string gradients;
    };
    const Case cases[] = {
        {"no block", "<svg\n<linearGradient\nid=\"a\">\n<stop\n/>\n</linearGradient>\n", false, ""},
        {"no gradient that counts",
         "<defs\n>\n<radialGradient\n>\n<stop\n/>\n</radialGradient>\n<linearGradient\nid=\"a\"/>\n</defs>\n", true,
         ""},
        {"the ones that count, in order, in the editor's layout",
         "<svg\n  <defs\n     id=\"d\">\n    <linearGradient\n       id=\"a\">\n      <stop\n         offset=\"0\"/>\n"
         "    </linearGradient>\n    <radialGradient\n       id=\"r\">\n      <stop\n/>\n    </radialGradient>\n"
         "    <linearGradient\n       id=\"b\">\n      <stop\n/>\n    </linearGradient>\n  </defs>\n",
         true, "linearGradient[id=a]{stop[offset=0]} linearGradient[id=b]{stop[=]}"},
        {"lines across reads", head + longId + afterId + "</linearGradient>\n</defs>\n", true,
         "linearGradient[id=" + longId + "]{stop[=]}"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        InputFile file;
        ASSERT_TRUE(file.Open(folder.Write("in.svg", c.content).c_str()));
        const GradientsRead read = ReadLineGradients(file, GradientKinds());
        EXPECT_EQ(read.blockFound, c.blockFound) << c.label;
        std::string gradients;
        for (const c_xml& gradient : read.root.childs) gradients += (gradients.empty() ? "" : " ") + Describe(gradient);
        EXPECT_TRUE(gradients == c.gradients) << c.label << ": " << gradients.substr(0, 200);
        EXPECT_EQ(read.fault, "") << c.label;
        EXPECT_FALSE(read.cut) << c.label;
    }
}

}  // namespace
