// Replacing a file: a locked temporary in the file's real directory, flushed,
// then renamed; in place where a rename would make it a different file; directly
// into what is not a regular file.
#include "level/replace_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

PathParts splitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

namespace {

constexpr size_t UNIQUE_LENGTH = 6; // characters after the temporary's prefix
constexpr char UNIQUE_CHARACTERS[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string errnoText(int err) {
    return std::strerror(err);
}

std::string procName(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Interrupt, terminate and hang-up wait while the file is being changed; they
// arrive when the hold ends, after the temporary is gone one way or the other.
struct SignalHold {
    sigset_t before;
    SignalHold() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &held, &before);
    }
    ~SignalHold() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
};

// Errors of making or filling the temporary that writing in place gets round.
bool placeRefused(int err) {
    return err == EACCES || err == EPERM || err == EROFS || err == ENAMETOOLONG || err == ENOSPC ||
           err == EDQUOT;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

// A hash that names the temporaries of one file name (64-bit FNV-1a).
uint64_t nameHash(const std::string& name) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : name)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

bool isTemporaryOf(const char* entry, const std::string& prefix) {
    if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0) return false;
    const char* unique = entry + prefix.size();
    if (std::strlen(unique) != UNIQUE_LENGTH) return false;
    return std::strspn(unique, UNIQUE_CHARACTERS) == UNIQUE_LENGTH;
}

// Makes, locks and returns a new temporary in dir, its name in *name. The lock
// is taken without waiting and the name checked to still be this file after it:
// a cleaner that got in between has removed it, and another name is tried.
int createTemporary(int dir, const std::string& prefix, std::string* name) {
    for (int attempt = 0; attempt < 100; attempt++) {
        unsigned char random[UNIQUE_LENGTH];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            const unsigned long mix = static_cast<unsigned long>(getpid()) * 2654435761u +
                                      static_cast<unsigned long>(attempt) * 40503u;
            for (size_t i = 0; i < UNIQUE_LENGTH; i++)
                random[i] = static_cast<unsigned char>(mix >> (i * 5));
        }
        *name = prefix;
        for (unsigned char r : random)
            *name += UNIQUE_CHARACTERS[r % (sizeof UNIQUE_CHARACTERS - 1)];
        const int fd =
            openat(dir, name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        struct stat mine, named;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &mine) == 0 &&
            fstatat(dir, name->c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(mine, named))
            return fd;
        close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Removes this user's unlocked temporaries of the name pattern prefix: those of
// saves that were killed. One still being written is locked by its writer.
void removeLeftovers(int dir, const std::string& prefix) {
    const int listFd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* list = fdopendir(listFd);
    if (!list) {
        close(listFd);
        return;
    }
    while (const dirent* entry = readdir(list)) {
        if (!isTemporaryOf(entry->d_name, prefix)) continue;
        int fd = openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) fd = openat(dir, entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st, named;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(st, named))
            unlinkat(dir, entry->d_name, 0);
        close(fd);
    }
    closedir(list);
}

