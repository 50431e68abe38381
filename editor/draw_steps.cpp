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
void presentStep(const Editor& editor) {
    blit(editor.backBuffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
    clear_bitmap(editor.backBuffer);
}
