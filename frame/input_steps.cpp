// The scroll step and the mode step. The mouse step is in mouse_step.cpp.
#include "frame/input_steps.h"

#include <cstdint>

static bool held(const InputSource* input, int scancode) {
    return input->keyHeld(input->context, scancode);
}

// The view origin has no limits of its own; it stops at the ends of its 32-bit
// range rather than jumping to the far side of it. Opposite keys are summed
// first, so they cancel even at a limit.
static int32_t moveView(int32_t view, int delta) {
    const int64_t moved = int64_t(view) + delta;
    if (moved > INT32_MAX) return INT32_MAX;
    if (moved < INT32_MIN) return INT32_MIN;
    return int32_t(moved);
}

void scrollStep(Editor& editor) {
    const InputSource* input = editor.input;
    const bool left = held(input, INPUT_KEY_LEFT);
    const bool right = held(input, INPUT_KEY_RIGHT);
    const bool up = held(input, INPUT_KEY_UP);
    const bool down = held(input, INPUT_KEY_DOWN);
    editor.viewX = moveView(editor.viewX, int(left) - int(right));
    editor.viewY = moveView(editor.viewY, int(up) - int(down));
}

void modeStep(Editor& editor) {
    const InputSource* input = editor.input;
    if (!held(input, INPUT_KEY_C)) return;
    while (held(input, INPUT_KEY_C)) {
    }
    editor.mode = nextEditMode(editor.mode);
}