// The directory a regular file open at target really is in, opened, and the
// file's name there. -1 when it cannot be found for certain (then the file is
// written in place, where it is).
int openRealDirectory(int target, const struct stat& st, const char* path, std::string* dirName,
                      std::string* base) {
    std::string real = descriptorPath(target);
    if (real.empty()) real = path; // no /proc: the path itself, checked below
    const PathParts parts = splitPath(real);
    int dir = open(parts.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) dir = open(parts.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat named;
    if (dir >= 0 && (fstatat(dir, parts.base.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                     !sameFile(named, st))) {
        close(dir);
        return -1;
    }
    *dirName = parts.directory;
    *base = parts.base;
    return dir;
}

enum Outcome { DONE, FAILED, IN_PLACE };

// The atomic way. old is the file being replaced, or null for a new one.
Outcome writeAtomically(int dir, const std::string& dirName, const std::string& base,
                        const struct stat* old, const FileWriter& writer, const char* path,
                        FileIdentity* identity, std::string* reason) {
    long nameMax = fpathconf(dir, _PC_NAME_MAX);
    const std::string prefix = temporaryPrefix(base, nameMax);
    std::string name;
    const int fd = createTemporary(dir, prefix, &name);
    if (fd < 0) {
        const int err = errno;
        *reason = "cannot create a file in " + dirName + ": " + errnoText(err);
        return old && placeRefused(err) ? IN_PLACE : FAILED;
    }
    const std::string fullName = dirName + "/" + name;
    auto giveUp = [&](Outcome outcome) {
        unlinkat(dir, name.c_str(), 0);
        close(fd);
        return outcome;
    };

    mode_t mode;
    if (old) {
        mode = old->st_mode & 07777;
        if ((old->st_uid != geteuid() || old->st_gid != getegid()) &&
            fchown(fd, old->st_uid, old->st_gid) != 0) {
            *reason = "cannot give a new file the owner of " + std::string(path) + ": " +
                      errnoText(errno);
            return giveUp(IN_PLACE);
        }
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0) {
        *reason = errnoText(errno);
        return giveUp(FAILED);
    }

    if (writer.write(fd, fullName.c_str(), writer.context, reason) != 0) {
        const int err = errno;
        return giveUp(old && (err == ENOSPC || err == EDQUOT) ? IN_PLACE : FAILED);
    }
    if (fsync(fd) != 0) {
        const int err = errno;
        *reason = errnoText(err);
        return giveUp(old && placeRefused(err) ? IN_PLACE : FAILED);
    }
    if (renameat(dir, name.c_str(), dir, base.c_str()) != 0) {
        const int err = errno;
        *reason = errnoText(err);
        return giveUp(old && (err == EBUSY || err == EPERM || err == EACCES) ? IN_PLACE : FAILED);
    }
    if (identity) identifyOpenFile(fd, path, identity);
    close(fd); // and with it the lock

    // The rename itself reaches the disk only with the directory.
    if (fsync(dir) != 0) {
        *reason = "saved, but the directory could not be flushed to disk: " + errnoText(errno);
        return FAILED;
    }
    removeLeftovers(dir, prefix);
    return DONE;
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

// The in-place way, into the regular file open (O_PATH) at target.
Outcome writeInPlace(int target, const struct stat& old, const FileWriter& writer, const char* path,
                     FileIdentity* identity, std::string* reason) {
    const int fd = reopen(target, path, old, O_WRONLY);
    if (fd < 0) {
        *reason = "cannot write to " + std::string(path) + ": " + errnoText(errno);
        return FAILED;
    }
    auto fail = [&](const std::string& why) {
        *reason = why;
        close(fd);
        return FAILED;
    };

    // A writer of unknown length is written to memory first, so that its
    // length is known before the file is touched.
    int staged = -1;
    off_t length = writer.length ? static_cast<off_t>(writer.length(writer.context)) : -1;
    if (length < 0) {
        staged = memfd_create("saving", MFD_CLOEXEC);
        if (staged < 0) return fail("cannot make room in memory: " + errnoText(errno));
        const std::string stagedName = procName(staged);
        if (writer.write(staged, stagedName.c_str(), writer.context, reason) != 0) {
            close(staged);
            close(fd);
            return FAILED;
        }
        struct stat st;
        if (fstat(staged, &st) != 0) {
            close(staged);
            return fail(errnoText(errno));
        }
        length = st.st_size;
    }

    if (const int err = reserve(fd, old.st_size, length)) {
        if (staged >= 0) close(staged);
        return fail(errnoText(err)); // nothing was written
    }

    const std::string partly = "the file was being written in place and may be incomplete: ";
    off_t end = length;
    if (staged >= 0) {
        const int err = copyInto(fd, staged, length);
        close(staged);
        if (err) return fail(partly + errnoText(err));
    } else {
        if (writer.write(fd, nullptr, writer.context, reason) != 0) return fail(partly + *reason);
        end = lseek(fd, 0, SEEK_CUR);
        if (end < 0) return fail(partly + errnoText(errno));
    }
    if (ftruncate(fd, end) != 0 || fsync(fd) != 0) return fail(partly + errnoText(errno));
    if (identity) identifyOpenFile(fd, path, identity);
    if (close(fd) != 0) {
        *reason = partly + errnoText(errno);
        return FAILED;
    }
    return DONE;
}

// A device, FIFO or other file that is not regular: written as it is.
int writeDirectly(int target, const struct stat& st, const FileWriter& writer, const char* path,
                  std::string* reason) {
    const int fd = reopen(target, path, st, O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == ENXIO && S_ISFIFO(st.st_mode))
            *reason = "no process is reading the FIFO " + std::string(path);
        else
            *reason = "cannot write to " + std::string(path) + ": " + errnoText(err);
        return 1;
    }
    // Opened without waiting for a reader; written as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const std::string name = procName(fd);
    int failed = writer.write(fd, name.c_str(), writer.context, reason);
    if (close(fd) != 0 && !failed) {
        *reason = errnoText(errno);
        failed = 1;
    }
    return failed;
}

} // namespace

std::string temporaryPrefix(const std::string& base, long nameMax) {
    if (nameMax <= 0) nameMax = 255;
    std::string prefix = "." + base + ".saving-";
    if (static_cast<long>(prefix.size() + UNIQUE_LENGTH) <= nameMax) return prefix;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(nameHash(base)));
    return "." + std::string(hash) + ".saving-";
}

