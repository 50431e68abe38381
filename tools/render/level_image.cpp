#include "tools/render/level_image.h"

#include "frame/draw_steps.h"
#include "frame/marker_figures.h"

#include <algorithm>
#include <allegro.h>
#include <cstdio>

static void extend(ImageBox* box, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    box->left = std::min(box->left, left);
    box->top = std::min(box->top, top);
    box->right = std::max(box->right, right);
    box->bottom = std::max(box->bottom, bottom);
}

ImageBox wholeLevelBox(const Level& level) {
    const int64_t gridRight = int64_t(CELL_SIZE) * level.width;
    const int64_t gridBottom = int64_t(CELL_SIZE) * level.height;
    // The grid's closing lines lie on x = gridRight and y = gridBottom.
    ImageBox box = {0, 0, gridRight, gridBottom};
    if (level.width > 0 && level.height > 0)
        extend(&box, 0, 0, gridRight + TILE_SIZE - CELL_SIZE - 1,
               gridBottom + TILE_SIZE - CELL_SIZE - 1);

    // The figures where drawThrowerMarkers and drawGarbageLabels place them.
    for (int s = 0; s < MARKER_SLOTS; s++) {
        const FigureBox figures[] = {
            throwerFigureBox(level.throwers.kind[s], level.throwers.x[s], level.throwers.y[s]),
            placeGarbageLabel(level.garbage.kind[s], level.garbage.x[s], level.garbage.y[s]).box,
        };
        for (const FigureBox& f : figures)
            if (f.drawn) extend(&box, f.left, f.top, f.right, f.bottom);
    }
    return box;
}

// The pointer resting at (0, 0) with nothing held: the status line then shows
// the view origin's negation as the pointer's level position.
static StillPointer* pointerAtZero() {
    static StillPointer pointer;
    initStillPointer(&pointer, 0, 0);
    return &pointer;
}

static BITMAP* newFrame(Editor& editor, int64_t w, int64_t h, std::string* reason) {
    BITMAP* frame = create_bitmap_ex(32, int(w), int(h));
    if (!frame) {
        char text[160];
        std::snprintf(text, sizeof text, "cannot allocate an image of %lld x %lld pixels",
                      (long long)w, (long long)h);
        *reason = text;
        return nullptr;
    }
    clear_bitmap(frame);
    editor.backBuffer = frame;
    editor.input = &pointerAtZero()->source;
    return frame;
}

BITMAP* drawWholeLevel(Editor& editor, std::string* reason) {
    const ImageBox box = wholeLevelBox(editor.level);
    const int64_t w = box.right - box.left + 1;
    const int64_t h = box.bottom - box.top + 1;
    // Checked before multiplying: a marker far out can make either side ~2^32.
    if (w > MAX_IMAGE_PIXELS || h > MAX_IMAGE_PIXELS || w * h > MAX_IMAGE_PIXELS) {
        char text[320];
        std::snprintf(text, sizeof text,
                      "the whole-level image would be %lld x %lld pixels (%.1f megapixels), "
                      "more than the %lld megapixels allowed; draw a part of it with "
                      "--window --view X Y",
                      (long long)w, (long long)h, double(w) * double(h) / (1 << 20),
                      (long long)(MAX_IMAGE_PIXELS >> 20));
        *reason = text;
        return nullptr;
    }
    BITMAP* frame = newFrame(editor, w, h, reason);
    if (!frame) return nullptr;
    // The box holds level point (0, 0), so -left and -top lie in 0 .. w - 1 and
    // 0 .. h - 1 and fit the view origin's 32 bits.
    editor.viewX = int32_t(-box.left);
    editor.viewY = int32_t(-box.top);
    contentStep(editor);
    gridStep(editor);
    editor.backBuffer = nullptr;
    return frame;
}

BITMAP* drawWindowFrame(Editor& editor, int32_t viewX, int32_t viewY, std::string* reason) {
    BITMAP* frame = newFrame(editor, WINDOW_W, WINDOW_H, reason);
    if (!frame) return nullptr;
    editor.viewX = viewX;
    editor.viewY = viewY;
    contentStep(editor);
    gridStep(editor);
    statusStep(editor);
    editor.backBuffer = nullptr;
    return frame;
}
