#include "editor/display_lost.h"

#include "editor/shutdown.h"

#include <X11/Xlib.h>
#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>

static Editor* editorToSave;
static std::atomic<bool> ending{false};

static int onDisplayLost(Display*) {
    if (ending.exchange(true)) {
        for (;;)
            pause(); // the first thread here saves and ends the process
    }
    std::string message;
    if (saveOrRescue(*editorToSave, &message) == 0) {
        std::fprintf(stderr, "Lost the connection to the display; the level was saved to %s.\n",
                     editorToSave->level.levelPath.c_str());
        _exit(0);
    }
    std::fprintf(stderr, "Lost the connection to the display. %s\n", message.c_str());
    _exit(1);
}

void saveWhenDisplayLost(Editor* editor) {
    editorToSave = editor;
    XSetIOErrorHandler(onDisplayLost);
}
