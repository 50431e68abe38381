// The block scan (text/number_scan.h) against a plain reading of the same
// bytes, shared by its unit test and its fuzzer.
//
// scanDifference(bytes, size, begin, want, fill) lays bytes out as the reader
// would: the range ends just past the last whitespace byte, and the buffer holds
// exactly the range and the scan's slack, the slack bytes past the input set to
// fill, so that a sanitizer sees any read beyond what the contract allows. begin
// is moved forward to the first place where a token may start. Runs the scan and
// the plain reading and returns "" when they store the same values and stop at
// the same place, otherwise what differs. With NUMBERS_IN_A_LIST or NUMBERS_IN_JSON the range ends
// past the last whitespace or comma and the plain reading is of a list.
#pragma once

#include "text/number_scan.h"

#include <cstddef>
#include <string>

std::string scanDifference(const char* bytes, size_t size, size_t begin, size_t want, char fill,
                           NumberSeparators separators = NUMBERS_SPACED);
