// level-render as a real process: its PNG files are loaded back with load_png
// and compared with what the editor's own steps draw headless.
#include "frame/draw_steps.h"
#include "level/level_file.h"
#include "tests/support/crafted_sheets.h"
#include "tests/support/draw_test.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <algorithm>
#include <allegro.h>
#include <loadpng.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Each test runs the tool in a scratch directory of its own and judges it by exit status, message
// text, the PNG it leaves behind and the number of directory entries. LevelRenderTest prepares
// Allegro and a crafted tile sheet, and WholeLevelTest adds a small level whose figures sit at
// known places. Window frames are compared with an Editor drawn in this process, while whole-level
// images are checked against geometry worked out here by hand. Statuses are 0 for an image
// written, 1 for a refusal or failure and 2 for a malformed command line.
const std::string LEVEL_RENDER_PATH = LEVEL_RENDER;
// Run only to obtain the expected text for a level that does not load, so the two tools must word
// that failure alike.
const std::string LEVEL_CHECK_PATH = LEVEL_CHECK;

// Holds what both sides of a comparison need: the files the tool reads through its working
// directory, and the pointer an in-process Editor reads. The sheet is handed over as a file, so
// the tool and the Editor load the same pixels.
class LevelRenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Allegro must be up before any bitmap is made, so this comes ahead of makeTestSheet.
        ASSERT_EQ(ensureHeadlessAllegro(), 0);
        initStillPointer(&pointer, 0, 0);
        BITMAP* sheet = makeTestSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(save_bmp(dir.file("sheet.bmp").c_str(), sheet, nullptr), 0);
        destroy_bitmap(sheet);
    }

    // The scratch directory is the tool's working directory, so relative names in args land in dir
    // and can be found again with dir.file.
    ToolRun render(const std::vector<std::string>& args) {
        return runTool(LEVEL_RENDER_PATH, args, dir.path);
    }

    // The written image at the depth the frames are drawn in, or null.
    BITMAP* loadImage(const std::string& name) {
        BITMAP* image = load_png(dir.file(name).c_str(), nullptr);
        // A pixel comparison needs equal depths. An image of another depth is freed here and
        // reported as null, which the callers assert against.
        if (image && bitmap_color_depth(image) != 32) {
            destroy_bitmap(image);
            return nullptr;
        }
        return image;
    }

    // An Editor on the level file, drawn with the sheet the tool was given.
    Editor editorFor(const std::string& levelName) {
        // The editor keeps using this fixture's pointer source, so it must not outlive the test.
        // The caller releases it with destroyDrawEditor.
        Editor editor =
            makeDrawEditor(load_bmp(dir.file("sheet.bmp").c_str(), nullptr), &pointer.source);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning an Editor cannot do.
        EXPECT_EQ(loadLevel(&editor.level, dir.file(levelName).c_str(), nullptr), 0);
        return editor;
    }

    ScratchDir dir;
    StillPointer pointer;
};

// Byte 25 of a PNG file is its colour type: 2 for RGB without alpha.
int pngColourType(const std::string& path) {
    // The offset is the 8-byte signature, 4 bytes of chunk length, 4 of chunk name, 4 of width, 4
    // of height and 1 of bit depth: 8 + 4 + 4 + 4 + 4 + 1 = 25.
    const std::string bytes = readFile(path);
    // A file of 25 bytes or fewer gives -1, which is no colour type, so a truncated image fails
    // the comparison with 2. The cast keeps a byte of 0x80 or more from turning negative.
    return bytes.size() > 25 ? static_cast<unsigned char>(bytes[25]) : -1;
}

