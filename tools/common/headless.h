// headless.h - Allegro without a display, for drawing into memory bitmaps.
//
// startHeadlessAllegro() starts the library with no system driver (no window,
// keyboard, mouse or timer), fixes the 32-bit pixel layout to the one the X11
// window uses (0xRRGGBB), so that a frame drawn here equals a screenshot of the
// editor pixel for pixel, and sets the colour depth to 32. Call it before any
// colour or bitmap is made. Returns 0 on success, 1 when the library did not
// start. Used by the command-line tools and the tests.
#pragma once

int startHeadlessAllegro();
