#include "platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(ProgramFolder, CutAfterTheLastSeparator) {
    EXPECT_EQ(ProgramFolderPrefix("/opt/tintaro/bin/tintaro"), "/opt/tintaro/bin/");
    EXPECT_EQ(ProgramFolderPrefix("./tintaro"), "./");
    EXPECT_EQ(ProgramFolderPrefix("/tintaro"), "/");
    EXPECT_EQ(ProgramFolderPrefix("dir/"), "dir/");
    // Found on PATH: the files go to the current folder.
    EXPECT_EQ(ProgramFolderPrefix("tintaro"), "");
    EXPECT_EQ(ProgramFolderPrefix(""), "");
    EXPECT_EQ(ProgramFolderPrefix(nullptr), "");
#ifdef _WIN32
    EXPECT_EQ(ProgramFolderPrefix("C:\\Tools\\tintaro.exe"), "C:\\Tools\\");
    EXPECT_EQ(ProgramFolderPrefix("C:\\Tools/bin\\x/tintaro.exe"), "C:\\Tools/bin\\x/");
#else
    EXPECT_EQ(ProgramFolderPrefix("C:\\Tools\\tintaro.exe"), "");
#endif
}

TEST(InputFile, OnlyReadableFilesOpen) {
    ScratchFolder folder;
    InputFile file;
    EXPECT_FALSE(file.Open(folder.Path().string().c_str()));
    EXPECT_FALSE(file.Open((folder.Path() / "missing").string().c_str()));
    EXPECT_FALSE(file.Open(""));
    EXPECT_TRUE(file.Open(folder.Write("a.svg", "x").c_str()));
}

TEST(InputFile, ReadsLinesInPlace) {
    ScratchFolder folder;
    // Longer than one read chunk, so a line spans two reads.
    std::string longLine(200000, 'x');
    InputFile file;
    ASSERT_TRUE(file.Open(folder.Write("a.svg", "one\r\n\n" + longLine + "\r\nshort\ntail").c_str()));
    std::string_view line;
    for (std::string_view want : {"one", "", longLine.c_str(), "short", "tail"}) {
        ASSERT_TRUE(file.ReadLine(line));
        EXPECT_EQ(line, want);
    }
    // The end was met: the leftover line is still readable.
    EXPECT_FALSE(file.ReadLine(line));
    EXPECT_EQ(line, "tail");
}

TEST(ConsoleWord, SkipsBlanksAndTakesAtMost255Characters) {
    struct Case {
        std::string input;
        std::string word;
    };
    const Case cases[] = {
        {"  \t\n\npath.svg rest", "path.svg"},          {"path.svg", "path.svg"}, {"", ""}, {" \n\t ", ""},
        {std::string(300, 'a'), std::string(255, 'a')},
    };
    for (const Case& c : cases) {
        std::istringstream typed(c.input);
        std::streambuf* previous = std::cin.rdbuf(typed.rdbuf());
        std::string word = ReadConsoleWord();
        std::cin.rdbuf(previous);
        std::cin.clear();
        EXPECT_EQ(word, c.word) << c.input;
    }
}

TEST(Utf16, ConvertsBothWaysAndKeepsLoneSurrogates) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"fade", u"fade"},
        {"z\xc5\x82oty \xe2\x82\xac", u"z\u0142oty \u20ac"},
        {"\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", u"\xd83d\xde00\xdbff\xdfff"},
        // Lone surrogates and a pair in the wrong order, as Windows names may hold them.
        {"a\xed\xa0\x80", u"a\xd800"},
        {"\xed\xbf\xbf"
         "b",
         u"\xdfff"
         "b"},
        {"\xed\xb0\x80\xed\xa0\x80", u"\xdc00\xd800"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::Utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(os::Utf8FromUtf16(c.utf16), c.utf8) << c.utf8;
    }
    // Any sequence of UTF-16 units comes back unchanged.
    const char16_t units[] = {u'a',   u'/',   0x7f,   0x80,   0x7ff,  0x800,  0xd7ff,
                              0xd800, 0xdbff, 0xdc00, 0xdfff, 0xe000, 0xfffd, 0xffff};
    std::mt19937 random(11);
    for (int n = 0; n < 2000; ++n) {
        std::u16string text;
        for (std::size_t length = random() % 8; length > 0; --length) text += units[random() % std::size(units)];
        EXPECT_EQ(os::Utf16FromUtf8(os::Utf8FromUtf16(text)), text);
    }
}

TEST(Utf16, BytesOfNoCharacterBecomeReplacementCharacters) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"\xff", u"\xfffd"},
        {"a\x80"
         "b",
         u"a\xfffd"
         "b"},
        {"\xc0\xaf", u"\xfffd\xfffd"},                      // overlong
        {"\xe0\x80\xaf", u"\xfffd\xfffd\xfffd"},            // overlong
        {"\xf4\x90\x80\x80", u"\xfffd\xfffd\xfffd\xfffd"},  // above U+10FFFF
        {"\xe2\x82", u"\xfffd\xfffd"},                      // cut short
        {"\xe2\x82"
         "a",
         u"\xfffd\xfffd"
         "a"},
    };
    for (const auto& [utf8, utf16] : cases) EXPECT_EQ(os::Utf16FromUtf8(utf8), utf16) << utf8;
}

#ifdef _WIN32
// The wide command line parsed as the C run-time parses the narrow one: the
// test's own arguments are ASCII, so both must agree.
TEST(ProgramArguments, TakenFromTheWideCommandLine) {
    std::vector<std::string> narrow(__argv, __argv + __argc);
    EXPECT_EQ(ProgramArguments(0, nullptr), narrow);
}
#endif

#ifndef _WIN32
TEST(WriteFile, ReplacementKeepsThePermissionsOfTheOldFile) {
    ScratchFolder folder;
    std::string path = folder.Write("a.ggr", "old");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(WriteFileReplacing(path, "new"));
    EXPECT_EQ(ReadWholeFile(path), "new");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}
#endif

}  // namespace
