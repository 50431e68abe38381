// make-tiles [OUTPUT] - draws the editor's tile sheet and writes it as a BMP
// (default "Tiles.bmp").
//
// The sheet holds SHEET_COLUMNS x SHEET_ROWS images of TILE_SIZE pixels. Image k
// (tile number k + 1) has its own hue, a pattern chosen by its sheet row and its
// tile number printed large in its lower left, where it stays visible when
// tiles overlap in the editor (a 48-pixel image shows its left 32 columns and
// bottom 32 rows under its neighbours). Every image has a bright pink (mask
// colour) corner at its top right, and the images of the last row have pink
// stripes, so transparency shows. The output depends on nothing but this code.
// Exit status 0 on success, 1 when the sheet could not be drawn or written, 2 for
// a malformed command line.
#include "level/level.h"
#include "text/quote_text.h"
#include "tools/common/headless.h"
#include "tools/common/standard_output.h"
#include "tools/common/tool_options.h"

#include <allegro.h>
#include <cstdio>

constexpr int SHEET_ROWS = 4;
constexpr int LABEL_SCALE = 2;

// Six hues a row, one per column and clear of the pink mask colour's; each row
// shifts them a little and has its own pattern, so no two images look alike.
static int tileColour(int k, float value) {
    static const float columnHues[SHEET_COLUMNS] = {0, 35, 60, 120, 185, 230};
    float hue = columnHues[k % SHEET_COLUMNS] + 8.0f * static_cast<float>(k / SHEET_COLUMNS);
    int r, g, b;
    hsv_to_rgb(hue, 0.7f, value, &r, &g, &b);
    return makecol(r, g, b);
}

// Pattern by sheet row: horizontal stripes, vertical stripes, a checkerboard,
// diagonal stripes in the mask colour.
static bool patternDark(int row, int x, int y) {
    switch (row) {
    case 0:
        return (y / 6) % 2 == 1;
    case 1:
        return (x / 6) % 2 == 1;
    case 2:
        return ((x / 8) + (y / 8)) % 2 == 1;
    default:
        return ((x + y) / 5) % 3 == 0;
    }
}

static void drawTile(BITMAP* sheet, BITMAP* label, int k) {
    const int left = (k % SHEET_COLUMNS) * TILE_SIZE;
    const int top = (k / SHEET_COLUMNS) * TILE_SIZE;
    const int row = k / SHEET_COLUMNS;
    const int light = tileColour(k, 0.95f);
    const int dark = tileColour(k, 0.55f);
    const int pink = makecol(255, 0, 255);
    const int black = makecol(0, 0, 0);
    const int white = makecol(255, 255, 255);

    for (int y = 0; y < TILE_SIZE; y++)
        for (int x = 0; x < TILE_SIZE; x++) {
            int colour = light;
            if (patternDark(row, x, y)) colour = row == SHEET_ROWS - 1 ? pink : dark;
            putpixel(sheet, left + x, top + y, colour);
        }
    rect(sheet, left, top, left + TILE_SIZE - 1, top + TILE_SIZE - 1, black);

    // The transparent corner: a triangle of 14 pixels a side at the top right.
    for (int y = 0; y < 14; y++)
        for (int x = TILE_SIZE - 14 + y; x < TILE_SIZE; x++)
            putpixel(sheet, left + x, top + y, pink);

    // The number, drawn in the built-in 8 x 8 font and enlarged.
    char text[8];
    std::snprintf(text, sizeof text, "%d", k + 1);
    int textWidth = text_length(font, text);
    clear_to_color(label, black);
    textprintf_ex(label, font, 1, 1, white, -1, "%s", text);
    const int boxW = (textWidth + 1) * LABEL_SCALE, boxH = 10 * LABEL_SCALE;
    stretch_blit(label, sheet, 0, 0, textWidth + 1, 10, left + 2, top + 22, boxW, boxH);
}

static const char* const USAGE =
    "usage: make-tiles [OUTPUT]\n"
    "Draws the editor's tile sheet and writes it as a BMP (default Tiles.bmp).\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

int main(int argc, char** argv) {
    holdStandardStreams();
    const char* output = "Tiles.bmp";
    const int status = oneOptionalPath("make-tiles", USAGE, argc, argv, "output", &output);
    if (status >= 0) return status;
    if (startHeadlessAllegro() != 0) {
        std::fprintf(stderr, "make-tiles: cannot start Allegro\n");
        return 1;
    }
    BITMAP* sheet = create_bitmap(SHEET_COLUMNS * TILE_SIZE, SHEET_ROWS * TILE_SIZE);
    BITMAP* label = create_bitmap(32, 10);
    if (!sheet || !label) {
        std::fprintf(stderr, "make-tiles: cannot create bitmaps\n");
        return 1;
    }
    for (int k = 0; k < SHEET_COLUMNS * SHEET_ROWS; k++)
        drawTile(sheet, label, k);
    if (save_bmp(output, sheet, nullptr) != 0) {
        std::fprintf(stderr, "make-tiles: cannot write %s\n", quoteText(output).c_str());
        return 1;
    }
    destroy_bitmap(label);
    destroy_bitmap(sheet);
    return endStandardOutput("make-tiles", 0, 1);
}
END_OF_MAIN()
