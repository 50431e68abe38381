// The two marker tables: throwers as crosses (kind 1) and circles (kind 2),
// garbage as its kind number. All 100 slots are looked at in order; a figure
// that cannot reach the buffer is skipped, as Allegro would clip it away whole,
// and that also keeps positions read from a file (any int) out of int overflow.
#include "frame/draw_span.h"
#include "frame/draw_steps.h"
#include "frame/marker_figures.h"

#include <allegro.h>
#include <cstdio>

static bool meetsBitmap(const FigureBox& box, const BITMAP* target) {
    return box.drawn &&
           boxMeetsBitmap(box.left, box.top, box.right, box.bottom, target->w, target->h);
}

void drawThrowerMarkers(const Editor& editor) {
    BITMAP* target = editor.backBuffer;
    const MarkerTable& throwers = editor.level.throwers;
    for (int s = 0; s < MARKER_SLOTS; s++) {
        const int64_t x = int64_t(editor.viewX) + throwers.x[s];
        const int64_t y = int64_t(editor.viewY) + throwers.y[s];
        const FigureBox box = throwerFigureBox(throwers.kind[s], x, y);
        if (!meetsBitmap(box, target)) continue;
        const int left = int(box.left), top = int(box.top);
        const int right = int(box.right), bottom = int(box.bottom);
        if (throwers.kind[s] == 1) {
            line(target, left, top, right, bottom, makecol(255, 255, 255));
            line(target, right, top, left, bottom, makecol(255, 255, 255));
        } else {
            circle(target, int(x) + CIRCLE_CENTRE, int(y) + CIRCLE_CENTRE, CIRCLE_RADIUS,
                   makecol(255, 255, 255));
        }
    }
}

GarbageLabel placeGarbageLabel(int32_t kind, int64_t x, int64_t y) {
    GarbageLabel label = {};
    if (kind == 0) return label;
    std::snprintf(label.text, sizeof label.text, "%d", kind);
    const int64_t left = x + LABEL_OFFSET, top = y + LABEL_OFFSET;
    label.box = {left, top, left + text_length(font, label.text) - 1, top + text_height(font) - 1,
                 true};
    return label;
}

void drawGarbageLabels(const Editor& editor) {
    BITMAP* target = editor.backBuffer;
    const MarkerTable& garbage = editor.level.garbage;
    for (int s = 0; s < MARKER_SLOTS; s++) {
        const GarbageLabel label =
            placeGarbageLabel(garbage.kind[s], int64_t(editor.viewX) + garbage.x[s],
                              int64_t(editor.viewY) + garbage.y[s]);
        if (!meetsBitmap(label.box, target)) continue;
        // textout_ex: Allegro's own formatting (textprintf_ex) allocates on every call.
        textout_ex(target, font, label.text, int(label.box.left), int(label.box.top),
                   makecol(255, 255, 255), -1);
    }
}
