// marker_figures.h - where each marker figure lies around its slot's position.
//
// A thrower of kind 1 is a cross from +11 to +21 on both axes, one of kind 2 a
// circle of radius 8 around +16; a garbage slot's kind number is written with
// its top left corner at +16. The drawing steps (draw_markers.cpp) draw the
// figures from these numbers and level-render's whole-level box
// (tools/render/level_image.cpp) covers them with the boxes below, so a figure cannot
// change without the box changing with it. Positions are 64-bit: a slot can hold
// any int and the view origin moves it further.
#pragma once

#include <cstdint>

constexpr int CROSS_NEAR = 11, CROSS_FAR = 21; // both ends, both axes
constexpr int CIRCLE_CENTRE = 16, CIRCLE_RADIUS = 8;
constexpr int LABEL_OFFSET = 16;

// Inclusive pixel bounds; drawn is false for a kind that has no figure.
struct FigureBox {
    int64_t left, top, right, bottom;
    bool drawn;
};

// The thrower figure of `kind` for a slot at (x, y).
inline FigureBox throwerFigureBox(int32_t kind, int64_t x, int64_t y) {
    if (kind == 1) return {x + CROSS_NEAR, y + CROSS_NEAR, x + CROSS_FAR, y + CROSS_FAR, true};
    if (kind == 2) {
        const int near = CIRCLE_CENTRE - CIRCLE_RADIUS, far = CIRCLE_CENTRE + CIRCLE_RADIUS;
        return {x + near, y + near, x + far, y + far, true};
    }
    return {0, 0, 0, 0, false};
}

// The label of a garbage slot of `kind` at (x, y): its text (the kind in
// decimal) and the box it covers in Allegro's font, so Allegro must be started.
// Kind 0 has no label (box.drawn false). Defined in draw_markers.cpp.
struct GarbageLabel {
    char text[16];
    FigureBox box;
};
GarbageLabel placeGarbageLabel(int32_t kind, int64_t x, int64_t y);
