// The grid: translucent white lines along the top and left edge of every cell,
// closed by one line below the last row and one right of the last column, all
// end points inclusive. Crossings are blended twice and come out brighter.
#include "frame/draw_span.h"
#include "frame/draw_steps.h"

#include <algorithm>
#include <allegro.h>

void gridStep(const Editor& editor) {
    BITMAP* target = editor.backBuffer;
    const int64_t left = editor.viewX;
    const int64_t top = editor.viewY;
    const int64_t right = left + int64_t(CELL_SIZE) * editor.level.width;
    const int64_t bottom = top + int64_t(CELL_SIZE) * editor.level.height;

    drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
    set_trans_blender(0, 0, 0, 128);

    // Only the lines that lie on the buffer, in the usual order (all horizontal
    // lines top to bottom, then the vertical ones left to right); their far ends
    // are pulled in to just past the buffer's edge, which Allegro clips the same.
    const DrawSpan rows = visibleSpan(top, int64_t(editor.level.height) + 1, 1, target->h);
    if (boxMeetsBitmap(std::min(left, right), 0, std::max(left, right), 0, target->w, 1)) {
        const int x0 = clampToAxis(left, target->w), x1 = clampToAxis(right, target->w);
        for (int64_t k = rows.first; k <= rows.last; k++)
            hline(target, x0, int(top + CELL_SIZE * k), x1, makecol(255, 255, 255));
    }
    const DrawSpan columns = visibleSpan(left, int64_t(editor.level.width) + 1, 1, target->w);
    if (boxMeetsBitmap(0, std::min(top, bottom), 0, std::max(top, bottom), 1, target->h)) {
        const int y0 = clampToAxis(top, target->h), y1 = clampToAxis(bottom, target->h);
        for (int64_t k = columns.first; k <= columns.last; k++)
            vline(target, int(left + CELL_SIZE * k), y0, y1, makecol(255, 255, 255));
    }

    drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
}
