// Writing a file where it is: in place for a regular file that a rename would
// make a different file, directly for a device or FIFO.
#include "durable/internal/write_in_place.h"
#include "text/quote_text.h"

#include "durable/internal/save_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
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
    fd = open(path, flags | O_CLOEXEC | O_NOCTTY);
    struct stat now;
    if (fd >= 0 && (fstat(fd, &now) != 0 || !sameFile(now, st))) {
        close(fd);
        errno = ESTALE;
        return -1;
    }
    return fd;
}

} // namespace

int writeInPlace(int target, const struct stat& old, const FileWriter& writer, const char* path,
                 FileIdentity* identity, std::string* reason) {
    const int fd = reopen(target, path, old, O_WRONLY);
    if (fd < 0) {
        *reason = "cannot write to " + quoteText(path) + ": " + std::strerror(errno);
        return 1;
    }
    auto fail = [&](const std::string& why) {
        *reason = why;
        close(fd);
        return 1;
    };

    // The new contents go first where a crash cannot tear them: into a
    // journal, which is also where their length is learnt. Without a private
    // place (or room in it) the file is written as before, straight in place.
    Journal journal;
    bool journaled = false;
    if (writer.journal) {
        const PrivatePlace& place = privatePlace();
        std::string why;
        journaled =
            place.dir >= 0 && writeJournal(place, target, path, writer, &journal, &why) == 0;
    }
    // Else a writer of unknown length is written to memory first, so that its
    // length is known before the file is touched.
    int staged = journaled ? journal.fd : -1;
    off_t length = journaled ? journal.length : -1;
    if (!journaled && writer.length) length = static_cast<off_t>(writer.length(writer.context));
    if (length < 0) {
        staged = memfd_create("saving", MFD_CLOEXEC);
        if (staged < 0)
            return fail(std::string("cannot make room in memory: ") + std::strerror(errno));
        const std::string stagedName = procName(staged);
        if (writer.write(staged, stagedName.c_str(), writer.context, reason) != 0) {
            close(staged);
            close(fd);
            return 1;
        }
        struct stat st;
        if (fstat(staged, &st) != 0) {
            close(staged);
            return fail(std::strerror(errno));
        }
        length = st.st_size;
    }
    auto release = [&](bool keepJournal) {
        if (journaled && keepJournal)
            closeJournal(&journal);
        else if (journaled)
            dropJournal(&journal);
        else if (staged >= 0)
            close(staged);
        staged = -1;
    };

    if (const int err = reserveFileRoom(fd, old.st_size, length)) {
        release(false);
        return fail(std::strerror(err)); // nothing was written
    }

    // From here a failure may leave the file part old, part new: the journal
    // stays, and the next load of the file completes the save from it.
    const std::string partly =
        journaled ? "the file was being written in place and may be incomplete (the new level is "
                    "kept in " +
                        quoteText(journal.path) + ", and loading the file completes the save): "
                  : "the file was being written in place and may be incomplete: ";
    off_t end = length;
    if (staged >= 0) {
        const int err = copyFileStart(fd, staged, length);
        if (err) {
            release(true);
            return fail(partly + std::strerror(err));
        }
    } else {
        if (writer.write(fd, nullptr, writer.context, reason) != 0) return fail(partly + *reason);
        end = lseek(fd, 0, SEEK_CUR);
        if (end < 0) return fail(partly + std::strerror(errno));
    }
    if (ftruncate(fd, end) != 0 || fsync(fd) != 0) {
        const int err = errno;
        release(true);
        return fail(partly + std::strerror(err));
    }
    if (identity) identifyOpenFile(fd, path, identity);
    if (close(fd) != 0) {
        *reason = partly + std::strerror(errno);
        release(true);
        return 1;
    }
    release(false);
    return 0;
}

int writeDirectly(int target, const struct stat& st, const FileWriter& writer, const char* path,
                  std::string* reason) {
    const int fd = reopen(target, path, st, O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == ENXIO && S_ISFIFO(st.st_mode))
            *reason = "no process is reading the FIFO " + quoteText(path);
        else
            *reason = "cannot write to " + quoteText(path) + ": " + std::strerror(err);
        return 1;
    }
    // Opened without waiting for a reader; written as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const std::string name = procName(fd);
    int failed = writer.write(fd, name.c_str(), writer.context, reason);
    if (close(fd) != 0 && !failed) {
        *reason = std::strerror(errno);
        failed = 1;
    }
    return failed;
}
