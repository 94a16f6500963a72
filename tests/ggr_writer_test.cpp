/*
 * Checks gradients on their way from parsed elements to gradient files on disk. The tables compare
 * the text from GGRText and CreateGGRFile with literal strings, while WriteAll and WriteAlone push
 * such texts through a Destination and a WriterPool into a scratch folder, which the tests then
 * list and read back. Texts in memory end their lines with \n, so an expectation for bytes on disk
 * first goes through WithPlatformLineEndsForTest. A gradient's id feeds two things with separate
 * rules: the Name line of the text and, through PlainFileName, the name of the file.
 */
#include "ggr_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "file_names.h"
#include "test_support.h"
#include "writers.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The offset comes first here but last in pt, and opacity follows blue in both: Decoded(0.2, 1, 0,
// 0, 0.5) is pt(1, 0, 0, 0.5, 0.2).
pt Decoded(double offset, double r, double g, double b, double opacity) { return pt(r, g, b, opacity, offset); }

// Two stops at 0 and 1 make one segment: left, middle and right position, then red, green, blue
// and alpha at the left end and at the right end, then the closing zeros. The byte 0x80 is 128 /
// 255 = 0.501961. With exactly two stops the line ends in two zeros, 13 columns in all.
const std::string kFade =
    "GIMP Gradient\nName: fade\n1\n"
    "0.000000 0.500000 1.000000 1.000000 0.501961 0.000000 1.000000 0.000000 0.000000 0.501961 0.250000 0 0\n";
// Three stops make two segments, and the colour at 0.3 stands twice, as the right end of the first
// and the left end of the second. Middles are halfway: (0.3 + 1) / 2 = 0.65. The bytes of #336699
// are 51, 102 and 153, so 0.2, 0.4 and 0.6. Not being a two-stop gradient, each line ends in four
// zeros.
const std::string kBand =
    "GIMP Gradient\nName: band\n2\n"
    "0.000000 0.150000 0.300000 0.000000 0.000000 0.000000 1.000000 0.200000 0.400000 0.600000 0.800000 0 0 0 0\n"
    "0.300000 0.650000 1.000000 0.200000 0.400000 0.600000 0.800000 1.000000 1.000000 1.000000 1.000000 0 0 0 0\n";

// The definitions block of a drawing holding fade and band, as stop elements.
c_xml FadeAndBand() {
    // One element per line, as in a drawing.
    // clang-format off
    std::vector<std::string> lines = {
        "<defs", ">",
        "<linearGradient", "id=\"fade\">",
        "<stop", "style=\"stop-color:#ff8000;stop-opacity:1\"", "offset=\"0\"", "id=\"a\"/>",
        "<stop", "style=\"stop-color:#000080;stop-opacity:0.25\"", "offset=\"1\"", "id=\"b\"/>",
        "</linearGradient>",
        "<linearGradient", "id=\"band\">",
        "<stop", "style=\"stop-color:#000000;stop-opacity:1\"", "offset=\"0\"", "id=\"c\"/>",
        "<stop", "style=\"stop-color:#336699;stop-opacity:0.8\"", "offset=\"0.3\"", "id=\"d\"/>",
        "<stop", "style=\"stop-color:#ffffff;stop-opacity:1\"", "offset=\"1\"", "id=\"e\"/>",
        "</linearGradient>",
        "</defs>"};
    // clang-format on
    return TreeOfLines(lines);
}

// A root whose children are gradients with the given id lines and one stop each.
c_xml GradientsWithIds(const std::vector<std::string>& idLines) {
    // An id line is raw attribute text with its quotes, and the tag is closed on that same line.
    // Passing another attribute, such as name="no id", therefore gives a gradient without an id.
    std::vector<std::string> lines = {"<defs", ">"};
    for (const std::string& idLine : idLines) {
        lines.insert(lines.end(), {"<linearGradient", idLine + ">", "<stop", "/>", "</linearGradient>"});
    }
    lines.push_back("</defs>");
    return TreeOfLines(lines);
}

// A file as the run writes it: its name, and what went wrong.
struct Written {
    // The name Destination chose, which can carry a number, as in twin-2.ggr.
    std::string name;
    // Zero when the file was written, and also when no ticket was given because there was nothing
    // to wait for.
    std::error_code error;
    // Comparing error codes compares category as well as value, so an expectation made from
    // std::errc matches only an error in the generic category.
    bool operator==(const Written& other) const { return name == other.name && error == other.error; }
};

