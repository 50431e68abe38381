// The content, status and present steps. The tile layers, the markers and the
// grid have files of their own (draw_tiles.cpp, draw_markers.cpp, draw_grid.cpp).
#include "frame/draw_steps.h"

#include "level/tile_layers.h"

#include <allegro.h>
#include <cinttypes>
#include <cstdio>

// Reads the mode the mode step of this frame left, so a change shows at once.
void contentStep(const Editor& editor) {
    const Level& level = editor.level;
    switch (editor.mode) {
    case Foreground:
        drawTileLayer(editor, level.foreground);
        break;
    case Background:
        drawTileLayer(editor, level.background);
        break;
    case Throwers:
        drawThrowerMarkers(editor);
        break;
    case Garbage:
        drawGarbageLabels(editor);
        break;
    case Preview:
        // Bottom layer first, as a map stacks them.
        for (const TileLayerKind* layer : TILE_LAYERS_IN_MAP_ORDER)
            drawTileLayer(editor, level.*layer->member);
        drawThrowerMarkers(editor);
        drawGarbageLabels(editor);
        break;
    }
}

// Drawn after the grid, in the solid mode it restored, so the text is never
// translucent.
void statusStep(const Editor& editor) {
    BITMAP* target = editor.backBuffer;
    // backBuffer is made SCREEN_W wide, so this is SCREEN_W - 200 (440 in the
    // window); the buffer's own width also holds headless, where SCREEN_W is 0.
    const int x = target->w - 200;
    // Formatted here and drawn with textout_ex: Allegro's own formatting
    // (textprintf_ex) allocates on every call, and a frame allocates nothing.
    textout_ex(target, font, "C: Change mode", x, 0, makecol(255, 255, 255), -1);
    char mode[32];
    std::snprintf(mode, sizeof mode, "Active mode: %s", editModeLabel(editor.mode));
    textout_ex(target, font, mode, x, 10, makecol(255, 255, 255), -1);
    // The pointer's level-space position; 64-bit, as a view far out makes the
    // difference pass the int range.
    const int64_t levelX = int64_t(editor.input->mouseX(editor.input->context)) - editor.viewX;
    const int64_t levelY = int64_t(editor.input->mouseY(editor.input->context)) - editor.viewY;
    char pointer[64];
    std::snprintf(pointer, sizeof pointer, "Mouse at: (%" PRId64 "|%" PRId64 ")", levelX, levelY);
    textout_ex(target, font, pointer, x, 20, makecol(255, 255, 255), -1);
}

// One full-size copy with nothing around it (no retrace wait, no screen lock, the
// mouse pointer left shown), then the buffer is cleared for the next frame.
// backBuffer is made SCREEN_W x SCREEN_H, so its own size is the screen's; it also
// holds headless, where a memory bitmap stands in for the screen.
void presentStep(const Editor& editor) {
    BITMAP* frame = editor.backBuffer;
    blit(frame, screen, 0, 0, 0, 0, frame->w, frame->h);
    clear_bitmap(editor.backBuffer);
}
