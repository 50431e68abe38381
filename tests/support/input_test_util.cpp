/*
 * Builds the starting state for input tests: a zeroed editor given a blank level, and a two-moment
 * script of a press and its release.
 */
#include "tests/support/input_test_util.h"

#include "tests/support/draw_fixture.h"

Editor blankEditor(int w, int h, EditMode mode, int viewX, int viewY) {
    Editor editor = {};
    resizeLevel(&editor.level, w, h);
    editor.level.levelPath = "noname.txt";
    editor.mode = mode;
    editor.viewX = viewX;
    editor.viewY = viewY;
    return editor;
}

std::vector<InputMoment> releaseAt(int buttons, int x, int y, int holdReads) {
    return {{holdReads, buttons, DECOY_X, DECOY_Y, {}}, {1, 0, x, y, {}}};
}
