#include "file_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "test_support.h"
#include "writers.h"

namespace {

using namespace std::string_literals;

TEST(FileName, SameOnEveryPlatform) {
    struct Case {
        // A std::string rather than a C string, so that an id can hold a zero byte; the s suffix
        // on "cut\0here" keeps the part after it.
        std::string id;
        std::string name;
    };
    // Replacement works byte by byte, so the length stays: the five bytes C0 AF E0 80 AF give five
    // underscores. The device check looks at the result of that, which is why "NUL:" becomes
    // "NUL_" and needs no prefix. A prefix of '_' is added for a device name, a leading dot or an
    // empty name. COM and LPT count as devices with one digit after them, superscript ones
    // included, so COM10 stays as it is.
    const Case cases[] = {
        {"fade", "fade"},
        {"Verlauf 1.alt", "Verlauf 1.alt"},
        // Bytes that Windows refuses, control bytes included.
        {"a<b>c\"d|e?f*g", "a_b_c_d_e_f_g"},
        {"/etc/x", "_etc_x"},
        {"a\\b", "a_b"},
        {"C:x", "C_x"},
        {"cut\0here"s, "cut_here"},
        {"tab\there\x1f\x7f", "tab_here_\x7f"},
        // UTF-8 stays; every byte of no well-formed character becomes '_'.
        {"za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
         "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
        {"g\xe9\xff", "g__"},                    // Latin-1
        {"\xc0\xaf\xe0\x80\xaf", "_____"},       // overlong forms
        {"\xed\xa0\x80", "___"},                 // a surrogate
        {"\xf4\x90\x80\x80\xf5\x80", "______"},  // above U+10FFFF
        {"\xe2\x82"
         "a\x80",
         "__a_"},  // cut short, a stray continuation byte
        {"end\xe2\x82", "end__"},
        // Devices: the part before the first '.', trailing blanks dropped, any case.
        {"NUL", "_NUL"},
        {"con.x", "_con.x"},
        {"Aux  .ggr", "_Aux  .ggr"},
        {"prn ", "_prn "},
        {"COM0", "_COM0"},
        {"lpt9.a.b", "_lpt9.a.b"},
        {"CONIN$", "_CONIN$"},
        {"conout$.txt", "_conout$.txt"},
        {"COM\xc2\xb9", "_COM\xc2\xb9"},
        {"lpt\xc2\xb3.x", "_lpt\xc2\xb3.x"},
        {"NUL:", "NUL_"},
        {" NUL", " NUL"},
        {"NULL", "NULL"},
        {"COM10", "COM10"},
        {"COM", "COM"},
        {"LPT\xc2\xbc", "LPT\xc2\xbc"},
        {"con\t", "con_"},
        // Hidden or empty names.
        {"", "_"},
        {".x", "_.x"},
        {"..", "_.."},
        {"../up", "_.._up"},
        {"a.", "a."},
    };
    for (const Case& c : cases) EXPECT_EQ(PlainFileName(c.id), c.name) << c.id;
}

TEST(WrittenFiles, NamesThatWindowsTakesForOneAreMadeUnique) {
    ScratchFolder folder;
    std::vector<std::string> told;
    {
        // Four writers after the first few files: a name chosen while a file
        // that folds alike is still being written must not take it.
        WriterPool writers(4);
        Destination destination(folder.Prefix());
        std::vector<Destination::Handed> handed;
        auto write = [&](const std::string& stem, const std::string& text) {
            handed.push_back(destination.Write(stem, text, writers));
        };
        for (int n = 0; n < 12; ++n) write("filler" + std::to_string(n), "filler");
        write("\xc3\x89t\xc3\xa9", "first");     // Été
        write("\xc3\xa9t\xc3\xa9", "second");    // été
        write("\xc3\x89T\xc3\x89", "third");     // ÉTÉ
        write("\xc3\xa9t\xc3\xa9", "first");     // the first one's bytes: its file
        write("\xce\xa3", "sigma");              // Σ
        write("\xcf\x82", "final sigma");        // ς
        write("\xd0\x96", "zhe");                // Ж
        write("\xd0\xb6", "zhe");                // ж, the same bytes
        write("\xc3\xa9t\xc3\xa9-2", "fourth");  // taken further in turn
        for (const Destination::Handed& file : handed) {
            const bool failed = file.ticket && *writers.Outcome(*file.ticket, true);
            told.push_back(failed ? "failed: " + file.name : file.name);
        }
    }
    const std::vector<std::string> expected = {"\xc3\x89t\xc3\xa9.ggr",
                                               "\xc3\xa9t\xc3\xa9-2.ggr",
                                               "\xc3\x89T\xc3\x89-3.ggr",
                                               "\xc3\x89t\xc3\xa9.ggr",
                                               "\xce\xa3.ggr",
                                               "\xcf\x82-2.ggr",
                                               "\xd0\x96.ggr",
                                               "\xd0\x96.ggr",
                                               "\xc3\xa9t\xc3\xa9-2-2.ggr"};
    ASSERT_EQ(told.size(), 12u + expected.size());
    EXPECT_EQ(std::vector<std::string>(told.begin() + 12, told.end()), expected);
    for (const std::string& name : expected) {
        EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path() / std::filesystem::u8path(name))) << name;
    }
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 12u + 7u);  // the fillers and the seven names above
}

