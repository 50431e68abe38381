// save_journal.h - the journal of a save in place: the whole new contents of a
// file, kept in the user's private place (private_place.h) until the file has
// been written over, so that a crash in the middle of writing it in place
// tears nothing. Used by writeInPlace (the save) and by interrupted_save.h
// (the completion, at the next load, of a save a crash interrupted).
//
// A journal is named DEVICE-INODE.journal after the file it is for, and holds
// the new contents followed by a trailer of 8 KiB. Checked at load: the
// device, inode and birth time of the file (it is this file), the contents'
// length and checksum (they are whole), and the file's size before the save
// (an interrupted save leaves a size from it to the larger of it and the new
// length). Recorded for a person reading the journal and never checked: the
// file's modification time before the save (the save itself changes it) and
// the path it was saved through (the name may have moved since). The trailer's
// layout is that of release 1.1.0, whose journals complete alike. It is
// written as a temporary, flushed, and renamed to its name, so under its name
// a journal is whole unless the disk failed.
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
//   Looks for a journal of the file open at fd. NO_JOURNAL; JOURNAL_COMPLETE with
//   journal filled (fd open for reading); JOURNAL_INCOMPLETE with journal->name
//   set when one is there that is cut short, damaged, or of an earlier file that
//   had the same inode; JOURNAL_STALE (journal->name and path set) when it is
//   whole but the file's size is one an interrupted save cannot leave (outside
//   the old size to the larger of the old and the new): changed by another
//   program since, so not written over.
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
    UniqueFd fd;      // open for reading, while the journal is in use
    int dir = -1;     // the place's descriptor, not owned
    std::string name; // in the place
    std::string path; // the place's name and the journal's, for messages
    off_t length = 0; // of the contents
};

enum JournalState { NO_JOURNAL, JOURNAL_COMPLETE, JOURNAL_INCOMPLETE, JOURNAL_STALE };

int writeJournal(const PrivatePlace& place, int target, const char* path, const FileWriter& writer,
                 Journal* journal, std::string* reason);
void dropJournal(Journal* journal);
void closeJournal(Journal* journal);
JournalState findJournal(const PrivatePlace& place, int fd, Journal* journal);
int copyJournal(const Journal& journal, int fd, std::string* reason);
int reserveFileRoom(int fd, off_t oldSize, off_t length);
int copyFileStart(int to, int from, off_t length);
