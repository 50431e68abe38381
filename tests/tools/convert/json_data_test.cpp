// A JSON map whose data arrays are long enough for the block scan, with faults
// placed early (inside the scanned run), in the middle and late: the same cells,
// and each fault found at its own place, a syntax error where nlohmann-json's
// own parser of the whole text stops.
#include "tests/support/level_records.h"
#include "tools/convert/map_json.h"
#include "tools/convert/map_level.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

constexpr int32_t WIDTH = 40, HEIGHT = 30;
constexpr size_t CELLS = size_t(WIDTH) * HEIGHT;

std::string mapText() {
    TileLayer foreground(CELLS), background(CELLS);
    for (size_t i = 0; i < CELLS; i++) {
        foreground[i] = int32_t(i % 40);
        background[i] = int32_t(i % 7);
    }
    Level level = testLevel(WIDTH, HEIGHT, foreground, background);
    std::string text, reason;
    EXPECT_EQ(jsonFromLevel(&level, "Tiles.bmp", &text, &reason), 0) << reason;
    return text;
}

// "line L, column C" of byte, as the reader names where the parser stopped.
std::string lineAndColumn(const std::string& text, size_t byte) {
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < byte; i++)
        if (text[i] == '\n') line++, lineStart = i + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(byte - lineStart + 1);
}

TEST(JsonData, LongArraysReadEveryCell) {
    const std::string text = mapText();
    Level level = {};
    MapError error;
    ASSERT_EQ(levelFromJson(text.data(), text.size(), &level, &error), 0)
        << error.place << ": " << error.reason;
    ASSERT_EQ(level.foreground.size(), CELLS);
    for (size_t i = 0; i < CELLS; i++) {
        ASSERT_EQ(level.foreground[i], int32_t(i % 40)) << "cell " << i;
        ASSERT_EQ(level.background[i], int32_t(i % 7)) << "cell " << i;
    }
}

TEST(JsonData, FaultsAreFoundAtTheirPlace) {
    const std::string good = mapText();
    const size_t array = good.find("\"data\":[");
    ASSERT_NE(array, std::string::npos);
    struct Case {
        const char* name;
        std::string number; // put in place of the cell's gid
        std::string place;  // "" for a syntax error, placed where the library stops
        std::string reason; // how the reason starts
    };
    const Case cases[] = {
        {"leading zero", "05", "", "not well-formed JSON"},
        {"two commas", "1,", "", "not well-formed JSON"},
        {"no comma", "1 2", "", "not well-formed JSON"},
        {"comma first", ",1", "", "not well-formed JSON"},
        {"word", "x", "", "not well-formed JSON"},
        {"form feed", "\f1", "", "not well-formed JSON"},
        {"negative", "-3", "/layers/0/data/{}", "a gid is -3"},
        {"fraction", "2.5", "/layers/0/data/{}", "a gid is 2.5, not a whole number"},
        {"too big", "4294967296", "/layers/0/data/{}", "a gid is 4294967296"},
        {"string", "\"1\"", "/layers/0/data/{}", ""},
    };
    for (size_t cell : {size_t(0), size_t(3), size_t(600), CELLS - 3, CELLS - 1}) {
        // The cell's gid: after the cell-th comma of the array.
        size_t at = array + 8;
        for (size_t commas = 0; commas < cell; at++)
            if (good[at] == ',') commas++;
        while (good[at] == ' ' || good[at] == '\n')
            at++;
        size_t end = at;
        while (isdigit(static_cast<unsigned char>(good[end])))
            end++;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at cell " + std::to_string(cell));
            const std::string text = good.substr(0, at) + c.number + good.substr(end);
            std::string place = c.place;
            if (place.empty()) {
                try {
                    const nlohmann::json parsed = nlohmann::json::parse(text);
                    FAIL() << "the library reads the text, of " << parsed.size() << " members";
                } catch (const nlohmann::json::parse_error& e) {
                    place = lineAndColumn(text, e.byte - 1);
                }
            } else {
                place.replace(place.find("{}"), 2, std::to_string(cell));
            }
            Level level = {};
            MapError error;
            EXPECT_EQ(levelFromJson(text.data(), text.size(), &level, &error), 1);
            EXPECT_EQ(error.place.substr(0, place.size()), place) << error.place;
            EXPECT_EQ(error.reason.substr(0, c.reason.size()), c.reason) << error.reason;
        }
    }
}

} // namespace
