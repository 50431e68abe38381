// level-editor LEVEL...
//
// Loads the first argument that is a level file (or asks for the size of a new
// level on the console), opens a 640 x 480 window, runs the frame loop until
// Escape or a quit request (a quit signal, the window's close button,
// quit_request.h), saves the level to the path it came from and shuts Allegro
// down. A failed save leaves a rescue copy (shutdown.h); after Escape editing
// then goes on until the next Escape, after a quit request the editor ends with
// status 1. A lost display or a fatal X error saves too (display_lost.h), a
// crash leaves a rescue copy (crash_rescue.h). Start-up failures show their
// message and end with status 1, saving nothing.
#include "editor/command_line.h"
#include "editor/crash_rescue.h"
#include "editor/display_lost.h"
#include "editor/quit_request.h"
#include "editor/run_private_place.h"
#include "editor/shutdown.h"
#include "editor/standard_streams.h"
#include "frame/editor_state.h"
#include "frame/frame_loop.h"
#include "level/level_file.h"
#include "level/new_level.h"
#include "sheet/sheet_find.h"

#include <allegro.h>
#include <cstdio>
#include <string>

// Shows a start-up failure and ends the library (when it was started). Once it
// has started, a quit signal closes the dialogue (showMessage).
static int startupFailure(const char* message, bool libraryStarted) {
    if (!libraryStarted) {
        allegro_message("%s", message);
        return 1;
    }
    showMessage(message);
    allegro_exit();
    return 1;
}

static bool setVideoMode() {
    static const int depths[] = {32, 24, 16};
    for (int depth : depths) {
        set_color_depth(depth);
        if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0) == 0) return true;
    }
    return false;
}

int main(int argc, char** argv) {
    int firstLevel;
    if (const int status = editorCommandLine(argc, argv, &firstLevel); status >= 0) return status;
    prepareStandardStreams();
    static Editor editor = {};

    bool loaded = false;
    for (int i = firstLevel; i < argc && !loaded; i++)
        loaded = loadLevel(&editor.level, argv[i], nullptr) == 0;
    if (!loaded) createNewLevel(&editor.level, stdin, stdout);

    if (allegro_init() != 0)
        return startupFailure("Failed to initialize Allegro. Shutting down...", false);
    // Replaces the library's handlers, which end the process with the edits lost.
    if (installQuitRequests() != 0)
        std::fprintf(stderr, "Cannot catch every quit signal or the close button: "
                             "they may end the editor without saving.\n");
    saveWhenDisplayLost(&editor);
    if (install_keyboard() != 0)
        return startupFailure("Failed to initialize keyboard. Shutting down...", true);
    if (install_mouse() == -1)
        return startupFailure("Failed to initialize mouse. Shutting down...", true);
    if (install_timer() != 0)
        return startupFailure("Failed to initialize timer. Shutting down...", true);
    if (!setVideoMode()) return startupFailure("Failed to set video mode. Shutting down...", true);

    editor.backBuffer = create_bitmap(SCREEN_W, SCREEN_H);
    if (!editor.backBuffer)
        return startupFailure("Failed to create back buffer. Shutting down...", true);
    clear_bitmap(editor.backBuffer);
    // The working directory's Tiles.bmp, else the installed one; checked before
    // Allegro reads it, so a hostile sheet ends start-up with its reason.
    std::string reason;
    editor.tileSheet = loadEditorSheet(LEVEL_EDITOR_INSTALLED_SHEET, &reason);
    if (!editor.tileSheet) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        destroy_bitmap(editor.backBuffer);
        return startupFailure("Failed to load Tiles.bmp. Shutting down...", true);
    }
    show_mouse(screen);

    // Editing, until Escape.
    editor.mode = Foreground;
    editor.input = allegroInput();
    runPrivatePlace(); // opened before the loop: rescue copies and journals go there
    std::string noRescue;
    installCrashRescue(&editor, &noRescue); // a crash says why when no copy can be kept
    runUntilEnd(editor);

    // Shutdown: the level is saved (after Escape editing resumes while a save
    // fails; after a quit request a failed save leaves a rescue copy and status
    // 1), then the library ends.
    const int status = saveOnExit(editor);
    holdQuitSignals();

    destroy_bitmap(editor.tileSheet);
    destroy_bitmap(editor.backBuffer);
    allegro_exit();
    return status;
}
END_OF_MAIN()
