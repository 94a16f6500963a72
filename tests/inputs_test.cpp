#include "inputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(Inputs, PatternsMatchAsAShellMatchesThem) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"a.svg", "*.svg", true},
        {"a.svgz", "*.svg", false},
        {"a.svg", "a?.svg", false},
        {"ab.svg", "a?.svg", true},
        {"a\xc5\x82.svg", "a?.svg", true},  // one character, two bytes
        {"abc", "*b*", true},
        {"abc", "a*c*", true},
        {"abcbd", "a*b?", true},
        {"ab", "a*b*c", false},
        {"", "*", true},
        {"x", "", false},
        // Any case, as Windows compares names (the one place this runs).
        {"A.SVG", "*.svg", true},
        {"a.svg", "*.SVG", true},
        {"\xc3\xa9.svg", "\xc3\x89*", true},                              // é.svg, É*
        {"\xc5\xbb\xc3\xb3\xc5\x82w.svg", "\xc5\xbc?\xc5\x81W.*", true},  // Żółw.svg, ż?ŁW.*
        {"\xcf\x82.svg", "\xce\xa3.svg", true},                           // ς.svg, Σ.svg
        {"\xc3\xa9.svg", "e*", false},
        {"\xe2\x84\xaa.svg", "?.svg", true},  // the Kelvin sign folds to k, one character still
        {"\xe2\x84\xaa.svg", "k.svg", true},
        {"\xff.svg", "?.SVG", true},  // a byte of no character is one
        {".hidden.svg", "*.svg", false},
        {".hidden.svg", ".*.svg", true},
        {".hidden.svg", "?hidden.svg", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

TEST(Inputs, AFolderGivesItsDrawingsInByteOrder) {
    ScratchFolder folder;
    for (const char* name : {"b.svg", "a.SVGZ", "c.svg.txt", "Z.Svg", "notes.txt", "\xc5\x82.svg", ".svg"}) {
        std::ofstream(folder.Path() / fs::u8path(name)) << "x";
    }
    fs::create_directory(folder.Path() / "sub.svg");  // a folder is no drawing, and none is entered
    folder.Write("sub.svg/inner.svg", "x");
    const std::string prefix = folder.Prefix();
    DrawingList named = DrawingList::InFolder(folder.Path().string(), {false, false});
    std::vector<std::string> paths;
    while (std::optional<NamedDrawing> next = named.Next()) {
        EXPECT_FALSE(next->emptyFolder);
        paths.push_back(next->path);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{prefix + "Z.Svg", prefix + "a.SVGZ", prefix + "b.svg",
                                               prefix + "\xc5\x82.svg"}));

    ScratchFolder empty;
    empty.Write("readme.txt", "x");
    DrawingList none = DrawingList::InFolder(empty.Path().string(), {false, false});
    const std::optional<NamedDrawing> only = none.Next();
    ASSERT_TRUE(only);
    EXPECT_TRUE(only->emptyFolder);
    EXPECT_FALSE(none.Next());
}

