// frame_loop.h - the editor's frames: one frame of seven steps, and the frames
// of an editing session.
//
// runFrame runs mouseStep, scrollStep, modeStep, contentStep, gridStep,
// statusStep and presentStep once each. The mouse step therefore acts in the mode
// that held at the top of the frame, while the content and the status text show
// the mode the mode step left.
#pragma once

#include "frame/editor_state.h"

void runFrame(Editor& editor);

// Runs frames until, at the top of a frame, a quit has been requested (a signal
// or the window's close request, asked first) or Escape is held. Both are read
// before every frame, so a session that starts with Escape held runs no frame
// at all, and a request that comes during a frame lets that frame finish.
void runUntilEnd(Editor& editor);

// True while Escape is held.
bool escapeHeld(const Editor& editor);

// True once a quit signal or close request has come.
bool quitRequested(const Editor& editor);
