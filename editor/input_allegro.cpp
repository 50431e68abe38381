// The production input source: Allegro's own state variables, read afresh on
// every call (the library updates them from its background thread), and the
// flag that quit signals and the window's close request set.
#include "frame/input.h"

#include "editor/quit_request.h"

#include <allegro.h>

constexpr bool sameScancode(InputKey ours, int allegros) {
    return int(ours) == allegros;
}
static_assert(sameScancode(INPUT_KEY_C, KEY_C) && sameScancode(INPUT_KEY_ESC, KEY_ESC) &&
                  sameScancode(INPUT_KEY_LEFT, KEY_LEFT) &&
                  sameScancode(INPUT_KEY_RIGHT, KEY_RIGHT) && sameScancode(INPUT_KEY_UP, KEY_UP) &&
                  sameScancode(INPUT_KEY_DOWN, KEY_DOWN),
              "scancodes differ from allegro.h");

// A held key reads as any non-zero value (it is -1 on X11, not 1).
static bool allegroKeyHeld(void*, int scancode) {
    return key[scancode] != 0;
}
static int allegroMouseButtons(void*) {
    return mouse_b;
}
static int allegroMouseX(void*) {
    return mouse_x;
}
static int allegroMouseY(void*) {
    return mouse_y;
}

static bool allegroQuitRequested(void*) {
    return quitRequestArrived();
}

const InputSource* allegroInput() {
    static const InputSource source = {allegroKeyHeld, allegroMouseButtons,  allegroMouseX,
                                       allegroMouseY,  allegroQuitRequested, nullptr};
    return &source;
}