// The gradients of root that have ids written into a destination of their
// own, in order, as a run writes them.
std::vector<Written> WriteAll(const c_xml& root, const std::string& prefix, unsigned writers = 1) {
    WriterPool pool(writers);
    Destination destination(prefix);
    // Every text is handed over before the first outcome is asked for, so with several writers the
    // jobs can overlap and their order can matter.
    std::vector<Destination::Handed> handed;
    for (std::int32_t i = 0; static_cast<std::size_t>(i) < root.childs.size(); ++i) {
        std::optional<GradientFile> file = CreateGGRFile(root, i);
        // Children without an id are skipped, so the result can be shorter than root.childs and
        // its indexes need not match those of the children.
        if (file && file->id) handed.push_back(destination.Write(PlainFileName(*file->id), file->text, pool));
    }
    std::vector<Written> written;
    for (const Destination::Handed& file : handed) {
        // No ticket counts as success. With a ticket, the result of Outcome is dereferenced
        // unchecked, so the call with true has to give a value.
        std::error_code error = file.ticket ? *pool.Outcome(*file.ticket, true) : std::error_code();
        // Results are settled in the order the files were handed over, once per entry, so a name
        // shared by two gradients is settled twice.
        destination.files.Settle(file.name, !error);
        written.push_back({file.name, error});
    }
    return written;
}

// One gradient written alone; true when its file was written.
bool WriteAlone(const c_xml& root, std::int32_t index, const std::string& prefix) {
    WriterPool pool(1);
    Destination destination(prefix);
    // The result and its id are used unchecked: the index must be in range and the gradient must
    // have an id.
    std::optional<GradientFile> file = CreateGGRFile(root, index);
    Destination::Handed handed = destination.Write(PlainFileName(*file->id), file->text, pool);
    // An error code converts to true when its value is not zero, so the negation means the write
    // succeeded.
    return !handed.ticket || !*pool.Outcome(*handed.ticket, true);
}

// Lists direct entries only, folders included. Directory iteration has no set order, hence the
// sort, which goes by bytes: TWIN-3.ggr comes before twin-2.ggr because capitals sort first, and
// that before twin.ggr because '-' sorts before '.'.
std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(GGRFile, WorkedExamplesByteForByte) {
    ScratchFolder folder;
    c_xml root = FadeAndBand();
    // The text is checked before anything is written, so a failure here points at the formatting
    // and not at the writing.
    EXPECT_EQ(CreateGGRFile(root, 0)->text, kFade);
    EXPECT_EQ(*CreateGGRFile(root, 1)->id, "band");
    EXPECT_EQ(WriteAll(root, folder.Prefix()), (std::vector<Written>{{"fade.ggr", {}}, {"band.ggr", {}}}));
    EXPECT_EQ(ReadWholeFile(folder.Path() / "fade.ggr"), WithPlatformLineEndsForTest(kFade));
    EXPECT_EQ(ReadWholeFile(folder.Path() / "band.ggr"), WithPlatformLineEndsForTest(kBand));
}

// A segment line from its three positions and the colours (red, green, blue,
// alpha) at its two ends, for a gradient of two stops (13 columns) or not (15).
std::string Line(const std::string& positions, const std::string& left, const std::string& right, bool twoStops) {
    // Three positions and two colours of four numbers make 11 columns; the zeros bring them to 13
    // or 15.
    return positions + " " + left + " " + right + (twoStops ? " 0 0\n" : " 0 0 0 0\n");
}

const std::string kBlack = "0.000000 0.000000 0.000000 1.000000";
const std::string kWhite = "1.000000 1.000000 1.000000 1.000000";
// Its alpha of one half differs from that of the other two colours, so an alpha taken from the
// wrong stop shows up.
const std::string kRed = "1.000000 0.000000 0.000000 0.500000";

