// replace_file.h - replacing a file on disk whole, or not at all.
//
// The one place that knows temporaries, fsync, rename, symbolic links, modes
// and owners. Used by saveLevel and by the tools that write images.
//
// replaceFile(path, write, context, reason)
//   Follows symbolic links at path (dangling ones too, so that a link to a file
//   not yet made is written through) to the target, creates a temporary file in
//   the target's directory and calls write(fd, temporary, context, reason) to
//   fill it: write may use the open descriptor fd or the temporary's name, and
//   returns 0, or 1 with *reason set. The temporary then gets the target's
//   permission bits (those of a new file, 0666 less the umask, when there is no
//   target) and, when the process may give it, the target's owner; it is flushed
//   to disk, renamed over the target, and the directory is flushed so that the
//   rename lasts. Returns 0 on success. Returns 1 on any failure, with *reason
//   (if not null) set to a one-line explanation, the old file exactly as it was
//   and no temporary left behind. The one exception is a failed flush of the
//   directory after the rename: the new file is in place but may not survive a
//   crash, and the reason says so.
//
// splitPath(path) is the one place that splits a path into its directory ("."
// when there is no slash, "/" for a file in the root) and its base name ("" when
// the path ends in a slash).
#pragma once

#include <string>

int replaceFile(const char* path,
                int (*write)(int fd, const char* temporary, void* context, std::string* reason),
                void* context, std::string* reason);

struct PathParts {
    std::string directory;
    std::string base;
};
PathParts splitPath(const std::string& path);
