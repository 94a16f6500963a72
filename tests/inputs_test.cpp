#include "inputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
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
    const NamedDrawings named = DrawingsNamedBy(folder.Path().string());
    EXPECT_FALSE(named.emptyFolder);
    EXPECT_EQ(named.paths, (std::vector<std::string>{prefix + "Z.Svg", prefix + "a.SVGZ", prefix + "b.svg",
                                                     prefix + "\xc5\x82.svg"}));

    ScratchFolder empty;
    empty.Write("readme.txt", "x");
    const NamedDrawings none = DrawingsNamedBy(empty.Path().string());
    EXPECT_TRUE(none.emptyFolder);
    EXPECT_TRUE(none.paths.empty());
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
    EXPECT_EQ(ArgumentsMatching(prefix + "*.svg"), std::vector<std::string>{prefix + "*.svg"});
#endif
}

}  // namespace