// The expected frame comes from drawFrame itself, so this proves that the tool and the editor
// agree, not that either is right. The whole-level tests check positions and colours
// independently.
TEST_F(LevelRenderTest, WindowFrameIsTheEditorsFrame) {
    ASSERT_TRUE(copyFile(std::string(SOURCE_DIR) + "/levels/sample.txt", dir.file("sample.txt")));
    // With no --tiles the sheet is Tiles.bmp in the working directory.
    ASSERT_TRUE(copyFile(dir.file("sheet.bmp"), dir.file("Tiles.bmp")));
    struct Case {
        std::vector<std::string> options;
        EditMode mode;
        int32_t viewX, viewY;
    };
    // The options come in different orders to show that order does not matter. Left out, the mode
    // is Preview and the view is 0, 0. The last case puts the view at both ends of int32_t, where
    // careless coordinate arithmetic would overflow.
    const Case cases[] = {
        {{"--window"}, Preview, 0, 0},
        {{"--mode", "foreground", "--window", "--view", "-37", "21"}, Foreground, -37, 21},
        {{"--window", "--view", "100", "-50", "--mode", "background"}, Background, 100, -50},
        {{"--mode", "throwers", "--window"}, Throwers, 0, 0},
        {{"--window", "--mode", "garbage", "--view", "-200", "-100"}, Garbage, -200, -100},
        {{"--window", "--view", "13", "7", "--tiles", "sheet.bmp"}, Preview, 13, 7},
        {{"--window", "--view", "-2147483648", "2147483647"}, Preview, INT32_MIN, INT32_MAX},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"sample.txt", "frame.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = render(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // Success is silent on both streams.
        EXPECT_EQ(run.out + run.err, "");
        EXPECT_EQ(pngColourType(dir.file("frame.png")), 2);

        // A fresh Editor for each case, so no mode or view carries over from the one before.
        Editor editor = editorFor("sample.txt");
        editor.mode = c.mode;
        editor.viewX = c.viewX;
        editor.viewY = c.viewY;
        drawFrame(editor);
        BITMAP* image = loadImage("frame.png");
        ASSERT_NE(image, nullptr);
        // frameDifference gives an empty string for equal images; otherwise its text shows up in
        // the failure message.
        EXPECT_EQ(frameDifference(image, editor.backBuffer), "")
            << "mode " << editModeLabel(c.mode) << " at " << c.viewX << " " << c.viewY;
        destroy_bitmap(image);
        destroyDrawEditor(&editor);
    }
}

// A 4 x 3 level with foreground tiles that do not overlap each other, two
// background tiles (one under the pink hole of foreground tile 13, one partly
// under foreground tiles 1 and 8), a cross over tile 1, a circle left of and
// above the level, and the garbage number 12 right of and below it. A thrower
// of kind 3 and a free garbage slot far out draw nothing and do not count.
//
//   foreground (column, row, tile): (0,0,1) (2,0,8) (1,2,3) (3,2,13)
//   background:                     (1,0,5) (3,2,2)
//
// The image covers level x -56 (the circle's left edge) to 191 (the label's
// right edge) and y -24 (the circle's top) to 119 (the label's bottom).
class WholeLevelTest : public LevelRenderTest {
  protected:
    struct Tile {
        int column, row, number;
    };
    // The 48-pixel tile images are wider than the 32-pixel cells. Tile 1 covers x 0 to 47 and tile
    // 8 covers 64 to 111, so the tiles of this layer stay apart and tileAt may stop at its first
    // hit. Keep that when changing the list.
    const std::vector<Tile> foreground = {{0, 0, 1}, {2, 0, 8}, {1, 2, 3}, {3, 2, 13}};
    const std::vector<Tile> background = {{1, 0, 5}, {3, 2, 2}};
    // Image pixel = level point + origin. The sizes count both ends: 191 - (-56) + 1 = 248 and 119
    // - (-24) + 1 = 144. Moving a marker in SetUp can change all four numbers.
    static constexpr int ORIGIN_X = 56, ORIGIN_Y = 24, IMAGE_W = 248, IMAGE_H = 144;

    void SetUp() override {
        // The base step comes first: it starts Allegro and writes sheet.bmp, which the renders
        // here name with --tiles.
        LevelRenderTest::SetUp();
        Level level = {};
        // The layers need their 4 x 3 cells before they are filled by row * 4 + column; the last
        // tile, at column 3 and row 2, goes to index 11.
        resizeLevel(&level, 4, 3);
        for (const Tile& t : foreground)
            level.foreground[t.row * 4 + t.column] = t.number;
        for (const Tile& t : background)
            level.background[t.row * 4 + t.column] = t.number;
        // Markers are drawn 16 pixels right of and below their stored position. The cross at 32,
        // 32 is centred on 48, 48, the circle at -64, -32 on -48, -16, and the label at 160, 96
        // starts at 176, 112.
        setSlot(&level.throwers, 0, 32, 32, 1);
        setSlot(&level.throwers, 1, -64, -32, 2);
        // If this slot or the free garbage slot below counted towards the bounds, the image would
        // be far larger than IMAGE_W x IMAGE_H and the size checks would fail.
        setSlot(&level.throwers, 2, 1000, 1000, 3);
        setSlot(&level.garbage, 0, 160, 96, 12);
        setSlot(&level.garbage, 1, 5000, 5000, 0);
        ASSERT_EQ(saveLevel(&level, dir.file("small.txt").c_str(), nullptr, nullptr), 0);
    }
    static void setSlot(MarkerTable* table, int s, int32_t x, int32_t y, int32_t kind) {
        table->x[s] = x;
        table->y[s] = y;
        table->kind[s] = kind;
    }

