// interrupted_save.h - what a load does with the journal of a save in place
// that a crash interrupted (internal/save_journal.h). Called by the level
// reader (level/level_open.cpp) before it reads a file.
//
// completeInterruptedSave(fd, path, reason)
//   Looks in the user's private place (found, never made) for a journal of
//   the file open for writing at fd. A whole one is written over the file,
//   flushed and removed, with one line on stderr: "Completed an interrupted
//   save of PATH from JOURNAL." A journal cut short is removed (the file was
//   not touched yet). A journal whose file has changed since (to a size an
//   interrupted save cannot leave) is left, and so is the file, with a line
//   saying so. Returns 0 when the file may be read; 1 with *reason set when
//   the save could not be completed (the file may be torn: do not load it).
// pendingJournal(fd)
//   The journal of an interrupted save of the file open at fd, found without
//   changing anything (level-check), or "" when there is none.
#pragma once

#include <string>

int completeInterruptedSave(int fd, const char* path, std::string* reason);
std::string pendingJournal(int fd);
