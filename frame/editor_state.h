// editor_state.h - everything the frame steps share, in one record.
//
// main owns one Editor for the whole run; the steps take it by reference and
// keep no state of their own. Only the mouse step writes the level (tile
// numbers and marker slots), only the scroll step writes viewX/viewY and only
// the mode step writes mode. The drawing steps change nothing but pixels of
// backBuffer (and, for the present step, the screen).
#pragma once

#include "frame/input.h"
#include "level/level.h"

#include <string>

struct BITMAP;

enum EditMode {
    Foreground = 0,
    Background = 1,
    Throwers = 2,
    Garbage = 3,
    Preview = 4,
};

// "Foreground", "Background", "Throwers", "Garbage" or "Preview".
const char* editModeLabel(EditMode mode);

struct Editor {
    Level level;
    EditMode mode;        // Foreground at start; not saved
    int32_t viewX, viewY; // screen position of level point (0, 0); not saved
    BITMAP* backBuffer;   // every frame is drawn here, then presented
    BITMAP* tileSheet;    // Tiles.bmp, at backBuffer's colour depth
    const InputSource* input;
    std::string rescuePath; // where a failed save left its copy (rescue_copy.h); empty before
};
