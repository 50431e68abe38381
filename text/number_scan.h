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
//
// With NUMBERS_IN_A_LIST (or NUMBERS_IN_JSON) the bytes are a list of numbers as CSV and JSON write
// it: whitespace is ' ', '\t', '\n' and '\r' alone, and each number after the
// first is separated from the one before by exactly one comma, with any
// whitespace around it. Tokens end at whitespace or a comma. The scan stores
// values while the list holds only such numbers and commas, the first value
// stored with no comma before it (begin is where the caller waits for a number),
// and always sets *stop just past the last digit of the last value stored (begin
// when none was): the caller reads on from there as after any number, finding
// the comma, the end, or whatever broke the list. Preconditions as above, with
// bytes[end - 1] whitespace or a comma. NUMBERS_IN_JSON is such a list of JSON's
// numbers: one of two or more digits that starts with 0 is not one.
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

// The whitespace of a list (CSV, JSON): no '\v' or '\f'.
inline bool isListSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

enum NumberSeparators { NUMBERS_SPACED, NUMBERS_IN_A_LIST, NUMBERS_IN_JSON };

size_t scanShortNumbers(const char* bytes, size_t begin, size_t end, int32_t* out, size_t want,
                        size_t* stop, NumberSeparators separators = NUMBERS_SPACED);
