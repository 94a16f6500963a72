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

TEST(Console, ControlCharactersAreShownNotSent) {
    const std::pair<std::string, std::string> cases[] = {
        {"fade", "fade"},
        {"z\xc5\x82oty \xe2\x82\xac", "z\xc5\x82oty \xe2\x82\xac"},
        {"\x1b(0\x1b[?25l", "\\x1B(0\\x1B[?25l"},
        {"a\tb\nc\rd\x7f", "a\\x09b\\x0Ac\\x0Dd\\x7F"},
        {std::string("nul\0", 4), "nul\\x00"},
        // C1 controls, as UTF-8 characters and as lone bytes.
        {"\xc2\x9b"
         "31m \xc2\x85 \xc2\xa0",
         "\\x9B31m \\x85 \xc2\xa0"},
        {"\x9b"
         "31m \xe9",
         "\\x9B31m \xe9"},
        // Bidirectional controls, each kind and the ends of the ranges; their
        // neighbours are shown as they are.
        {"a\xd8\x9c b\xe2\x80\x8e\xe2\x80\x8f c\xe2\x80\xaa\xe2\x80\xae d\xe2\x81\xa6\xe2\x81\xa9",
         "a\\u061C b\\u200E\\u200F c\\u202A\\u202E d\\u2066\\u2069"},
        {"\xd8\x9b\xd8\x9d \xe2\x80\x8d\xe2\x80\x90 \xe2\x80\xa9\xe2\x80\xaf \xe2\x81\xa5\xe2\x81\xaa",
         "\xd8\x9b\xd8\x9d \xe2\x80\x8d\xe2\x80\x90 \xe2\x80\xa9\xe2\x80\xaf \xe2\x81\xa5\xe2\x81\xaa"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(ForTerminal(text), shown) << text;
}

TEST(OutputFolder, PrefixEndsInOneSeparator) {
    EXPECT_EQ(FolderPrefix(""), "");
#ifdef _WIN32
    EXPECT_EQ(FolderPrefix("out"), "out\\");
    EXPECT_EQ(FolderPrefix("C:\\out\\"), "C:\\out\\");
#else
    EXPECT_EQ(FolderPrefix("out"), "out/");
#endif
    EXPECT_EQ(FolderPrefix("out/"), "out/");
    ScratchFolder folder;
    EXPECT_TRUE(IsFolder(folder.Path().string()));
    EXPECT_FALSE(IsFolder(folder.Write("file", "x")));
    EXPECT_FALSE(IsFolder((folder.Path() / "missing").string()));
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
    // Longer than three reads, so that it is gathered over several, and a
    // line split exactly by the end of the first read.
    const std::string longLine(3 * InputFile::kReadSize + 5, 'x');
    const std::string head = "one\r\n\n";
    const std::string split(InputFile::kReadSize - head.size() - 3, 'y');
    InputFile file;
    ASSERT_TRUE(file.Open(folder.Write("a.svg", head + split + "\nsplit\n" + longLine + "\r\nshort\ntail").c_str()));
    std::string_view line;
    for (std::string_view want :
         {std::string_view("one"), std::string_view(), std::string_view(split), std::string_view("split"),
          std::string_view(longLine), std::string_view("short"), std::string_view("tail")}) {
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
