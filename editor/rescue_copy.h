// rescue_copy.h - a copy of the level kept where the user can write, for when
// the level cannot be saved to its own path.
//
// writeRescueCopy(level, rescuePath, reason) saves the level with saveLevel (so
// atomically, in the canonical form) into the first of these directories that
// takes it:
//   $XDG_STATE_HOME/level-editor/       when XDG_STATE_HOME is an absolute path
//   $HOME/.local/state/level-editor/    when HOME is an absolute path
//   $TMPDIR/level-editor-UID/           else /tmp/level-editor-UID/
// Missing directories are made with mode 0700. The last one must be a real
// directory (not a symbolic link) owned by the user and writable by nobody
// else: in a shared temporary directory anyone may have taken the name first,
// and a copy must never be written through someone else's directory or link.
//
// The file is named after the level's file name (cut to 200 bytes) and the
// local time, e.g. level.txt.rescue-20261218-193012, with "-2", "-3", ...
// appended when that name is taken. The first rescue of a run picks the name;
// later ones (the next failed save) replace that same file as long as it can
// be written, so one run leaves one rescue file, holding its latest edits.
//
// *rescuePath is the run's rescue file: empty before the first rescue. Returns
// 0 with *rescuePath set to the file written. Returns 1 when no place took it,
// with *reason (if not null) saying why for each place tried.
#pragma once

#include "level/level.h"

#include <string>

int writeRescueCopy(Level* level, std::string* rescuePath, std::string* reason);

// The place a first rescue copy would take now, for a copy that must be made
// later without looking for one (crash_rescue.h): the first of the directories
// above that is (or can be made) private, opened (O_DIRECTORY, close-on-exec),
// and the free file name in it. Returns 0 with *directory the descriptor,
// *path the file's whole path and *name its name in the directory; 1 with
// *reason saying why for each place tried.
int findRescuePlace(const std::string& levelPath, int* directory, std::string* path,
                    std::string* name, std::string* reason);