    // The tile colour at a level point, the foreground over the background and
    // mask pink letting what lies beneath show; black where no tile reaches.
    static const Tile* tileAt(const std::vector<Tile>& layer, int lx, int ly) {
        // Tile numbers start at 1 while the sheet is indexed from 0, hence number - 1. A masked
        // pixel counts as a miss, so the caller goes on to the layer below. The pointer returned
        // points into the layer passed in.
        for (const Tile& t : layer) {
            const int ix = lx - 32 * t.column, iy = ly - 32 * t.row;
            if (ix >= 0 && ix < 48 && iy >= 0 && iy < 48 && !testSheetMaskAt(t.number - 1, ix, iy))
                return &t;
        }
        return nullptr;
    }
    Rgb tilesAt(int lx, int ly, bool withForeground, bool withBackground) const {
        // The background is consulted only where the foreground gave nothing, whether through a
        // hole, an empty cell or a layer switched off.
        const Tile* t = withForeground ? tileAt(foreground, lx, ly) : nullptr;
        if (!t && withBackground) t = tileAt(background, lx, ly);
        return t ? tileRgb(t->number) : BLACK;
    }

    static bool onGrid(int lx, int ly) {
        // The lines are bounded segments: x 0 to 128 for 4 columns and y 0 to 96 for 3 rows, ends
        // included. The range tests matter because -32 % 32 is also 0, and because tile images
        // reach past the last line, to x 143 and y 111.
        const bool column = lx % 32 == 0 && lx >= 0 && lx <= 128 && ly >= 0 && ly <= 96;
        const bool row = ly % 32 == 0 && ly >= 0 && ly <= 96 && lx >= 0 && lx <= 128;
        return column || row;
    }
    // White blended at alpha 128 over what lies beneath, once or (where two lines
    // cross) twice; the packed-pixel blender may be one off either way each time.
    static bool isBlendOver(Rgb under, Rgb got, int times) {
        // Over black, one blend gives 0 + 255 * 129 / 256 = 128 and a second gives 128 + 127 * 129
        // / 256 = 191. The tolerance grows with the number of blends: 1 for a plain line, 2 for a
        // crossing.
        Rgb want = under;
        for (int i = 0; i < times; i++)
            want = {want.r + (255 - want.r) * 129 / 256, want.g + (255 - want.g) * 129 / 256,
                    want.b + (255 - want.b) * 129 / 256};
        return std::abs(got.r - want.r) <= times && std::abs(got.g - want.g) <= times &&
               std::abs(got.b - want.b) <= times;
    }

    // Takes level coordinates, which may be negative: the circle's left edge at -56, -16 is image
    // pixel 0, 8.
    Rgb at(BITMAP* image, int lx, int ly) const {
        return pixelRgb(image, ORIGIN_X + lx, ORIGIN_Y + ly);
    }
    // Counts over a rectangle in level coordinates with both corners included, for the label,
    // where it matters that some digit pixels are white but not which ones.
    static int whiteIn(BITMAP* image, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                n += pixelRgb(image, ORIGIN_X + x, ORIGIN_Y + y) == WHITE;
        return n;
    }
};

