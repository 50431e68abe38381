// Level files, the edge of a load: the file opened, checked to be a regular
// file, read, located on failure, identified on success, and a failure to get
// memory turned into a result.
#include "level/level_file.h"

#include "level/internal/level_parse.h"
#include "level/internal/load_messages.h"
#include "level/internal/save_journal.h"
#include "level/private_place.h"
#include "level/quote_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The load of an open file descriptor. Allocation failures may throw from
// here; loadLevel catches them.
int loadOpened(int fd, const char* path, Level* level, LoadError* error) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error->reason = "not a regular file";
        return 1;
    }

    Level loaded = {};
    long long offset = -1;
    if (parseLevelFile(fd, st, &loaded, &error->reason, &offset) != 0) {
        if (offset >= 0) locate(fd, offset, error);
        return 1;
    }
    if (offset >= 0) locate(fd, offset, error);
    loaded.levelPath = path;
    identifyOpenFile(fd, path, &loaded.levelFile);
    *level = std::move(loaded);
    return 0;
}

// What a load does with the journal of an interrupted save of its file.
enum JournalUse {
    IGNORE_JOURNAL,   // readLevel: the file is not written
    COMPLETE_JOURNAL, // loadLevel: the save is completed first
    REPORT_JOURNAL,   // checkLevel: named, and nothing changed
};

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
    if (copyJournal(journal, fd, &why) != 0) {
        closeJournal(&journal);
        *reason = "an interrupted save of this file is kept in " + quoteText(journal.path) +
                  " and could not be completed: " + why;
        return 1;
    }
    dropJournal(&journal);
    std::fprintf(stderr, "Completed an interrupted save of %s from %s.\n", quoteText(path).c_str(),
                 quoteText(journal.path).c_str());
    return 0;
}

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
    closeJournal(&journal);
    closePrivatePlace(&place);
    return state == JOURNAL_COMPLETE || state == JOURNAL_STALE ? journal.path : "";
}

// loadLevel, readLevel and checkLevel: the same reader on a file opened with
// `access`.
int openAndLoad(Level* level, const char* path, int access, JournalUse use, std::string* journal,
                LoadError* error) {
    LoadError ignored;
    if (!error) error = &ignored;
    *error = {0, 0, ""};

    int fd = open(path, access | O_NOCTTY | O_CLOEXEC);
    const int openError = errno;
    int result = 1;
    try {
        if (fd < 0)
            error->reason = std::string(access == O_RDWR ? "cannot open for reading and writing: "
                                                         : "cannot open for reading: ") +
                            std::strerror(openError);
        else if (use == COMPLETE_JOURNAL && completeInterruptedSave(fd, path, &error->reason) != 0)
            result = 1;
        else {
            if (use == REPORT_JOURNAL) *journal = pendingJournal(fd);
            result = loadOpened(fd, path, level, error);
        }
    } catch (const std::exception&) { // bad_alloc, or length_error past max_size
        // Everything the load held is freed by now. The reason is short enough
        // to be stored without allocating.
        result = 1;
        error->line = error->column = 0;
        error->reason = "out of memory";
    }
    if (fd >= 0) close(fd);
    return result;
}

} // namespace

int loadLevel(Level* level, const char* path, LoadError* error) {
    // Opened for reading and writing, as the editor will write it back: a file
    // that may not be written is not loaded. Nothing is written here.
    return openAndLoad(level, path, O_RDWR, COMPLETE_JOURNAL, nullptr, error);
}

int readLevel(Level* level, const char* path, LoadError* error) {
    return openAndLoad(level, path, O_RDONLY, IGNORE_JOURNAL, nullptr, error);
}

int checkLevel(Level* level, const char* path, LoadError* error, std::string* journal) {
    journal->clear();
    return openAndLoad(level, path, O_RDONLY, REPORT_JOURNAL, journal, error);
}
