// png_file.h - writing a frame as an opaque PNG.
//
// writePngRows(frame, file, reason) encodes a 32-bit Allegro bitmap as an 8-bit
// RGB PNG (no alpha: the frame's unused top byte is dropped) into an open
// file, a row at a time straight from the bitmap's own rows: no second image
// is made, so the memory taken is the frame and a row. Returns 0 when every
// byte was handed to the file and flushed, 1 with *reason set (the system's
// word for a failed write, e.g. "No space left on device") and errno at the
// failed write's (EIO when libpng itself failed). The file is left
// open; what was written of a failed image is the caller's to throw away.
//
// writeOpaquePng(frame, path, reason) writes the PNG through replaceFile
// (durable/replace_file.h), which decides how the file is replaced and what a
// failure leaves (in short: no half-written image, an existing file as it was
// unless the reason says otherwise).
// Returns 0 on success, 1 with *reason set on failure.
#pragma once

#include <cstdio>
#include <string>

struct BITMAP;

int writePngRows(BITMAP* frame, FILE* file, std::string* reason);
int writeOpaquePng(BITMAP* frame, const char* path, std::string* reason);
