#include "platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// The separator stays on the result, so that a file name can be appended directly. A backslash
// separates on Windows only; elsewhere it is an ordinary character of a name, and
// "C:\Tools\tintaro.exe" has no folder part.
TEST(ProgramFolder, CutAfterTheLastSeparator) {
    EXPECT_EQ(FolderPartOf("/opt/tintaro/bin/tintaro"), "/opt/tintaro/bin/");
    EXPECT_EQ(FolderPartOf("./tintaro"), "./");
    EXPECT_EQ(FolderPartOf("/tintaro"), "/");
    EXPECT_EQ(FolderPartOf("dir/"), "dir/");
    // Found on PATH: the files go to the current folder.
    EXPECT_EQ(FolderPartOf("tintaro"), "");
    EXPECT_EQ(FolderPartOf(""), "");
    EXPECT_EQ(FolderPartOf(nullptr), "");
#ifdef _WIN32
    EXPECT_EQ(FolderPartOf("C:\\Tools\\tintaro.exe"), "C:\\Tools\\");
    EXPECT_EQ(FolderPartOf("C:\\Tools/bin\\x/tintaro.exe"), "C:\\Tools/bin\\x/");
#else
    EXPECT_EQ(FolderPartOf("C:\\Tools\\tintaro.exe"), "");
#endif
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

#ifdef _WIN32
// The wide command line parsed as the C run-time parses the narrow one: the
// test's own arguments are ASCII, so both must agree.
TEST(ProgramArguments, TakenFromTheWideCommandLine) {
    std::vector<std::string> narrow(__argv, __argv + __argc);
    EXPECT_EQ(ProgramArguments(0, nullptr), narrow);
}
#endif

// What kill -9 left goes once a day old by the folder's clock; another file
// named so, a younger one and one with a second link stay, and the file the
// folder's clock was read from is gone too.
TEST(OutputFolder, SweepRemovesOnlyWhatARunLeft) {
#ifdef _WIN32
    const std::string stale = ".tintaro-12-0", fresh = ".tintaro-12-1", twin = ".tintaro-12-2",
                      twinLink = ".tintaro-12-3";
#else
    const std::string stale = ".tintaro-Stale1", fresh = ".tintaro-Fresh1", twin = ".tintaro-Twin01",
                      twinLink = ".tintaro-Twin02";
#endif
    const std::string otherName = ".tintaro-notes";
    ScratchFolder folder;
    const auto now = fs::file_time_type::clock::now();
    const auto days = [now](int count) { return now - std::chrono::hours(24 * count); };
    for (const std::string& name : {stale, fresh, twin, otherName}) folder.Write(name, "left\n");
    fs::create_hard_link(folder.Path() / twin, folder.Path() / twinLink);
    fs::last_write_time(folder.Path() / stale, days(2));
    fs::last_write_time(folder.Path() / fresh, now - std::chrono::hours(23));
    fs::last_write_time(folder.Path() / twin, days(30));
    fs::last_write_time(folder.Path() / otherName, days(30));
    OutputFolder(folder.Prefix()).RemoveStaleTemporaries();
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.Path())) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{fresh, twin, twinLink, otherName}));
}

#ifndef _WIN32
TEST(WriteFile, ReplacementKeepsThePermissionsOfTheOldFile) {
    ScratchFolder folder;
    std::string path = folder.Write("a.ggr", "old");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(OutputFolder(folder.Prefix()).Write("a.ggr", "new"));
    EXPECT_EQ(ReadWholeFile(path), "new");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}
#endif

}  // namespace
