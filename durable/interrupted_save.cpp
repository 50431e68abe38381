// The journal of an interrupted save in place, at the next load of its file:
// completed, kept with the file refused, or moved aside.
#include "durable/interrupted_save.h"

#include "durable/internal/save_journal.h"
#include "durable/private_place.h"
#include "text/quote_text.h"

#include <cstdio>
#include <cstring>

namespace {

// Completes a save in place that was interrupted, from its journal in place,
// before the file open at fd is read. Returns 0 when the file may be read; 1
// with *reason set when it may not (it may be torn, or a save would write over
// a journal that could not be moved aside).
int completeFrom(const PrivatePlace& place, int fd, const char* path, std::string* reason) {
    Journal journal;
    const JournalState state = findJournal(place, fd, &journal);
    switch (state) {
    case NO_JOURNAL:
        return 0;
    case JOURNAL_UNUSABLE:
        // Named only when whole, so it was damaged or not read: the file may
        // be torn, and the journal may be all that holds the new level.
        *reason = "an interrupted save of this file is kept in " + quoteText(journal.path) +
                  ", but the journal " + journal.problem +
                  ": the file may be incomplete (move the journal away to load the file as it "
                  "is)";
        return 1;
    case JOURNAL_STALE:
    case JOURNAL_OTHER_FILE: {
        const std::string was = journal.path;
        if (const int err = keepJournalAside(&journal)) {
            *reason = "an interrupted save of this file is kept in " + quoteText(was) + ", which " +
                      journal.problem +
                      ", and the journal could not be moved aside for a save not to write over "
                      "it: " +
                      std::strerror(err);
            return 1;
        }
        if (state == JOURNAL_STALE)
            std::fprintf(stderr,
                         "An interrupted save of %s is kept in %s, but the file has changed since "
                         "(%s): the file is loaded as it is.\n",
                         quoteText(path).c_str(), quoteText(journal.path).c_str(),
                         journal.problem.c_str());
        else
            std::fprintf(stderr,
                         "An interrupted save kept in %s may be of another file than %s (%s): "
                         "both are kept, and the file is loaded as it is.\n",
                         quoteText(journal.path).c_str(), quoteText(path).c_str(),
                         journal.problem.c_str());
        return 0;
    }
    case JOURNAL_COMPLETE:
        break;
    }
    std::string why;
    if (copyJournal(journal, fd, &why) != 0) { // the journal stays for the next load
        *reason = "an interrupted save of this file is kept in " + quoteText(journal.path) +
                  " and could not be completed: " + why;
        return 1;
    }
    dropJournal(&journal);
    std::fprintf(stderr, "Completed an interrupted save of %s from %s.\n", quoteText(path).c_str(),
                 quoteText(journal.path).c_str());
    return 0;
}

PendingState pendingState(JournalState state) {
    switch (state) {
    case NO_JOURNAL:
        return PENDING_NONE;
    case JOURNAL_COMPLETE:
        return PENDING_COMPLETES;
    case JOURNAL_UNUSABLE:
        return PENDING_UNUSABLE;
    case JOURNAL_STALE:
        return PENDING_CHANGED_SINCE;
    case JOURNAL_OTHER_FILE:
        return PENDING_OTHER_FILE;
    }
    return PENDING_NONE;
}

} // namespace

// The place is looked for, not made: where there is none there is no journal.
// A refusal is said on stderr too: the editor, which passes to its next file,
// has no other way to tell why.
int completeInterruptedSave(int fd, const char* path, std::string* reason) {
    PrivatePlace place;
    if (findPrivatePlace(&place) != 0) return 0;
    const int failed = completeFrom(place, fd, path, reason);
    closePrivatePlace(&place);
    if (failed)
        std::fprintf(stderr, "Not loading %s: %s.\n", quoteText(path).c_str(), reason->c_str());
    return failed;
}

PendingJournal findPendingJournal(int fd) {
    PendingJournal found;
    PrivatePlace place;
    if (findPrivatePlace(&place) != 0) return found;
    Journal journal;
    found.state = pendingState(findJournal(place, fd, &journal));
    closePrivatePlace(&place);
    if (found.state != PENDING_NONE) {
        found.path = journal.path;
        found.problem = journal.problem;
    }
    return found;
}

std::string pendingJournal(int fd) {
    return findPendingJournal(fd).path;
}
