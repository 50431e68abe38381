// sheet_find.h - which tile sheet the editor loads, and the load.
//
// loadEditorSheet(installed, message) loads "Tiles.bmp" from the working
// directory when anything by that name is there (a file, a link, even a broken
// one: a sheet of the user's own is never passed over for another), else the
// installed sheet. `installed` is fixed at build time: an absolute path (the
// repository's own sheet, for the editor in the build tree), or a path relative
// to the directory of the running program (/proc/self/exe), so that an install
// under any prefix finds the sheet it installed beside it. The sheet is loaded
// and checked as loadTileSheet does (sheet_load.h), at the current colour depth.
//
// Returns the bitmap, or null with *message one line that starts "Tiles.bmp "
// and names every place looked at, each through quoteText, with the reason the
// last one failed ("Tiles.bmp is not in the working directory /home/me, and
// /usr/share/level-editor/Tiles.bmp cannot be opened: ..."). Called once, by
// the editor's start-up.
#pragma once

#include <string>

struct BITMAP;

BITMAP* loadEditorSheet(const char* installed, std::string* message);

// The installed sheet's place: `installed` itself when absolute, else resolved
// against the running program's directory. False with *reason when the
// program's own place cannot be read.
bool installedSheetPath(const char* installed, std::string* path, std::string* reason);