// Offsets are first brought into [0, 1], with NaN as 0, and made non-decreasing. If the first is
// then above 0 or the last below 1, a flat segment in that end's colour fills the gap. For offsets
// 0.2 and 1 that gives 0 to 0.2 in plain black, then 0.2 to 1 with its middle at 0.6. The column
// count follows the number of stops, not of segments, so these added lines keep 13 columns for two
// stops.
TEST(GGRFile, SegmentsSpanZeroToOne) {
    struct Case {
        const char* label;
        // Only offsets are corrected. Colours and opacities pass through even outside [0, 1]: -16
        // / 255 prints as -0.062745 and an opacity of 50 as 50.000000.
        std::vector<pt> stops;
        std::string segments;  // the count line and the segment lines
    };
    const double nan = std::nan("");
    const Case cases[] = {
        // One flat segment, as GIMP makes of a swatch.
        {"one stop", {Decoded(0.5, 1, 0, 0, 0.5)}, "1\n" + Line("0.000000 0.500000 1.000000", kRed, kRed, false)},
        {"spanning, two stops",
         {Decoded(0, 0, 0, 0, 1), Decoded(1, 1, 1, 1, 1)},
         "1\n" + Line("0.000000 0.500000 1.000000", kBlack, kWhite, true)},
        {"spanning, three stops",
         {Decoded(0, 0, 0, 0, 1), Decoded(0.5, 1, 0, 0, 0.5), Decoded(1, 1, 1, 1, 1)},
         "2\n" + Line("0.000000 0.250000 0.500000", kBlack, kRed, false) +
             Line("0.500000 0.750000 1.000000", kRed, kWhite, false)},
        {"short of 0",
         {Decoded(0.2, 0, 0, 0, 1), Decoded(1, 1, 1, 1, 1)},
         "2\n" + Line("0.000000 0.100000 0.200000", kBlack, kBlack, true) +
             Line("0.200000 0.600000 1.000000", kBlack, kWhite, true)},
        {"short of 1",
         {Decoded(0, 0, 0, 0, 1), Decoded(0.8, 1, 1, 1, 1)},
         "2\n" + Line("0.000000 0.400000 0.800000", kBlack, kWhite, true) +
             Line("0.800000 0.900000 1.000000", kWhite, kWhite, true)},
        {"short of both, two stops: 13 columns in every line",
         {Decoded(0.2, 0, 0, 0, 1), Decoded(0.8, 1, 1, 1, 1)},
         "3\n" + Line("0.000000 0.100000 0.200000", kBlack, kBlack, true) +
             Line("0.200000 0.500000 0.800000", kBlack, kWhite, true) +
             Line("0.800000 0.900000 1.000000", kWhite, kWhite, true)},
        {"short of both, three stops",
         {Decoded(0.2, 0, 0, 0, 1), Decoded(0.5, 1, 0, 0, 0.5), Decoded(0.8, 1, 1, 1, 1)},
         "4\n" + Line("0.000000 0.100000 0.200000", kBlack, kBlack, false) +
             Line("0.200000 0.350000 0.500000", kBlack, kRed, false) +
             Line("0.500000 0.650000 0.800000", kRed, kWhite, false) +
             Line("0.800000 0.900000 1.000000", kWhite, kWhite, false)},
        // Each position is raised to the largest before it: zero-width segments.
        {"backwards",
         {Decoded(0.8, 0, 0, 0, 1), Decoded(0.2, 1, 0, 0, 0.5), Decoded(0.5, 1, 1, 1, 1)},
         "4\n" + Line("0.000000 0.400000 0.800000", kBlack, kBlack, false) +
             Line("0.800000 0.800000 0.800000", kBlack, kRed, false) +
             Line("0.800000 0.800000 0.800000", kRed, kWhite, false) +
             Line("0.800000 0.900000 1.000000", kWhite, kWhite, false)},
        {"backwards from 1",
         {Decoded(1, 0, 0, 0, 1), Decoded(0, 1, 1, 1, 1)},
         "2\n" + Line("0.000000 0.500000 1.000000", kBlack, kBlack, true) +
             Line("1.000000 1.000000 1.000000", kBlack, kWhite, true)},
        {"NaN is 0",
         {Decoded(nan, 0, 0, 0, 1), Decoded(1, 1, 1, 1, 1)},
         "1\n" + Line("0.000000 0.500000 1.000000", kBlack, kWhite, true)},
        {"NaN after a position is raised to it",
         {Decoded(0, 0, 0, 0, 1), Decoded(0.5, 1, 0, 0, 0.5), Decoded(-nan, 1, 1, 1, 1)},
         "3\n" + Line("0.000000 0.250000 0.500000", kBlack, kRed, false) +
             Line("0.500000 0.500000 0.500000", kRed, kWhite, false) +
             Line("0.500000 0.750000 1.000000", kWhite, kWhite, false)},
        {"-0 is written as 0",
         {Decoded(-0.0, 0, 0, 0, 1), Decoded(1, 1, 1, 1, 1)},
         "1\n" + Line("0.000000 0.500000 1.000000", kBlack, kWhite, true)},
        {"below 0",
         {Decoded(-3, 0, 0, 0, 1), Decoded(0.5, 1, 1, 1, 1)},
         "2\n" + Line("0.000000 0.250000 0.500000", kBlack, kWhite, true) +
             Line("0.500000 0.750000 1.000000", kWhite, kWhite, true)},
        {"beyond 1",
         {Decoded(0, 0, 0, 0, 1), Decoded(25, 1, 0, 0, 0.5), Decoded(HUGE_VAL, 1, 1, 1, 1)},
         "2\n" + Line("0.000000 0.500000 1.000000", kBlack, kRed, false) +
             Line("1.000000 1.000000 1.000000", kRed, kWhite, false)},
        {"all beyond 1",
         {Decoded(1e300, 0, 0, 0, 1), Decoded(2, 1, 1, 1, 1)},
         "2\n" + Line("0.000000 0.500000 1.000000", kBlack, kBlack, true) +
             Line("1.000000 1.000000 1.000000", kBlack, kWhite, true)},
        {"all at 0",
         {Decoded(0, 0, 0, 0, 1), Decoded(-1, 1, 1, 1, 1)},
         "2\n" + Line("0.000000 0.000000 0.000000", kBlack, kWhite, true) +
             Line("0.000000 0.500000 1.000000", kWhite, kWhite, true)},
        {"one stop, NaN", {Decoded(nan, 1, 0, 0, 0.5)}, "1\n" + Line("0.000000 0.500000 1.000000", kRed, kRed, false)},
        {"one stop beyond 1",
         {Decoded(7, 1, 0, 0, 0.5)},
         "1\n" + Line("0.000000 0.500000 1.000000", kRed, kRed, false)},
        {"five stops, colours as decoded",
         {Decoded(0, -16 / 255.0, 0, 0, 50), Decoded(0.25, 2, 0, 0, 1), Decoded(0.5, 0, 0, 0, 1),
          Decoded(0.75, 0, 0, 0, 1), Decoded(1, 0, 0, 0, 1)},
         "4\n" +
             Line("0.000000 0.125000 0.250000", "-0.062745 0.000000 0.000000 50.000000",
                  "2.000000 0.000000 0.000000 1.000000", false) +
             Line("0.250000 0.375000 0.500000", "2.000000 0.000000 0.000000 1.000000", kBlack, false) +
             Line("0.500000 0.625000 0.750000", kBlack, kBlack, false) +
             Line("0.750000 0.875000 1.000000", kBlack, kBlack, false)},
        {"no stops", {}, "0\n"},
    };
    // The header is the same for each case, so the table holds just the count line and what
    // follows it.
    for (const Case& c : cases) EXPECT_EQ(GGRText("g", c.stops), "GIMP Gradient\nName: g\n" + c.segments) << c.label;
}

