// The journal of an interrupted save in place, at the next load of its file:
// completed, reported, or left as it is.
#include "durable/interrupted_save.h"

#include "durable/internal/save_journal.h"
#include "durable/private_place.h"
#include "text/quote_text.h"

#include <cstdio>

namespace {

// Completes a save in place that was interrupted, from its journal in place,
// before the file open at fd is read. Returns 0 when the file may be read (no
// journal, an incomplete one removed, the save completed); 1 with *reason set
// when the save could not be completed (the file may be torn: it is not
// loaded).
int completeFrom(const PrivatePlace& place, int fd, const char* path, std::string* reason) {
    Journal journal;
    switch (findJournal(place, fd, &journal)) {
    case NO_JOURNAL:
        return 0;
    case JOURNAL_INCOMPLETE:
        // Cut short while it was written: the file was not touched yet.
        dropJournal(&journal);
        return 0;
    case JOURNAL_STALE:
        std::fprintf(stderr,
                     "An interrupted save of %s is kept in %s, but the file has changed since: "
                     "it is left as it is.\n",
                     quoteText(path).c_str(), quoteText(journal.path).c_str());
        return 0;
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

} // namespace

// The place is looked for, not made: where there is none there is no journal.
int completeInterruptedSave(int fd, const char* path, std::string* reason) {
    PrivatePlace place;
    if (findPrivatePlace(&place) != 0) return 0;
    const int failed = completeFrom(place, fd, path, reason);
    closePrivatePlace(&place);
    return failed;
}

// The journal of an interrupted save of the file open at fd, found without
// changing anything, or "".
std::string pendingJournal(int fd) {
    PrivatePlace place;
    if (findPrivatePlace(&place) != 0) return "";
    Journal journal;
    const JournalState state = findJournal(place, fd, &journal);
    closePrivatePlace(&place);
    return state == JOURNAL_COMPLETE || state == JOURNAL_STALE ? journal.path : "";
}
