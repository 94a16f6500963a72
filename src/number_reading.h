// Numbers read from the texts of a drawing by the program's own code, so that
// every platform reads the same value from the same text. Like the C
// conversion it copies, the reader takes the longest prefix that forms a
// number and ignores the rest; a NUL byte ends the text, as it would end a C
// string. It allocates nothing and uses no locale: '.' is the decimal point
// and the blanks are the "C" locale's (space, \t, \n, \v, \f, \r).
#pragma once

#include <cstddef>
#include <string_view>

// A real number as glibc's strtod reads it: leading blanks, a sign, then a
// decimal number with an optional e exponent, a hexadecimal one (0x, digits,
// an optional p exponent), INF, INFINITY, NAN or NAN(letters, digits, _), in
// any case. Correctly rounded; out of range it gives +-inf or +-0. 0 when no
// number begins the text. used, when given, receives the bytes read.
double ReadReal(std::string_view text, std::size_t* used = nullptr);