TEST(GGRFile, HugeValuesPrintInFull) {
    std::string text = GGRText("big", {Decoded(0, 1e20, 0, 0, 1), Decoded(1, 0, 0, 0, 1e300)});
    // The first "1\n" is the count line, since neither the header nor the name big contains one; a
    // name ending in 1 would break this search.
    std::string line = text.substr(text.find("1\n") + 2);
    // 1e20 is exactly representable as a double, so its digits can be written out here.
    const std::string start = "0.000000 0.500000 1.000000 100000000000000000000.000000 ";
    EXPECT_EQ(line.substr(0, start.size()), start);
    // Numbers are printed with six decimals, so bare zeros between blanks occur only in the
    // closing columns.
    std::size_t end = line.find(" 0 0\n");
    ASSERT_NE(end, std::string::npos);
    // Cuts out the last number before the closing zeros: from just after the blank in front of it
    // up to end.
    std::string opacity = line.substr(line.rfind(' ', end - 1) + 1, end - line.rfind(' ', end - 1) - 1);
    EXPECT_EQ(opacity.size(), 301u + 7u);  // 1e300: 301 digits, the point, six decimals
    // The double nearest to 1e300 is not exactly that power of ten, so only its length, first
    // digits and decimals are checked.
    EXPECT_EQ(opacity.substr(0, 2), "10");
    EXPECT_EQ(opacity.substr(opacity.size() - 7), ".000000");
    EXPECT_EQ(line.substr(line.size() - 5), " 0 0\n");
}

