// Tile layers: painting order and overlap, tile numbers to sheet images, sheets
// too small for a number, mask pixels, and levels the layer cannot be read for.
#include "frame/draw_steps.h"
#include "tests/support/draw_test.h"

#include <climits>
#include <vector>

namespace {

// Draws small levels into the back buffer and compares rectangles of the screen with the colours
// or sheet pixels expected there. A test sizes the level, fills cells by number, calls
// drawTileLayer for one layer or contentStep for what the mode shows, and then checks regions. The
// editor and its frame are shared by the cases of a test, so most loops clear the frame before
// drawing. The expected positions rest on 48 x 48 images placed on a 32 pixel grid, which makes
// neighbouring tiles overlap by 16 pixels.
struct Cell {
    int c, r, n;
};
// Both corners are inclusive: (0, 0, 47, 47) is one whole 48 x 48 image.
struct Region {
    int x0, y0, x1, y1;
    int n; // tile number whose colour fills the region; 0 for black
};

// Number 0 is an empty cell and has no colour of its own, so it stands for the black of the
// cleared frame.
Rgb regionRgb(int n) {
    return n == 0 ? BLACK : tileRgb(n);
}

// Layers are stored row by row: in a level 2 wide, cell (1, 1) is element 1 * 2 + 1 = 3. The layer
// must belong to this level and the cells must lie inside it, as the index is not checked. Cells
// that are not listed keep their number.
void setCells(Level* level, TileLayer* layer, const std::vector<Cell>& cells) {
    for (const Cell& cell : cells)
        (*layer)[size_t(cell.r * level->width + cell.c)] = cell.n;
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class TileLayerTest : public DrawTest {};

// Opaque tiles (numbers 1 to 12), view at (0, 0): which tile each screen region shows.
struct OverlapCase {
    const char* name;
    int width, height;
    std::vector<Cell> cells;
    std::vector<Region> regions;
};

TEST_F(TileLayerTest, HigherRowsAndRightTilesLieOnTop) {
    // A tile in row 1 spans y 32 to 79, but the row 0 tile above it covers down to 47, so only 48
    // to 79 stays visible. Sideways it is the later tile that wins: column 1 starts at x 32 and
    // hides the last 16 pixels of column 0. The black regions check that nothing is painted past
    // the outer edges.
    const OverlapCase cases[] = {
        {"row 0 over row 1",
         1,
         2,
         {{0, 0, 1}, {0, 1, 2}},
         {{0, 0, 47, 47, 1}, {0, 48, 47, 79, 2}, {48, 0, 60, 90, 0}, {0, 80, 47, 90, 0}}},
        {"right over left",
         2,
         1,
         {{0, 0, 1}, {1, 0, 2}},
         {{0, 0, 31, 47, 1}, {32, 0, 79, 47, 2}, {0, 48, 90, 60, 0}, {80, 0, 90, 47, 0}}},
        {"three rows painted 2, 1, 0",
         1,
         3,
         {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}},
         {{0, 0, 47, 47, 1}, {0, 48, 47, 79, 2}, {0, 80, 47, 111, 3}, {0, 112, 47, 120, 0}}},
        {"2 x 2 opaque",
         2,
         2,
         {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 4}},
         {{0, 0, 31, 47, 1},
          {32, 0, 79, 47, 2},
          {0, 48, 31, 79, 3},
          {32, 48, 79, 79, 4},
          {80, 0, 90, 90, 0},
          {0, 80, 90, 90, 0}}},
        {"empty cell shows nothing", 2, 1, {{1, 0, 2}}, {{0, 0, 31, 47, 0}, {32, 0, 79, 47, 2}}},
    };
    for (const OverlapCase& test : cases) {
        SCOPED_TRACE(test.name);
        clear_bitmap(frame());
        // The expected regions count on empty cells after this call: the last case has the same
        // row 0 as an earlier one but expects nothing in cell (0, 0).
        resizeLevel(&editor.level, test.width, test.height);
        setCells(&editor.level, &editor.level.foreground, test.cells);
        drawTileLayer(editor, editor.level.foreground);
        for (const Region& region : test.regions)
            EXPECT_EQ(regionMismatch(frame(), region.x0, region.y0, region.x1, region.y1,
                                     regionRgb(region.n)),
                      "");
    }
}

