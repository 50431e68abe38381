#include "editor/shutdown.h"

#include "editor/frame_loop.h"
#include "level/level_file.h"

#include <allegro.h>
#include <cstdio>
#include <string>

void saveOnExit(Editor& editor) {
    for (;;) {
        std::string reason;
        if (saveLevel(&editor.level, editor.level.levelPath.c_str(), &reason) == 0) return;
        std::string message = "Failed to save level to " + editor.level.levelPath + ": " + reason;
        std::fprintf(stderr, "%s\n", message.c_str());
        allegro_message("%s", message.c_str());
        while (escapeHeld(editor)) {
        }
        runUntilEscape(editor);
    }
}
