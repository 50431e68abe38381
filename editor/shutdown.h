// shutdown.h - the editor's last phase: the level is saved before the program ends.
//
// main calls saveOnExit once the frame loop has ended (runUntilEnd), with Escape
// or with a quit request (quit_request.h). It saves the level to its levelPath.
// A save that fails writes a rescue copy (rescue_copy.h) and is reported on
// stderr as "Failed to save level to PATH: REASON. Your edits are kept in
// RESCUE." ("... No rescue copy could be written either: REASONS." when that
// failed too). When another program changed the file since it was loaded or
// last saved (saveLevel refuses to write over it), the line is "PATH was
// changed by another program since it was loaded; your edits are kept in
// RESCUE." ("...; no rescue copy could be written: REASONS."), and the next
// save writes over the file on purpose. After Escape the message is also shown with allegro_message
// (showMessage, quit_request.h) and editing goes on with every edit kept; it
// first waits for Escape to be let go, so that the next press tries the level's
// own path again. After a quit request, also one that closes that dialogue, it
// never goes back to editing and shows no dialogue (nobody may be there to
// dismiss it), but for one case: after the window's close request, when no
// rescue copy could be written either, it goes on as after Escape, since
// quitting would lose the edits; only a signal (or a lost display) ends such a
// run. Returns the exit status: 0 once the level is saved to its path, 1 when a
// quit request ended a run whose save failed.
//
// saveOrRescue is one such save with its rescue copy. Saves never run at once:
// the handler for a lost display (display_lost.h) saves from the library's
// thread and waits for a save of the main thread to end first. Returns 0 when
// the level was saved to its path, else *message is the failure message and
// the result 1 when a rescue copy was written, 2 when none could be.
#pragma once

#include "frame/editor_state.h"

#include <string>

int saveOrRescue(Editor& editor, std::string* message);
int saveOnExit(Editor& editor);
