// Large files that mix every form: the reader on files with every accepted form
// of a number and of whitespace, so that each form meets every place a read can
// be in (at a window edge of the reader, inside a run of short numbers, right
// after a long one), and the writer on layers whose short, long and negative
// numbers come in every order. The values are known from the writing, so no
// second reader is needed.
#include "level/level_file.h"
#include "tests/support/level_test_util.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct FormsFile {
    std::string text;
    std::vector<int32_t> numbers;    // the 5 + 2 * cells + 600 numbers, in order
    std::vector<size_t> numberStart; // offset of each number's text
};

uint32_t below(std::mt19937& random, uint32_t bound) {
    return static_cast<uint32_t>(random() % bound);
}

// A value of the kind a tile layer holds: mostly 0 to 40 (or mostly 0 to 9 for a
// dense file, where numbers come about as tightly as they can), sometimes anything.
int32_t someValue(std::mt19937& random, bool dense) {
    if (dense && below(random, 1000) != 0)
        return static_cast<int32_t>(below(random, 20) == 0 ? below(random, 100)
                                                           : below(random, 10));
    switch (below(random, 20)) {
    case 0:
        return -static_cast<int32_t>(below(random, 1000));
    case 1:
        return static_cast<int32_t>(below(random, 100000000));
    case 2: {
        const int32_t edges[] = {INT32_MAX, INT32_MIN,  INT32_MAX - 1, INT32_MIN + 1,
                                 999999999, 1000000000, 9999999,       10000000,
                                 99,        100};
        return edges[below(random, 10)];
    }
    default:
        return static_cast<int32_t>(below(random, 41));
    }
}

// value in one of the forms "%d" reads: sign or not, leading zeros or not.
std::string spell(std::mt19937& random, int32_t value) {
    std::string digits = std::to_string(value < 0 ? -int64_t(value) : int64_t(value));
    std::string sign = value < 0 ? "-" : (below(random, 30) == 0 ? "+" : "");
    std::string zeros;
    switch (below(random, 40)) {
    case 0:
        zeros = std::string(1 + below(random, 12), '0');
        break;
    case 1:
        // Now and then a run longer than any reader's window.
        if (below(random, 500) == 0) zeros = std::string(70000 + below(random, 70000), '0');
        break;
    }
    return sign + zeros + digits;
}

std::string someWhitespace(std::mt19937& random, bool dense) {
    const char kinds[] = {' ', '\t', '\n', '\r', '\v', '\f'};
    if (dense && below(random, 1000) != 0) return " ";
    switch (below(random, 12)) {
    case 0: {
        std::string run;
        for (uint32_t i = 1 + below(random, 6); i > 0; i--)
            run += kinds[below(random, 6)];
        return run;
    }
    case 1:
        if (below(random, 2000) == 0) return std::string(70000 + below(random, 70000), ' ');
        return "\n";
    default:
        return " ";
    }
}

FormsFile makeFormsFile(uint32_t seed, int32_t width, int32_t height, bool dense = false) {
    std::mt19937 random(seed);
    FormsFile file;
    file.text = someWhitespace(random, dense) + "VORNA";
    file.numbers = {someValue(random, dense), someValue(random, dense), someValue(random, dense),
                    width, height};
    const size_t count = 5 + 2 * size_t(width) * size_t(height) + 600;
    while (file.numbers.size() < count)
        file.numbers.push_back(someValue(random, dense));
    for (int32_t value : file.numbers) {
        const std::string spelled = spell(random, value);
        // "5-3" and "5+3" are two numbers: a signed number may follow with no
        // whitespace at all.
        const bool joined = (spelled[0] == '-' || spelled[0] == '+') && below(random, 3) == 0 &&
                            file.numberStart.size() > 5;
        if (!joined) file.text += someWhitespace(random, dense);
        file.numberStart.push_back(file.text.size());
        file.text += spelled;
    }
    if (below(random, 2)) file.text += " ";
    return file;
}

std::vector<int32_t> numbersOf(const Level& level) {
    std::vector<int32_t> out = {level.headerA, level.headerB, level.headerC, level.width,
                                level.height};
    out.insert(out.end(), level.foreground.begin(), level.foreground.end());
    out.insert(out.end(), level.background.begin(), level.background.end());
    for (const MarkerTable* table : {&level.throwers, &level.garbage})
        for (int s = 0; s < MARKER_SLOTS; s++)
            out.insert(out.end(), {table->x[s], table->y[s], table->kind[s]});
    return out;
}

