// file_identity.h - which file a path led to, so that a later write can tell
// whether the path still leads there.
//
// loadLevel records the identity of the file it opened; saveLevel hands it to
// replaceFile, which compares it with what the same path leads to at the moment
// of writing, looked up the same way (by the kernel, following symbolic links as
// open follows them, so that the kernel's protections for links in shared
// directories apply). A path whose file was replaced by a new one in the same
// place is the same place; a path that now leads somewhere else because a
// symbolic link appeared, changed or went away is not. The identity also holds
// the file's state (FileState), by which replaceFile tells that another program
// wrote or replaced the file since (changedSince) without reading it.
//
// identifyOpenFile(fd, path, identity)
//   Fills *identity for the file open at fd, which was opened through path.
//   Returns 0, or 1 when the descriptor cannot be examined (*identity then has
//   known false).
// identifyMissingFile(path, identity)
//   For a path that names no file (yet): where a file made through it would be.
//   device and inode are 0. Returns 0, or 1 when not even its directory exists.
// descriptorPath(fd)
//   The kernel's absolute name of the file open at fd, every link resolved, or ""
//   when the system does not tell (no /proc).
// leadsElsewhere(loaded, now)
//   True when now is a different file from loaded because of a symbolic link:
//   the last part of the path became, stopped being or changed as a link, or the
//   file's real location differs. A new file at the same real location is not
//   elsewhere. Never true when loaded is not known.
// changedSince(recorded, now)
//   True when recorded holds a file's state (identifyOpenFile filled it) and now
//   is another file (device, inode), or the same file with another size or
//   modification time (to the nanosecond), or another status-change time that
//   no change of mode, owner, group or link count explains: a program wrote
//   the file and put its old size and modification time back (the
//   status-change time cannot be set by a program). A chmod, chown or new hard
//   link alone is no change of the contents. Never true when either holds no
//   state (a path that named no file).
// sameFile(a, b)
//   True when two stat results are of one file: same device and inode.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>

// What tells, without reading a file, that it was written since: its size,
// modification and status-change times, and the status whose change also moves
// the status-change time.
struct FileState {
    bool known;
    long long size;
    long long modifiedSeconds, modifiedNanoseconds;
    long long changedSeconds, changedNanoseconds;
    unsigned mode, links, owner, group;
};

struct FileIdentity {
    bool known;             // false for a level that was never loaded from a file
    uint64_t device, inode; // of the file the path led to
    std::string realPath;   // its absolute location with every link resolved
    bool pathIsLink;        // the path's last part was a symbolic link
    std::string linkText;   // and what that link held
    FileState state;        // filled by identifyOpenFile only
};

std::string descriptorPath(int fd);
int identifyOpenFile(int fd, const char* path, FileIdentity* identity);
int identifyMissingFile(const char* path, FileIdentity* identity);
bool leadsElsewhere(const FileIdentity& loaded, const FileIdentity& now);
bool changedSince(const FileIdentity& recorded, const FileIdentity& now);

inline bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
