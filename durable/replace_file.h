// replace_file.h - putting new contents in place of a file on disk, whole, and
// without changing which file the name is.
//
// The one place that knows temporaries, fsync, rename, symbolic links, modes
// and owners. Used by saveLevel and by the tools that write images.
//
// replaceFile(path, writer, identity, reason)
//   The path is followed by the kernel, as open follows it (symbolic links
//   included, so the kernel's protections for links in shared sticky directories
//   hold; a dangling link makes the file it names). What is found decides the way:
//   - Nothing, or a regular file with one link: atomically. A temporary is made
//     in the file's real directory, given the old file's owner and group (a
//     setgid directory makes it with its own group) and mode (0666 less the
//     umask for a new file), filled by writer.write, flushed, renamed
//     over the old name, and the directory is flushed. A crash at any moment
//     leaves the old file or the new one, whole.
//   - A regular file that a rename would make a different file, or that cannot
//     be renamed over: in place. That is a file with more than one hard link
//     (the other names would keep the old contents) or whose real directory
//     cannot be found for certain, and one whose temporary could not be made
//     (EACCES, EPERM, EROFS, ENAMETOOLONG, ENOSPC, EDQUOT; an append-only
//     directory counts as EPERM before one is made, as a temporary there could
//     be neither renamed nor removed), given the file's
//     owner or group (another user's file: the owner would change) or its
//     extended attributes, filled (ENOSPC, EDQUOT), flushed (as when made) or
//     renamed over it (EBUSY: a bind-mounted file; EPERM, EACCES). One
//     function of replace_file.cpp, chooseWay, makes that choice. In place the
//     new length is reserved first
//     (posix_fallocate, or zeros written past the end where the file system
//     cannot reserve), so that a full disk fails before the first old byte is
//     touched; then the file is written from its start, cut to the new length
//     and flushed. The name, inode, links, owner and mode stay. A failure or
//     crash after the reservation can leave the file half written (the reason
//     says so): the price of keeping the file what it is, paid only when the
//     atomic way is not open.
//   - Anything else that is not a directory (a device, a FIFO): written
//     directly, never replaced by a regular file. A FIFO with no reader fails at
//     once ("no process is reading ...") instead of waiting.
//   writer.write(fd, name, context, reason) fills the open descriptor fd from its
//   start and returns 0, or 1 with *reason set, and errno ENOSPC or EDQUOT when
//   the file system was full (so that the save is tried in place). name opens
//   the same file for a writer that can only write by name; it is null when the
//   file is written in place by a writer that tells its length (writer.length,
//   asked only then), so such a writer must use fd. A writer that cannot tell
//   (length null) is, in place, first written to memory and then copied.
//
//   With writer.journals set (a private place, private_place.h), a file
//   written in place is first written whole into a journal in that place
//   (internal/save_journal.h), flushed, and copied from there; the journal is
//   removed once the file is flushed, and kept when writing the file failed or
//   was cut short, so the next loadLevel of the file completes the save. The
//   length is then that of the journal (writer.length is not asked). When the
//   place could not be opened, or the journal cannot be written, the file is
//   written in place as above, and one line on stderr says so:
//     "Saving PATH in place (WHY) without a journal (WHY NOT): a crash during
//     this save can leave the file incomplete."
//   WHY is why the atomic way was not open ("it has 2 hard links"), WHY NOT
//   why there is no journal ("no private place could be used: ..." or "the
//   journal could not be written: ...").
//   With writer.journals null no journal is kept, and nothing is said.
//
//   identity, when not null and known, is the file that path led to when it
//   was read (file_identity.h). If the path now leads to a different file
//   because a symbolic link appeared, changed or went away, nothing is written
//   and the result is 1 with a reason saying so. When identity holds the
//   file's state (identifyOpenFile recorded it) and the regular file the path
//   leads to now is another file in the same place or was written since
//   (changedSince, file_identity.h, on the opened file's own status, not a
//   separate look at the path), nothing is written: the result is
//   REPLACE_FILE_CHANGED with the reason "PATH was changed by another program
//   since it was loaded", and *identity becomes the file as it is now, so that
//   the next call writes over it on purpose. A change of mode, owner or links
//   alone is recorded as the file's new state and is no refusal. A file that
//   was removed since is made again. After a successful write to a
//   regular file, and after a write in place that failed, *identity is the file
//   now at path, so that the caller's own writes are never taken for another
//   program's.
//
//   Interrupt, terminate and hang-up signals are held while a regular file is
//   written and renamed, and arrive when replaceFile returns: the temporary is
//   always removed or renamed, and a file written in place is never left half
//   written by them. The temporary's name is ".NAME.saving-XXXXXX", or, when that
//   would be longer than the directory allows, ".HASH.saving-XXXXXX" with HASH 16
//   hex digits of a hash of NAME, so that any name the file system allows saves.
//   The writer holds an exclusive flock on its temporary. After a successful
//   write, temporaries of the same name pattern owned by the same user that no
//   process holds locked (left by a save that was killed) are removed.
//
//   Returns 0 on success. Returns 1 (REPLACE_FILE_CHANGED as above) on any
//   failure with *reason (if not null) a one-line explanation; except where the reason says the
//   file may be incomplete, the old file is exactly as it was, and no temporary is left. When only
//   the final flush of the directory fails, the new file is in place but may not survive a crash,
//   and the reason says so.
#pragma once

#include "durable/file_identity.h"

#include <string>

struct PrivatePlace;

// replaceFile's result when the file was changed by another program since
// identity recorded it.
constexpr int REPLACE_FILE_CHANGED = 2;

struct FileWriter {
    int (*write)(int fd, const char* name, void* context, std::string* reason);
    void* context;
    long long (*length)(void* context);     // the bytes write will give; null when not known
    const PrivatePlace* journals = nullptr; // in place, the new contents go there first
};

int replaceFile(const char* path, const FileWriter& writer, FileIdentity* identity,
                std::string* reason);

// createFile(path, writer, reason)
//   A new file at path, whole or not at all, that never takes the place of a
//   file, link or anything else of that name, even one made while it is
//   written (level-convert --new). A temporary in path's directory (as
//   replaceFile names and locks it, mode 0666 less the umask) is filled by
//   writer.write, flushed and put under the name with renameat2
//   RENAME_NOREPLACE, or, where the file system has no such rename, with a
//   hard link (the temporary's name then removed); the directory is flushed.
//   Where it has neither, the name itself is made with O_EXCL and written
//   directly (a crash can then leave it part written). Signals are held as in
//   replaceFile. Returns 0; or 1 with *reason (if not null) a one-line
//   explanation ("a file of that name appeared while it was being written; it is left as it was"
//   when one did), nothing left behind but a file of that name that was
//   there, as it was. When only the final flush of the directory fails, the
//   file is in place but may not survive a crash, and the reason says so.
int createFile(const char* path, const FileWriter& writer, std::string* reason);
