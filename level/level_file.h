// level_file.h - reading and writing level files.
//
// The module at a glance (level/; the contracts follow each header's index):
//   loadLevel(level, path, error)     read a level file, for editing; an   level_file.h
//                                     interrupted save is completed first
//   readLevelIgnoringJournal(level, path, error)  read only; a journal is not looked at
//   readLevelReportingJournal(l, path, error, j)  read only; a pending journal is named
//   openLevelFile(path, access, fd, reason)  the open behind them all, for a
//                                     tool that reads the file itself too
//   saveLevel(level, path, j, reason) write a level whole, in place if it must be
//   writeLevelFile(fd, _, level, why) the canonical text to a descriptor
//   writeLevelFromBuffer(fd, level, b) the same through a buffer made before, signal-safe
//   makeNumberText(separator)         the table of short numbers' text     number_text.h
//   putTiles(p, tiles, n, table)      tiles as text, two at a time
//   putNumber(p, value, table)        one number as text
//   flushBlocks(w, all), putText(w, ...) blocks of text out to a descriptor
//   buildDefaultLevel(level, w, h)    the level a new file starts as       new_level.h
//   createNewLevel(level, in, out)    ask for a size on the console, build it
//   claimNewLevelFile(level, message) a new level's file, made under a free name
// Files are written through durable/ (replace_file.h, private_place.h), which
// knows nothing of levels; names in messages are quoted by text/quote_text.h.
//
// A level file is ASCII text: the magic word "VORNA", then whitespace-separated
// decimal integers in a fixed order (three header values, width, height, the
// foreground and background layers, then the thrower and garbage tables slot by
// slot as x, y, kind). saveLevel writes the canonical form: one line, every
// token followed by exactly one blank, nothing else.
//
// loadLevel(level, path, error)
//   Returns 0 when the file loaded: every field of *level then holds what the
//   file holds, levelPath is a copy of path and levelFile records which file the
//   path led to (file_identity.h). Returns 1 when it did not: the
//   record is untouched, nothing stays allocated, and *error (if not null) says
//   why and where the reader stopped. A file is rejected when it cannot be opened
//   for reading and writing, is not a regular file, does not begin with the whole
//   word VORNA, ends early, holds something other than a number where one is
//   expected, holds a number outside the signed 32-bit range, a negative size, or
//   a size whose layers could not fit in a file of its length, or when the memory
//   for its layers cannot be had (never an exception). A token that is not a
//   number is named whole, at the place of its first number ("3.5" in element 4,
//   not ".5" in element 5). Anything after the last garbage value is ignored:
//   the file loads, with an empty reason in *error, and line and column there
//   say where that data begins (both 0 when only whitespace follows). Memory
//   used: the two layers plus one fixed-size read buffer. A layer's memory is
//   taken as its numbers arrive, 4 MiB ahead of them, and a number takes at
//   least two bytes of the file and four of memory: a header that claims more
//   than the file holds costs at most that step beyond twice the bytes actually
//   read (four times, for a moment, on a file system whose allocated blocks say
//   less than the file holds).
//
// Before it reads, loadLevel completes a save in place that a crash
//   interrupted, or refuses the file, or moves the journal aside, by the
//   journal's state (durable/interrupted_save.h says how, and what it prints).
//   When the file is refused it is not loaded, with a reason that begins "an
//   interrupted save of this file is kept in JOURNAL".
//
// readLevelIgnoringJournal(level, path, error)
//   loadLevel for tools that only read a level (level-convert): the same reader
//   and results, but the file is opened for reading only, so a file that may
//   not be written loads too. A journal is neither completed nor looked at.
//
// readLevelReportingJournal(level, path, error, journal)
//   readLevelIgnoringJournal for level-check, which changes nothing: the same open (for
//   reading only) and reader, and *journal is the path of a pending journal of
//   an interrupted save of the file (not completed), or "" when there is none;
//   *found (if not null) also its state (durable/interrupted_save.h).
//
// openLevelFile(path, access, fd, reason)
//   The one way a program opens a level file, used by the three loads above
//   and by the tools that read the file's bytes themselves (level-convert).
//   access is O_RDONLY or O_RDWR. Anything but a regular file or a link to
//   one (a FIFO, a device, a directory, a socket) is refused at once, without
//   being opened where it was there before the call, and never waiting in open
//   (O_NONBLOCK, cleared once the file is known to be regular); the file never
//   becomes the controlling terminal and is closed on exec. Returns 0 with *fd
//   owning the open file; 1 with *fd closed and *reason "not a regular file",
//   "cannot open for reading: ERROR" or "cannot open for reading and writing:
//   ERROR" (the reasons the loads give).
//
// saveLevel(level, path, journals, reason)
//   Sets every negative tile number of both layers to 0, then writes the level
//   to path through replaceFile (replace_file.h): atomically by a temporary
//   renamed over the file where that keeps the file what it is (its inode,
//   links, owner, mode and extended attributes), in place otherwise, the whole
//   new level kept in a journal in the private place journals until the file
//   is written (loadLevel completes a save a crash cut short). journals null:
//   no journal (a tool's or a test's save); a place that could not be opened,
//   or a journal that cannot be written: none, and one line on stderr says so
//   (replace_file.h). When path is the level's own levelPath, the file must
//   still be the one levelPath led to (levelFile): a path that now leads
//   elsewhere because a symbolic link appeared or changed is not written
//   ("the path now leads to a different file than the one loaded"), and a
//   file that another program replaced or wrote since it was loaded or last
//   saved by this run (another inode, size, modification or status-change time)
//   is not written over: the result is REPLACE_FILE_CHANGED (2) with the reason
//   "PATH was changed by another program since it was loaded", and levelFile
//   then records the file as it is, so that the next save writes over it on
//   purpose. After a successful save levelFile is the file saved. A save to any
//   other path (a copy) neither checks nor changes levelFile. Returns 0 on
//   success. Returns 1 (or 2, as above) on any failure, with *reason (if not null) set to a
//   one-line explanation and, unless the reason says the file may be incomplete, the old file
//   exactly as it was and no temporary file left behind.
//
// writeLevelFile(fd, temporary, level, reason)
//   The writer saveLevel hands replaceFile (durable/replace_file.h): the canonical
//   form of the Level that `level` points to (negative tile numbers set to 0
//   first), to a descriptor open for writing. For callers that write a level
//   elsewhere, such as to standard output or through replaceFile with writers
//   of their own; temporary is not used and may be null. Returns 0 when every
//   byte was written, 1 with *reason set otherwise.
//
// writeLevelFromBuffer(fd, level, buffer)
//   The same bytes as writeLevelFile, formatted through the caller's buffer of
//   LEVEL_WRITE_BUFFER_SIZE bytes. It allocates nothing and makes no call but
//   write and sync_file_range, so a signal handler may use it (the editor's
//   copy of the level after a crash). Returns 0 when every byte was written,
//   else the errno of the write that failed.
#pragma once

#include "level/level.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct PendingJournal;
struct PrivatePlace;
struct UniqueFd;

// Where and why a load stopped; a load that succeeds has an empty reason and
// the place of data after the last garbage value, if any. Positions are 64-bit:
// a big level's one-line file runs past 2 GiB.
struct LoadError {
    int64_t line;   // 1-based line where the reader stopped; 0 when no byte was read
    int64_t column; // 1-based byte column on that line; 0 when line is 0
    std::string reason;
};

int loadLevel(Level* level, const char* path, LoadError* error);
int readLevelIgnoringJournal(Level* level, const char* path, LoadError* error);
int readLevelReportingJournal(Level* level, const char* path, LoadError* error,
                              std::string* journal, PendingJournal* found = nullptr);
int openLevelFile(const char* path, int access, UniqueFd* fd, std::string* reason);
int saveLevel(Level* level, const char* path, const PrivatePlace* journals, std::string* reason);
int writeLevelFile(int fd, const char* temporary, void* level, std::string* reason);

constexpr size_t LEVEL_WRITE_BUFFER_SIZE = 1 << 20;
int writeLevelFromBuffer(int fd, Level* level, char* buffer);
