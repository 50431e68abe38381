// save_journal.h - the journal of a save in place: the whole new contents of a
// file, kept in the user's private place (private_place.h) until the file has
// been written over, so that a crash in the middle of writing it in place
// tears nothing. Used by writeInPlace (the save) and by interrupted_save.h
// (the completion, at the next load, of a save a crash interrupted).
//
// A journal is named DEVICE-INODE.journal after the file it is for, and holds
// the new contents followed by a trailer of 8 KiB: the file's device, inode and
// birth time (0 where the file system keeps none), its size and modification
// time before the save, the contents' length and checksum, and the path the
// save went through (made absolute from the working directory). What a load
// checks is findJournal's rule below. The trailer's layout is that of release
// 1.1.0, whose journals complete alike (their path may be relative: it is then
// taken from the loader's working directory). A journal is written as a
// temporary, flushed, and renamed to its name, so under its name a journal is
// whole unless the disk failed; one already under the name when a save begins
// (kept by a load) is moved aside first (keepJournalAside), never written over.
//
// writeJournal(place, target, path, writer, journal, reason)
//   Fills a journal for the regular file open (O_PATH will do) at target through writer
//   and leaves it flushed under its name, open for reading in journal->fd, its
//   length in journal->length. Returns 0, or 1 with *reason set and nothing
//   left behind.
// dropJournal(journal)  removes a journal that is no longer needed and closes it
//   (nothing, for a Journal that names none).
// closeJournal(journal) closes it and keeps it (the file may be incomplete: the
//   next load completes it); a Journal that goes out of scope does the same.
// findJournal(place, fd, journal)
//   Looks for a journal of the file open at fd (for reading at least), changing
//   nothing. A journal has its name only once it is whole, so what it finds is:
//   NO_JOURNAL       none under the file's name;
//   JOURNAL_COMPLETE whole and this file's, the file as an interrupted save
//                    leaves it: journal filled, fd open for reading;
//   JOURNAL_UNUSABLE damaged (trailer, length or checksum wrong) or unreadable
//                    (an I/O error, no memory for the check, another owner):
//                    the file may be torn, and nothing may be deleted;
//   JOURNAL_STALE    whole and this file's, but the file is in no state an
//                    interrupted save leaves (changed by another program since);
//   JOURNAL_OTHER_FILE whole, but of another file or in doubt.
//   journal->name and path are set for every state but the first, and
//   journal->problem says why for the last three. The rule for "this file's":
//   the trailer's device and inode are the file's, and where both the trailer
//   and the file have a birth time they are equal; where either has none,
//   the recorded path must lead to the file now, and the file must show the
//   save: a size past the old one (its reserved room), or the journal's
//   contents exactly (not its modification time: such file systems keep whole
//   seconds). A save killed before it made room, or one that shrinks the file
//   killed before its truncate, is then in doubt. The state an interrupted save
//   leaves: a size from the smaller to the larger of the old and new lengths,
//   every byte past the old size 0 (the room reserved) or the journal's, and
//   a file cut below the old size holding the journal's contents exactly
//   (without birth times; with them such a file is completed all the same).
// keepJournalAside(journal)
//   Moves a journal to a name of its own in its place (NAME.kept-N.journal,
//   the first N free), where no load and no save looks for it, and sets
//   journal->name and path to it. Returns 0 or an errno (it stays as it was).
// copyJournal(journal, fd, reason)
//   Writes the journal's contents over the file open for writing at fd: the
//   room reserved first, then written from the start, cut to length, flushed.
//   Returns 0, or 1 with *reason set.
// reserveFileRoom(fd, oldSize, length)
//   Makes room for length bytes in fd without changing any of its first
//   oldSize (posix_fallocate, or zeros written past the end where the file
//   system cannot reserve). Returns 0 or an errno; on failure the size is put
//   back.
// copyFileStart(to, from, length)
//   Copies the first length bytes of from to the start of to. Returns 0 or an
//   errno.
#pragma once

#include "durable/private_place.h"
#include "durable/unique_fd.h"

#include <string>
#include <sys/stat.h>

struct Journal {
    UniqueFd fd;         // open for reading, while the journal is in use
    int dir = -1;        // the place's descriptor, not owned
    std::string name;    // in the place
    std::string path;    // the place's name and the journal's, for messages
    off_t length = 0;    // of the contents
    std::string problem; // why it is not completed (findJournal)
};

enum JournalState {
    NO_JOURNAL,
    JOURNAL_COMPLETE,
    JOURNAL_UNUSABLE,
    JOURNAL_STALE,
    JOURNAL_OTHER_FILE
};

int writeJournal(const PrivatePlace& place, int target, const char* path, const FileWriter& writer,
                 Journal* journal, std::string* reason);
void dropJournal(Journal* journal);
void closeJournal(Journal* journal);
JournalState findJournal(const PrivatePlace& place, int fd, Journal* journal);
int keepJournalAside(Journal* journal);
int copyJournal(const Journal& journal, int fd, std::string* reason);
int reserveFileRoom(int fd, off_t oldSize, off_t length);
int copyFileStart(int to, int from, off_t length);
