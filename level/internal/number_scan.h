// number_scan.h - the level reader's fast path for the usual tile numbers.
//
// Nearly every number in a level file is a tile number of one or two digits.
// scanShortNumbers reads a run of such numbers from bytes in memory, many at a
// time, and leaves everything else (signs, long numbers, "5-3", non-numbers,
// errors) to the careful reader, which starts where the scan stopped.
//
// scanShortNumbers(bytes, begin, end, out, want, stop)
//   Reads the whitespace-separated tokens that start in bytes[begin, end) and
//   stores into out[0, want) the value of each that is one to seven ASCII digits
//   and nothing else. Whitespace is ' ' and '\t' to '\r'. Returns how many values
//   were stored and sets *stop to where the caller goes on:
//   - at the start of the first token that is anything else (nothing of it is
//     stored);
//   - just past the last digit of the want-th value, when want were stored;
//   - at end (or at begin, when begin >= end) when the range ran out.
//   Preconditions: want >= 1; begin is at whitespace or at a token's first byte;
//   bytes[end - 1] is whitespace (so no token runs past end) unless end <= begin.
//   It may read bytes[end, end + NUMBER_SCAN_SLACK), which must be readable; what
//   they hold does not change the result.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t NUMBER_SCAN_SLACK = 64;

// The whitespace and digits of a level file: those of isspace and isdigit in the
// C locale, which the standard library's "%d" skips and reads.
inline bool isLevelSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool isLevelDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

size_t scanShortNumbers(const char* bytes, size_t begin, size_t end, int32_t* out, size_t want,
                        size_t* stop);
