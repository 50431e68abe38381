#include "editor/draw_steps.h"

#include <allegro.h>

// Placeholders until the view rendering lands: frames stay black.
void drawTileLayer(const Editor&, const TileLayer&) {}
void drawThrowerMarkers(const Editor&) {}
void drawGarbageLabels(const Editor&) {}
void contentStep(const Editor&) {}
void gridStep(const Editor&) {}
void statusStep(const Editor&) {}

// One full-size copy with nothing around it (no retrace wait, no screen lock, the
// mouse pointer left shown), then the buffer is cleared for the next frame.
// backBuffer is made SCREEN_W x SCREEN_H, so its own size is the screen's; it also
// holds headless, where a memory bitmap stands in for the screen.
void presentStep(const Editor& editor) {
    BITMAP* frame = editor.backBuffer;
    blit(frame, screen, 0, 0, 0, 0, frame->w, frame->h);
    clear_bitmap(editor.backBuffer);
}
