// The mouse step: one press of a button gives one edit, made at its release at
// the pointer position read once after the release.
//
// Arithmetic on the 32-bit state never overflows:
// - Screen-to-level differences and grid bounds are computed in 64 bits. A
//   level-space coordinate beyond the 32-bit range (only reachable with the view
//   origin near its limits) is clamped to the range before snapping, so a marker
//   lands on the nearest cell edge that can be stored, and placing and freeing
//   still agree on it.
// - Tile numbers step modulo 2^32 (in unsigned arithmetic): one past INT32_MAX
//   is INT32_MIN, so a left click followed by a right click always leaves a cell
//   as it was.
#include "frame/input_steps.h"

#include <cstdint>

// True when `bit` was held at the first read; then mouse_b has been re-read,
// without pause, until the bit cleared.
static bool buttonReleased(const InputSource* input, int bit) {
    if (!(input->mouseButtons(input->context) & bit)) return false;
    while (input->mouseButtons(input->context) & bit) {
    }
    return true;
}

struct Pointer {
    int x, y;
};

// x is read before y, once each.
static Pointer readPointer(const InputSource* input) {
    int x = input->mouseX(input->context);
    int y = input->mouseY(input->context);
    return {x, y};
}

// Bounds and index in 64 bits, so no view origin or level size overflows; an
// index too large for an int (a layer of 2^31 cells or more) counts as none.
int cellAt(const Editor& editor, int px, int py) {
    const int64_t w = editor.level.width, h = editor.level.height;
    if (w <= 0 || h <= 0) return -1;
    const int64_t dx = int64_t(px) - editor.viewX, dy = int64_t(py) - editor.viewY;
    if (dx <= 0 || dx >= CELL_SIZE * w || dy <= 0 || dy >= CELL_SIZE * h) return -1;
    const int64_t index = (dy / CELL_SIZE) * w + dx / CELL_SIZE;
    return index <= INT32_MAX ? int(index) : -1;
}

static int32_t stepTile(int32_t value, int delta) {
    return int32_t(uint32_t(value) + uint32_t(delta));
}

static void editTile(Editor& editor, TileLayer& layer, Pointer p, int delta) {
    const int i = cellAt(editor, p.x, p.y);
    if (i < 0 || size_t(i) >= layer.size()) return;
    layer[size_t(i)] = stepTile(layer[size_t(i)], delta);
}

static int32_t levelCoordinate(int screen, int32_t view) {
    int64_t v = int64_t(screen) - view;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return snapToCell(int32_t(v));
}

static void addMarker(MarkerTable& table, const Editor& editor, Pointer p, int32_t kind) {
    for (int i = 0; i < MARKER_SLOTS; i++) {
        if (table.kind[i] != 0) continue;
        table.x[i] = levelCoordinate(p.x, editor.viewX);
        table.y[i] = levelCoordinate(p.y, editor.viewY);
        table.kind[i] = kind;
        return;
    }
}

// Frees every used slot in the pointer's cell, of any kind; x and y stay.
static void freeMarkers(MarkerTable& table, const Editor& editor, Pointer p) {
    const int32_t sx = levelCoordinate(p.x, editor.viewX);
    const int32_t sy = levelCoordinate(p.y, editor.viewY);
    for (int i = 0; i < MARKER_SLOTS; i++)
        if (table.kind[i] != 0 && table.x[i] == sx && table.y[i] == sy) table.kind[i] = 0;
}

static void tileButtons(Editor& editor, TileLayer& layer) {
    const InputSource* input = editor.input;
    if (buttonReleased(input, INPUT_BUTTON_LEFT)) editTile(editor, layer, readPointer(input), +1);
    if (buttonReleased(input, INPUT_BUTTON_RIGHT)) editTile(editor, layer, readPointer(input), -1);
}

static void markerButtons(Editor& editor, MarkerTable& table) {
    const InputSource* input = editor.input;
    if (buttonReleased(input, INPUT_BUTTON_LEFT)) addMarker(table, editor, readPointer(input), 1);
    if (buttonReleased(input, INPUT_BUTTON_RIGHT)) freeMarkers(table, editor, readPointer(input));
    if (buttonReleased(input, INPUT_BUTTON_MIDDLE)) addMarker(table, editor, readPointer(input), 2);
}

void mouseStep(Editor& editor) {
    switch (editor.mode) {
    case Foreground:
        tileButtons(editor, editor.level.foreground);
        break;
    case Background:
        tileButtons(editor, editor.level.background);
        break;
    case Throwers:
        markerButtons(editor, editor.level.throwers);
        break;
    case Garbage:
        markerButtons(editor, editor.level.garbage);
        break;
    case Preview:
        break;
    }
}
