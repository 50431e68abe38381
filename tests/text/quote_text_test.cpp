// quoteText on the bytes that could forge a line, drive a terminal or hide in
// a message, and on the names that must stay as they are.
#include "text/quote_text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// One row of the table: quoteText(bytes, when, limit) must return exactly shown, quotes included.
struct Case {
    const char* name;
    // A std::string because a row may hold a NUL: that row passes the length 11 (4 + 1 + 6), since
    // a bare literal would end at the NUL.
    std::string bytes;
    // With QUOTE_IF_NEEDED a name stays bare unless it is empty, needs an escape or is cut;
    // QUOTE_ALWAYS quotes even a plain word.
    QuoteWhen when;
    // The dots and quotes come on top of the limit. With 5, "12345" fits whole and "123456"
    // becomes '12345...', while a two-byte character starting at the fifth byte is dropped
    // entirely, leaving '1234...'.
    size_t limit;
    // The doubled backslashes are C++ spelling: "\\x0a" is the four characters \x0a in the result.
    std::string shown;
};

// The largest size_t, which no row's length reaches, so nothing is cut.
const size_t ALL = std::string::npos;

TEST(QuoteText, ShowsEveryByteThatCouldMisleadAsAnEscape) {
    // Some literals are split in two because a hex escape takes every hex digit after it: "\x9b2J"
    // would read 9b2 as one value, and "\xaeexe" would swallow the e.
    const Case cases[] = {
        {"a plain name", "levels/sample.txt", QUOTE_IF_NEEDED, ALL, "levels/sample.txt"},
        {"spaces and punctuation", "my level (2).txt", QUOTE_IF_NEEDED, ALL, "my level (2).txt"},
        {"valid UTF-8 stays", "p\xc3\xa4iv\xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80", QUOTE_IF_NEEDED,
         ALL, "p\xc3\xa4iv\xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"the empty name", "", QUOTE_IF_NEEDED, ALL, "''"},
        {"a newline forging a verdict", "a\nb.txt: ok, 20 x 15", QUOTE_IF_NEEDED, ALL,
         "'a\\x0ab.txt: ok, 20 x 15'"},
        {"a carriage return", "x\rok", QUOTE_IF_NEEDED, ALL, "'x\\x0dok'"},
        {"ESC and BEL of a title sequence", "\x1b]0;PWNED\x07\x1b[2J", QUOTE_ALWAYS, ALL,
         "'\\x1b]0;PWNED\\x07\\x1b[2J'"},
        {"NUL inside", std::string("fore\0ground", 11), QUOTE_IF_NEEDED, ALL, "'fore\\x00ground'"},
        {"DEL", "a\x7f", QUOTE_IF_NEEDED, ALL, "'a\\x7f'"},
        {"a backslash", "a\\x41", QUOTE_IF_NEEDED, ALL, "'a\\\\x41'"},
        {"a single quote", "Bob's", QUOTE_IF_NEEDED, ALL, "'Bob\\'s'"},
        {"content is always quoted", "isometric", QUOTE_ALWAYS, ALL, "'isometric'"},
        {"a stray continuation byte", "a\x80z", QUOTE_IF_NEEDED, ALL, "'a\\x80z'"},
        {"a lead byte cut short at the end", "a\xc3", QUOTE_IF_NEEDED, ALL, "'a\\xc3'"},
        {"a lead byte before ASCII", "\xe2\x82x", QUOTE_IF_NEEDED, ALL, "'\\xe2\\x82x'"},
        {"an overlong slash", "\xc0\xaf", QUOTE_IF_NEEDED, ALL, "'\\xc0\\xaf'"},
        {"an overlong three-byte form", "\xe0\x80\xaf", QUOTE_IF_NEEDED, ALL, "'\\xe0\\x80\\xaf'"},
        {"a surrogate", "\xed\xa0\x80", QUOTE_IF_NEEDED, ALL, "'\\xed\\xa0\\x80'"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", QUOTE_IF_NEEDED, ALL, "'\\xf4\\x90\\x80\\x80'"},
        {"0xff", "\xff\xfe", QUOTE_IF_NEEDED, ALL, "'\\xff\\xfe'"},
        {"a C1 CSI",
         "a\xc2\x9b"
         "2J",
         QUOTE_IF_NEEDED, ALL, "'a\\xc2\\x9b2J'"},
        {"a right-to-left override",
         "txt.\xe2\x80\xae"
         "exe",
         QUOTE_IF_NEEDED, ALL, "'txt.\\xe2\\x80\\xaeexe'"},
        {"a left-to-right isolate",
         "a\xe2\x81\xa6"
         "b",
         QUOTE_IF_NEEDED, ALL, "'a\\xe2\\x81\\xa6b'"},
        {"a first strong isolate",
         "a\xe2\x81\xa8"
         "b",
         QUOTE_IF_NEEDED, ALL, "'a\\xe2\\x81\\xa8b'"},
        {"a pop directional isolate",
         "a\xe2\x81\xa9"
         "b",
         QUOTE_IF_NEEDED, ALL, "'a\\xe2\\x81\\xa9b'"},
        {"a line separator",
         "a\xe2\x80\xa8"
         "b",
         QUOTE_IF_NEEDED, ALL, "'a\\xe2\\x80\\xa8b'"},
        {"a cut within the limit", "12345", QUOTE_ALWAYS, 5, "'12345'"},
        {"a cut past the limit", "123456", QUOTE_ALWAYS, 5, "'12345...'"},
        {"a cut name is quoted", "123456", QUOTE_IF_NEEDED, 5, "'12345...'"},
        {"a cut never splits a character", "1234\xc3\xa4", QUOTE_ALWAYS, 5, "'1234...'"},
    };
    // EXPECT rather than ASSERT, so a failing row is named and the rest still run.
    for (const Case& c : cases)
        EXPECT_EQ(quoteText(c.bytes, c.when, c.limit), c.shown) << c.name;
}

// What a message shows never holds a byte below 0x20 or DEL, whatever it was
// given: no byte value alone or in pairs gets through.
TEST(QuoteText, NoControlByteSurvives) {
    for (int a = 0; a < 256; a++) {
        // Steps of 7 give 37 second bytes (0 to 252), so 256 x 37 = 9472 strings.
        for (int b = 0; b < 256; b += 7) {
            // The last byte opens a two-byte UTF-8 character that never comes, so each string also
            // ends in a cut sequence.
            const char bytes[3] = {char(a), char(b), char(0xc2)};
            // The array has no terminator and may hold zeros, hence the explicit length.
            const std::string shown = quoteText(std::string(bytes, 3));
            // Unsigned, because where char is signed the bytes of valid UTF-8 from 0x80 up would
            // be negative and fail the 0x20 test.
            for (unsigned char c : shown)
                ASSERT_TRUE(c >= 0x20 && c != 0x7f) << a << " " << b;
            ASSERT_EQ(shown.find("\xc2\x9b"), std::string::npos);
        }
    }
}

} // namespace
