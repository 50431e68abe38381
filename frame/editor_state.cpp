/*
 * Maps an edit mode to a string literal, so callers may keep the pointer and never free it.
 */
#include "frame/editor_state.h"

const char* editModeLabel(EditMode mode) {
    switch (mode) {
    case Foreground:
        return "Foreground";
    case Background:
        return "Background";
    case Throwers:
        return "Throwers";
    case Garbage:
        return "Garbage";
    case Preview:
        return "Preview";
    }
    return "";
}