TEST(GGRFile, ValuesRoundAsPrintfDoes) {
    // Exact binary ties round to even; the sign of zero and of tiny negative colours stays.
    std::string text = GGRText("t", {Decoded(0, -0.0, -1e-9, 0.0234375, 0.0078125), Decoded(1, 0, 0, 0, 1)});
    // The two ties go opposite ways: 0.0234375 rises to 0.023438 and 0.0078125 falls to 0.007812,
    // so neither rounding halves up nor cutting off would pass. The 74 characters cover the three
    // positions, the left colour and the first number of the right one. Colours keep a negative
    // zero, whereas positions lose it.
    EXPECT_EQ(text.substr(text.find("1\n") + 2, 74),
              "0.000000 0.500000 1.000000 -0.000000 -0.000000 0.023438 0.007812 0.000000 ");
    // Not finite: spelt the same on every platform, NaN with its sign.
    std::string infinite =
        GGRText("i", {Decoded(0, HUGE_VAL, 0, 0, std::nan("")), Decoded(1, -std::nan(""), 0, 0, -HUGE_VAL)});
    // The search starts at the right position, 1.000000, and runs to the line's end, covering both
    // colours.
    EXPECT_NE(infinite.find(" 1.000000 inf 0.000000 0.000000 nan -nan 0.000000 0.000000 -inf 0 0\n"),
              std::string::npos);
}

// Separators and other characters barred from file names become underscores, and an empty name, a
// leading dot or a Windows device name gets one in front, even with an extension as in con.x.
// Valid UTF-8 letters stay, while stray bytes are replaced one for one: e9, ff and ? give three
// underscores.
TEST(GGRFile, FileNamesStayInTheTargetFolder) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "_.ggr"},
        {"../up", "_.._up.ggr"},
        {"a\\b:c", "a_b_c.ggr"},
        {"NUL", "_NUL.ggr"},
        {"con.x", "_con.x.ggr"},
        {"za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87", "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87.ggr"},
        {"g\xe9\xff?", "g___.ggr"},
    };
    for (const auto& [id, fileName] : cases) {
        ScratchFolder folder;
        // The target is a subfolder, so a name that climbed out with ../ would appear beside it in
        // the outer listing.
        fs::create_directory(folder.Path() / "out");
        c_xml root = GradientsWithIds({"id=\"" + id + "\""});
        // Appending an empty path adds the trailing separator, needed because the prefix is joined
        // directly to the file name.
        EXPECT_TRUE(WriteAlone(root, 0, (folder.Path() / "out" / "").string()));
        EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"out"}) << id;
        EXPECT_EQ(FolderEntries(folder.Path() / "out"), std::vector<std::string>{fileName});
        // The expected text is built from the raw id, which shows that the replacements affect the
        // file name alone. u8path reads the name as UTF-8 whatever the platform's narrow encoding
        // is.
        EXPECT_EQ(ReadWholeFile(fs::u8path(folder.Prefix() + "out/" + fileName)),
                  WithPlatformLineEndsForTest(GGRText(id, DecodeStops(root.childs[0]))));
    }
}

// GIMP refuses a file whose Name line is cut by a line end of the id; the
// file name and the console keep their own rules.
TEST(GGRFile, NameLineIsOneLine) {
    const std::vector<pt> stops = {Decoded(0, 1, 0, 0, 1)};
    // Each carriage return and each line feed becomes one blank, so \r\n leaves two. Otherwise the
    // 3 would stand on a line of its own, where the segment count belongs.
    EXPECT_EQ(GGRText("a\n3\r\nx\r", stops),
              "GIMP Gradient\nName: a 3  x \n1\n"
              "0.000000 0.500000 1.000000 1.000000 0.000000 0.000000 1.000000"
              " 1.000000 0.000000 0.000000 1.000000 0 0 0 0\n");
}