TEST(Inputs, WildcardsExpandedWhereTheShellLeavesThem) {
    ScratchFolder folder;
    for (const char* name : {"b1.svg", "a2.svg", "a10.svg", "a.txt", ".a3.svg"}) folder.Write(name, "x");
    fs::create_directory(folder.Path() / "drawings");
    const std::string prefix = folder.Prefix();
    struct Case {
        std::string argument;
        std::vector<std::string> matches;
    };
    // Matches come in byte order, so a10 precedes a2.
    const Case cases[] = {
        {prefix + "*.svg", {prefix + "a10.svg", prefix + "a2.svg", prefix + "b1.svg"}},
        {prefix + "a?.svg", {prefix + "a2.svg"}},
        {prefix + ".*", {prefix + ".a3.svg"}},
        {prefix + "d*", {prefix + "drawings"}},        // a folder too, as a shell gives it
        {prefix + "*.png", {prefix + "*.png"}},        // no match: as given
        {prefix + "x*/a.svg", {prefix + "x*/a.svg"}},  // only the last part is a pattern
        {prefix + "b1.svg", {prefix + "b1.svg"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ArgumentsMatching(c.argument), c.matches) << c.argument;
#ifndef _WIN32
    // A file of that name is that file (Windows allows no such name).
    folder.Write("*.svg", "x");
    // The existing file wins, although the pattern would match others too.
    EXPECT_EQ(ArgumentsMatching(prefix + "*.svg"), std::vector<std::string>{prefix + "*.svg"});
#endif
}

// Every drawing the list gives, as "path" or "path (no drawing)" for a
// folder whose tree holds none; a name that is a folder gone through as the
// run goes through it.
std::vector<std::string> AllOf(DrawingList& list, DrawingList::Options folders) {
    std::vector<std::string> given;
    while (std::optional<NamedDrawing> next = list.Next()) {
        if (!next->emptyFolder && IsFolder(next->path)) {
            DrawingList inFolder = DrawingList::InFolder(next->path, folders);
            for (std::string& drawing : AllOf(inFolder, folders)) given.push_back(std::move(drawing));
        } else {
            given.push_back(next->path + (next->emptyFolder ? " (no drawing)" : ""));
        }
    }
    return given;
}

// Links are made where the platform lets the test make them.
bool LinkFolder(const fs::path& target, const fs::path& link) {
    std::error_code error;
    fs::create_directory_symlink(target, link, error);
    return !error;
}

TEST(DrawingList, RecursiveWalksEachFolderThenItsSubfoldersInByteOrder) {
    ScratchFolder root;
    const fs::path tree = root.Path() / "tree";
    for (const char* folder : {"tree/b/deep", "tree/a", "tree/.hidden", "tree/empty/none", "tree/c", "bare/x/y"}) {
        fs::create_directories(root.Path() / folder);
    }
    for (const char* file : {"tree/z.svg", "tree/B.SVGZ", "tree/.dot.svg", "tree/notes.txt", "tree/b/deep/n.svg",
                             "tree/b/m.svg", "tree/a/k.svg", "tree/.hidden/h.svg", "tree/c/q.svg"}) {
        root.Write(file, "x");
    }
    const bool links = LinkFolder(root.Path() / "tree" / "a", tree / "c" / "to_a") &&
                       LinkFolder(tree, tree / "b" / "deep" / "loop") && LinkFolder(tree / "b", root.Path() / "typed");
    const std::string p = FolderPrefix(tree.string());
    auto in = [](const std::string& folder) { return FolderPrefix(folder); };
    // A folder's drawings first, hidden files among them, then its
    // subfolders; hidden subfolders and links met on the way are not entered.
    const std::vector<std::string> walked = {p + ".dot.svg",        p + "B.SVGZ",
                                             p + "z.svg",           in(p + "a") + "k.svg",
                                             in(p + "b") + "m.svg", in(in(p + "b") + "deep") + "n.svg",
                                             in(p + "c") + "q.svg"};
    DrawingList recursive({tree.string()}, {false, true});
    EXPECT_EQ(AllOf(recursive, {false, true}), walked);

    DrawingList flat({tree.string()}, {false, false});
    EXPECT_EQ(AllOf(flat, {false, false}), (std::vector<std::string>{p + ".dot.svg", p + "B.SVGZ", p + "z.svg"}));

    // A tree without a drawing is one folder without drawings; one given as
    // a link is walked.
    const std::string bare = (root.Path() / "bare").string();
    const std::string b = (tree / "b").string();
    std::vector<std::string> arguments = {bare, b};
    std::vector<std::string> expected = {bare + " (no drawing)", in(b) + "m.svg", in(in(b) + "deep") + "n.svg"};
    if (links) {
        const std::string typed = (root.Path() / "typed").string();
        arguments.push_back(typed);
        expected.push_back(in(typed) + "m.svg");
        expected.push_back(in(in(typed) + "deep") + "n.svg");
    }
    DrawingList named(arguments, {false, true});
    EXPECT_EQ(AllOf(named, {false, true}), expected);
}

TEST(DrawingList, ListedNamesComeAfterTheArgumentsAsTheyAre) {
    ScratchFolder root;
    root.Write("a.svg", "x");
    root.Write("b.svg", "x");
    fs::create_directory(root.Path() / "sub");
    root.Write("sub/c.svg", "x");
    const std::string p = root.Prefix();
    std::vector<std::string> more = {p + "*.svg", p + "sub", "-"};
    std::size_t next = 0;
    DrawingList list({p + "b.svg", p + "*.svg"}, {true, false}, [&]() -> std::optional<std::string> {
        if (next == more.size()) return std::nullopt;
        return more[next++];
    });
    // Only the arguments are matched where wildcards are left to the program.
    EXPECT_EQ(AllOf(list, {true, false}), (std::vector<std::string>{p + "b.svg", p + "a.svg", p + "b.svg", p + "*.svg",
                                                                    FolderPrefix(p + "sub") + "c.svg", "-"}));
    EXPECT_EQ(next, more.size());
}

TEST(NameList, NamesAsFindPrintsThem) {
    struct Case {
        const char* what;
        std::string text;
        bool nullSeparated;
        std::vector<std::string> names;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"line ends", "a.svg\nb c.svg\n", false, {"a.svg", "b c.svg"}},
        {"CR LF, and a CR inside a name stays", "a.svg\r\nb\rc.svg\r\n", false, {"a.svg", "b\rc.svg"}},
        {"empty lines name nothing, the last needs no line end", "\n\r\n\na.svg\n\nb.svg", false, {"a.svg", "b.svg"}},
        {"blanks are part of the name", " a.svg \n", false, {" a.svg "}},
        {"nothing", "", false, {}},
        {"NUL-separated: line ends and CRs are part of names", "a\nb.svg\0c.svg\r\0"s, true, {"a\nb.svg", "c.svg\r"}},
        {"NUL-separated: empty names name nothing", "\0\0a.svg\0\0b.svg"s, true, {"a.svg", "b.svg"}},
    };
    for (const Case& c : cases) {
        std::istringstream stream(c.text);
        NameList list(stream, c.nullSeparated);
        std::vector<std::string> names;
        while (std::optional<std::string> name = list.Next()) names.push_back(*name);
        EXPECT_EQ(names, c.names) << c.what;
    }
}

}  // namespace
