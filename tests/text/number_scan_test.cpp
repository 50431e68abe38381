// The block scan against a plain reading, on inputs chosen to sit on its edges
// and on random byte strings.
#include "tests/support/level_test_util.h"
#include "tests/support/number_scan_check.h"
#include "tests/support/test_files.h"
#include "text/number_scan.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>

namespace {

// A run of one-digit numbers with text at byte offset at, so that a token
// other than a short number falls on each place of a 62-byte block.
std::string shortRunWith(size_t at, const std::string& text) {
    std::string s = repeat("7 ", 100);
    s.replace(at, text.size(), text);
    return s;
}

// Random strings of the alphabet's bytes, read each of the ways in turn.
void randomRunsMatchAPlainReading(const std::string& alphabet, uint32_t seed,
                                  std::initializer_list<NumberSeparators> ways) {
    std::mt19937 random(seed);
    for (int run = 0; run < 20000; run++) {
        std::string bytes(random() % 400, ' ');
        for (char& b : bytes)
            b = alphabet[random() % alphabet.size()];
        const size_t begin = bytes.empty() ? 0 : random() % bytes.size();
        const size_t want = 1 + random() % 200;
        const char fill = static_cast<char>(random());
        const NumberSeparators way = ways.begin()[size_t(run) % ways.size()];
        const std::string difference =
            scanDifference(bytes.data(), bytes.size(), begin, want, fill, way);
        ASSERT_EQ(difference, "") << "bytes \"" << bytes << "\"";
    }
}

} // namespace

TEST(NumberScan, EdgeCasesMatchAPlainReading) {
    struct Case {
        std::string bytes;
        size_t begin, want;
        size_t stored; // what the scan must store
    };
    const Case cases[] = {
        {"1 2 3 ", 0, 10, 3},
        {"12 345 6789012 ", 0, 10, 3},
        {"9999999 0000000 ", 0, 10, 2},
        {"12345678 ", 0, 10, 0}, // eight digits: left to the careful reader
        {"00000007 ", 0, 10, 0},
        {"4 5-3 ", 0, 10, 1},
        {"4 +5 ", 0, 10, 1},
        {"4 -5 ", 0, 10, 1},
        {"4 1a ", 0, 10, 1},
        {std::string("4 1\0 2 ", 7), 0, 10, 1},
        {"4 \x80 2 ", 0, 10, 1},
        {"1\t2\n3\v4\f5\r6 ", 0, 10, 6},
        {"1 2 34", 0, 10, 2}, // the last token may run on: outside the range
        {"1 2", 0, 10, 1},
        {"", 0, 10, 0},
        {"     ", 0, 10, 0},
        {"1 2 3 4 ", 0, 2, 2},
        {"1 22 3 4 ", 0, 2, 2},
        {"12 34 56 ", 3, 10, 2},
        {"12 34 56 ", 6, 1, 1},
        {repeat("7 ", 100), 0, 1000, 100},
        {repeat("7 ", 100), 0, 31, 31},
        {repeat("7 ", 100), 0, 32, 32},
        {repeat("77 ", 60), 0, 1000, 60},
        {repeat(" ", 61) + "1234567 " + repeat("8 ", 40), 0, 1000, 41},
        {shortRunWith(60, "x"), 0, 1000, 30},
        {shortRunWith(62, "x"), 0, 1000, 31},
        {shortRunWith(64, "x"), 0, 1000, 32},
        {shortRunWith(60, "123"), 0, 1000, 99},
        {shortRunWith(62, "12345"), 0, 1000, 98},
        {shortRunWith(122, "-1"), 0, 1000, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bytes \"" + c.bytes + "\"");
        for (char fill : {'\0', ' ', '5'})
            EXPECT_EQ(scanDifference(c.bytes.data(), c.bytes.size(), c.begin, c.want, fill), "");
        // The plain reading itself, on what these cases are for.
        std::vector<int32_t> out(c.want);
        size_t stop = 0;
        std::string padded = c.bytes + std::string(NUMBER_SCAN_SLACK, '\0');
        size_t end = c.bytes.size();
        while (end > 0 && !isLevelSpace(static_cast<unsigned char>(c.bytes[end - 1])))
            end--;
        EXPECT_EQ(scanShortNumbers(padded.data(), c.begin, end, out.data(), c.want, &stop),
                  c.stored);
    }
}

