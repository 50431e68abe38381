/*
 * Gives tests an Allegro without a display, a tile sheet whose colours are computed from the image
 * number, and an editor that draws into memory. The same colour and mask formulas paint the sheet
 * and tell a test what to expect, so the two cannot drift apart. Allegro has to be started before
 * a bitmap is made. The editor takes over its sheet, and one call frees both bitmaps.
 */
#include "tests/support/draw_fixture.h"

#include "frame/draw_steps.h"
#include "level/tile_layers.h"
#include "tools/common/headless.h"

#include <allegro.h>
#include <cstdio>
#include <cstring>

int ensureHeadlessAllegro() {
    // The static initialiser runs once, so a failed start is remembered and returned again, not
    // retried.
    static int result = startHeadlessAllegro();
    return result;
}

std::string describe(const Rgb& c) {
    char text[40];
    std::snprintf(text, sizeof text, "(%d,%d,%d)", c.r, c.g, c.b);
    return text;
}

Rgb pixelRgb(BITMAP* bmp, int x, int y) {
    const int p = getpixel(bmp, x, y);
    return {getr(p), getg(p), getb(p)};
}

Rgb testImageRgb(int image) {
    // Red rises by 5 per image, which alone keeps the colours distinct: image 0 is (40,220,30),
    // image 35 is (215,80,180). From image 44 on red would pass 255.
    return {40 + 5 * image, 220 - 4 * image, 30 + 30 * (image % 6)};
}

bool testSheetMaskAt(int image, int ix, int iy) {
    return image >= 12 && ix >= 4 && ix < 12 && iy >= 36 && iy < 44;
}

BITMAP* makeTestSheet(int w, int h) {
    BITMAP* sheet = create_bitmap(w, h);
    if (!sheet) return nullptr;
    clear_bitmap(sheet);
    for (int row = 0; row * TILE_SIZE < h; row++) {
        // An image that starts inside the sheet is painted whole and Allegro clips the rest: at w
        // = 100 the third column starts at 96 and keeps 4 pixels.
        for (int column = 0; column < SHEET_COLUMNS && column * TILE_SIZE < w; column++) {
            const int image = row * SHEET_COLUMNS + column;
            const int x = column * TILE_SIZE, y = row * TILE_SIZE;
            const Rgb c = testImageRgb(image);
            rectfill(sheet, x, y, x + TILE_SIZE - 1, y + TILE_SIZE - 1, makecol(c.r, c.g, c.b));
            for (int iy = 0; iy < TILE_SIZE; iy++)
                for (int ix = 0; ix < TILE_SIZE; ix++)
                    if (testSheetMaskAt(image, ix, iy))
                        putpixel(sheet, x + ix, y + iy, makecol(255, 0, 255));
        }
    }
    return sheet;
}

Editor makeDrawEditor(BITMAP* sheet, const InputSource* input, int w, int h) {
    Editor editor = {};
    editor.mode = Foreground;
    editor.tileSheet = sheet;
    editor.input = input;
    // If this fails the editor still owns the sheet, so destroyDrawEditor is needed even then.
    editor.backBuffer = create_bitmap(w, h);
    if (editor.backBuffer) clear_bitmap(editor.backBuffer);
    return editor;
}

void destroyDrawEditor(Editor* editor) {
    if (editor->backBuffer) destroy_bitmap(editor->backBuffer);
    if (editor->tileSheet) destroy_bitmap(editor->tileSheet);
    // Nulled so that a second call frees nothing twice.
    editor->backBuffer = nullptr;
    editor->tileSheet = nullptr;
}

bool makeHeadlessScreen() {
    screen = create_bitmap(640, 480);
    if (screen) clear_bitmap(screen);
    return screen != nullptr;
}

void releaseHeadlessScreen() {
    if (screen) destroy_bitmap(screen);
    screen = nullptr;
}

void resizeLevel(Level* level, int width, int height) {
    level->width = width;
    level->height = height;
    // Widened before multiplying, so the product is not computed in int; a zero or negative side
    // gives empty layers.
    const size_t cells = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    for (const TileLayerKind* layer : TILE_LAYERS_IN_FILE_ORDER)
        (level->*layer->member).assign(cells, 0);
}

void drawFrame(const Editor& editor) {
    contentStep(editor);
    gridStep(editor);
    statusStep(editor);
}

std::string frameDifference(BITMAP* a, BITMAP* b) {
    char text[160];
    // Checked first, because the loops below index b with a's bounds.
    if (a->w != b->w || a->h != b->h) {
        std::snprintf(text, sizeof text, "sizes differ: %dx%d and %dx%d", a->w, a->h, b->w, b->h);
        return text;
    }
    // Rows whose bytes agree hold the same colours; others are compared colour
    // by colour, as the unused byte of a 32-bit pixel may differ.
    const int depth = bitmap_color_depth(a);
    const bool sameDepth = depth == bitmap_color_depth(b);
    // Rounds up to whole bytes: a 15-bit pixel takes 2.
    const size_t rowBytes = size_t(a->w) * size_t((depth + 7) / 8);
    long differing = 0;
    for (int y = 0; y < a->h; y++) {
        if (sameDepth && std::memcmp(a->line[y], b->line[y], rowBytes) == 0) continue;
        for (int x = 0; x < a->w; x++) {
            const Rgb p = pixelRgb(a, x, y), q = pixelRgb(b, x, y);
            if (p == q) continue;
            // Only the first difference fills text, which stays unset until then; the empty return
            // below comes before it is read.
            if (differing++ == 0)
                std::snprintf(text, sizeof text, "first difference at (%d, %d): %s and %s", x, y,
                              describe(p).c_str(), describe(q).c_str());
        }
    }
    if (differing == 0) return "";
    return std::to_string(differing) + " pixels differ, " + text;
}
