// CSV layer text long enough for the block scan, with each fault placed early
// (inside the scanned runs) and late (in the tail read one number at a time):
// the same cells and the same reasons, with the same byte offsets, either way.
#include "tools/convert/layer_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint64_t CELLS = 400;

// CELLS gids as Tiled writes them, 20 to a row: gid i is i % 100, with a few
// long ones and flip flags among them.
std::vector<uint32_t> someGids() {
    std::vector<uint32_t> gids(CELLS);
    for (uint64_t i = 0; i < CELLS; i++)
        gids[i] = uint32_t(i % 100);
    gids[33] = 12345678;
    gids[150] = 2147483649u;
    gids[151] = 4294967295u;
    gids[CELLS - 2] = 1000;
    return gids;
}

std::string csvOf(const std::vector<uint32_t>& gids) {
    std::string text = "\n";
    for (size_t i = 0; i < gids.size(); i++) {
        text += std::to_string(gids[i]);
        if (i + 1 < gids.size()) text += (i + 1) % 20 == 0 ? ",\n" : ",";
    }
    return text + "\n";
}

TEST(CsvLayer, LongTextDecodesEveryCell) {
    const std::vector<uint32_t> gids = someGids();
    for (const std::string& text : {csvOf(gids), "  \r\n" + csvOf(gids) + " \t ",
                                    csvOf(gids).substr(1, csvOf(gids).size() - 2)}) {
        TileLayer out;
        std::string reason;
        ASSERT_EQ(decodeCsvGids(text.data(), text.size(), CELLS, &out, &reason), 0) << reason;
        ASSERT_EQ(out.size(), CELLS);
        for (uint64_t i = 0; i < CELLS; i++)
            ASSERT_EQ(uint32_t(out[i]), gids[i]) << "cell " << i;
    }
    // Spaces and line ends around each comma.
    std::string spaced;
    for (uint64_t i = 0; i < CELLS; i++)
        spaced += std::to_string(gids[i]) + (i + 1 < CELLS ? " ,\r\n\t" : "");
    TileLayer out;
    std::string reason;
    ASSERT_EQ(decodeCsvGids(spaced.data(), spaced.size(), CELLS, &out, &reason), 0) << reason;
    EXPECT_EQ(uint32_t(out[151]), 4294967295u);
}

TEST(CsvLayer, FaultsEarlyAndLateAreReportedAtTheirByte) {
    const std::string good = csvOf(someGids());
    struct Case {
        const char* name;
        std::string insert; // put before the comma after the cell named
        std::string reason; // with {} for the byte offset where it is found
        size_t offsetShift; // how far past the inserted text's start that is
    };
    const Case cases[] = {
        {"word", ",x", "the CSV data holds something other than a gid at byte {}", 1},
        {"two commas", ",", "the CSV data holds something other than a gid at byte {}", 1},
        {"no comma", " 7", "the CSV data holds something other than a comma at byte {}", 1},
        {"form feed", ",\f7", "the CSV data holds something other than a gid at byte {}", 1},
        {"vertical tab", ",\v7", "the CSV data holds something other than a gid at byte {}", 1},
        {"negative", ",-7", "the CSV data holds something other than a gid at byte {}", 1},
        {"fraction", ".5", "the CSV data holds something other than a comma at byte {}", 0},
        {"letter after", "a", "the CSV data holds something other than a comma at byte {}", 0},
        {"too big", "9999999999", "a gid in the CSV data is above 4294967295, at byte {}", 0},
    };
    for (size_t cell : {size_t(5), size_t(100), size_t(CELLS - 3)}) {
        // The comma after the cell-th gid.
        size_t at = 0;
        for (size_t commas = 0; commas <= cell; at++)
            if (good[at] == ',') commas++;
        at--;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " after cell " + std::to_string(cell));
            const std::string text = good.substr(0, at) + c.insert + good.substr(at);
            size_t offset = at + c.offsetShift;
            if (std::string(c.name) == "too big") {
                // Found at the digit that takes the gid past 32 bits.
                std::string digits;
                size_t start = at;
                while (start > 0 && isdigit(static_cast<unsigned char>(text[start - 1])))
                    start--;
                uint64_t value = 0;
                offset = start;
                while (value <= 4294967295u)
                    value = value * 10 + uint64_t(text[offset++] - '0');
                offset--;
            }
            std::string reason = c.reason;
            reason.replace(reason.find("{}"), 2, std::to_string(offset));
            TileLayer out;
            std::string got;
            EXPECT_EQ(decodeCsvGids(text.data(), text.size(), CELLS, &out, &got), 1);
            EXPECT_EQ(got, reason);
        }
    }
}

TEST(CsvLayer, CountsThatDoNotMatchTheLayer) {
    const std::string good = csvOf(someGids());
    struct Case {
        uint64_t cells;
        std::string text, reason;
    };
    const Case cases[] = {
        {CELLS + 1, good, "the CSV data holds 400 cells, not the 401 of the layer"},
        {CELLS - 1, good, "the CSV data holds more than the 399 cells of the layer"},
        {40, good, "the CSV data holds more than the 40 cells of the layer"},
        {CELLS, good + ",",
         "the CSV data holds something other than a gid at byte " +
             std::to_string(good.size() + 1)},
        {CELLS, "," + good, "the CSV data holds something other than a gid at byte 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cells) + " cells: " + c.reason);
        TileLayer out;
        std::string got;
        EXPECT_EQ(decodeCsvGids(c.text.data(), c.text.size(), c.cells, &out, &got), 1);
        EXPECT_EQ(got, c.reason);
    }
}

// A layer of more cells than the decoder maps ahead at once (1 Mi cells a
// step): every cell lands, long numbers astride each step's edge among them,
// and too many numbers are caught past the last edge, where a step would reach
// beyond the layer.
TEST(CsvLayer, ALayerOfManyStepsDecodesEveryCell) {
    constexpr uint64_t STEP = 1 << 20, BIG = 2 * STEP + 777;
    std::vector<uint32_t> gids(BIG);
    for (uint64_t i = 0; i < BIG; i++)
        gids[i] = uint32_t(i * 7 % 100);
    for (uint64_t edge : {STEP, 2 * STEP})
        for (uint64_t i = edge - 2; i < edge + 2; i++)
            gids[i] = uint32_t(100000 + i % 1000);
    const std::string text = csvOf(gids);
    TileLayer out;
    std::string reason;
    ASSERT_EQ(decodeCsvGids(text.data(), text.size(), BIG, &out, &reason), 0) << reason;
    ASSERT_EQ(out.size(), BIG);
    for (uint64_t i = 0; i < BIG; i++)
        ASSERT_EQ(uint32_t(out[i]), gids[i]) << "cell " << i;
    EXPECT_EQ(decodeCsvGids(text.data(), text.size(), BIG + 1, &out, &reason), 1);
    EXPECT_EQ(reason, "the CSV data holds " + std::to_string(BIG) + " cells, not the " +
                          std::to_string(BIG + 1) + " of the layer");
    for (uint64_t fewer : {BIG - 1, BIG - 500}) {
        EXPECT_EQ(decodeCsvGids(text.data(), text.size(), fewer, &out, &reason), 1);
        EXPECT_EQ(reason, "the CSV data holds more than the " + std::to_string(fewer) +
                              " cells of the layer");
    }
}

} // namespace