TEST(NumberScan, RandomBytesMatchAPlainReading) {
    // Mostly what levels hold, with the bytes that end a fast run mixed in.
    randomRunsMatchAPlainReading("0123456789012345678901234567890123456789      \t\n\r\v\f+-x\x80",
                                 20261218, {NUMBERS_SPACED});
}

TEST(NumberScan, ListsMatchAPlainReading) {
    struct Case {
        std::string bytes;
        size_t want;
        size_t stored; // what the scan must store
    };
    const Case cases[] = {
        {"1,2,3,", 10, 3},
        {"1, 2 ,\n3\r\n,\t4 ", 10, 4},
        {"12,345,6789012,", 10, 3},
        {"12345678,", 10, 0},
        {"1,,2,", 10, 1},  // two commas: the list breaks after 1
        {",1,2,", 10, 0},  // a comma before the first number
        {"1 2,3,", 10, 1}, // no comma between numbers
        {"1,2 3,", 10, 2},
        {"1,\v2,", 10, 1}, // not a list's whitespace
        {"1,\f2,", 10, 1},
        {"1,-2,", 10, 1},
        {"1,2a,", 10, 1},
        {"1,2.5,", 10, 1},
        {"1,2,3,4,", 2, 2},
        {"1,2,3", 10, 2}, // the last number runs on past the range
        {"", 10, 0},
        {" , ", 10, 0},
        {repeat("7,", 100), 1000, 100},
        {repeat("77,", 60), 1000, 60},
        {repeat("7,", 31) + "," + repeat("7,", 40), 1000, 31},
        {repeat("7,", 30) + "7 7," + repeat("7,", 40), 1000, 31},
        {repeat("7,\n", 50), 1000, 50},
        {repeat("7,", 100), 31, 31},
        {repeat(" ", 61) + "1234567," + repeat("8,", 40), 1000, 41},
        {repeat("7,", 40) + "05," + repeat("7,", 40), 1000, 81}, // CSV: 05 is 5
        {"0,10,0,", 10, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bytes \"" + c.bytes + "\"");
        for (char fill : {'\0', ',', '5'})
            EXPECT_EQ(
                scanDifference(c.bytes.data(), c.bytes.size(), 0, c.want, fill, NUMBERS_IN_A_LIST),
                "");
        std::vector<int32_t> out(c.want);
        size_t stop = 0;
        std::string padded = c.bytes + std::string(NUMBER_SCAN_SLACK, '\0');
        size_t end = c.bytes.size();
        while (end > 0 && !isListSpace(static_cast<unsigned char>(c.bytes[end - 1])) &&
               c.bytes[end - 1] != ',')
            end--;
        EXPECT_EQ(
            scanShortNumbers(padded.data(), 0, end, out.data(), c.want, &stop, NUMBERS_IN_A_LIST),
            c.stored);
    }
}

TEST(NumberScan, RandomListsMatchAPlainReading) {
    // Mostly lists, with the bytes that break one mixed in.
    randomRunsMatchAPlainReading(
        "0123456789012345678901234567890123456789,,,,,,,,,,  \t\n\r\v\f-x.", 20261219,
        {NUMBERS_IN_A_LIST, NUMBERS_IN_JSON});
}

TEST(NumberScan, JsonListsStopAtALeadingZero) {
    struct Case {
        std::string bytes;
        size_t stored;
    };
    const Case cases[] = {
        {"0,1,05,", 2},
        {"0,1,00,", 2},
        {"0,1,0123456,", 2},
        {repeat("7,", 40) + "05," + repeat("7,", 40), 40},
        {repeat("7,", 30) + "0," + repeat("7,", 40), 71},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bytes \"" + c.bytes + "\"");
        EXPECT_EQ(scanDifference(c.bytes.data(), c.bytes.size(), 0, 1000, '5', NUMBERS_IN_JSON),
                  "");
        std::vector<int32_t> out(1000);
        size_t stop = 0;
        std::string padded = c.bytes + std::string(NUMBER_SCAN_SLACK, '\0');
        EXPECT_EQ(scanShortNumbers(padded.data(), 0, c.bytes.size(), out.data(), 1000, &stop,
                                   NUMBERS_IN_JSON),
                  c.stored);
    }
}
