// png_file.h - writing a frame as an opaque PNG through Allegro's loadpng addon.
//
// writeOpaquePng(frame, path, reason) copies the frame into a 24-bit bitmap
// (loadpng writes a 32-bit bitmap's unused top byte as alpha 0, a wholly
// transparent image) and saves that through replaceFile (level/replace_file.h):
// a failed write leaves no half-written image and an existing file stays as it
// was; a replaced image keeps its permission bits. Returns 0 on success, 1 with
// *reason set on failure.
#pragma once

#include <string>

struct BITMAP;

int writeOpaquePng(BITMAP* frame, const char* path, std::string* reason);