// What each write was handed on as: the name, and whether a file was
// written for it (else the run, or the folder before it, had those bytes).
std::vector<std::string> HandedNames(Destination& destination, WriterPool& writers,
                                     const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> told;
    for (const auto& [stem, text] : files) {
        Destination::Handed handed = destination.Write(stem, text, writers);
        if (handed.ticket) destination.files.Settle(handed.name, !*writers.Outcome(*handed.ticket, true));
        told.push_back(handed.name + (handed.ticket ? "" : " (kept)"));
    }
    return told;
}

TEST(WrittenFiles, KeepingWhatWasThereBeforeTheRun) {
    ScratchFolder folder;
    folder.Write("g.ggr", "red");
    folder.Write("g-2.ggr", "blue");
    folder.Write("k.ggr", "old");
    std::filesystem::create_directory(folder.Path() / "h.ggr");
    {
        WriterPool writers(4);
        Destination destination(folder.Prefix(), false, true);
        const std::vector<std::string> told = HandedNames(destination, writers,
                                                          {{"g", "blue"},
                                                           {"g", "red"},
                                                           {"g", "green"},
                                                           {"g", "green"},
                                                           {"g", "grey"},
                                                           {"h", "x"},
                                                           {"k", "new"},
                                                           {"k", "old"}});
        EXPECT_EQ(told, (std::vector<std::string>{"g-2.ggr (kept)", "g.ggr (kept)", "g-3.ggr", "g-3.ggr (kept)",
                                                  "g-4.ggr", "h-2.ggr", "k-2.ggr", "k.ggr (kept)"}));
    }
    const std::pair<const char*, const char*> files[] = {{"g.ggr", "red"},    {"g-2.ggr", "blue"}, {"g-3.ggr", "green"},
                                                         {"g-4.ggr", "grey"}, {"h-2.ggr", "x"},    {"k.ggr", "old"},
                                                         {"k-2.ggr", "new"}};
    for (const auto& [name, text] : files) {
        EXPECT_EQ(ReadWholeFile(folder.Path() / name), WithPlatformLineEndsForTest(text)) << name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "h.ggr"));

    // Without keeping them, a run's first file of a name replaces what was there.
    WriterPool writers(1);
    Destination replacing(folder.Prefix());
    EXPECT_EQ(HandedNames(replacing, writers, {{"g", "blue"}, {"k", "old"}}),
              (std::vector<std::string>{"g.ggr", "k.ggr"}));
    EXPECT_EQ(ReadWholeFile(folder.Path() / "g.ggr"), WithPlatformLineEndsForTest("blue"));
}

