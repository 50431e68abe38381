#include "tools/common/headless.h"

#include <allegro.h>
#include <cerrno>
#include <cstdlib>

int startHeadlessAllegro() {
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
    // The window's layout; without a graphics mode Allegro would pick 0xBBGGRR.
    _rgb_r_shift_32 = 16;
    _rgb_g_shift_32 = 8;
    _rgb_b_shift_32 = 0;
    set_color_depth(32);
    return 0;
}
