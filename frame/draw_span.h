// draw_span.h - which of a row of evenly spaced figures can reach a bitmap.
//
// The drawing steps place figure k of a row (a tile column, a tile row, a grid
// line) at origin + CELL_SIZE * k along one axis of backBuffer. visibleSpan()
// names the figures that can put a pixel on the bitmap, so that the steps visit
// only those, in their usual order: what they skip would be clipped away whole.
// Positions are 64-bit: origin + CELL_SIZE * k can pass the int range for large
// levels and far views, and a figure whose position does not fit the bitmap is
// never handed to Allegro, whose coordinates are int.
#pragma once

#include "level/level.h"

#include <algorithm>
#include <cstdint>

// Figures first..last inclusive; empty when first > last.
struct DrawSpan {
    int64_t first, last;
};

inline int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) q--;
    return q;
}

// Figure k of count covers pixels origin + CELL_SIZE * k + 0 .. extent - 1 on an
// axis of size pixels; the span holds the k whose cover meets 0 .. size - 1.
// A count of 0 or less gives an empty span.
inline DrawSpan visibleSpan(int64_t origin, int64_t count, int extent, int size) {
    int64_t first = -floorDiv(origin + extent - 1, CELL_SIZE); // ceil((1 - extent - origin) / 32)
    int64_t last = floorDiv(int64_t(size) - 1 - origin, CELL_SIZE);
    return {std::max<int64_t>(first, 0), std::min<int64_t>(last, count - 1)};
}

// A line end point moved to -1 or size when it lies beyond the axis: Allegro clips
// the line to the bitmap either way, so the pixels stay the same and the value
// fits an int.
inline int clampToAxis(int64_t v, int size) {
    return int(std::clamp<int64_t>(v, -1, size));
}

// True when the box x0..x1, y0..y1 (inclusive) has a pixel on a w x h bitmap.
inline bool boxMeetsBitmap(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int w, int h) {
    return x1 >= 0 && y1 >= 0 && x0 < w && y0 < h;
}
