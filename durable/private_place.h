// private_place.h - the user's private state directory: where the rescue
// copies of a level and the journals of in-place saves are kept, a place no
// one but the user (and root) can change. Whoever writes into a place is
// handed it (the editor opens one for its run, editor/run_private_place.h);
// nothing here keeps one for the process.
//
// The places, first to last:
//   $XDG_STATE_HOME/level-editor       when XDG_STATE_HOME is an absolute path
//   $HOME/.local/state/level-editor    when HOME is an absolute path
//   $TMPDIR/level-editor-UID           when TMPDIR is absolute, else /tmp/level-editor-UID
// A place is walked from the root one directory at a time with
// openat(O_DIRECTORY | O_NOFOLLOW), never by its whole name: a symbolic link
// anywhere on the way passes the place over. Every directory on the way must be
// owned by root or the user and not writable by group or others unless it is
// sticky (as /tmp is). Missing directories are made with mode 0700. The last
// one must be the user's own: it is made 0700 when it is not (the user may
// have loosened it); one owned by anyone else is passed over.
//
// openPrivatePlace(place)
//   Walks the places and keeps the descriptor of the first that passes in
//   place->dir, its name in place->path. Returns 0; or 1 with place->dir -1 and
//   place->tried naming each place tried and why it was passed over. A place
//   already open is closed first.
// findPrivatePlace(place)
//   openPrivatePlace for those that must change nothing (level-check): the same
//   walk, but nothing is made and nothing made private; a place that is
//   missing, or not private, is passed over.
// closePrivatePlace(place)
//   Closes the descriptor; place->dir is -1 after.
// writePrivateFile(place, name, writer, reason)
//   Writes a file named name (no slash) in the place atomically, through the
//   descriptor: a locked temporary made with O_EXCL, filled by writer, flushed,
//   renamed over name, and the directory flushed. Returns 0, or 1 with *reason
//   set and no temporary left.
//
// For a fatal signal's handler, where only async-signal-safe calls may be made
// (the name and the bytes prepared before the frame loop):
// createPrivateFile(dir, name)
//   openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600):
//   a new file, never one that was there. Returns its descriptor or -1.
// writeWhole(fd, data, size)
//   Writes all of data, going on after EINTR and short writes. Returns 0, or -1
//   with errno set.
#pragma once

#include "durable/replace_file.h"

#include <cstddef>
#include <string>

struct PrivatePlace {
    int dir = -1;      // the open directory, or -1
    std::string path;  // its name, for messages
    std::string tried; // when none could be used: each place and why not
};

int openPrivatePlace(PrivatePlace* place);
int findPrivatePlace(PrivatePlace* place);
void closePrivatePlace(PrivatePlace* place);
int writePrivateFile(const PrivatePlace& place, const char* name, const FileWriter& writer,
                     std::string* reason);
int createPrivateFile(int dir, const char* name);
int writeWhole(int fd, const char* data, size_t size);
