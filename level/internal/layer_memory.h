// layer_memory.h - the room a layer is read into, grown as its numbers arrive
// (level_read.cpp is the one caller).
//
// growLayerRoom(layer, need, cells, likelyCells, committed)
//   Gives layer room for its first need elements and maps the pages of that
//   room up to a step beyond; *committed is how many elements of the room are
//   mapped, and grows with it. The first room is what the file's allocated bytes
//   could hold (likelyCells), and it doubles when the numbers outrun it; never
//   more than the layer's cells. Returns 0, or 1 when the memory cannot be had.
#pragma once

#include "level/level.h"

#include <cstddef>

int growLayerRoom(TileLayer* layer, size_t need, size_t cells, size_t likelyCells,
                  size_t* committed);
