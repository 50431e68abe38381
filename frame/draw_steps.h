// draw_steps.h - the four drawing steps that close every frame, in this order:
// contentStep, gridStep, statusStep, presentStep.
//
// All drawing goes into editor.backBuffer, in white (makecol(255, 255, 255),
// asked for each call). The content step draws what the current mode shows:
// one tile layer, one marker table, or in Preview every tile layer from the
// bottom one up (map order, tile_layers.h), throwers and garbage. The grid step
// lays a translucent grid over the level in every mode; the status step prints
// three lines at the top right; the present step copies backBuffer to the
// screen and clears it.
//
// Only the cells, grid lines and markers that can reach backBuffer are visited,
// in the order of a full traversal, so every pixel is as if all were drawn and
// the cost follows the window, not the level. Positions are worked out in 64
// bits; nothing here reads outside a layer or draws from a null tileSheet.
#pragma once

#include "frame/editor_state.h"

void drawTileLayer(const Editor& editor, const TileLayer& layer);
void drawThrowerMarkers(const Editor& editor);
void drawGarbageLabels(const Editor& editor);

void contentStep(const Editor& editor);
void gridStep(const Editor& editor);
void statusStep(const Editor& editor);
void presentStep(const Editor& editor);
