/*
 * Builds an input source from constant callbacks, with the record itself as context for the
 * position reads.
 */
#include "frame/input.h"

static bool noKeyHeld(void*, int) {
    return false;
}
static int noButtons(void*) {
    return 0;
}
static bool noQuit(void*) {
    return false;
}
static int pointerX(void* context) {
    return static_cast<StillPointer*>(context)->x;
}
static int pointerY(void* context) {
    return static_cast<StillPointer*>(context)->y;
}

void initStillPointer(StillPointer* pointer, int x, int y) {
    pointer->x = x;
    pointer->y = y;
    // A later change to x or y shows at the next read.
    pointer->source = {noKeyHeld, noButtons, pointerX, pointerY, noQuit, pointer};
}