// Works from what is covered to what is empty: tile pixels, grid, markers, then the black
// surroundings. The expected colours come from the fixture's tables and not from the drawing code.
TEST_F(WholeLevelTest, HoldsEveryTileAtItsCellMarkersInPlaceAndTheGridOverAll) {
    const ToolRun run = render({"small.txt", "small.png", "--tiles", "sheet.bmp"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(pngColourType(dir.file("small.png")), 2);
    BITMAP* image = loadImage("small.png");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->w, IMAGE_W);
    ASSERT_EQ(image->h, IMAGE_H);

    // Every pixel of every tile's 48 x 48 image, off the grid and the cross.
    auto underCross = [](int lx, int ly) { return lx >= 43 && lx <= 53 && ly >= 43 && ly <= 53; };
    // Background tiles are walked too, so pixels seen beside the foreground or through its holes
    // are checked; tilesAt decides which layer shows at each one.
    std::vector<Tile> all = foreground;
    all.insert(all.end(), background.begin(), background.end());
    for (const Tile& t : all) {
        for (int iy = 0; iy < 48; iy++) {
            for (int ix = 0; ix < 48; ix++) {
                const int lx = 32 * t.column + ix, ly = 32 * t.row + iy;
                // Grid pixels are blended and the cross is white, so neither has a plain tile
                // colour. The two are checked further down.
                if (onGrid(lx, ly) || underCross(lx, ly)) continue;
                ASSERT_EQ(at(image, lx, ly), tilesAt(lx, ly, true, true))
                    << "tile " << t.number << " at level (" << lx << ", " << ly << ")";
            }
        }
    }
    // The grid over black and over tiles alike, brighter where lines cross.
    for (int ly = 0; ly <= 96; ly++) {
        // Includes the far edges at 128 and 96. The cross spans 43 to 53, between the lines at 32
        // and 64, so no grid pixel lies under it.
        for (int lx = 0; lx <= 128; lx++) {
            if (!onGrid(lx, ly)) continue;
            // A crossing is painted by a column line and a row line, so it is blended twice.
            const int times = lx % 32 == 0 && ly % 32 == 0 ? 2 : 1;
            const Rgb under = tilesAt(lx, ly, true, true);
            ASSERT_TRUE(isBlendOver(under, at(image, lx, ly), times))
                << "grid at level (" << lx << ", " << ly << ") is " << describe(at(image, lx, ly))
                << " over " << describe(under);
        }
    }
    // The cross over tile 1, the circle outside the level, the label beyond it.
    for (int i = 0; i <= 10; i++) {
        // The two diagonals of the cross, 11 pixels each, meet at 48, 48 when i is 5.
        EXPECT_EQ(at(image, 43 + i, 43 + i), WHITE) << i;
        EXPECT_EQ(at(image, 53 - i, 43 + i), WHITE) << i;
    }
    // The leftmost, rightmost, top and bottom points of a circle of radius 8 around -48, -16. The
    // centre is checked to be black next, so a filled disc would fail.
    for (auto [lx, ly] : {std::pair{-56, -16}, {-40, -16}, {-48, -24}, {-48, -8}})
        EXPECT_EQ(at(image, lx, ly), WHITE) << lx << ", " << ly;
    EXPECT_EQ(at(image, -48, -16), BLACK);
    // The expected label is drawn with Allegro's own font, two characters of 8 x 8. A new bitmap
    // has undefined contents, so it is cleared first, and the -1 leaves the background black.
    BITMAP* label = create_bitmap(16, 8);
    clear_bitmap(label);
    textprintf_ex(label, font, 0, 0, makecol(255, 255, 255), -1, "12");
    EXPECT_EQ(regionMismatch(image, ORIGIN_X + 176, ORIGIN_Y + 112, ORIGIN_X + 191, ORIGIN_Y + 119,
                             [&](int x, int y) {
                                 // The callback receives image coordinates, so the origin and the
                                 // label's corner are taken off to index the small bitmap.
                                 return pixelRgb(label, x - ORIGIN_X - 176, y - ORIGIN_Y - 112);
                             }),
              "");
    destroy_bitmap(label);
    // Nothing but black where no figure reaches: right of the circle above the
    // level, left of the level below the circle, right of the tiles above the label.
    EXPECT_EQ(regionMismatch(image, 20, 0, ORIGIN_X - 1, ORIGIN_Y - 1, BLACK), "");
    // The whole strip left of the level, 56 pixels wide, from level y 0 down to the bottom edge.
    EXPECT_EQ(regionMismatch(image, 0, ORIGIN_Y, ORIGIN_X - 1, IMAGE_H - 1, BLACK), "");
    // Tile images end at x 4 * 32 + 16 = 144 and the label starts at y 112, so everything above it
    // on that side stays empty.
    EXPECT_EQ(regionMismatch(image, ORIGIN_X + 144, 0, IMAGE_W - 1, ORIGIN_Y + 111, BLACK), "");
    destroy_bitmap(image);
}

// The size covers all the content even when the mode leaves some of it out, so one set of
// coordinates serves all five modes.
TEST_F(WholeLevelTest, EachModeDrawsItsContentOnAnImageOfTheSameSize) {
    struct Case {
        const char* mode;
        bool foreground, background, throwers, garbage;
    };
    const Case cases[] = {
        {"foreground", true, false, false, false}, {"background", false, true, false, false},
        {"throwers", false, false, true, false},   {"garbage", false, false, false, true},
        {"preview", true, true, true, true},
    };
    // A pixel of tile 13 that is mask pink on the sheet.
    std::pair<int, int> hole = {-1, -1};
    // Scans row by row and stops at the first masked pixel, since hole.first is no longer negative
    // then.
    for (int i = 0; i < 48 * 48 && hole.first < 0; i++)
        if (testSheetMaskAt(12, i % 48, i / 48)) hole = {i % 48, i / 48};
    // Column 0 and row 0 of this tile lie on the grid lines at x 96 and y 64, where a blended
    // pixel would not match a plain colour.
    ASSERT_GE(hole.first, 1) << "tile 13 of the test sheet has no hole off the grid";
    ASSERT_GE(hole.second, 1) << "tile 13 of the test sheet has no hole off the grid";
    for (const Case& c : cases) {
        const ToolRun run =
            render({"small.txt", "mode.png", "--mode", c.mode, "--tiles", "sheet.bmp"});
        ASSERT_EQ(run.status, 0) << run.err;
        BITMAP* image = loadImage("mode.png");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->w, IMAGE_W) << c.mode;
        EXPECT_EQ(image->h, IMAGE_H) << c.mode;
        // Tile 1's own corner, tile 5's strip between tiles 1 and 8, tile 2 in
        // tile 13's hole and tile 13 beside it.
        EXPECT_EQ(at(image, 4, 20), c.foreground ? tileRgb(1) : BLACK) << c.mode;
        // Tile 5 starts at x 32 but tile 1 covers it up to 47 and tile 8 from 64, so x 48 to 63
        // shows it even in preview.
        EXPECT_EQ(at(image, 55, 20), c.background ? tileRgb(5) : BLACK) << c.mode;
        // Cell column 3, row 2 starts at 96, 64. With the foreground alone the hole shows black;
        // with both layers it shows tile 2.
        EXPECT_EQ(at(image, 96 + hole.first, 64 + hole.second), c.background ? tileRgb(2) : BLACK)
            << c.mode;
        EXPECT_EQ(at(image, 96 + 1, 64 + 1), c.foreground   ? tileRgb(13)
                                             : c.background ? tileRgb(2)
                                                            : BLACK)
            << c.mode;
        // Comparing two booleans checks both ways: white must be there when the mode draws
        // throwers and absent when it does not.
        EXPECT_EQ(at(image, 48, 48) == WHITE, c.throwers) << c.mode;
        EXPECT_EQ(at(image, -56, -16) == WHITE, c.throwers) << c.mode;
        EXPECT_EQ(whiteIn(image, 176, 112, 191, 119) > 0, c.garbage) << c.mode;
        // The grid in every mode.
        EXPECT_TRUE(isBlendOver(BLACK, at(image, 16, 96), 1)) << c.mode;
        destroy_bitmap(image);
    }
}