// 1-based line and byte column of an offset.
std::pair<int, int> lineAndColumn(const std::string& text, size_t offset) {
    int line = 1, column = 1;
    for (size_t i = 0; i < offset; i++) {
        if (text[i] == '\n') {
            line++;
            column = 1;
        } else {
            column++;
        }
    }
    return {line, column};
}

TEST(LoadLevelForms, EveryFormInEveryPlaceLoadsTheWrittenValues) {
    ScratchDir dir;
    const struct {
        uint32_t seed;
        int32_t width, height;
        bool dense;
    } cases[] = {{1, 300, 200, false}, {2, 517, 131, false}, {3, 1, 1, false},
                 {4, 0, 7, false},     {5, 97, 1, false},    {6, 1000, 600, true}};
    for (const auto& c : cases) {
        const FormsFile file = makeFormsFile(c.seed, c.width, c.height, c.dense);
        const std::string path = dir.file("forms.txt");
        ASSERT_TRUE(writeFile(path, file.text));
        Level level = {};
        LoadError error;
        ASSERT_EQ(loadLevel(&level, path.c_str(), &error), 0)
            << "seed " << c.seed << ": " << error.reason << " at " << error.line << ":"
            << error.column;
        const std::vector<int32_t> loaded = numbersOf(level);
        ASSERT_EQ(loaded.size(), file.numbers.size()) << "seed " << c.seed;
        for (size_t i = 0; i < loaded.size(); i++)
            ASSERT_EQ(loaded[i], file.numbers[i]) << "seed " << c.seed << ", number " << i;
    }
}

// A fault put in at many places of the layers, each in its own file, is found at
// the exact number and byte, whatever surrounds it.
TEST(LoadLevelForms, FaultsDeepInTheLayersAreFoundWhereTheyAre) {
    ScratchDir dir;
    const FormsFile file = makeFormsFile(7, 400, 150);
    const size_t cells = 400 * 150;
    std::mt19937 random(8);
    for (int trial = 0; trial < 40; trial++) {
        const size_t index = 5 + below(random, uint32_t(2 * cells));
        size_t at = file.numberStart[index];
        const bool background = index >= 5 + cells;
        const size_t element = (background ? index - 5 - cells : index - 5) + 1;
        const std::string place = std::string(background ? "the background" : "the foreground") +
                                  " layer (element " + std::to_string(element) + " of " +
                                  std::to_string(cells) + ")";
        std::string text = file.text, expected;
        if (trial % 2 == 0) {
            // A word where the number should begin, a token of its own (one
            // joined to the number before, as in "5x7", would be named whole).
            text.insert(at, " x7 ");
            at++;
            expected = "expected a number in " + place + ", found 'x7'";
        } else {
            // The number one past the 32-bit range, with whatever it had in front.
            size_t digits = at;
            while (text[digits] == '-' || text[digits] == '+' || text[digits] == '0')
                digits++;
            size_t past = digits;
            while (past < text.size() && text[past] >= '0' && text[past] <= '9')
                past++;
            // (A blank after it ends the token the message quotes, should a
            // signed number have been joined to it.)
            text.replace(at, past - at, "-2147483649 ");
            expected = "number '-2147483649' in " + place + " is outside the signed 32-bit range";
        }
        const std::string path = dir.file("fault.txt");
        ASSERT_TRUE(writeFile(path, text));
        Level level = sentinelLevel();
        LoadError error;
        ASSERT_EQ(loadLevel(&level, path.c_str(), &error), 1) << "trial " << trial;
        EXPECT_EQ(firstDifference(level, sentinelLevel()), "") << "trial " << trial;
        EXPECT_EQ(error.reason, expected) << "trial " << trial;
        const auto [line, column] = lineAndColumn(text, at);
        EXPECT_EQ(error.line, line) << "trial " << trial;
        EXPECT_EQ(error.column, column) << "trial " << trial;
    }
}

// A file cut anywhere in the layers ends early at the number where it was cut.
TEST(LoadLevelForms, FilesCutInTheLayersEndEarly) {
    ScratchDir dir;
    const FormsFile file = makeFormsFile(9, 250, 250);
    const size_t total = file.numbers.size(), layersEnd = 5 + 2 * 250 * 250;
    // Cuts from where the file is long enough for its size, 4 bytes a cell.
    size_t first = 5;
    while (file.numberStart[first] < 4 * 250 * 250)
        first++;
    ASSERT_LT(first, layersEnd);
    std::mt19937 random(10);
    for (int trial = 0; trial < 20; trial++) {
        const size_t index = first + below(random, uint32_t(layersEnd - first));
        const std::string path = dir.file("cut.txt");
        ASSERT_TRUE(writeFile(path, file.text.substr(0, file.numberStart[index])));
        Level level = sentinelLevel();
        LoadError error;
        ASSERT_EQ(loadLevel(&level, path.c_str(), &error), 1) << "trial " << trial;
        EXPECT_EQ(error.reason, "file ends after " + std::to_string(index) + " of " +
                                    std::to_string(total) + " numbers")
            << "trial " << trial;
    }
}

