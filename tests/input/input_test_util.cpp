/*
 * Builds and drives the input tests: editors with zero-filled layers, scripted clicks to feed
 * them, one call that runs the three input steps in a fixed order, and a text comparison of marker
 * tables.
 */
#include "tests/input/input_test_util.h"

#include "editor/input_steps.h"

Editor blankEditor(int w, int h, EditMode mode, int viewX, int viewY) {
    Editor editor = {};
    editor.level.width = w;
    editor.level.height = h;
    // A negative size must not reach size_t, where it would become a huge count.
    const size_t cells = w > 0 && h > 0 ? size_t(w) * size_t(h) : 0;
    editor.level.foreground.assign(cells, 0);
    editor.level.background.assign(cells, 0);
    editor.level.levelPath = "noname.txt";
    editor.mode = mode;
    editor.viewX = viewX;
    editor.viewY = viewY;
    return editor;
}

// While the buttons are held the pointer reads as the decoy, so only a read after the release
// gives (x, y).
std::vector<InputMoment> releaseAt(int buttons, int x, int y, int holdReads) {
    return {{holdReads, buttons, DECOY_X, DECOY_Y, {}}, {1, 0, x, y, {}}};
}

void runInputSteps(Editor& editor) {
    mouseStep(editor);
    scrollStep(editor);
    modeStep(editor);
}

// Stops at the first slot that differs; empty means equal.
std::string tableDifference(const MarkerTable& actual, const MarkerTable& expected) {
    for (int i = 0; i < MARKER_SLOTS; i++) {
        if (actual.x[i] == expected.x[i] && actual.y[i] == expected.y[i] &&
            actual.kind[i] == expected.kind[i])
            continue;
        auto slot = [i](const MarkerTable& t) {
            return "(" + std::to_string(t.x[i]) + ", " + std::to_string(t.y[i]) + ", " +
                   std::to_string(t.kind[i]) + ")";
        };
        return "slot " + std::to_string(i) + ": " + slot(actual) + " != " + slot(expected);
    }
    return "";
}
