// The translucent grid: its pixel set, the brighter crossings, what it does to
// the pixels beneath, and levels and views whose line positions pass the int
// range.
#include "frame/draw_steps.h"
#include "tests/support/draw_test.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

namespace {

// White at alpha 128 over black; twice where two lines cross. The blender works
// on packed 0xRRGGBB pixels, so the second pass rounds red differently.
constexpr Rgb GRID_ONCE = {128, 128, 128};
constexpr Rgb GRID_TWICE = {192, 191, 191};

class GridTest : public DrawTest {
  protected:
    void setGrid(int32_t width, int32_t height, int32_t viewX, int32_t viewY) {
        editor.level.width = width; // the grid reads no layer
        editor.level.height = height;
        editor.viewX = viewX;
        editor.viewY = viewY;
    }
};

// How many grid lines pass through (x, y) for a width x height level at (vx, vy).
int linesThrough(int64_t x, int64_t y, int64_t width, int64_t height, int64_t vx, int64_t vy) {
    const int64_t dx = x - vx, dy = y - vy;
    const bool inX = dx >= 0 && dx <= 32 * width, inY = dy >= 0 && dy <= 32 * height;
    return (inX && dy >= 0 && dy % 32 == 0 && dy / 32 <= height) +
           (inY && dx >= 0 && dx % 32 == 0 && dx / 32 <= width);
}

TEST_F(GridTest, LinesOnEveryCellEdgeWithBrighterCrossings) {
    struct Case {
        int width, height, viewX, viewY;
        int lineOnce, lineTwice; // expected pixel counts, -1 to skip
    };
    const Case cases[] = {
        {2, 1, 5, 7, 65 * 2 + 33 * 3 - 2 * 6, 6},
        {0, 0, 10, 20, 0, 1}, // a single pixel, blended twice
        {3, 0, 3, 4, 97 - 4, 4},
        {0, 2, 30, 40, 65 - 3, 3},
        {1, 1, -1, -1, -1, -1},
        {25, 20, -100, -50, -1, -1},
        {3, 2, 630, 470, -1, -1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.width) + " x " + std::to_string(test.height) + " at " +
                     std::to_string(test.viewX) + ", " + std::to_string(test.viewY));
        clear_bitmap(frame());
        setGrid(test.width, test.height, test.viewX, test.viewY);
        gridStep(editor);
        EXPECT_EQ(regionMismatch(frame(), 0, 0, 639, 479,
                                 [&](int x, int y) {
                                     const int n = linesThrough(x, y, test.width, test.height,
                                                                test.viewX, test.viewY);
                                     return n == 0 ? BLACK : n == 1 ? GRID_ONCE : GRID_TWICE;
                                 }),
                  "");
        int once = 0, twice = 0;
        for (int y = 0; y < 480; y++) {
            for (int x = 0; x < 640; x++) {
                once += pixelRgb(frame(), x, y) == GRID_ONCE;
                twice += pixelRgb(frame(), x, y) == GRID_TWICE;
            }
        }
        if (test.lineOnce >= 0) {
            EXPECT_EQ(once, test.lineOnce);
        }
        if (test.lineTwice >= 0) {
            EXPECT_EQ(twice, test.lineTwice);
        }
    }
}

TEST_F(GridTest, BlendsHalfWayWithWhatLiesBeneath) {
    resizeLevel(&editor.level, 1, 1);
    editor.level.foreground[0] = 1;
    contentStep(editor);
    gridStep(editor);
    const Rgb tile = tileRgb(1), line = pixelRgb(frame(), 10, 0);
    // Within rounding of the packed-pixel blender.
    EXPECT_LE(std::abs(line.r - (tile.r + 255) / 2), 2) << describe(line);
    EXPECT_LE(std::abs(line.g - (tile.g + 255) / 2), 2) << describe(line);
    EXPECT_LE(std::abs(line.b - (tile.b + 255) / 2), 2) << describe(line);
    EXPECT_EQ(pixelRgb(frame(), 10, 10), tile);
    EXPECT_EQ(pixelRgb(frame(), 40, 40), tile) << "past the grid the tile is untouched";
}

TEST_F(GridTest, LeavesTheSolidModeBehind) {
    setGrid(2, 2, 0, 0);
    gridStep(editor);
    hline(frame(), 0, 100, 10, makecol(100, 100, 100));
    EXPECT_EQ(pixelRgb(frame(), 5, 100), (Rgb{100, 100, 100}));
}

// Line positions of huge levels at far views pass the int range; the grid on the
// buffer is that of a small level.
TEST_F(GridTest, FarLinesDrawWhereTheirTruePositionIs) {
    struct Case {
        const char* name;
        int32_t width, height, viewX, viewY; // the far level
        int32_t sameWidth, sameHeight, sameX, sameY;
    };
    const Case cases[] = {
        {"wide", (1 << 26) + 40, 2, INT32_MIN, 5, 40, 2, 0, 5},
        {"tall", 3, (1 << 26) + 30, 7, INT32_MIN, 3, 30, 7, 0},
        {"both", INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 30, 20, 0, 0},
        {"right of the window", 100, 3, INT32_MAX, 0, 0, 0, -10, -10},
        {"left of the window", 100, 3, INT32_MIN, 0, 0, 0, -10, -10},
        {"below the window", 3, INT32_MAX, 0, INT32_MAX, 0, 0, -10, -10},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BITMAP* expected = create_bitmap(640, 480);
        clear_bitmap(expected);
        BITMAP* drawn = frame();
        editor.backBuffer = expected;
        setGrid(test.sameWidth, test.sameHeight, test.sameX, test.sameY);
        gridStep(editor);
        editor.backBuffer = drawn;
        clear_bitmap(drawn);
        setGrid(test.width, test.height, test.viewX, test.viewY);
        gridStep(editor);
        EXPECT_EQ(frameDifference(drawn, expected), "");
        destroy_bitmap(expected);
    }
}

} // namespace
