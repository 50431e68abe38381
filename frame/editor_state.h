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

#include <iterator>
#include <string>

struct BITMAP;

enum EditMode {
    Foreground = 0,
    Background = 1,
    Throwers = 2,
    Garbage = 3,
    Preview = 4,
};

// The modes, listed once: row k is mode k, and the C key steps through them in
// this order, from the last back to the first. What a mode draws and edits is
// the switch of each step (draw_steps.cpp, mouse_step.cpp), which -Wswitch
// holds to the enum.
struct EditModeNames {
    EditMode mode;
    const char* label;       // in the window: "Active mode: Foreground"
    const char* commandName; // level-render --mode foreground
};

constexpr int EDIT_MODE_COUNT = 5;

inline constexpr EditModeNames EDIT_MODES[] = {
    {Foreground, "Foreground", "foreground"}, {Background, "Background", "background"},
    {Throwers, "Throwers", "throwers"},       {Garbage, "Garbage", "garbage"},
    {Preview, "Preview", "preview"},
};
static_assert(std::size(EDIT_MODES) == EDIT_MODE_COUNT, "EDIT_MODE_COUNT is the table's size");

constexpr bool editModesInOrder() {
    for (int k = 0; k < EDIT_MODE_COUNT; k++)
        if (EDIT_MODES[k].mode != k) return false;
    return true;
}
static_assert(editModesInOrder(), "row k of EDIT_MODES is the mode of value k");

// The label of a mode, "" for a value that is none.
const char* editModeLabel(EditMode mode);

// The mode the C key changes to from mode (from a value that is none, the first).
EditMode nextEditMode(EditMode mode);

// The mode of a command-line name (exact, lower case); false for a name that
// is none.
bool editModeOfCommandName(const char* name, EditMode* mode);

// Every command-line name in the table's order: separator between two of them,
// last between the last two ("foreground, background, ... or preview").
std::string editModeCommandNames(const char* separator, const char* last);

struct Editor {
    Level level;
    EditMode mode;        // Foreground at start; not saved
    int32_t viewX, viewY; // screen position of level point (0, 0); not saved
    BITMAP* backBuffer;   // every frame is drawn here, then presented
    BITMAP* tileSheet;    // Tiles.bmp, at backBuffer's colour depth
    const InputSource* input;
    std::string rescuePath; // where a failed save left its copy (rescue_copy.h); empty before
};
