// Hostile maps without a fuzzer: two thousand seeded random edits of a valid
// TMX and JSON map, each read by the map readers in this process. Every one
// must end in a level or a rejection with a reason; a crash, a hang or a
// sanitizer report fails the test (the sanitizer build runs it too).
#include "tests/support/level_records.h"
#include "tools/convert/map_json.h"
#include "tools/convert/map_tmx.h"

#include <gtest/gtest.h>
#include <random>

namespace {

Level smallLevel() {
    return testLevel(3, 2, {1, 2, 3, 4, 5, 6}, {0, 7, 0, 8, 0, 9},
                     {{false, 0, 32, 0, 1}, {true, 5, 0, -64, 2}}, {0, 7, 0});
}

// Pieces that steer the readers into their less travelled paths.
const char* const PIECES[] = {"<",
                              ">",
                              "\"",
                              "=",
                              "-",
                              "e+9",
                              ".5",
                              "99999999999",
                              "2147483648",
                              "4294967296",
                              "[",
                              "]",
                              "{",
                              "}",
                              ",",
                              "base64",
                              "zlib",
                              "gzip",
                              "csv",
                              "<chunk>",
                              "\\u0000",
                              "<layer name=\"x\">",
                              "\"point\":true",
                              "&amp;",
                              "<![CDATA[",
                              "AAAA",
                              "eJw=",
                              "0",
                              "-1",
                              "\n"};

std::string mutated(const std::string& text, std::mt19937& random) {
    std::string out = text;
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits && !out.empty(); e++) {
        const size_t at = random() % out.size();
        switch (random() % 4) {
        case 0:
            out[at] = char(random() % 256);
            break;
        case 1:
            out.insert(at, PIECES[random() % (sizeof PIECES / sizeof *PIECES)]);
            break;
        case 2:
            out.erase(at, 1 + random() % 40);
            break;
        default:
            out.insert(at, out.substr(random() % out.size(), 1 + random() % 200));
            break;
        }
    }
    return out;
}

TEST(MapMutation, EveryEditedMapConvertsOrIsRefusedWithAReason) {
    std::string tmx, json, reason;
    Level level = smallLevel();
    ASSERT_EQ(tmxFromLevel(&level, "Tiles.bmp", &tmx, &reason), 0);
    ASSERT_EQ(jsonFromLevel(&level, "Tiles.bmp", &json, &reason), 0);
    std::mt19937 random(12345);
    int converted = 0, refused = 0;
    for (int round = 0; round < 1000; round++) {
        for (const bool isTmx : {true, false}) {
            const std::string text = mutated(isTmx ? tmx : json, random);
            Level level = {};
            MapError error;
            const int result = isTmx ? levelFromTmx(text.data(), text.size(), &level, &error)
                                     : levelFromJson(text.data(), text.size(), &level, &error);
            ASSERT_TRUE(result == 0 || result == 1);
            if (result == 1) {
                refused++;
                ASSERT_FALSE(error.reason.empty()) << text;
                continue;
            }
            converted++;
            const size_t cells = size_t(level.width) * size_t(level.height);
            ASSERT_EQ(level.foreground.size(), cells);
            ASSERT_EQ(level.background.size(), cells);
        }
    }
    // Both outcomes occur, so the edits reach past the first syntax check.
    EXPECT_GT(converted, 30);
    EXPECT_GT(refused, 500);
    std::printf("%d edited maps converted, %d refused\n", converted, refused);
}

} // namespace
