/*
 * Holds ReadReal to exact results in two ways: a table of texts with the value and the number of
 * characters used, and a comparison with the C library's strtod over generated texts. Both compare
 * through SameDouble, stricter than ==, and show failing texts through Printable. The comparison
 * runs only with glibc, while the table runs everywhere.
 */
#include "number_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Two NaNs are the same if their signs agree, whatever their payload, so nan(abc_12) may equal
// kNan. Other values must match bit for bit, which tells -0.0 from 0, as == would not.
bool SameDouble(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Control bytes, NULs and bytes beyond ASCII become escapes such as \x00, and the result is cut at
// 80 characters, as some texts have over 100000.
std::string Printable(const std::string& text) {
    std::string shown;
    for (char c : text) {
        if (c >= 0x20 && c < 0x7f) {
            shown += c;
        } else {
            char escape[8];
            // Without the cast, a negative char would be widened with its sign and print as
            // ffffff80 rather than 80.
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
            shown += escape;
        }
    }
    return shown.size() > 80 ? shown.substr(0, 80) + "..." : shown;
}

const double kNan = std::nan("");

TEST(ReadReal, EveryNotation) {
    // The count starts at the beginning of the text, leading blanks included: six blanks and
    // -1.5e2 make 12. It is 0 where there is no number.
    struct Case {
        std::string text;
        double value;
        std::size_t used;
    };
    // The long cases need digits that a double cannot hold. 9007199254740993 lies halfway between
    // two doubles and goes to the even one, ...992, but a single 1 after 900 more zeros puts it
    // above the half, so ...994 is right. Likewise 0x1p-1075 is half the smallest double and gives
    // 0, while anything above that half rounds up.
    const Case cases[] = {
        {"0.25", 0.25, 4},
        {" \t\n\v\f\r-1.5e2;", -150, 12},
        {"+.5", 0.5, 3},
        {"5.", 5, 2},
        {"5.e1", 50, 4},
        {"1E-2%", 0.01, 4},
        {"007.5", 7.5, 5},
        // What does not continue the number is left alone.
        {"1e", 1, 1},
        {"1e+", 1, 1},
        {"1e+x", 1, 1},
        {"5D-1", 5, 1},
        {"1,5", 1, 1},
        {"1.2.3", 1.2, 3},
        // No number.
        {"", 0, 0},
        {".", 0, 0},
        {"-", 0, 0},
        {"+-1", 0, 0},
        {".e1", 0, 0},
        {"x1", 0, 0},
        {"in", 0, 0},
        {"na", 0, 0},
        {"\x01"
         "1",
         0, 0},
        // Hexadecimal, with and without a p exponent.
        {"0x1.8p1", 3, 7},
        {"0X1P-2", 0.25, 6},
        {"0x10", 16, 4},
        {"0x.8", 0.5, 4},
        {"0xA.", 10, 4},
        {"0x1p", 1, 3},
        {"0x1p-", 1, 3},
        {"0x1e3", 0x1e3, 5},
        {"0x1.fffffffffffff8p0", 2, 20},  // a tie rounds to even
        {"0x", 0, 1},
        {"-0x", -0.0, 2},
        {"0x.", 0, 1},
        {"0xg", 0, 1},
        {"0xp1", 0, 1},
        // Infinity and NaN in any case; NaN keeps its sign.
        {"inf", HUGE_VAL, 3},
        {"-INFINITY", -HUGE_VAL, 9},
        {"InFiNiTy!", HUGE_VAL, 8},
        {"infinit", HUGE_VAL, 3},
        {"nan", kNan, 3},
        {"-nan", -kNan, 4},
        {"NaN(abc_12)", kNan, 11},
        {"nan()", kNan, 5},
        {"nan(", kNan, 3},
        {"nan(a-b)", kNan, 3},
        // Out of range, and the edges of the range.
        {"1e999", HUGE_VAL, 5},
        {"-1e999", -HUGE_VAL, 6},
        {"1e-999", 0, 6},
        {"-1e-999", -0.0, 7},
        {"1e99999999999999999999999", HUGE_VAL, 25},
        {"0e99999999999999999999999", 0, 25},
        {"0x1p-99999999999999999999", 0, 25},
        {"1.7976931348623157e308", DBL_MAX, 22},
        {"1.7976931348623159e308", HUGE_VAL, 22},
        {"0x1.fffffffffffff8p1023", HUGE_VAL, 23},
        {"2.2250738585072014e-308", DBL_MIN, 23},
        {"4.9e-324", 4.9406564584124654e-324, 8},
        {"2.4703282292062328e-324", 4.9406564584124654e-324, 23},
        {"2.4703282292062327e-324", 0, 23},
        {"0x1p-1074", 4.9406564584124654e-324, 9},
        {"0x1p-1075", 0, 9},
        {"0x1.00001p-1075", 4.9406564584124654e-324, 15},
        // Correct rounding: a tie to even, and digits far beyond a double's.
        {"9007199254740993", 9007199254740992, 16},
        {"9007199254740993" + std::string(900, '0') + "1e-901", 9007199254740994, 922},
        {"0." + std::string(100000, '0') + "15e100001", 1.5, 100011},
        {"1" + std::string(5000, '0') + "e-5000", 1, 5007},
        // The text ends at its first NUL byte.
        {"1\0"
         "5"s,
         1, 1},
        {"\0"
         "5"s,
         0, 0},
        {"1e\0"
         "5"s,
         1, 1},
        {"nan(\0)"s, kNan, 3},
    };
    for (const Case& c : cases) {
        // No case expects 99, so a count that is never written fails.
        std::size_t used = 99;
        double value = ReadReal(c.text, &used);
        EXPECT_TRUE(SameDouble(value, c.value)) << Printable(c.text) << " gives " << value;
        EXPECT_EQ(used, c.used) << Printable(c.text);
        // The count is optional, and leaving it out must not change the value.
        EXPECT_TRUE(SameDouble(ReadReal(c.text), c.value)) << Printable(c.text);
    }
}

// Texts of number-like pieces, to hold the reader against the C library.
std::vector<std::string> GeneratedTexts() {
    // Joined at random, the pieces give valid numbers, broken ones and edges of the range: 0x, 1
    // and p-1075 make half the smallest double, while e and 4294967296 make an exponent too large
    // for 32 bits.
    const std::string pieces[] = {
        "0",
        "1",
        "7",
        "8",
        "9",
        "00",
        "0x",
        "0X",
        "x",
        "p",
        "P",
        "e",
        "E",
        ".",
        "+",
        "-",
        " ",
        "\t",
        "\n",
        "a",
        "F",
        "g",
        "inf",
        "INITY",
        "nan",
        "NaN",
        "(",
        ")",
        "_",
        ",",
        "%",
        ";",
        "\0"s,
        "\v",
        "2147483648",
        "4294967296",
        "e308",
        "e-324",
        "p-1075",
        "p1024",
        "17976931348623157",
        "24703282292062327",
        "1fffffffffffff8",
    };
    // The fixed seed, and % in place of a library distribution, give the same texts on each run,
    // so a failure can be repeated.
    std::mt19937 random(20240611);
    std::vector<std::string> texts;
    for (int n = 0; n < 100000; ++n) {
        std::string text;
        for (std::size_t parts = 1 + random() % 10; parts > 0; --parts) text += pieces[random() % std::size(pieces)];
        texts.push_back(text);
    }
    // Long decimals with one digit before the point and exponents from e-0 to e-339, which reach
    // through the subnormal numbers down to 0. A single digit gives a text such as 7.e-12, since
    // substr(1) is then empty.
    for (int n = 0; n < 2000; ++n) {
        std::string digits(1 + random() % 900, '0');
        for (char& c : digits) c = static_cast<char>('0' + random() % 10);
        texts.push_back(digits.substr(0, 1) + "." + digits.substr(1) + "e-" + std::to_string(random() % 340));
    }
    return texts;
}

class AgainstTheCLibrary : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so other C libraries, which may differ in
    // details, are not taken as the reference.
    void SetUp() override {
#ifndef __GLIBC__
        GTEST_SKIP() << "glibc's conversions are the reference";
#endif
    }
};

TEST_F(AgainstTheCLibrary, ReadRealIsStrtod) {
    for (const std::string& text : GeneratedTexts()) {
        char* end = nullptr;
        // strtod stops at the first NUL, as ReadReal must. Where it finds no number it sets end to
        // the start of the text, which makes the expected count 0.
        double want = std::strtod(text.c_str(), &end);
        std::size_t used = 0;
        double value = ReadReal(text, &used);
        // ASSERT ends the test at the first difference instead of reporting thousands.
        ASSERT_TRUE(SameDouble(value, want)) << Printable(text) << ": " << value << " for " << want;
        ASSERT_EQ(used, static_cast<std::size_t>(end - text.c_str())) << Printable(text);
    }
}

}  // namespace
