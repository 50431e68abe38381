// interrupted_save.h - what a load does with the journal of a save in place
// that a crash interrupted (internal/save_journal.h, whose findJournal states
// the rule for a journal that is whole and this file's). Called by the level
// reader (level/level_open.cpp) before it reads a file. docs/saving.md gives
// the account for users.
//
// completeInterruptedSave(fd, path, reason)
//   Looks in the user's private place (found, never made) for a journal of
//   the file open for writing at fd, and by its state:
//   - whole and this file's: written over the file, flushed and removed, with
//     one line on stderr: "Completed an interrupted save of PATH from JOURNAL.";
//     returns 0. When the copy fails, 1 (the journal stays).
//   - damaged or unreadable: kept, nothing deleted or written; returns 1 with
//     *reason "an interrupted save of this file is kept in JOURNAL, but the
//     journal PROBLEM: ..." (the file may be torn: it is not loaded).
//   - whole, but the file changed since, or of another file, or in doubt: the
//     journal is moved aside to a name of its own (keepJournalAside), so that
//     no save writes over it, and one line on stderr names it ("An interrupted
//     save of PATH is kept in KEPT, but the file has changed since (...): the
//     file is loaded as it is." or "... may be of another file (...): both are
//     kept, and the file is loaded as it is."); returns 0. When it cannot be
//     moved, 1 with *reason saying so (a save would write over it).
//   Returns 0 too when there is no journal. Whenever it returns 1 the reason
//   is also on stderr, as "Not loading PATH: REASON." (the editor passes to
//   its next file without a word of its own).
// findPendingJournal(fd)
//   The journal of the file open at fd and its state, found without changing
//   anything (level-check): path "" and PENDING_NONE when there is none.
// pendingJournal(fd)
//   findPendingJournal's path: any journal under the file's name, "" when
//   there is none (whatever its state, the file may be torn until a load of
//   the editor has dealt with it).
#pragma once

#include <string>

enum PendingState {
    PENDING_NONE,
    PENDING_COMPLETES,     // a load completes the save
    PENDING_UNUSABLE,      // damaged or unreadable: a load refuses the file
    PENDING_CHANGED_SINCE, // a load moves it aside and loads the file as it is
    PENDING_OTHER_FILE,    // of another file or in doubt: the same
};

struct PendingJournal {
    std::string path;
    PendingState state = PENDING_NONE;
    std::string problem; // why it is not completed, as findJournal says it
};

int completeInterruptedSave(int fd, const char* path, std::string* reason);
PendingJournal findPendingJournal(int fd);
std::string pendingJournal(int fd);
