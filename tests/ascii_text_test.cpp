/*
 * Checks that HexSingleValue gives 0 to 15 for digits in either case and -1 for bytes such as 'g'
 * just past them.
 */
#include "ascii_text.h"

#include <gtest/gtest.h>

namespace {

TEST(HexDigits, SingleValues) {
    EXPECT_EQ(HexSingleValue('0'), 0);
    EXPECT_EQ(HexSingleValue('9'), 9);
    EXPECT_EQ(HexSingleValue('a'), 10);
    EXPECT_EQ(HexSingleValue('F'), 15);
    for (char c : {' ', '#', 'g', 'G', '\0', static_cast<char>(0x80), static_cast<char>(0xff)})
        EXPECT_EQ(HexSingleValue(c), -1) << static_cast<int>(c);
}

}  // namespace
