// level_image.h - the frames level-render draws, by the editor's own steps.
//
// wholeLevelBox() is the level-space box that an image of the whole level must
// cover: the grid, every cell's 48 x 48 tile image (reaching 16 pixels right of
// and below the grid), and every marker figure of both tables (a cross, a
// circle, a garbage number), wherever the slots place them. It depends on the
// level only, not on the mode, so the images of one level in different modes
// have the same size and line up. Call it with Allegro started (the garbage
// numbers are measured in its font).
//
// drawWholeLevel() draws the chosen mode's content and the grid, without status
// text, into a new black bitmap of that box's size, with the view origin moved
// so that the box starts at (0, 0). drawWindowFrame() draws the 640 x 480 frame
// the editor shows at the given view: content, grid and status text, with the
// pointer at (0, 0). Both return a 32-bit bitmap for the caller to destroy, or
// null with *reason set: a box above MAX_IMAGE_PIXELS is refused up front with
// its size in the reason, and a failed allocation is reported likewise.
#pragma once

#include "frame/editor_state.h"

#include <cstdint>
#include <string>

// 32 megapixels: the 32-bit image takes 4 bytes a pixel (the PNG is written
// from its rows), so at most 128 MiB.
constexpr int64_t MAX_IMAGE_PIXELS = int64_t(1) << 25;
constexpr int WINDOW_W = 640;
constexpr int WINDOW_H = 480;

// Inclusive level-space pixel bounds.
struct ImageBox {
    int64_t left, top, right, bottom;
};

ImageBox wholeLevelBox(const Level& level);

// Both draw the level, mode and tileSheet of editor; they set its view origin
// and input for the drawing and leave backBuffer null again.
BITMAP* drawWholeLevel(Editor& editor, std::string* reason);
BITMAP* drawWindowFrame(Editor& editor, int32_t viewX, int32_t viewY, std::string* reason);