TEST_F(TileLayerTest, MaskPixelsShowWhatWasPaintedBefore) {
    // Tile 13 has pink at image pixels (4..11, 36..43); in cell (1, 0) that is
    // screen (36..43, 36..43), over the right part of the tile in cell (0, 0).
    resizeLevel(&editor.level, 2, 1);
    setCells(&editor.level, &editor.level.foreground, {{0, 0, 1}, {1, 0, 13}});
    drawTileLayer(editor, editor.level.foreground);
    EXPECT_EQ(regionMismatch(frame(), 36, 36, 43, 43, tileRgb(1)), "");
    // On both sides of the pink square tile 13 still covers its neighbour, so the mask works pixel
    // by pixel and not on the whole image.
    EXPECT_EQ(regionMismatch(frame(), 32, 32, 35, 47, tileRgb(13)), "");
    EXPECT_EQ(regionMismatch(frame(), 44, 32, 79, 47, tileRgb(13)), "");
}

TEST_F(TileLayerTest, PreviewPaintsTheWholeBackgroundFirst) {
    struct Case {
        const char* name;
        Cell back, fore;
        std::vector<Region> regions;
    };
    // The first case tells two full passes from one pass that paints both layers row by row. Rows
    // go from the bottom up, so in a single pass the background tile of row 0 would come after the
    // foreground tile of row 1 and hide its y 32 to 47.
    const Case cases[] = {
        {"foreground in the lower row",
         {0, 0, 1},
         {0, 1, 2},
         {{0, 0, 31, 31, 1}, {0, 32, 47, 79, 2}}},
        {"foreground in the upper row",
         {0, 1, 1},
         {0, 0, 2},
         {{0, 0, 47, 47, 2}, {0, 48, 47, 79, 1}}},
        {"background through foreground pink",
         {0, 0, 1},
         {0, 0, 13},
         {{4, 36, 11, 43, 1}, {0, 0, 3, 47, 13}, {12, 0, 47, 47, 13}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        clear_bitmap(frame());
        resizeLevel(&editor.level, 1, 2);
        setCells(&editor.level, &editor.level.background, {test.back});
        setCells(&editor.level, &editor.level.foreground, {test.fore});
        editor.mode = Preview;
        contentStep(editor);
        for (const Region& region : test.regions)
            EXPECT_EQ(regionMismatch(frame(), region.x0, region.y0, region.x1, region.y1,
                                     regionRgb(region.n)),
                      "");
    }
}

// One tile in cell (1, 1) with the view at (10, 20): screen (42, 52). The drawn
// part must be the sheet's own pixels from (sx, sy), visibleW x visibleH of them
// at the cell's top-left, and everything else black.
TEST_F(TileLayerTest, TileNumbersPickTheirSheetRectangle) {
    struct Case {
        int sheetW, sheetH, n;
        int sx, sy, visibleW, visibleH;
    };
    // Numbers start at 1 and run six to a sheet row: 13 gives column 12 % 6 = 0 and row 12 / 6 =
    // 2, so (0, 96). The six is fixed and not worked out from the width: a sheet 250 wide holds
    // five full images, yet tile 6 stays at x 240 and shows its 250 - 240 = 10 columns.
    const Case cases[] = {
        {288, 144, 1, 0, 0, 48, 48},
        {288, 144, 6, 240, 0, 48, 48},
        {288, 144, 7, 0, 48, 48, 48},
        {288, 144, 13, 0, 96, 48, 48},
        {288, 144, 18, 240, 96, 48, 48},
        {288, 144, 0, 0, 0, 0, 0},
        {288, 144, -1, 0, 0, 0, 0},
        {288, 144, -6, 0, 0, 0, 0},
        {288, 144, -7, 0, 0, 0, 0},
        {288, 144, -13, 0, 0, 0, 0},
        {288, 144, 19, 0, 0, 0, 0}, // first row below the sheet
        {288, 144, 1000, 0, 0, 0, 0},
        {288, 144, INT_MAX, 0, 0, 0, 0},
        {288, 144, INT_MIN, 0, 0, 0, 0},
        {250, 144, 6, 240, 0, 10, 48}, // only the 10 leftmost columns exist
        {250, 144, 5, 192, 0, 48, 48},
        {288, 48, 7, 0, 0, 0, 0}, // a sheet one image high
        {288, 48, 6, 240, 0, 48, 48},
        {288, 80, 7, 0, 48, 48, 32}, // only the 32 top rows exist
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("sheet " + std::to_string(test.sheetW) + "x" + std::to_string(test.sheetH) +
                     ", tile " + std::to_string(test.n));
        useSheet(test.sheetW, test.sheetH);
        clear_bitmap(frame());
        resizeLevel(&editor.level, 2, 2);
        // Element 3 is cell (1, 1) of the 2 x 2 level, placed at 10 + 32 = 42 and 20 + 32 = 52.
        editor.level.foreground[3] = test.n;
        editor.viewX = 10;
        editor.viewY = 20;
        drawTileLayer(editor, editor.level.foreground);
        const int X = 42, Y = 52;
        EXPECT_EQ(
            regionMismatch(frame(), 0, 0, 159, 159,
                           [&](int x, int y) {
                               const int ix = x - X, iy = y - Y;
                               // This test comes before the sheet is read, so the lookup stays
                               // inside the sheet even for a cut image. With a visible size of 0
                               // it makes the whole area black.
                               if (ix < 0 || iy < 0 || ix >= test.visibleW || iy >= test.visibleH)
                                   return BLACK;
                               const Rgb p = pixelRgb(editor.tileSheet, test.sx + ix, test.sy + iy);
                               // Pink sheet pixels are not copied, so the cleared frame shows
                               // through them.
                               return p == MASK_PINK ? BLACK : p;
                           }),
            "");
    }
}

TEST_F(TileLayerTest, NoSheetDrawsNoTiles) {
    destroy_bitmap(editor.tileSheet);
    editor.tileSheet = nullptr;
    resizeLevel(&editor.level, 3, 3);
    // Every cell holds a number that would draw with a sheet, so a black frame can only come from
    // the sheet being null.
    editor.level.foreground.assign(9, 1);
    editor.level.background.assign(9, 2);
    for (EditMode mode : {Foreground, Background, Preview}) {
        editor.mode = mode;
        contentStep(editor);
    }
    EXPECT_EQ(regionMismatch(frame(), 0, 0, 639, 479, BLACK), "");
}

// Sizes that do not match the layer: nothing is read, nothing is drawn.
TEST_F(TileLayerTest, InconsistentSizesDrawNoTiles) {
    struct Case {
        int width, height;
        size_t elements;
    };
    // Comparing the product with the element count is not enough: -2 * -2 is 4 and matches.
    // INT_MAX * 2 does not fit in an int, so the sizes need a check that cannot overflow. A layer
    // that is too long is refused just like one that is too short.
    const Case cases[] = {
        {-1, 2, 4}, {2, -1, 4}, {-2, -2, 4}, {2, 2, 3}, {2, 2, 5}, {INT_MAX, 2, 4}, {0, 5, 5},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.width) + " x " + std::to_string(test.height) + ", " +
                     std::to_string(test.elements) + " elements");
        // The sizes are set directly, since the point is a level whose width and height disagree
        // with its layer. The layer is filled with tile 1, so any cell drawn on screen would leave
        // colour.
        editor.level.width = test.width;
        editor.level.height = test.height;
        editor.level.foreground.assign(test.elements, 1);
        drawTileLayer(editor, editor.level.foreground);
        EXPECT_EQ(regionMismatch(frame(), 0, 0, 639, 479, BLACK), "");
    }
}

} // namespace