int replaceFile(const char* path, const FileWriter& writer, FileIdentity* identity,
                std::string* reason) {
    std::string ignored;
    if (!reason) reason = &ignored;
    reason->clear();
    const PathParts parts = splitPath(path);
    if (parts.base.empty()) {
        *reason = "the path names a directory";
        return 1;
    }
    const char* const elsewhere = "the path now leads to a different file than the one loaded";

    int target = open(path, O_PATH | O_CLOEXEC);
    bool made = false; // the file a dangling link names, made here
    if (target < 0 && errno == ENOENT) {
        FileIdentity now;
        if (identifyMissingFile(path, &now) != 0) {
            *reason = "cannot create a file in " + parts.directory + ": " + errnoText(errno);
            return 1;
        }
        if (identity && leadsElsewhere(*identity, now)) {
            *reason = elsewhere;
            return 1;
        }
        if (!now.pathIsLink) {
            // A new file beside nothing.
            SignalHold hold;
            const int dir = open(parts.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir < 0) {
                *reason = "cannot create a file in " + parts.directory + ": " + errnoText(errno);
                return 1;
            }
            const Outcome outcome = writeAtomically(dir, parts.directory, parts.base, nullptr,
                                                    writer, path, identity, reason);
            close(dir);
            return outcome == DONE ? 0 : 1; // a new file: never written in place
        }
        // A dangling link: the kernel makes the file it names (or refuses to
        // follow it), and that file is then replaced like any other.
        const mode_t mask = umask(0);
        umask(mask);
        target = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666 & ~mask);
        made = target >= 0;
    }
    if (target < 0) {
        *reason = "cannot open " + std::string(path) + ": " + errnoText(errno);
        return 1;
    }

    struct stat st;
    if (fstat(target, &st) != 0) {
        *reason = errnoText(errno);
        close(target);
        return 1;
    }
    if (S_ISDIR(st.st_mode)) {
        *reason = errnoText(EISDIR);
        close(target);
        return 1;
    }
    if (!S_ISREG(st.st_mode)) {
        const int failed = writeDirectly(target, st, writer, path, reason);
        close(target);
        return failed;
    }

    FileIdentity now;
    identifyOpenFile(target, path, &now);
    if (identity && leadsElsewhere(*identity, now)) {
        *reason = elsewhere;
        close(target);
        return 1;
    }

    SignalHold hold;
    std::string dirName, base;
    const int dir = st.st_nlink == 1 ? openRealDirectory(target, st, path, &dirName, &base) : -1;
    Outcome outcome = IN_PLACE;
    if (dir >= 0)
        outcome = writeAtomically(dir, dirName, base, &st, writer, path, identity, reason);
    if (outcome == IN_PLACE) {
        outcome = writeInPlace(target, st, writer, path, identity, reason);
        if (outcome == DONE && dir >= 0)
            removeLeftovers(dir, temporaryPrefix(base, fpathconf(dir, _PC_NAME_MAX)));
    }
    if (outcome != DONE && made && dir >= 0) {
        // The empty file made for the dangling link goes again.
        struct stat named;
        if (fstatat(dir, base.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, st) &&
            named.st_size == 0)
            unlinkat(dir, base.c_str(), 0);
    }
    if (dir >= 0) close(dir);
    close(target);
    if (outcome != DONE) return 1;
    reason->clear(); // of the atomic way, when it gave way to writing in place
    return 0;
}
