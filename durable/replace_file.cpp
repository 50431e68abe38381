// Replacing a file: a locked temporary in the file's real directory, flushed,
// then renamed; in place where a rename would make it a different file; directly
// into what is not a regular file.
#include "durable/replace_file.h"

#include "durable/internal/save_temporaries.h"
#include "durable/internal/write_in_place.h"
#include "durable/path_parts.h"
#include "durable/process_umask.h"
#include "text/quote_text.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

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

// The names of the extended attributes listed into *names by list; false with
// errno set when they cannot be listed.
template <typename List> bool attributeNames(List list, std::vector<char>* names) {
    names->resize(1024);
    for (;;) {
        const ssize_t n = list(names->data(), names->size());
        if (n >= 0) {
            names->resize(static_cast<size_t>(n));
            return true;
        }
        const ssize_t need = errno == ERANGE ? list(nullptr, 0) : -1;
        if (need < 0) return false;
        names->resize(static_cast<size_t>(need) + 1);
    }
}

bool listed(const std::vector<char>& names, const char* name) {
    for (const char* p = names.data(); p < names.data() + names.size(); p += std::strlen(p) + 1)
        if (std::strcmp(p, name) == 0) return true;
    return false;
}

// Gives the new file open at to every extended attribute of the file open (as a
// path) at from: its ACL (system.posix_acl_access), user.*, security.* and
// whatever else this user may see; and takes from it what it got from its
// directory (a default ACL) that the old file did not have. Returns 0; 1 with
// *reason set when one cannot be read or given (the file is then written in
// place, which keeps them all). A file system without attributes has none.
int copyAttributes(int from, int to, const char* path, std::string* reason) {
    const std::string source = "/proc/self/fd/" + std::to_string(from);
    std::vector<char> names, own, value;
    if (!attributeNames([&](char* b, size_t n) { return listxattr(source.c_str(), b, n); },
                        &names)) {
        if (errno == ENOTSUP) return 0;
        *reason = "cannot read the attributes of " + quoteText(path) + ": " + std::strerror(errno);
        return 1;
    }
    for (const char* name = names.data(); name < names.data() + names.size();
         name += std::strlen(name) + 1) {
        ssize_t size = getxattr(source.c_str(), name, nullptr, 0);
        if (size >= 0) {
            value.resize(static_cast<size_t>(size) + 1);
            size = getxattr(source.c_str(), name, value.data(), value.size());
        }
        if (size < 0 || fsetxattr(to, name, value.data(), static_cast<size_t>(size), 0) != 0) {
            *reason = "cannot give a new file the attribute " + quoteText(name) + " of " +
                      quoteText(path) + ": " + std::strerror(errno);
            return 1;
        }
    }
    if (!attributeNames([&](char* b, size_t n) { return flistxattr(to, b, n); }, &own)) return 0;
    for (const char* name = own.data(); name < own.data() + own.size();
         name += std::strlen(name) + 1) {
        if (!listed(names, name) && fremovexattr(to, name) != 0 && errno != ENODATA) {
            *reason = "cannot take the attribute " + quoteText(name) +
                      " from a new file: " + std::strerror(errno);
            return 1;
        }
    }
    return 0;
}

// The atomic way. old is the file being replaced, open (as a path) at source,
// or null and -1 for a new one.
Outcome writeAtomically(int dir, const std::string& dirName, const std::string& base,
                        const struct stat* old, int source, const FileWriter& writer,
                        const char* path, FileIdentity* identity, std::string* reason) {
    long nameMax = fpathconf(dir, _PC_NAME_MAX);
    const std::string prefix = temporaryPrefix(base, nameMax);
    std::string name;
    const int fd = createTemporary(dir, prefix, &name);
    if (fd < 0) {
        const int err = errno;
        *reason = "cannot create a file in " + quoteText(dirName) + ": " + std::strerror(err);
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
            *reason = "cannot give a new file the owner of " + quoteText(path) + ": " +
                      std::strerror(errno);
            return giveUp(IN_PLACE);
        }
    } else {
        mode = 0666 & ~processUmask();
    }
    if (fchmod(fd, mode) != 0) {
        *reason = std::strerror(errno);
        return giveUp(FAILED);
    }
    // After the mode: an ACL sets the group bits to its mask, as they were.
    if (old && copyAttributes(source, fd, path, reason) != 0) return giveUp(IN_PLACE);

    if (writer.write(fd, fullName.c_str(), writer.context, reason) != 0) {
        const int err = errno;
        return giveUp(old && (err == ENOSPC || err == EDQUOT) ? IN_PLACE : FAILED);
    }
    if (fsync(fd) != 0) {
        const int err = errno;
        *reason = std::strerror(err);
        return giveUp(old && placeRefused(err) ? IN_PLACE : FAILED);
    }
    if (renameat(dir, name.c_str(), dir, base.c_str()) != 0) {
        const int err = errno;
        *reason = std::strerror(err);
        return giveUp(old && (err == EBUSY || err == EPERM || err == EACCES) ? IN_PLACE : FAILED);
    }
    if (identity) identifyOpenFile(fd, path, identity);
    close(fd); // and with it the lock

    // The rename itself reaches the disk only with the directory.
    if (fsync(dir) != 0) {
        // A directory that may be written but not read is open only as a path
        // (EBADF here): what stops the flush is that it may not be read.
        const int err = errno == EBADF ? EACCES : errno;
        *reason = std::string("saved, but the directory could not be flushed to disk: ") +
                  std::strerror(err);
        return FAILED;
    }
    removeLeftovers(dir, prefix);
    return DONE;
}

