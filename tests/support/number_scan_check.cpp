/*
 * Reads a byte range twice, once with scanShortNumbers and once with a simple loop over single
 * bytes, and reports the first disagreement in count, value or stop position. scanDifference first
 * adjusts the range so that no token is cut at either end, then picks the spaced or the list
 * reading by the separators asked for. The simple readings differ in their stop: the spaced one
 * gives the start of a token it refuses, the list one the end of the last number it stored.
 */
#include "tests/support/number_scan_check.h"

#include "text/number_scan.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// One token at a time: skip whitespace, take the token, store it when it is one
// to seven digits, stop otherwise.
size_t plainScan(const char* bytes, size_t begin, size_t end, int32_t* out, size_t want,
                 size_t* stop) {
    size_t pos = begin, count = 0;
    for (;;) {
        while (pos < end && space(bytes[pos]))
            pos++;
        // begin can lie past end once the trailing token is trimmed off, so the stop is the larger
        // of the two: for "12 345" and begin 4, begin moves to 6 while end is 3, and the stop is
        // 6.
        if (pos >= end) {
            *stop = std::max(begin, end);
            return count;
        }
        size_t tokenEnd = pos;
        while (tokenEnd < end && !space(bytes[tokenEnd]))
            tokenEnd++;
        const size_t length = tokenEnd - pos;
        int32_t value = 0;
        // Seven digits at most keep value within int32_t (9999999). pos moves only when the last
        // byte is a digit too, so "12x" or an eight-digit token leaves pos at the token's start,
        // which becomes the stop.
        for (size_t i = pos; i < tokenEnd && length <= 7; i++) {
            if (!std::isdigit(static_cast<unsigned char>(bytes[i]))) break;
            value = value * 10 + (bytes[i] - '0');
            if (i + 1 == tokenEnd) {
                out[count++] = value;
                pos = tokenEnd;
            }
        }
        if (pos != tokenEnd) {
            *stop = pos;
            return count;
        }
        if (count == want) {
            *stop = pos;
            return count;
        }
    }
}

// isspace also takes vertical tab and form feed; here they belong to the token and so end the
// list.
bool listSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',';
}

// A list one step at a time: a number, then whitespace, a comma, whitespace and
// the next number; stop just past the last number stored.
size_t plainListScan(const char* bytes, size_t begin, size_t end, int32_t* out, size_t want,
                     size_t* stop, bool json) {
    size_t pos = begin, count = 0;
    *stop = begin;
    for (;;) {
        const auto skipSpace = [&] {
            while (pos < end && listSeparator(bytes[pos]) && bytes[pos] != ',')
                pos++;
        };
        skipSpace();
        if (count > 0) {
            if (pos >= end || bytes[pos] != ',') return count;
            pos++;
            skipSpace();
        }
        size_t tokenEnd = pos;
        while (tokenEnd < end && !listSeparator(bytes[tokenEnd]))
            tokenEnd++;
        // An empty token means a leading, doubled or trailing comma: "1,,2" stores 1 and stops at
        // offset 1, before the first comma.
        if (tokenEnd == pos || tokenEnd - pos > 7) return count;
        // JSON has no leading zeros: 07 ends the list, a lone 0 does not.
        if (json && tokenEnd - pos > 1 && bytes[pos] == '0') return count;
        int32_t value = 0;
        for (size_t i = pos; i < tokenEnd; i++) {
            if (!std::isdigit(static_cast<unsigned char>(bytes[i]))) return count;
            value = value * 10 + (bytes[i] - '0');
        }
        out[count++] = value;
        pos = *stop = tokenEnd;
        if (count == want) return count;
    }
}

} // namespace

std::string scanDifference(const char* bytes, size_t size, size_t begin, size_t want, char fill,
                           NumberSeparators separators) {
    const bool list = separators != NUMBERS_SPACED;
    const auto separator = [&](char c) { return list ? listSeparator(c) : space(c); };
    size_t end = size;
    while (end > 0 && !separator(bytes[end - 1]))
        end--;
    begin = std::min(begin, size);
    while (begin > 0 && begin < size && !separator(bytes[begin - 1]) && !separator(bytes[begin]))
        begin++;

    std::vector<char> buffer(end + NUMBER_SCAN_SLACK, fill);
    // Bytes of the trimmed last token also go into the slack as far as they fit; fill remains only
    // beyond the input.
    std::memcpy(buffer.data(), bytes, std::min(size, buffer.size()));
    std::vector<int32_t> fast(want), plain(want);
    size_t fastStop = 0, plainStop = 0;
    const size_t fastCount =
        scanShortNumbers(buffer.data(), begin, end, fast.data(), want, &fastStop, separators);
    const size_t plainCount = list ? plainListScan(bytes, begin, end, plain.data(), want,
                                                   &plainStop, separators == NUMBERS_IN_JSON)
                                   : plainScan(bytes, begin, end, plain.data(), want, &plainStop);

    std::string at = " (begin " + std::to_string(begin) + ", end " + std::to_string(end) +
                     ", want " + std::to_string(want) + ")";
    if (fastCount != plainCount)
        return "stored " + std::to_string(fastCount) + " values, expected " +
               std::to_string(plainCount) + at;
    for (size_t i = 0; i < fastCount; i++)
        if (fast[i] != plain[i])
            return "value " + std::to_string(i) + " is " + std::to_string(fast[i]) + ", expected " +
                   std::to_string(plain[i]) + at;
    if (fastStop != plainStop)
        return "stopped at " + std::to_string(fastStop) + ", expected " +
               std::to_string(plainStop) + at;
    return "";
}
