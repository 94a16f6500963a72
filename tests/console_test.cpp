#include "console.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {

TEST(Console, ControlCharactersAreShownNotSent) {
    // A control is written as its code point, not its bytes: C2 9B decodes to 0x9B and gives \x9B,
    // the same as the lone byte 9B. Some literals are split because a hexadecimal escape would
    // otherwise take in the digits "31" after it.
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

// The line end depends on the last character said: none is added to empty text or after an
// existing one.
TEST(Console, StandardOutputEndsWithALineEndIfAnythingWasPrinted) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"ERROR nr. 1", "ERROR nr. 1\n"},
        {"tintaro 1.0.0\n", "tintaro 1.0.0\n"},
    };
    for (const auto& [said, shown] : cases) {
        CaptureStdout out;
        StartConsole();
        Say(said);
        FinishConsole();
        EXPECT_EQ(out.Text(), shown) << said;
    }
}

TEST(Console, FailuresGoToStandardErrorOneLineEach) {
    CaptureStdout out;
    CaptureStream errors(std::cerr);
    StartConsole();
    ConsoleText("ERROR nr. 1: ", "x");
    ReportFailure("a.svg", "cannot open the file");
    ReportFailure("b\x1b.svg", "out of memory");
    EXPECT_EQ(out.Text(), "ERROR nr. 1: x");
    // Into a file or a pipe too, control characters are shown: one failure, one line.
    EXPECT_EQ(errors.Text(), "tintaro: a.svg: cannot open the file\ntintaro: b\\x1B.svg: out of memory\n");
}

// A path typed, or pasted by a file manager that a file was dropped from:
// the whole line, in one pair of quotes or none, of any length.
TEST(Console, TypedPathIsTheFirstLineThatHoldsOne) {
    struct Case {
        std::string input;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"  \t\n\npath.svg\nnext", "path.svg"},
        {"'/home/me/My Drawing.svg' \n", "/home/me/My Drawing.svg"},
        {"\"C:\\Art\\a b.svg\"\r\n", "C:\\Art\\a b.svg"},
        {"\"'one pair only'\"", "'one pair only'"},
        {"'not a pair\"", "'not a pair\""},
        {"\"\"", ""},
        {"'", "'"},
        {std::string(300, 'a'), std::string(300, 'a')},
        {"", std::nullopt},
        {" \n\t \n", std::nullopt},
    };
    for (const Case& c : cases) {
        std::istringstream typed(c.input);
        std::streambuf* previous = std::cin.rdbuf(typed.rdbuf());
        std::optional<std::string> path = ReadTypedPath();
        std::cin.rdbuf(previous);
        std::cin.clear();
        EXPECT_EQ(path, c.path) << c.input;
    }
}

}  // namespace
