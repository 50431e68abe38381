// The drawing steps visit only the cells and grid lines that can reach the back
// buffer. Here random levels (tile numbers past the sheet and below zero, sizes
// down to 0 and below, inconsistent layers) at random view origins (on the
// window, just off its edges, far away) are drawn both by the steps and by the
// plain traversal of every cell, slot and line, and every pixel is compared.
#include "frame/draw_steps.h"
#include "tests/support/draw_test.h"

#include <random>

namespace {

// The plain traversal: every cell bottom row first, every slot, every line, with
// Allegro clipping whatever lies off the buffer. The ranges below keep its int
// arithmetic from overflowing.
void fullTileLayer(const Editor& e, const TileLayer& layer) {
    const int w = e.level.width, h = e.level.height;
    if (w <= 0 || h <= 0 || layer.size() != size_t(w) * size_t(h)) return;
    for (int r = h - 1; r >= 0; r--) {
        for (int c = 0; c < w; c++) {
            const int n = layer[size_t(r * w + c)];
            if (n == 0) continue;
            masked_blit(e.tileSheet, e.backBuffer, 48 * ((n - 1) % 6), 48 * ((n - 1) / 6),
                        e.viewX + 32 * c, e.viewY + 32 * r, 48, 48);
        }
    }
}

void fullThrowers(const Editor& e) {
    const MarkerTable& t = e.level.throwers;
    for (int s = 0; s < MARKER_SLOTS; s++) {
        const int X = e.viewX + t.x[s], Y = e.viewY + t.y[s];
        if (t.kind[s] == 1) {
            line(e.backBuffer, X + 11, Y + 11, X + 21, Y + 21, makecol(255, 255, 255));
            line(e.backBuffer, X + 21, Y + 11, X + 11, Y + 21, makecol(255, 255, 255));
        } else if (t.kind[s] == 2) {
            circle(e.backBuffer, X + 16, Y + 16, 8, makecol(255, 255, 255));
        }
    }
}

void fullGarbage(const Editor& e) {
    const MarkerTable& g = e.level.garbage;
    for (int s = 0; s < MARKER_SLOTS; s++)
        if (g.kind[s] != 0)
            textprintf_ex(e.backBuffer, font, e.viewX + g.x[s] + 16, e.viewY + g.y[s] + 16,
                          makecol(255, 255, 255), -1, "%d", g.kind[s]);
}

void fullContent(const Editor& e) {
    const bool preview = e.mode == Preview;
    if (e.mode == Background || preview) fullTileLayer(e, e.level.background);
    if (e.mode == Foreground || preview) fullTileLayer(e, e.level.foreground);
    if (e.mode == Throwers || preview) fullThrowers(e);
    if (e.mode == Garbage || preview) fullGarbage(e);
}

void fullGrid(const Editor& e) {
    const int w = e.level.width, h = e.level.height;
    drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
    set_trans_blender(0, 0, 0, 128);
    for (int k = 0; k <= h; k++)
        hline(e.backBuffer, e.viewX, e.viewY + 32 * k, e.viewX + 32 * w, makecol(255, 255, 255));
    for (int k = 0; k <= w; k++)
        vline(e.backBuffer, e.viewX + 32 * k, e.viewY, e.viewY + 32 * h, makecol(255, 255, 255));
    drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
}

class CulledTraversalTest : public DrawTest {
  protected:
    std::mt19937 random{20240611};
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }
    bool chance(int percent) { return uniform(1, 100) <= percent; }

    int randomSize() {
        const int pick = uniform(1, 100);
        if (pick <= 10) return 0;
        if (pick <= 15) return uniform(-5, -1);
        if (pick <= 65) return uniform(1, 12);
        if (pick <= 95) return uniform(13, 80);
        return uniform(200, 400);
    }
    int randomTile() {
        const int pick = uniform(1, 100);
        if (pick <= 40) return 0;
        if (pick <= 80) return uniform(1, 18);
        if (pick <= 90) return uniform(-40, -1);
        return chance(50) ? uniform(19, 60) : uniform(61, 1000000);
    }
    // Around the buffer (the level's far edge and its near edge just on or
    // off each side of it) or far away.
    int randomView(int levelPixels, int bufferPixels) {
        const int extent = std::max(levelPixels, 0);
        switch (uniform(0, 5)) {
        case 0:
            return uniform(-extent - 60, bufferPixels + 60);
        case 1:
            return -extent - uniform(-2, 50); // far edge and tile overhang near 0
        case 2:
            return bufferPixels + uniform(-2, 2); // near edge at the far side
        case 3:
            return uniform(-49, -46) + 32 * uniform(-3, 3);
        case 4:
            return uniform(-1000000, 1000000);
        default:
            return uniform(-extent, 0);
        }
    }
    void randomMarkers(MarkerTable* table, int bufferW, int bufferH) {
        static const int32_t kinds[] = {0, 0, 0, 1, 1, 2, 2, 3, -1, 12, -7777, 1000000};
        for (int s = 0; s < MARKER_SLOTS; s++) {
            table->kind[s] = kinds[uniform(0, 11)];
            const bool far = chance(10);
            table->x[s] = far ? uniform(-1000000, 1000000)
                              : snapOrNot(uniform(-120, bufferW + 40) - editor.viewX);
            table->y[s] = far ? uniform(-1000000, 1000000)
                              : snapOrNot(uniform(-120, bufferH + 40) - editor.viewY);
        }
    }
    int snapOrNot(int v) { return chance(50) ? snapToCell(v) : v; }
};

TEST_F(CulledTraversalTest, EveryPixelAsTheFullTraversal) {
    const int sheets[][2] = {{288, 144}, {288, 144}, {250, 144}, {288, 48}, {100, 70}};
    for (int round = 0; round < 1000; round++) {
        const int bufferW = round % 4 == 3 ? uniform(1, 100) : 640;
        const int bufferH = round % 4 == 3 ? uniform(1, 100) : 480;
        destroy_bitmap(editor.backBuffer);
        editor.backBuffer = create_bitmap(bufferW, bufferH);
        const auto& sheet = sheets[uniform(0, 4)];
        useSheet(sheet[0], sheet[1]);

        Level& level = editor.level;
        resizeLevel(&level, randomSize(), randomSize());
        if (level.width > 0 && level.height > 0 && chance(5))
            level.foreground.resize(level.foreground.size() + (chance(50) ? 1 : -1));
        for (int32_t& n : level.foreground)
            n = randomTile();
        for (int32_t& n : level.background)
            n = randomTile();
        editor.viewX = randomView(32 * level.width, bufferW);
        editor.viewY = randomView(32 * level.height, bufferH);
        randomMarkers(&level.throwers, bufferW, bufferH);
        randomMarkers(&level.garbage, bufferW, bufferH);
        editor.mode = chance(50) ? Preview : EditMode(uniform(0, 4));

        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(level.width) + " x " +
                     std::to_string(level.height) + " at " + std::to_string(editor.viewX) + ", " +
                     std::to_string(editor.viewY) + " on " + std::to_string(bufferW) + " x " +
                     std::to_string(bufferH) + ", " + editModeLabel(editor.mode));
        BITMAP* culled = editor.backBuffer;
        BITMAP* full = create_bitmap(bufferW, bufferH);
        clear_bitmap(culled);
        clear_bitmap(full);
        contentStep(editor);
        gridStep(editor);
        editor.backBuffer = full;
        fullContent(editor);
        fullGrid(editor);
        editor.backBuffer = culled;
        ASSERT_EQ(frameDifference(culled, full), "");
        destroy_bitmap(full);
    }
}

} // namespace