// Short numbers (the usual tiles), long ones and negatives in any order and at
// every offset, over many buffers' worth of text, are written as "%d " writes
// them, with the negatives turned into 0 in the record too.
TEST(SaveLevelForms, MixedLayersAreWrittenAsPercentD) {
    ScratchDir dir;
    std::mt19937 random(11);
    Level level = {};
    level.width = 700;
    level.height = 500;
    for (TileLayer* layer : {&level.foreground, &level.background}) {
        for (int i = 0; i < 700 * 500; i++) {
            const uint32_t kind = below(random, 100);
            layer->push_back(kind < 80   ? static_cast<int32_t>(below(random, 100))
                             : kind < 85 ? -1 - static_cast<int32_t>(below(random, 1000))
                                         : static_cast<int32_t>(random()));
        }
    }
    Level expected = level;
    for (TileLayer* layer : {&expected.foreground, &expected.background})
        for (int32_t& tile : *layer)
            tile = std::max(tile, 0);
    const std::string path = dir.file("mixed.txt");
    ASSERT_EQ(saveLevel(&level, path.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(readFile(path), canonicalText(expected));
    EXPECT_EQ(firstDifference(level, expected), "");
}

} // namespace

namespace {

// What loadLevel says of a number outside 32 bits: the token quoted, at most 24
// bytes of it.
std::string outOfRange(const std::string& token, const std::string& place) {
    const std::string shown = token.size() > 24 ? token.substr(0, 24) + "..." : token;
    return "number '" + shown + "' in " + place + " is outside the signed 32-bit range";
}

} // namespace

// The 32-bit limit on each side, exactly at it and one past, spelled with signs
// and long runs of leading zeros, in a header value, both layers (where runs of
// short numbers are read differently) and both tables.
TEST(LoadLevelForms, NumbersUpToThe32BitLimitLoadAndOnePastAreRejected) {
    const std::string zeros(40, '0');
    struct Number {
        std::string text;
        bool fits;
        int32_t value;
    };
    const Number numbers[] = {
        {"2147483647", true, INT32_MAX},
        {"+2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {zeros + "2147483647", true, INT32_MAX},
        {"-" + zeros + "2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {zeros + "2147483648", false, 0},
        {"-" + zeros + "2147483649", false, 0},
        {"4294967296", false, 0},
        {"-4294967296", false, 0},
        {"18446744073709551617", false, 0},
    };
    struct Field {
        size_t index; // among the numbers after the magic
        const char* place;
    };
    // A 3 x 2 level: 5 header and size values, 6 + 6 tiles, then the tables.
    const Field fields[] = {
        {1, "the header (value 2 of 3)"},
        {5, "the foreground layer (element 1 of 6)"},
        {10, "the foreground layer (element 6 of 6)"},
        {13, "the background layer (element 3 of 6)"},
        {17 + 4, "the throwers table (value 5 of 300)"},
        {17 + 599, "the garbage table (value 300 of 300)"},
    };
    Level base = {};
    base.width = 3;
    base.height = 2;
    base.foreground = {1, 2, 3, 4, 5, 6};
    base.background = {7, 8, 9, 10, 11, 12};
    ScratchDir dir;
    const std::string path = dir.file("range.txt");
    for (const Field& field : fields) {
        for (const Number& number : numbers) {
            SCOPED_TRACE(number.text + " in " + field.place);
            std::vector<int32_t> values = numbersOf(base);
            std::string text = "VORNA";
            for (size_t i = 0; i < values.size(); i++)
                text += " " + (i == field.index ? number.text : std::to_string(values[i]));
            ASSERT_TRUE(writeFile(path, text + "\n"));
            Level loaded = sentinelLevel();
            LoadError error;
            const int result = loadLevel(&loaded, path.c_str(), &error);
            if (number.fits) {
                ASSERT_EQ(result, 0) << error.reason;
                values[field.index] = number.value;
                EXPECT_EQ(numbersOf(loaded), values);
            } else {
                ASSERT_EQ(result, 1);
                EXPECT_EQ(error.reason, outOfRange(number.text, field.place));
                EXPECT_EQ(firstDifference(loaded, sentinelLevel()), "");
            }
        }
    }
}