const char* const ELSEWHERE = "the path now leads to a different file than the one loaded";

// The path names no file. A new file beside nothing is made atomically (never
// in place: there is nothing to keep). A dangling link is followed by the
// kernel, which makes the file it names (or refuses to), opened into *target
// for the existing-file case; *made then says the file is new.
int replaceMissingFile(const char* path, const PathParts& parts, const FileWriter& writer,
                       FileIdentity* identity, std::string* reason, int* target, bool* made) {
    FileIdentity now;
    if (identifyMissingFile(path, &now) != 0) {
        *reason =
            "cannot create a file in " + quoteText(parts.directory) + ": " + std::strerror(errno);
        return 1;
    }
    if (identity && leadsElsewhere(*identity, now)) {
        *reason = ELSEWHERE;
        return 1;
    }
    if (now.pathIsLink) {
        *target = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666 & ~processUmask());
        *made = *target >= 0;
        if (*target < 0) {
            *reason = "cannot open " + quoteText(path) + ": " + std::strerror(errno);
            return 1;
        }
        return 0;
    }
    SignalHold hold;
    const int dir = open(parts.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        *reason =
            "cannot create a file in " + quoteText(parts.directory) + ": " + std::strerror(errno);
        return 1;
    }
    const Outcome outcome = writeAtomically(dir, parts.directory, parts.base, nullptr, -1, writer,
                                            path, identity, reason);
    close(dir);
    return outcome == DONE ? 0 : 1;
}

// A regular file open (as a path) at target with status st: atomically where
// a rename keeps it what it is, in place otherwise. made: the file was created
// just now for a dangling link, and goes again if the save fails.
int replaceRegularFile(int target, const struct stat& st, bool made, const char* path,
                       const FileWriter& writer, FileIdentity* identity, std::string* reason) {
    FileIdentity now;
    identifyOpenFile(target, path, &now);
    if (identity && leadsElsewhere(*identity, now)) {
        *reason = ELSEWHERE;
        return 1;
    }

    SignalHold hold;
    std::string dirName, base;
    const int dir = st.st_nlink == 1 ? openRealDirectory(target, st, path, &dirName, &base) : -1;
    Outcome outcome = IN_PLACE;
    if (dir >= 0)
        outcome = writeAtomically(dir, dirName, base, &st, target, writer, path, identity, reason);
    if (outcome == IN_PLACE) {
        outcome = writeInPlace(target, st, writer, path, identity, reason) == 0 ? DONE : FAILED;
        if (outcome == DONE && dir >= 0)
            removeLeftovers(dir, temporaryPrefix(base, fpathconf(dir, _PC_NAME_MAX)));
    }
    if (outcome != DONE && made && dir >= 0) {
        struct stat named;
        if (fstatat(dir, base.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, st) &&
            named.st_size == 0)
            unlinkat(dir, base.c_str(), 0);
    }
    if (dir >= 0) close(dir);
    if (outcome != DONE) return 1;
    reason->clear(); // of the atomic way, when it gave way to writing in place
    return 0;
}

} // namespace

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

    int target = open(path, O_PATH | O_CLOEXEC);
    bool made = false;
    if (target < 0 && errno == ENOENT) {
        if (replaceMissingFile(path, parts, writer, identity, reason, &target, &made) != 0)
            return 1;
        if (target < 0) return 0; // made whole, atomically
    }
    if (target < 0) {
        *reason = "cannot open " + quoteText(path) + ": " + std::strerror(errno);
        return 1;
    }

    struct stat st;
    int failed = 1;
    if (fstat(target, &st) != 0)
        *reason = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        *reason = std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode))
        failed = writeDirectly(target, st, writer, path, reason);
    else
        failed = replaceRegularFile(target, st, made, path, writer, identity, reason);
    close(target);
    return failed;
}