TEST(GGRFile, GradientsWithTheSameIdKeepTheirFiles) {
    ScratchFolder folder;
    // One element per line, as in a drawing: twin three times, the third
    // like the first, and TWIN, which Windows would take for the same name.
    // clang-format off
    std::vector<std::string> lines = {
        "<defs", ">",
        "<linearGradient", "id=\"twin\">", "<stop", "/>", "</linearGradient>",
        "<linearGradient", "id=\"twin\">", "<stop", "/>", "<stop", "/>", "</linearGradient>",
        "<linearGradient", "id=\"twin\">", "<stop", "/>", "</linearGradient>",
        "<linearGradient", "id=\"TWIN\">", "<stop", "/>", "</linearGradient>",
        "</defs>"};
    // clang-format on
    c_xml root = TreeOfLines(lines);
    // Four writers: the third waits for the first, whose bytes it shares.
    EXPECT_EQ(WriteAll(root, folder.Prefix(), 4),
              (std::vector<Written>{{"twin.ggr", {}}, {"twin-2.ggr", {}}, {"twin.ggr", {}}, {"TWIN-3.ggr", {}}}));
    // Four gradients leave three files. TWIN gets the number 3 because its name, compared without
    // case, collides with twin and its own Name line makes its text different.
    EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"TWIN-3.ggr", "twin-2.ggr", "twin.ggr"}));
    // The second gradient (two stops, both at 0) has two segments, the first one.
    EXPECT_EQ(ReadWholeFile(folder.Path() / "twin.ggr"),
              WithPlatformLineEndsForTest(GGRText("twin", DecodeStops(root.childs[0]))));
    // Both files say twin in their Name line; the number is added to the file name only.
    EXPECT_EQ(ReadWholeFile(folder.Path() / "twin-2.ggr"),
              WithPlatformLineEndsForTest(GGRText("twin", DecodeStops(root.childs[1]))));
}

TEST(GGRFile, ReplacesALongerExistingFileWhole) {
    ScratchFolder folder;
    // Longer than the new text, so overwriting in place without truncation would leave a tail of
    // x.
    folder.Write("fade.ggr", std::string(5000, 'x'));
    EXPECT_TRUE(WriteAlone(FadeAndBand(), 0, folder.Prefix()));
    EXPECT_EQ(ReadWholeFile(folder.Path() / "fade.ggr"), WithPlatformLineEndsForTest(kFade));
    // A single entry also shows that no temporary file stays behind.
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"fade.ggr"});
}

TEST(GGRFile, WriteFailuresLeaveNothingBehind) {
    ScratchFolder folder;
    // A folder with the target's name makes the first write fail, while band, written after it,
    // must still succeed.
    fs::create_directory(folder.Path() / "fade.ggr");
    c_xml root = FadeAndBand();
    EXPECT_EQ(WriteAll(root, folder.Prefix()),
              (std::vector<Written>{{"fade.ggr", std::make_error_code(std::errc::is_a_directory)}, {"band.ggr", {}}}));
    std::string missing = (folder.Path() / "missing" / "").string();
    // The missing folder is not created for the caller; the write reports the error instead.
    EXPECT_EQ(WriteAll(root, missing)[0].error, std::make_error_code(std::errc::no_such_file_or_directory));
    // The first WriteAll did write band.ggr. With it gone, the listing shows only the blocking
    // folder, neither leftovers nor a folder called missing.
    fs::remove(folder.Path() / "band.ggr");
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"fade.ggr"});
    EXPECT_TRUE(fs::is_directory(folder.Path() / "fade.ggr"));
    EXPECT_TRUE(fs::is_empty(folder.Path() / "fade.ggr"));
}

TEST(GGRFile, GradientWithoutIdOrOutOfRangeHasNoFile) {
    c_xml root = GradientsWithIds({"name=\"no id\""});
    std::optional<GradientFile> noId = CreateGGRFile(root, 0);
    // Stops the test here on an empty optional, because the next lines dereference it. An index in
    // range without an id gives a result with no id and no text; an index out of range gives no
    // result.
    ASSERT_TRUE(noId);
    EXPECT_FALSE(noId->id);
    EXPECT_EQ(noId->text, "");
    EXPECT_FALSE(CreateGGRFile(root, 1));
    EXPECT_FALSE(CreateGGRFile(root, -1));
}

TEST(GGRFile, EmptyPrefixWritesIntoTheCurrentFolder) {
    ScratchFolder folder;
    // The current folder belongs to the whole process, so it is put back before the check and
    // later tests do not run inside the scratch folder. WriteAlone has its outcome by then, so the
    // relative name was resolved in the right place.
    fs::path before = fs::current_path();
    fs::current_path(folder.Path());
    WriteAlone(FadeAndBand(), 1, "");
    fs::current_path(before);
    EXPECT_EQ(ReadWholeFile(folder.Path() / "band.ggr"), WithPlatformLineEndsForTest(kBand));
}

}  // namespace
