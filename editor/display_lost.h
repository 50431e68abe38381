// display_lost.h - the level is saved when the connection to the X server is
// lost, or when an X protocol error ends the editor.
//
// Without this, Xlib's own handlers print a line and call exit, whose exit
// handlers (allegro_exit among them) then talk to the dead connection and end in
// SIGABRT, with every edit lost. A protocol error (the window destroyed by
// another client: "BadDrawable" in X_ShmPutImage) would end it the same way.
// main calls saveWhenDisplayLost once, right after allegro_init, with the
// record it edits; it must stay where it is for the run.
//
// The handler runs on whichever thread Xlib finds the connection broken, usually
// the library's input thread, while the main thread may be in the middle of a
// frame (it stops at its next call to the X server) or of a save (saveOrRescue,
// shutdown.h, lets that one end first). It saves the level as shutdown does,
// writes the outcome to stderr ("Lost the connection to the display; the level
// was saved to PATH." or "X error BadDrawable (...) in request X_ShmPutImage;
// ..."; a failed save adds its message, shutdown.h) and ends the process at once
// with _exit: status 0 when the level was saved to its path, 1 when only a
// rescue copy (or nothing) could be written. It never returns; a second thread
// that finds the connection broken while the first is saving waits for the end.
#pragma once

#include "frame/editor_state.h"

void saveWhenDisplayLost(Editor* editor);
