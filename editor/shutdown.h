// shutdown.h - the editor's last phase: the level is saved before the program ends.
//
// main calls saveOnExit once editing has ended with Escape. It saves the level
// to its levelPath. A save that fails is reported ("Failed to save level to
// PATH: REASON", with allegro_message and on stderr) and editing goes on with
// every edit kept; it first waits for Escape to be let go, so that the next
// press tries again. Returns once the level is saved, never with edits lost.
#pragma once

#include "editor/editor_state.h"

void saveOnExit(Editor& editor);
