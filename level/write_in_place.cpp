// Writing a file where it is: in place for a regular file that a rename would
// make a different file, directly for a device or FIFO.
#include "level/internal/write_in_place.h"
#include "level/quote_text.h"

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

// Makes room for length bytes in fd without changing any of its first oldSize.
int reserve(int fd, off_t oldSize, off_t length) {
    if (length <= 0) return 0;
    int err = posix_fallocate(fd, 0, length);
    if (err == EOPNOTSUPP || err == ENOSYS || err == EINVAL) {
        // A file system that cannot reserve: the blocks past the end are
        // written, which takes the room as surely.
        static const char zeros[1 << 16] = {};
        err = 0;
        for (off_t at = oldSize; at < length && !err;) {
            const size_t n = static_cast<size_t>(std::min<off_t>(length - at, sizeof zeros));
            const ssize_t done = pwrite(fd, zeros, n, at);
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0)
                err = done < 0 ? errno : EIO;
            else
                at += done;
        }
    }
    struct stat st;
    if (err && fstat(fd, &st) == 0 && st.st_size != oldSize) {
        if (ftruncate(fd, oldSize) != 0) {
            // the old bytes are unchanged; only the size may show the attempt
        }
    }
    return err;
}

// Copies the first length bytes of from to the start of to.
int copyInto(int to, int from, off_t length) {
    std::unique_ptr<char[]> buf(new char[1 << 20]);
    for (off_t at = 0; at < length;) {
        const ssize_t n = pread(from, buf.get(), 1 << 20, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                pwrite(to, buf.get() + done, static_cast<size_t>(n - done), at + done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return w < 0 ? errno : EIO;
            done += w;
        }
        at += n;
    }
    return 0;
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

    // A writer of unknown length is written to memory first, so that its
    // length is known before the file is touched.
    int staged = -1;
    off_t length = writer.length ? static_cast<off_t>(writer.length(writer.context)) : -1;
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

    if (const int err = reserve(fd, old.st_size, length)) {
        if (staged >= 0) close(staged);
        return fail(std::strerror(err)); // nothing was written
    }

    const std::string partly = "the file was being written in place and may be incomplete: ";
    off_t end = length;
    if (staged >= 0) {
        const int err = copyInto(fd, staged, length);
        close(staged);
        if (err) return fail(partly + std::strerror(err));
    } else {
        if (writer.write(fd, nullptr, writer.context, reason) != 0) return fail(partly + *reason);
        end = lseek(fd, 0, SEEK_CUR);
        if (end < 0) return fail(partly + std::strerror(errno));
    }
    if (ftruncate(fd, end) != 0 || fsync(fd) != 0) return fail(partly + std::strerror(errno));
    if (identity) identifyOpenFile(fd, path, identity);
    if (close(fd) != 0) {
        *reason = partly + std::strerror(errno);
        return 1;
    }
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
