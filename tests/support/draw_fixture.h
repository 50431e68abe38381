// draw_fixture.h - headless drawing set-up shared by the drawing, input, fault
// and tool tests and the frame benchmark.
//
// A test sheet whose every image is one solid colour of its own, so that a pixel
// of a frame names the tile that drew it; images from the third sheet row on
// (tile numbers 13 and up) also hold an 8 x 8 square of mask pink at image
// pixels (4..11, 36..43), where the tiles painted before them in the same layer
// (the one to the left, the row below) and the background show through. An Editor with a memory
// backBuffer and a pointer held still. Every function that makes a bitmap returns null (or 1) on
// failure; the caller checks.
#pragma once

#include "tests/support/rgb.h"

#include "frame/editor_state.h"

#include <string>

struct BITMAP;

// Starts Allegro headless once per process (later calls do nothing). Returns 0
// when it runs, 1 when it could not start.
int ensureHeadlessAllegro();

std::string describe(const Rgb& c); // "(r,g,b)"

Rgb pixelRgb(BITMAP* bmp, int x, int y);
constexpr Rgb BLACK = {0, 0, 0};
constexpr Rgb WHITE = {255, 255, 255};
constexpr Rgb MASK_PINK = {255, 0, 255};

// Colour of sheet image k (tile number k + 1), for k from 0 to 35: distinct,
// never black, white, grey or pink.
Rgb testImageRgb(int image);
// True where image k of the test sheet is mask pink, at image pixel (ix, iy).
bool testSheetMaskAt(int image, int ix, int iy);
// A sheet of w x h pixels cut into 48 x 48 images as above (a last partial row or
// column of images is cut off). Default size: six columns, three rows.
BITMAP* makeTestSheet(int w = 288, int h = 144);

// An Editor on an empty 0 x 0 level in Foreground mode, view at (0, 0), with a
// cleared w x h memory backBuffer, the given sheet (owned by the editor from
// now on; may be null) and the given input. backBuffer is null on failure.
Editor makeDrawEditor(BITMAP* sheet, const InputSource* input, int w = 640, int h = 480);
void destroyDrawEditor(Editor* editor); // both bitmaps

// Headless Allegro has no screen: makeHeadlessScreen gives `screen` a cleared
// 640 x 480 memory bitmap for presentStep to copy into (false when it cannot be
// made), releaseHeadlessScreen destroys it and sets screen back to null.
bool makeHeadlessScreen();
void releaseHeadlessScreen();

// Sets the level's size and gives both layers width x height zeros.
void resizeLevel(Level* level, int width, int height);

// Everything a frame draws before it is presented: content, grid, status.
void drawFrame(const Editor& editor);

// Empty when a and b have the same size and every pixel the same colour;
// otherwise how many pixels differ, where the first is and how.
std::string frameDifference(BITMAP* a, BITMAP* b);
