#include "editor/display_lost.h"

#include "editor/shutdown.h"
#include "text/quote_text.h"

#include <X11/Xlib.h>
#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>

// Set by the main thread, read by the thread that finds the connection broken.
static std::atomic<Editor*> editorToSave{nullptr};
static std::atomic<bool> ending{false};

// Saves the level and ends the process; what went wrong opens the message.
[[noreturn]] static void saveAndEnd(const std::string& what) {
    if (ending.exchange(true)) {
        for (;;)
            pause(); // the first thread here saves and ends the process
    }
    Editor& editor = *editorToSave;
    std::string message;
    if (saveOrRescue(editor, &message) == 0) {
        std::fprintf(stderr, "%s; the level was saved to %s.\n", what.c_str(),
                     quoteText(editor.level.levelPath).c_str());
        _exit(0);
    }
    std::fprintf(stderr, "%s. %s\n", what.c_str(), message.c_str());
    _exit(1);
}

static int onDisplayLost(Display*) {
    saveAndEnd("Lost the connection to the display");
}

// Xlib's own handler prints the error and calls exit; any protocol error ends
// the editor that way (another client destroying the window is one). Local
// calls only: a request to the server from here would deadlock.
static int onXError(Display* display, XErrorEvent* error) {
    char name[128] = "";
    XGetErrorText(display, error->error_code, name, sizeof name);
    char request[160];
    if (error->request_code < 128) { // a core request has a name in Xlib's table
        char code[16], requestName[128] = "";
        std::snprintf(code, sizeof code, "%d", error->request_code);
        XGetErrorDatabaseText(display, "XRequest", code, code, requestName, sizeof requestName);
        std::snprintf(request, sizeof request, "%s", requestName);
    } else {
        std::snprintf(request, sizeof request, "%d.%d of an extension", error->request_code,
                      error->minor_code);
    }
    saveAndEnd(std::string("X error ") + name + " in request " + request);
}

void saveWhenDisplayLost(Editor* editor) {
    editorToSave = editor;
    XSetIOErrorHandler(onDisplayLost);
    XSetErrorHandler(onXError);
}
