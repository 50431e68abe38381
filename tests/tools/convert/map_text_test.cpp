// Which bytes are text a map may hold: each case is cut into the block and
// word-at-a-time paths too, by padding it with plain text.
#include "tools/convert/map_text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(MapText, FirstBadByte) {
    struct Case {
        const char* name;
        std::string text;
        size_t xml, plain; // the first bad byte by XML's rule and by the plain one
    };
    const Case cases[] = {
        {"empty", "", 0, 0},
        {"ascii", "<map width=\"2\"/>", 16, 16},
        {"line ends", "a\tb\nc\r\n", 7, 1},
        {"delete", "ab\x7f", 3, 2},
        {"escape", "ab\x1b[2J", 2, 2},
        {"nul", std::string("ab\0c", 4), 2, 2},
        {"two bytes", "\xc3\xa9t\xc3\xa9", 5, 5},
        {"three bytes", "\xe2\x82\xac", 3, 3},
        {"four bytes", "\xf0\x9f\x99\x82", 4, 4},
        {"overlong", "a\xc0\x80", 1, 1},
        {"overlong three", "a\xe0\x80\x80", 1, 1},
        {"surrogate", "a\xed\xa0\x80", 1, 1},
        {"past U+10FFFF", "a\xf4\x90\x80\x80", 1, 1},
        {"lone continuation", "ab\x80", 2, 2},
        {"cut at the end", "ab\xe2\x82", 2, 2},
        {"not a lead", "\xff\xfe", 0, 0},
    };
    // Padding in front and behind puts each case inside a 64-byte block and
    // across the blocks' edges as well as in the word-at-a-time tail.
    for (const Case& c : cases) {
        for (size_t front : {0, 13, 60, 64, 127, 130}) {
            for (size_t behind : {0, 100}) {
                const std::string text =
                    std::string(front, 'x') + c.text + std::string(behind, 'y');
                const auto expect = [&](size_t first) {
                    return first == c.text.size() ? text.size() : front + first;
                };
                EXPECT_EQ(firstBadTextByte(text.data(), text.size(), true), expect(c.xml))
                    << c.name << " (" << front << " in front, " << behind << " behind)";
                EXPECT_EQ(firstBadTextByte(text.data(), text.size(), false), expect(c.plain))
                    << c.name << " (" << front << " in front, " << behind << " behind)";
            }
        }
    }
}

} // namespace
