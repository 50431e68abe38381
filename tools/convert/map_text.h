// map_text.h - whether bytes are text a map may hold, for the TMX reader (the
// whole document) and the writers (the tile sheet's path).
//
// firstBadTextByte(text, length, lineControls)
//   The offset of the first byte at which text stops being UTF-8 (shortest
//   forms, no surrogates, nothing past U+10FFFF) or holds a control character:
//   any of U+0000 to U+001F and U+007F, except tab, line feed and carriage
//   return when lineControls is true (XML's rule, which allows U+007F too).
//   Returns length when every byte is good.
#pragma once

#include <cstddef>

size_t firstBadTextByte(const char* text, size_t length, bool lineControls);
