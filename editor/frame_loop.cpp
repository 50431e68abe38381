/*
 * Polls Escape between frames, so a save never cuts a frame short, and alternates frames with save
 * attempts until one succeeds.
 */
#include "editor/frame_loop.h"

#include "editor/draw_steps.h"
#include "editor/input_steps.h"

void runFrame(Editor& editor) {
    mouseStep(editor);
    scrollStep(editor);
    modeStep(editor);
    contentStep(editor);
    gridStep(editor);
    statusStep(editor);
    // Must stay last: it copies the back buffer to the screen and then clears it for the next
    // frame.
    presentStep(editor);
}

#include "level/level_file.h"

#include <allegro.h>
#include <cstdio>
#include <string>

static bool escapeHeld(const Editor& editor) {
    return editor.input->keyHeld(editor.input->context, INPUT_KEY_ESC);
}

void editUntilSaved(Editor& editor) {
    for (;;) {
        // Escape already held on entry saves without running a single frame.
        if (!escapeHeld(editor)) {
            runFrame(editor);
            continue;
        }
        std::string reason;
        if (saveLevel(&editor.level, editor.level.levelPath.c_str(), &reason) == 0) return;
        std::string message = "Failed to save level to " + editor.level.levelPath + ": " + reason;
        std::fprintf(stderr, "%s\n", message.c_str());
        allegro_message("%s", message.c_str());
        while (escapeHeld(editor)) {
        }
    }
}