TEST(WrittenFiles, TextsKeptGiveTheNamesTheFilesGive) {
    // A match settled by the text kept, by the file where the room ran out
    // (only "red" fits in 4 bytes), and by the file alone: the same names.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"g", "red"}, {"g", "blue"}, {"g", "red"}, {"G", "blue"}, {"h", "red"}, {"g", "green"}, {"g", "blue"}};
    const std::vector<std::string> expected = {"g.ggr", "g-2.ggr", "g.ggr (kept)",  "g-2.ggr (kept)",
                                               "h.ggr", "g-3.ggr", "g-2.ggr (kept)"};
    for (const std::optional<std::size_t> room :
         {std::optional<std::size_t>(1 << 20), std::optional<std::size_t>(4), std::optional<std::size_t>()}) {
        ScratchFolder folder;
        TextRoom textRoom{room.value_or(0)};
        WriterPool writers(4);
        Destination destination(folder.Prefix(), false, false, room ? &textRoom : nullptr);
        EXPECT_EQ(HandedNames(destination, writers, files), expected) << room.value_or(0);
    }
}

TEST(WrittenFiles, AStemGivenManyTimesKeepsItsSequence) {
    ScratchFolder folder;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> expected;
    for (int n = 1; n <= 2000; ++n) {
        files.emplace_back("g", "text " + std::to_string(n));
        expected.push_back(n == 1 ? "g.ggr" : "g-" + std::to_string(n) + ".ggr");
    }
    WriterPool writers(4);
    Destination destination(folder.Prefix());
    EXPECT_EQ(HandedNames(destination, writers, files), expected);
    // The same texts again, the last first: each is its earlier file.
    std::reverse(files.begin(), files.end());
    std::reverse(expected.begin(), expected.end());
    for (std::string& name : expected) name += " (kept)";
    EXPECT_EQ(HandedNames(destination, writers, files), expected);
    // A stem like one of the sequence's names goes past the whole sequence.
    EXPECT_EQ(HandedNames(destination, writers, {{"g-2", "other"}, {"g", "last"}}),
              (std::vector<std::string>{"g-2-2.ggr", "g-2001.ggr"}));
}

TEST(GimpProfile, TheNewestVersionFolder) {
    ScratchFolder profiles;
    // An empty folder and a missing one both give no result.
    EXPECT_FALSE(NewestGimpProfile(profiles.Path().string()));
    EXPECT_FALSE(NewestGimpProfile((profiles.Path() / "missing").string()));
    // Versions compare by number, part by part: 10 is above 2.10, and 2.10 above 2.8, though as
    // text the order would be the reverse. "backup" and "2.x" are no versions.
    for (const char* name : {"2.8", "2.10", "backup", "2.x", "10"}) {
        std::filesystem::create_directory(profiles.Path() / name);
    }
    profiles.Write("3.0", "a file, not a profile");
    EXPECT_EQ(NewestGimpProfile(profiles.Path().string()), profiles.Prefix() + "10");
    // With 10 gone, the plain file 3.0 would be the highest version if files counted, so 2.10
    // shows that only folders do.
    std::filesystem::remove(profiles.Path() / "10");
    EXPECT_EQ(NewestGimpProfile(profiles.Path().string()), profiles.Prefix() + "2.10");
}

TEST(GimpProfile, AFolderPerDrawing) {
    const std::string gradients = FolderPrefix(FolderPrefix("profile") + "gradients");
    const std::pair<std::string, std::string> cases[] = {
        {"sunset.svg", "sunset"},
        {FolderPrefix("drawings") + "car.svgz", "car"},
        {"a.b.svg", "a.b"},
        {"noext", "noext"},
        {"con.svg", "_con"},  // a device name on Windows
        {".svg", "_.svg"},
        // Windows drops trailing dots and blanks from the folder it makes.
        {"trail .svg", "trail"},
        {"dot..svg", "dot"},
        {"a . .svgz", "a"},
        {"con ..svg", "_con"},
        {" lead.svg", " lead"},
        {"..svg", "_"},
        {". .svg", "_"},
    };
    for (const auto& [drawing, folder] : cases) EXPECT_EQ(GimpFolderFor("profile", drawing), gradients + folder);
}

}  // namespace