TEST_F(LevelRenderTest, RefusesAWholeLevelImageTooLargeWithItsSize) {
    struct Case {
        const char* name;
        int width, height;
        int32_t throwerX, garbageX, garbageY;
        const char* size;
    };
    // The cross reaches 16 + 5 past its position, so x runs from 0 to 2000000021, which is
    // 2000000022 pixels. The number starts at -100000 + 16 = -99984 and runs to the empty level's
    // origin at 0, 99985 pixels. The last level needs 181 * 32 + 16 = 5808 each way.
    const Case cases[] = {
        {"a thrower far right", 1, 1, 2000000000, 0, 0, "2000000022 x 48 pixels"},
        {"a garbage number far up and left", 0, 0, 0, -100000, -100000, "99985 x 99985 pixels"},
        {"a level of 181 x 181 cells", 181, 181, 0, 0, 0, "5808 x 5808 pixels"},
    };
    for (const Case& c : cases) {
        Level level = {};
        resizeLevel(&level, c.width, c.height);
        // A zero in the case table means no such marker, so the level keeps its empty table.
        if (c.throwerX) level.throwers = {{c.throwerX}, {0}, {1}};
        if (c.garbageX) level.garbage = {{c.garbageX}, {c.garbageY}, {7}};
        ASSERT_EQ(saveLevel(&level, dir.file("big.txt").c_str(), nullptr, nullptr), 0);
        // Counted afresh for each case, because the --window run at the end of the first one adds
        // big.png. The refused run must leave the count unchanged.
        const int entries = countEntries(dir.path);

        ToolRun run = render({"big.txt", "big.png", "--tiles", "sheet.bmp"});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(
            run.err.find("level-render: the whole-level image would be " + std::string(c.size)),
            std::string::npos)
            << c.name << ": " << run.err;
        EXPECT_EQ(countEntries(dir.path), entries) << c.name;

        // A part of it still renders.
        run = render({"big.txt", "big.png", "--tiles", "sheet.bmp", "--window"});
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    }
}

