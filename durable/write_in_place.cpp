// Writing a file where it is: in place for a regular file that a rename would
// make a different file, directly for a device or FIFO.
#include "durable/internal/write_in_place.h"

#include "durable/internal/save_journal.h"
#include "durable/unique_fd.h"
#include "text/quote_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::string procName(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Opens the file that the O_PATH descriptor pathFd holds, again, for writing.
// Without /proc, by name, checked to be the same file.
int reopen(int pathFd, const char* path, const struct stat& st, int flags) {
    int fd = open(procName(pathFd).c_str(), flags | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 || errno != ENOENT) return fd;
    UniqueFd byName(open(path, flags | O_CLOEXEC | O_NOCTTY));
    struct stat now;
    if (byName.get() >= 0 && (fstat(byName.get(), &now) != 0 || !sameFile(now, st))) {
        byName.reset();
        errno = ESTALE;
        return -1;
    }
    return byName.release();
}

// Where the new contents are copied from: the journal, a copy in memory, or
// (source -1) the writer itself, writing into the file.
struct NewContents {
    Journal journal;   // when journaled: kept unless dropped
    UniqueFd inMemory; // a writer of unknown length, written out first
    off_t length = -1;
    int source() const { return journal.fd.get() >= 0 ? journal.fd.get() : inMemory.get(); }
};

void sayUnprotected(const char* path, const std::string& whyInPlace, const std::string& why) {
    std::fprintf(stderr,
                 "Saving %s in place (%s) without a journal (%s): a crash during this save can "
                 "leave the file incomplete.\n",
                 quoteText(path).c_str(), whyInPlace.c_str(), why.c_str());
}

// The new contents into a journal in the writer's place, where a crash cannot
// tear them, which is also where their length is learnt. False, with the line
// that says so, when there is no place or the journal cannot be written: the
// file is then written as before, straight in place.
bool journalContents(int target, const FileWriter& writer, const char* path,
                     const std::string& whyInPlace, NewContents* contents) {
    const PrivatePlace& place = *writer.journals;
    std::string why;
    if (place.dir < 0) {
        why = place.tried.empty() ? "no private place is open"
                                  : "no private place could be used: " + place.tried;
    } else if (writeJournal(place, target, path, writer, &contents->journal, &why) == 0) {
        contents->length = contents->journal.length;
        return true;
    } else {
        why = "the journal could not be written: " + why;
    }
    sayUnprotected(path, whyInPlace, why);
    return false;
}

// A writer of unknown length written to memory, so that its length is known
// before the file is touched.
int stageInMemory(const FileWriter& writer, NewContents* contents, std::string* reason) {
    contents->inMemory.reset(memfd_create("saving", MFD_CLOEXEC));
    const int staged = contents->inMemory.get();
    if (staged < 0) {
        *reason = std::string("cannot make room in memory: ") + std::strerror(errno);
        return 1;
    }
    const std::string stagedName = procName(staged);
    if (writer.write(staged, stagedName.c_str(), writer.context, reason) != 0) return 1;
    struct stat st;
    if (fstat(staged, &st) != 0) {
        *reason = std::strerror(errno);
        return 1;
    }
    contents->length = st.st_size;
    return 0;
}

// The new contents and their length, before the file is touched.
int takeContents(int target, const FileWriter& writer, const char* path,
                 const std::string& whyInPlace, NewContents* contents, std::string* reason) {
    if (writer.journals && journalContents(target, writer, path, whyInPlace, contents)) return 0;
    if (writer.length) contents->length = static_cast<off_t>(writer.length(writer.context));
    if (contents->length < 0) return stageInMemory(writer, contents, reason);
    return 0;
}

// The file open at fd, its room reserved, written over from its start, cut to
// length and flushed. 1 with *why set when that failed part way.
int writeOver(int fd, const NewContents& contents, const FileWriter& writer, std::string* why) {
    off_t end = contents.length;
    if (contents.source() >= 0) {
        if (const int err = copyFileStart(fd, contents.source(), contents.length)) {
            *why = std::strerror(err);
            return 1;
        }
    } else {
        if (writer.write(fd, nullptr, writer.context, why) != 0) return 1;
        end = lseek(fd, 0, SEEK_CUR);
        if (end < 0) {
            *why = std::strerror(errno);
            return 1;
        }
    }
    if (ftruncate(fd, end) != 0 || fsync(fd) != 0) {
        *why = std::strerror(errno);
        return 1;
    }
    return 0;
}

} // namespace

int writeInPlace(int target, const struct stat& old, const FileWriter& writer, const char* path,
                 const std::string& whyInPlace, FileIdentity* identity, std::string* reason) {
    UniqueFd fd(reopen(target, path, old, O_WRONLY));
    if (fd.get() < 0) {
        *reason = "cannot write to " + quoteText(path) + ": " + std::strerror(errno);
        return 1;
    }
    NewContents contents;
    if (takeContents(target, writer, path, whyInPlace, &contents, reason) != 0) return 1;
    if (const int err = reserveFileRoom(fd.get(), old.st_size, contents.length)) {
        dropJournal(&contents.journal);
        *reason = std::strerror(err); // nothing was written
        return 1;
    }

    // From here a failure may leave the file part old, part new: the journal
    // stays, and the next load of the file completes the save from it.
    const std::string partly =
        contents.journal.fd.get() >= 0
            ? "the file was being written in place and may be incomplete (the new level is kept "
              "in " +
                  quoteText(contents.journal.path) + ", and loading the file completes the save): "
            : "the file was being written in place and may be incomplete: ";
    std::string why;
    if (writeOver(fd.get(), contents, writer, &why) != 0) {
        *reason = partly + why;
        return 1;
    }
    if (identity) identifyOpenFile(fd.get(), path, identity);
    if (fd.close() != 0) { // the last of the writes may fail only here
        *reason = partly + std::strerror(errno);
        return 1;
    }
    dropJournal(&contents.journal);
    return 0;
}

int writeDirectly(int target, const struct stat& st, const FileWriter& writer, const char* path,
                  std::string* reason) {
    UniqueFd fd(reopen(target, path, st, O_WRONLY | O_NONBLOCK));
    if (fd.get() < 0) {
        const int err = errno;
        if (err == ENXIO && S_ISFIFO(st.st_mode))
            *reason = "no process is reading the FIFO " + quoteText(path);
        else
            *reason = "cannot write to " + quoteText(path) + ": " + std::strerror(err);
        return 1;
    }
    // Opened without waiting for a reader; written as usual.
    fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    const std::string name = procName(fd.get());
    int failed = writer.write(fd.get(), name.c_str(), writer.context, reason);
    if (fd.close() != 0 && !failed) { // a device may report its last write only here
        *reason = std::strerror(errno);
        failed = 1;
    }
    return failed;
}
