// Numbers read from the texts of a drawing by the program's own code, so that
// every platform reads the same value from the same text. Like the C
// conversions they copy, the readers take the longest prefix that forms a
// number and ignore the rest; a NUL byte ends the text, as it would end a C
// string. They allocate nothing and use no locale: '.' is the decimal point
// and the blanks are the "C" locale's (space, \t, \n, \v, \f, \r).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A real number as glibc's strtod reads it: leading blanks, a sign, then a
// decimal number with an optional e exponent, a hexadecimal one (0x, digits,
// an optional p exponent), INF, INFINITY, NAN or NAN(letters, digits, _), in
// any case. Correctly rounded; out of range it gives +-inf or +-0. 0 when no
// number begins the text. used, when given, receives the bytes read.
double ReadReal(std::string_view text, std::size_t* used = nullptr);

// A decimal integer as strtol(text, nullptr, 10) reads it, saturated to the
// 32-bit range; 0 when no number begins the text.
std::int32_t ReadDecimalInt32(std::string_view text, std::size_t* used = nullptr);

// Three integers separated by commas as sscanf(text, "%i,%i,%i", ...) scans
// them: each after optional blanks, with a sign, 0x for hexadecimal and a
// leading 0 for octal, each comma right after the number before it. Values
// the scan does not reach stay as they are; each value read is saturated to
// the 32-bit range. Gives how many values were read.
int ScanThreeIntegers(std::string_view text, std::int32_t (&values)[3]);
