// input_steps.h - the three input steps that open every frame, in this order:
// mouseStep, scrollStep, modeStep.
//
// Mouse buttons and C act once per press, at the release: once a press is seen
// the step re-reads the input without pause until the release, and nothing else
// runs meanwhile. The mouse step acts in the mode held when it starts; buttons a
// mode does not use are never read (Preview reads none, the tile modes never
// read the middle button). The pointer is read once, after the release, and
// that one position serves the whole action.
#pragma once

#include "frame/editor_state.h"

void mouseStep(Editor& editor);
void scrollStep(Editor& editor);
void modeStep(Editor& editor);

// Index of the tile layer element under screen position (px, py), or -1 when the
// position is not strictly inside the grid (the outer grid lines are outside).
int cellAt(const Editor& editor, int px, int py);
