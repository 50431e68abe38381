// rgb.h - one pixel colour as the tests compare it, for headless bitmaps
// (draw_fixture.h) and window screenshots (window_harness.h) alike.
#pragma once

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};
