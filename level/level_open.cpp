// Level files, the edge of a load: the file opened (the one opening every
// program's reading of a level goes through), checked to be a regular file, read, located on
// failure, identified on success, and a failure to get memory turned into a result.
#include "level/level_file.h"

#include "durable/interrupted_save.h"
#include "durable/unique_fd.h"
#include "level/internal/level_parse.h"
#include "level/internal/load_messages.h"
#include "text/quote_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The load of a regular file open at fd. Allocation failures may throw from
// here; loadLevel catches them.
int loadOpened(int fd, const char* path, Level* level, LoadError* error) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error->reason = std::string("cannot read: ") + std::strerror(errno);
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
    IGNORE_JOURNAL,   // readLevelIgnoringJournal: the file is not written
    COMPLETE_JOURNAL, // loadLevel: the save is completed first
    REPORT_JOURNAL,   // readLevelReportingJournal: named, and nothing changed
};

// loadLevel, readLevelIgnoringJournal and readLevelReportingJournal: the same reader on a file
// opened with `access`.
int openAndLoad(Level* level, const char* path, int access, JournalUse use, PendingJournal* journal,
                LoadError* error) {
    LoadError ignored;
    if (!error) error = &ignored;
    *error = {0, 0, ""};

    UniqueFd opened;
    const int openResult = openLevelFile(path, access, &opened, &error->reason);
    const int fd = opened.get();
    int result = 1;
    try {
        if (openResult != 0)
            result = 1;
        else if (use == COMPLETE_JOURNAL && completeInterruptedSave(fd, path, &error->reason) != 0)
            result = 1;
        else {
            if (use == REPORT_JOURNAL) *journal = findPendingJournal(fd);
            result = loadOpened(fd, path, level, error);
        }
    } catch (const std::exception&) { // bad_alloc, or length_error past max_size
        // Everything the load held is freed by now. The reason is short enough
        // to be stored without allocating.
        result = 1;
        error->line = error->column = 0;
        error->reason = "out of memory";
    }
    return result;
}

} // namespace

int openLevelFile(const char* path, int access, UniqueFd* fd, std::string* reason) {
    // What is there already and is not a regular file is refused unopened:
    // opening a device can act on it, and a FIFO waits for a writer. The check
    // on the open descriptor below is the one that holds; this one only keeps
    // such files from being opened at all.
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        *reason = "not a regular file";
        return 1;
    }
    // Never waiting in open, should a FIFO take the name in between.
    fd->reset(open(path, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd->get() < 0) {
        *reason = std::string(access == O_RDWR ? "cannot open for reading and writing: "
                                               : "cannot open for reading: ") +
                  std::strerror(errno);
        return 1;
    }
    if (fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        fd->reset();
        *reason = "not a regular file";
        return 1;
    }
    // Cleared, so that the descriptor acts as a plain open's would (under a
    // mandatory lock O_NONBLOCK turns a wait into EAGAIN).
    const int flags = fcntl(fd->get(), F_GETFL);
    if (flags >= 0) fcntl(fd->get(), F_SETFL, flags & ~O_NONBLOCK);
    return 0;
}

int loadLevel(Level* level, const char* path, LoadError* error) {
    // Opened for reading and writing, as the editor will write it back: a file
    // that may not be written is not loaded. Nothing is written here.
    return openAndLoad(level, path, O_RDWR, COMPLETE_JOURNAL, nullptr, error);
}

int readLevelIgnoringJournal(Level* level, const char* path, LoadError* error) {
    return openAndLoad(level, path, O_RDONLY, IGNORE_JOURNAL, nullptr, error);
}

int readLevelReportingJournal(Level* level, const char* path, LoadError* error,
                              std::string* journal, PendingJournal* found) {
    PendingJournal pending;
    const int result = openAndLoad(level, path, O_RDONLY, REPORT_JOURNAL, &pending, error);
    *journal = pending.path;
    if (found) *found = pending;
    return result;
}
