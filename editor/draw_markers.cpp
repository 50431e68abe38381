// The two marker tables: throwers as crosses (kind 1) and circles (kind 2),
// garbage as its kind number. All 100 slots are looked at in order; a figure
// that cannot reach the buffer is skipped, as Allegro would clip it away whole,
// and that also keeps positions read from a file (any int) out of int overflow.
#include "editor/draw_span.h"
#include "editor/draw_steps.h"

#include <allegro.h>
#include <cstdio>

void drawThrowerMarkers(const Editor& editor) {
    BITMAP* target = editor.backBuffer;
    const MarkerTable& throwers = editor.level.throwers;
    for (int s = 0; s < MARKER_SLOTS; s++) {
        const int64_t x = int64_t(editor.viewX) + throwers.x[s];
        const int64_t y = int64_t(editor.viewY) + throwers.y[s];
        if (throwers.kind[s] == 1) {
            if (!boxMeetsBitmap(x + 11, y + 11, x + 21, y + 21, target->w, target->h)) continue;
            const int X = int(x), Y = int(y);
            line(target, X + 11, Y + 11, X + 21, Y + 21, makecol(255, 255, 255));
            line(target, X + 21, Y + 11, X + 11, Y + 21, makecol(255, 255, 255));
        } else if (throwers.kind[s] == 2) {
            if (!boxMeetsBitmap(x + 8, y + 8, x + 24, y + 24, target->w, target->h)) continue;
            circle(target, int(x) + 16, int(y) + 16, 8, makecol(255, 255, 255));
        }
    }
}

void drawGarbageLabels(const Editor& editor) {
    BITMAP* target = editor.backBuffer;
    const MarkerTable& garbage = editor.level.garbage;
    for (int s = 0; s < MARKER_SLOTS; s++) {
        const int32_t kind = garbage.kind[s];
        if (kind == 0) continue;
        const int64_t x = int64_t(editor.viewX) + garbage.x[s] + 16;
        const int64_t y = int64_t(editor.viewY) + garbage.y[s] + 16;
        char label[16];
        std::snprintf(label, sizeof label, "%d", kind);
        if (!boxMeetsBitmap(x, y, x + text_length(font, label) - 1, y + text_height(font) - 1,
                            target->w, target->h))
            continue;
        // textout_ex: Allegro's own formatting (textprintf_ex) allocates on every call.
        textout_ex(target, font, label, int(x), int(y), makecol(255, 255, 255), -1);
    }
}
