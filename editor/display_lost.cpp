#include "editor/display_lost.h"

#include "editor/shutdown.h"

#include <X11/Xlib.h>
#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>

// Set by the main thread, read by the thread that finds the connection broken.
static std::atomic<Editor*> editorToSave{nullptr};
static std::atomic<bool> ending{false};

static int onDisplayLost(Display*) {
    if (ending.exchange(true)) {
        for (;;)
            pause(); // the first thread here saves and ends the process
    }
    Editor& editor = *editorToSave;
    std::string message;
    if (saveOrRescue(editor, &message) == 0) {
        std::fprintf(stderr, "Lost the connection to the display; the level was saved to %s.\n",
                     editor.level.levelPath.c_str());
        _exit(0);
    }
    std::fprintf(stderr, "Lost the connection to the display. %s\n", message.c_str());
    _exit(1);
}

void saveWhenDisplayLost(Editor* editor) {
    editorToSave = editor;
    XSetIOErrorHandler(onDisplayLost);
}
