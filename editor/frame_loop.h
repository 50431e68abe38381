// frame_loop.h - one frame of the editor: the seven steps in their fixed order.
//
// runFrame runs mouseStep, scrollStep, modeStep, contentStep, gridStep,
// statusStep and presentStep once each. The mouse step therefore acts in the mode
// that held at the top of the frame, while the content and the status text show
// the mode the mode step left. main tests Escape before every call.
#pragma once

#include "editor/editor_state.h"

void runFrame(Editor& editor);

// Runs frames until Escape is held at the top of a frame, then saves the level to
// its levelPath. A save that fails is reported ("Failed to save level to PATH:
// REASON", with allegro_message and on stderr) and editing goes on with every
// edit kept; the loop first waits for Escape to be let go, so that the next
// press tries again. Returns once the level is saved.
void editUntilSaved(Editor& editor);