// These failures come after the command line has been accepted, so the status is 1 and the message
// carries no hint about --help.
TEST_F(LevelRenderTest, FailuresSayWhyAndWriteNothing) {
    ASSERT_TRUE(copyFile(std::string(SOURCE_DIR) + "/levels/small.txt", dir.file("good.txt")));
    ASSERT_TRUE(writeFile(dir.file("bad.txt"), "VORNA 1 2 3\n4 4\n0 0 0 0 1 x 0"));
    ASSERT_TRUE(writeFile(dir.file("text.bmp"), "not an image\n"));
    // A directory with a valid .png name gets past the name check and makes the write itself fail.
    ASSERT_EQ(mkdir(dir.file("taken.png").c_str(), 0755), 0);
    // Must run before the case table is built, since its output becomes part of the first expected
    // message.
    const ToolRun check = runTool(LEVEL_CHECK_PATH, {"bad.txt"}, dir.path);
    ASSERT_EQ(check.status, 1);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    // The third case relies on the fixture writing sheet.bmp but no Tiles.bmp; copying one into
    // dir here would make that render succeed.
    const Case cases[] = {
        {"a level that does not load",
         {"bad.txt", "out.png", "--tiles", "sheet.bmp"},
         "level-render: " + check.out},
        {"a level that does not exist",
         {"none.txt", "out.png", "--tiles", "sheet.bmp"},
         "level-render: none.txt: not loaded: cannot open for reading: No such file or "
         "directory\n"},
        {"no Tiles.bmp in the working directory",
         {"good.txt", "out.png"},
         "level-render: the tile sheet Tiles.bmp cannot be opened: No such file or directory\n"},
        {"a sheet that does not exist",
         {"good.txt", "out.png", "--tiles", "none.bmp"},
         "level-render: the tile sheet none.bmp cannot be opened: No such file or directory\n"},
        {"a sheet that is no image",
         {"good.txt", "out.png", "--tiles", "text.bmp"},
         "level-render: the tile sheet text.bmp is not a BMP file: it does not start with "
         "\"BM\"\n"},
        {"an output in a missing directory",
         {"good.txt", "no/out.png", "--tiles", "sheet.bmp"},
         "level-render: cannot write no/out.png: cannot create a file in no: No such file or "
         "directory\n"},
        {"an output that is a directory",
         {"good.txt", "taken.png", "--tiles", "sheet.bmp"},
         "level-render: cannot write taken.png: Is a directory\n"},
    };
    // Taken after all the input files are in place, so one number holds for the whole loop.
    const int entries = countEntries(dir.path);
    for (const Case& c : cases) {
        const ToolRun run = render(c.args);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(countEntries(dir.path), entries) << c.name;
        // The count of dir does not look inside subdirectories, so a file dropped into taken.png
        // needs its own check.
        EXPECT_EQ(countEntries(dir.file("taken.png")), 0) << c.name;
    }
}

