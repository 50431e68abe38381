// input.h - the one place the editor reads the keyboard and the mouse.
//
// The steps never touch Allegro's key[], mouse_b, mouse_x or mouse_y directly;
// they ask an InputSource. The production source (allegroInput) reads those
// variables afresh on every call. The frame loop also asks the source whether
// the editor has been told to end some other way than Escape: a signal or the
// window's close request (quit_request.h). Tests use a scripted source whose reads may
// advance a timeline, so waits for a release can be driven deterministically.
//
// Every function must be cheap and side-effect free for the production source:
// the steps call them in busy loops while a button or key is held.
#pragma once

// Allegro's scancodes, repeated here so that code using the seam need not
// include allegro.h. Checked against allegro.h in input_allegro.cpp.
enum InputKey {
    INPUT_KEY_C = 3,
    INPUT_KEY_ESC = 59,
    INPUT_KEY_LEFT = 82,
    INPUT_KEY_RIGHT = 83,
    INPUT_KEY_UP = 84,
    INPUT_KEY_DOWN = 85,
};

// Bits of mouseButtons().
enum InputButton {
    INPUT_BUTTON_LEFT = 1,
    INPUT_BUTTON_RIGHT = 2,
    INPUT_BUTTON_MIDDLE = 4,
};

struct InputSource {
    bool (*keyHeld)(void* context, int scancode); // true while the key is held
    int (*mouseButtons)(void* context);           // InputButton bits held now
    int (*mouseX)(void* context);                 // pointer, screen pixels
    int (*mouseY)(void* context);
    bool (*quitRequested)(void* context); // true once a signal or the window's close request came
    void* context;
};

// Reads Allegro's live input state. Valid once install_keyboard and
// install_mouse have succeeded.
const InputSource* allegroInput();

// A pointer standing still at (x, y) with no key or button held: the input of a
// frame drawn without a window (level-render --window, tests). The source points
// at the record, so the record must stay where it is while the source is in use.
struct StillPointer {
    int x, y;
    InputSource source;
};
void initStillPointer(StillPointer* pointer, int x, int y);
