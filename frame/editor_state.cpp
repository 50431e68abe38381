/*
 * Looks modes up in EDIT_MODES by value or command name; lookups by value check the range first,
 * because the value itself is the row index.
 */
#include "frame/editor_state.h"

#include <cstring>

const char* editModeLabel(EditMode mode) {
    if (mode < 0 || mode >= EDIT_MODE_COUNT) return "";
    return EDIT_MODES[mode].label;
}

EditMode nextEditMode(EditMode mode) {
    if (mode < 0 || mode >= EDIT_MODE_COUNT) return EDIT_MODES[0].mode;
    // Preview wraps to Foreground: (4 + 1) % 5 is 0.
    return EDIT_MODES[(mode + 1) % EDIT_MODE_COUNT].mode;
}

bool editModeOfCommandName(const char* name, EditMode* mode) {
    for (const EditModeNames& m : EDIT_MODES) {
        if (std::strcmp(name, m.commandName) == 0) {
            *mode = m.mode;
            return true;
        }
    }
    // *mode is left untouched here.
    return false;
}

std::string editModeCommandNames(const char* separator, const char* last) {
    std::string names;
    for (int k = 0; k < EDIT_MODE_COUNT; k++) {
        // Only k = 4, the final row, gets last before it.
        if (k > 0) names += k + 1 < EDIT_MODE_COUNT ? separator : last;
        names += EDIT_MODES[k].commandName;
    }
    return names;
}