// Each hostile sheet ends the tool with status 1 and its reason, writing nothing;
// a random header change that passes the check draws.
TEST_F(LevelRenderTest, AHostileSheetIsRefusedWithItsReason) {
    ASSERT_TRUE(copyFile(std::string(SOURCE_DIR) + "/levels/small.txt", dir.file("good.txt")));
    // The crafted sheets are built from the bytes of the real sheet, so an unreadable one has to
    // stop the test here.
    const std::string own = readFile(std::string(SOURCE_DIR) + "/Tiles.bmp");
    ASSERT_FALSE(own.empty());
    for (const CraftedSheet& c : hostileSheets(own)) {
        SCOPED_TRACE(c.name);
        // The sheet sits in a directory of its own, so dir holds nothing but the fixture's files,
        // the level and whatever the tool writes.
        ScratchDir sheetDir;
        const std::string sheet = sheetDir.file("hostile.bmp");
        ASSERT_TRUE(placeSheet(c, sheet));
        const ToolRun run = render({"good.txt", "out.png", "--tiles", sheet});
        const std::string prefix = "level-render: the tile sheet " + sheet + " ";
        // An empty reason marks a sheet that may be either drawn or refused. A sheet with a stated
        // reason that still draws falls through and fails on the status.
        if (run.status == 0 && c.reason.empty()) {
            EXPECT_TRUE(fileExists(dir.file("out.png")));
            // Removed so that the next refused sheet can be checked for leaving no output.
            ASSERT_EQ(unlink(dir.file("out.png").c_str()), 0);
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.err;
        // rfind from position 0 can match only at the start, so this is a prefix test. The reason
        // is then searched for after the prefix, where the sheet's path cannot satisfy it by
        // chance.
        EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.reason, prefix.size()), std::string::npos) << run.err;
        // One newline means one line of message.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fileExists(dir.file("out.png")));
    }
}

