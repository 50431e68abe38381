// Helpers for the input steps' tests: an editor on a blank level and scripted
// clicks. Marker tables are compared with tableDifference
// (tests/support/level_records.h).
#pragma once

#include "frame/editor_state.h"
#include "tests/support/level_records.h"
#include "tests/support/scripted_input.h"

#include <string>
#include <vector>

// Where the pointer is while a scripted button is held. Outside every grid and
// far from every cell the tests use, so an action made at the press position
// instead of the release position shows.
constexpr int DECOY_X = -5000, DECOY_Y = -7000;

// A w x h level with both layers all 0 and both tables free, in `mode`, with the
// view origin at (viewX, viewY) and no input source yet.
Editor blankEditor(int w, int h, EditMode mode, int viewX = 0, int viewY = 0);

// `buttons` held for `holdReads` reads with the pointer at the decoy, then
// released at (x, y), which holds from then on.
std::vector<InputMoment> releaseAt(int buttons, int x, int y, int holdReads = 3);