// The level named is a good one, so the arguments alone can be the cause of the failure.
TEST_F(LevelRenderTest, AMalformedCommandLineIsAUsageError) {
    ASSERT_TRUE(copyFile(std::string(SOURCE_DIR) + "/levels/small.txt", dir.file("good.txt")));
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    // The --view numbers just miss int32_t at either end: 2147483648 is its maximum plus one and
    // -2147483649 its minimum minus one. A leading plus or space is refused too, though the C
    // library's number parsing would take it.
    const Case cases[] = {
        {{}, "no level file given"},
        {{"good.txt"}, "no output file given"},
        {{"good.txt", "a.png", "b.png"}, "more than two paths given"},
        {{"good.txt", "a.png", "--mode", "Preview"}, "--mode takes one of"},
        {{"good.txt", "a.png", "--mode"}, "--mode takes one of"},
        {{"good.txt", "a.png", "--window", "--view", "1"}, "--view takes two whole numbers"},
        {{"good.txt", "a.png", "--window", "--view", "1", "2x"}, "--view takes two whole numbers"},
        {{"good.txt", "a.png", "--window", "--view", "2147483648", "0"},
         "--view takes two whole numbers"},
        {{"good.txt", "a.png", "--window", "--view", "0", "-2147483649"},
         "--view takes two whole numbers"},
        {{"good.txt", "a.png", "--window", "--view", "+5", "0"}, "--view takes two whole numbers"},
        {{"good.txt", "a.png", "--window", "--view", " 5", "0"}, "--view takes two whole numbers"},
        {{"good.txt", "a.png", "--window", "--view", "-", "0"}, "--view takes two whole numbers"},
        {{"good.txt", "a.png", "--view", "1", "2"}, "--view needs --window"},
        {{"good.txt", "a.png", "--tiles"}, "--tiles takes the path"},
        {{"good.txt", "a.png", "--scale", "2"}, "unknown option --scale"},
        {{"good.txt", "a.bmp"},
         "the output is written as a PNG, so its name ends in .png: a.bmp "
         "does not"},
        {{"good.txt", "a"}, "the output is written as a PNG, so its name ends in .png: a does not"},
        {{"good.txt", "a.png/"},
         "the output is written as a PNG, so its name ends in .png: a.png/ does not"},
    };
    for (const Case& c : cases) {
        const ToolRun run = render(c.args);
        EXPECT_EQ(run.status, 2) << c.reason;
        EXPECT_EQ(run.err.rfind(std::string("level-render: ") + c.reason, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("\nTry 'level-render --help' for more information.\n"),
                  std::string::npos);
        EXPECT_EQ(run.out, "");
        // The output names that appear alone in the cases, with and without the right ending; none
        // may have been created.
        for (const char* name : {"a.png", "a.bmp", "a"})
            EXPECT_FALSE(fileExists(dir.file(name)));
    }
}

// The example images in docs/ show what the tool draws today.
TEST_F(LevelRenderTest, CommittedExampleImagesAreCurrent) {
    const std::string source = SOURCE_DIR;
    // The cases pass no --tiles, so the real sheet has to be in the working directory under its
    // default name.
    ASSERT_TRUE(copyFile(source + "/Tiles.bmp", dir.file("Tiles.bmp")));
    struct Case {
        const char* image;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"sample.png", {}},
        {"sample-window.png", {"--window", "--view", "40", "20"}},
    };
    for (const Case& c : cases) {
        // The level is read from the source tree, but the output name is relative, so the new
        // image goes to the scratch directory and the committed one is not touched.
        std::vector<std::string> args = {source + "/levels/sample.txt", "now.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = render(args);
        ASSERT_EQ(run.status, 0) << run.err;
        BITMAP* now = loadImage("now.png");
        // Loaded directly because loadImage looks only in the scratch directory.
        BITMAP* committed = load_png((source + "/docs/" + c.image).c_str(), nullptr);
        ASSERT_NE(now, nullptr);
        ASSERT_NE(committed, nullptr) << c.image;
        // Rebuilds the command that refreshes the image, for the failure message. For the second
        // case it ends in "--window --view 40 20".
        std::string command = "level-render levels/sample.txt docs/" + std::string(c.image);
        for (const std::string& option : c.options)
            command += " " + option;
        EXPECT_EQ(frameDifference(committed, now), "")
            << "docs/" << c.image << " is out of date; from the repository root run " << command;
        destroy_bitmap(now);
        destroy_bitmap(committed);
    }
}

TEST_F(LevelRenderTest, AFailedWriteLeavesTheOldImageAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    ASSERT_TRUE(copyFile(std::string(SOURCE_DIR) + "/levels/sample.txt", dir.file("sample.txt")));
    ASSERT_TRUE(copyFile(std::string(SOURCE_DIR) + "/Tiles.bmp", dir.file("Tiles.bmp")));
    ToolRun run = render({"sample.txt", "sample.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Two pages of 4 KiB are 8192 bytes. An image larger than that does not fit in the one free
    // page, nor in that page together with the one the old image occupies.
    ASSERT_GT(readFile(dir.file("sample.png")).size(), 8192u) << "the image must overflow a page";

    // Sixteen pages: a 56 KiB filler and the old image leave one free, too few.
    MountedDirectory full(dir.file("full"), "size=64k");
    if (!full.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    // With 4 KiB pages the filler takes 14 of the 16 and the short old image takes one.
    ASSERT_TRUE(writeFile(dir.file("full/filler"), std::string(56 * 1024, 'f')));
    ASSERT_TRUE(writeFile(dir.file("full/old.png"), "old image"));
    run = render({"sample.txt", "full/old.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "level-render: cannot write full/old.png: No space left on device\n");
    EXPECT_EQ(readFile(dir.file("full/old.png")), "old image");
    // Just the filler and the old image: the failed write left no partial file beside them.
    EXPECT_EQ(countEntries(dir.file("full")), 2);

    MountedDirectory readOnly(dir.file("readonly"), "size=64k");
    // Asserted and not skipped, because the first mount has already shown that mounting works
    // here.
    ASSERT_TRUE(readOnly.mounted());
    // The old image has to be written before the remount below makes the directory read-only.
    ASSERT_TRUE(writeFile(dir.file("readonly/old.png"), "old image"));
    ASSERT_EQ(
        mount("tmpfs", dir.file("readonly").c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"),
        0);
    run = render({"sample.txt", "readonly/old.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "level-render: cannot write readonly/old.png: cannot write to "
                       "readonly/old.png: Read-only file system\n");
    // Here the tool fails at creating a file, before any image data is written, and the old image
    // must survive that as well.
    EXPECT_EQ(readFile(dir.file("readonly/old.png")), "old image");
}

} // namespace
