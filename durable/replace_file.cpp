// Replacing a file: a locked temporary in the file's real directory, flushed,
// then renamed; in place where a rename would make it a different file; directly
// into what is not a regular file.
#include "durable/replace_file.h"

#include "durable/internal/save_temporaries.h"
#include "durable/internal/write_in_place.h"
#include "durable/path_parts.h"
#include "durable/process_umask.h"
#include "durable/unique_fd.h"
#include "text/quote_text.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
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

// Where an attempt at the atomic way stopped.
enum AtomicStop {
    RENAMED,         // it did not: the new file is in place
    LINKS,           // not tried: the file has other names, which would keep the old one
    NO_DIRECTORY,    // not tried: the file's real directory cannot be found for certain
    CREATE,          // the temporary could not be made
    OWNER,           // nor given the old file's owner
    MODE,            // nor its mode
    ATTRIBUTES,      // nor its extended attributes
    WRITE,           // the writer failed
    FLUSH,           // the temporary could not be flushed
    RENAME,          // nor renamed over the old name
    DIRECTORY_FLUSH, // renamed, but the directory could not be flushed
};

struct AtomicAttempt {
    AtomicStop stop = RENAMED;
    int err = 0;        // errno where it stopped
    std::string reason; // why it stopped, for the user
};

enum WayKind { SAVED, IN_PLACE, FAILED };

struct Way {
    WayKind kind;
    std::string reason; // in place: why not atomically; failed: why not at all
};

// Errors of making or flushing the temporary that writing in place gets round.
bool placeRefused(int err) {
    return err == EACCES || err == EPERM || err == EROFS || err == ENAMETOOLONG || err == ENOSPC ||
           err == EDQUOT;
}

// The one choice between the ways: what follows where the atomic way stopped,
// and why. replacing: the file exists (a new file is never written in place:
// there is nothing there to keep).
Way chooseWay(const AtomicAttempt& attempt, bool replacing) {
    const int err = attempt.err;
    bool inPlace = false;
    std::string why = attempt.reason; // why the atomic way is not open, as the user reads it
    switch (attempt.stop) {
    case RENAMED:
        return {SAVED, ""};
    case LINKS:
    case NO_DIRECTORY:
    case OWNER:
    case ATTRIBUTES:
        inPlace = true;
        break;
    case CREATE:
        inPlace = placeRefused(err);
        break;
    case WRITE:
        inPlace = err == ENOSPC || err == EDQUOT;
        why = "a new file could not be written: " + why;
        break;
    case FLUSH:
        inPlace = placeRefused(err);
        why = "a new file could not be flushed: " + why;
        break;
    case RENAME:
        inPlace = err == EBUSY || err == EPERM || err == EACCES;
        why = "a new file could not be renamed over it: " + why;
        break;
    case MODE:
    case DIRECTORY_FLUSH:
        break;
    }
    if (inPlace && replacing) return {IN_PLACE, why};
    return {FAILED, attempt.reason};
}

// A directory to write a temporary in, and the name it replaces there.
struct Destination {
    UniqueFd dir;
    std::string dirName, base;
};

// The directory a file that is not there yet is to be made in, by the name the
// path gives it. False with *reason set when it cannot be opened.
bool openDestination(const PathParts& parts, Destination* d, std::string* reason) {
    d->dir.reset(open(parts.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    d->dirName = parts.directory;
    d->base = parts.base;
    if (d->dir.get() >= 0) return true;
    *reason = "cannot create a file in " + quoteText(parts.directory) + ": " + std::strerror(errno);
    return false;
}

// The directory a regular file open at target really is in, opened into
// d->dir, and the file's name there; d->dir is -1 when it cannot be found for
// certain (then the file is written in place, where it is).
void openRealDirectory(int target, const struct stat& st, const char* path, Destination* d) {
    std::string real = descriptorPath(target);
    if (real.empty()) real = path; // no /proc: the path itself, checked below
    const PathParts parts = splitPath(real);
    UniqueFd dir(open(parts.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) dir.reset(open(parts.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat named;
    if (dir.get() >= 0 &&
        (fstatat(dir.get(), parts.base.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
         !sameFile(named, st)))
        return;
    d->dir = std::move(dir);
    d->dirName = parts.directory;
    d->base = parts.base;
}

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

// The temporary of an atomic write: removed again unless it was renamed.
struct Temporary {
    int dir = -1;
    std::string name;
    std::string fullName; // with its directory, for a writer that writes by name
    UniqueFd fd;
    bool renamed = false;
    ~Temporary() {
        if (fd.get() >= 0 && !renamed) unlinkat(dir, name.c_str(), 0);
    }
};

// The steps of the atomic way. Each returns true when it went through, else
// false with *a saying where it stopped and why.

bool stopAt(AtomicStop stop, int err, const std::string& reason, AtomicAttempt* a) {
    *a = {stop, err, reason};
    return false;
}

bool createIn(const Destination& d, const std::string& prefix, Temporary* t, AtomicAttempt* a) {
    // An append-only directory lets a temporary be made but neither renamed
    // nor removed: each try would leave one behind, as big as the file.
    int flags = 0;
    if (ioctl(d.dir.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL))
        return stopAt(CREATE, EPERM,
                      "cannot create a file in " + quoteText(d.dirName) +
                          ": the directory is append-only, so a new file could be neither "
                          "renamed into place nor removed",
                      a);
    t->dir = d.dir.get();
    t->fd.reset(createTemporary(t->dir, prefix, &t->name));
    if (t->fd.get() < 0) {
        const int err = errno;
        return stopAt(CREATE, err,
                      "cannot create a file in " + quoteText(d.dirName) + ": " + std::strerror(err),
                      a);
    }
    t->fullName = d.dirName + "/" + t->name;
    return true;
}

// The old file's owner, mode and attributes; a new file's mode from the umask.
// old is the file being replaced, open (as a path) at source, or null.
bool matchTheOldFile(const Temporary& t, const struct stat* old, int source, const char* path,
                     AtomicAttempt* a) {
    const int fd = t.fd.get();
    // What the temporary was made with, not the saver's ids: a setgid
    // directory gives it the directory's group, whoever makes it.
    struct stat made;
    if (old && fstat(fd, &made) != 0) {
        const int err = errno;
        return stopAt(OWNER, err, std::strerror(err), a);
    }
    if (old && (old->st_uid != made.st_uid || old->st_gid != made.st_gid) &&
        fchown(fd, old->st_uid, old->st_gid) != 0) {
        const int err = errno;
        return stopAt(OWNER, err,
                      "cannot give a new file the owner of " + quoteText(path) + ": " +
                          std::strerror(err),
                      a);
    }
    const mode_t mode = old ? old->st_mode & 07777 : 0666 & ~processUmask();
    if (fchmod(fd, mode) != 0) {
        const int err = errno;
        return stopAt(MODE, err, std::strerror(err), a);
    }
    // After the mode: an ACL sets the group bits to its mask, as they were.
    std::string why;
    if (old && copyAttributes(source, fd, path, &why) != 0)
        return stopAt(ATTRIBUTES, errno, why, a);
    return true;
}

bool fill(const Temporary& t, const FileWriter& writer, AtomicAttempt* a) {
    std::string why;
    if (writer.write(t.fd.get(), t.fullName.c_str(), writer.context, &why) != 0)
        return stopAt(WRITE, errno, why, a);
    if (fsync(t.fd.get()) != 0) {
        const int err = errno;
        return stopAt(FLUSH, err, std::strerror(err), a);
    }
    return true;
}

bool renameOver(Temporary* t, const Destination& d, AtomicAttempt* a) {
    if (renameat(t->dir, t->name.c_str(), t->dir, d.base.c_str()) != 0) {
        const int err = errno;
        return stopAt(RENAME, err, std::strerror(err), a);
    }
    t->renamed = true;
    return true;
}

// The rename itself reaches the disk only with the directory.
bool flushDirectory(int dir, AtomicAttempt* a) {
    if (fsync(dir) == 0) return true;
    // A directory that may be written but not read is open only as a path
    // (EBADF here): what stops the flush is that it may not be read.
    const int err = errno == EBADF ? EACCES : errno;
    return stopAt(DIRECTORY_FLUSH, err,
                  std::string("saved, but the directory could not be flushed to disk: ") +
                      std::strerror(err),
                  a);
}

// The atomic way: a locked temporary in d, given the old file's ways, filled,
// flushed, renamed over d.base, the directory flushed, and the leftovers of
// killed saves removed. old is the file being replaced, open (as a path) at
// source, or null and -1 for a new one.
AtomicAttempt writeAtomically(const Destination& d, const struct stat* old, int source,
                              const FileWriter& writer, const char* path, FileIdentity* identity) {
    AtomicAttempt a;
    const std::string prefix = temporaryPrefix(d.base, fpathconf(d.dir.get(), _PC_NAME_MAX));
    Temporary t;
    if (!createIn(d, prefix, &t, &a) || !matchTheOldFile(t, old, source, path, &a) ||
        !fill(t, writer, &a) || !renameOver(&t, d, &a))
        return a;
    if (identity) identifyOpenFile(t.fd.get(), path, identity);
    t.fd.reset(); // and with it the lock
    if (flushDirectory(d.dir.get(), &a)) removeLeftovers(d.dir.get(), prefix);
    return a;
}

// The atomic way for a regular file open (as a path) at target, where a rename
// keeps it what it is; *d is its directory when that was found.
AtomicAttempt tryAtomically(int target, const struct stat& st, const char* path,
                            const FileWriter& writer, FileIdentity* identity, Destination* d) {
    AtomicAttempt a;
    if (st.st_nlink != 1) {
        stopAt(LINKS, 0, "it has " + std::to_string(st.st_nlink) + " hard links", &a);
        return a;
    }
    openRealDirectory(target, st, path, d);
    if (d->dir.get() < 0) {
        stopAt(NO_DIRECTORY, 0, "its directory cannot be found for certain", &a);
        return a;
    }
    return writeAtomically(*d, &st, target, writer, path, identity);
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
    Destination d;
    if (!openDestination(parts, &d, reason)) return 1;
    const Way way = chooseWay(writeAtomically(d, nullptr, -1, writer, path, identity), false);
    if (way.kind == SAVED) return 0;
    *reason = way.reason;
    return 1;
}

// A file made just now for a dangling link goes again when its save failed.
void removeMadeFile(const Destination& d, const struct stat& st) {
    struct stat named;
    if (d.dir.get() >= 0 &&
        fstatat(d.dir.get(), d.base.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(named, st) && named.st_size == 0)
        unlinkat(d.dir.get(), d.base.c_str(), 0);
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
    // Another program saved it since it was read (or since this run's last
    // save): writing over it would lose that. The file as it is now is
    // recorded, so that a save tried again writes over it on purpose. A file
    // made just now for a dangling link is new, not changed.
    if (identity && !made && changedSince(*identity, now)) {
        *reason = quoteText(path) + " was changed by another program since it was loaded";
        *identity = now;
        return REPLACE_FILE_CHANGED;
    }
    // A change of mode, owner or links since is the file's new status, and the
    // next look compares with it.
    if (identity && identity->state.known) identity->state = now.state;

    SignalHold hold;
    Destination d;
    Way way = chooseWay(tryAtomically(target, st, path, writer, identity, &d), true);
    if (way.kind == IN_PLACE) {
        way.kind = writeInPlace(target, st, writer, path, way.reason, identity, reason) == 0
                       ? SAVED
                       : FAILED;
        // A write in place that failed may have changed the file all the same:
        // that is this run's doing, not another program's.
        if (way.kind == FAILED && identity) identifyOpenFile(target, path, identity);
        if (way.kind == SAVED && d.dir.get() >= 0)
            removeLeftovers(d.dir.get(),
                            temporaryPrefix(d.base, fpathconf(d.dir.get(), _PC_NAME_MAX)));
    } else if (way.kind == FAILED) {
        *reason = way.reason;
    }
    if (way.kind == SAVED) {
        reason->clear();
        return 0;
    }
    if (made) removeMadeFile(d, st);
    return 1;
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

    UniqueFd target(open(path, O_PATH | O_CLOEXEC));
    bool made = false;
    if (target.get() < 0 && errno == ENOENT) {
        int opened = -1;
        if (replaceMissingFile(path, parts, writer, identity, reason, &opened, &made) != 0)
            return 1;
        if (opened < 0) return 0; // made whole, atomically
        target.reset(opened);
    }
    if (target.get() < 0) {
        *reason = "cannot open " + quoteText(path) + ": " + std::strerror(errno);
        return 1;
    }

    struct stat st;
    if (fstat(target.get(), &st) != 0) {
        *reason = std::strerror(errno);
        return 1;
    }
    if (S_ISDIR(st.st_mode)) {
        *reason = std::strerror(EISDIR);
        return 1;
    }
    if (!S_ISREG(st.st_mode)) return writeDirectly(target.get(), st, writer, path, reason);
    return replaceRegularFile(target.get(), st, made, path, writer, identity, reason);
}

namespace {

const char* const APPEARED =
    "a file of that name appeared while it was being written; it is left as it was";

// The flushed temporary t under d.base where no file has that name, or EEXIST.
// RENAME_NOREPLACE where the file system has it; a hard link where it has not,
// and then the temporary's own name goes.
bool putInFreeName(Temporary* t, const Destination& d, AtomicAttempt* a) {
    if (renameat2(t->dir, t->name.c_str(), t->dir, d.base.c_str(), RENAME_NOREPLACE) == 0) {
        t->renamed = true;
        return true;
    }
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
        if (linkat(t->dir, t->name.c_str(), t->dir, d.base.c_str(), 0) == 0) {
            unlinkat(t->dir, t->name.c_str(), 0);
            t->renamed = true;
            return true;
        }
        err = errno;
    }
    return stopAt(RENAME, err, std::strerror(err), a);
}

// Where neither a rename nor a link can refuse a name that is taken: the name
// itself made with O_EXCL and written there, and removed again (while it is
// still the file made) when the write fails.
int createDirectly(const Destination& d, const FileWriter& writer, std::string* reason) {
    UniqueFd fd(openat(d.dir.get(), d.base.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        *reason = errno == EEXIST ? APPEARED : std::strerror(errno);
        return 1;
    }
    const std::string fullName = d.dirName + "/" + d.base;
    std::string why;
    if (writer.write(fd.get(), fullName.c_str(), writer.context, &why) == 0 &&
        fsync(fd.get()) == 0 && fsync(d.dir.get()) == 0)
        return 0;
    *reason = why.empty() ? std::strerror(errno) : why;
    struct stat made, named;
    if (fstat(fd.get(), &made) == 0 &&
        fstatat(d.dir.get(), d.base.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(made, named))
        unlinkat(d.dir.get(), d.base.c_str(), 0);
    return 1;
}

} // namespace

int createFile(const char* path, const FileWriter& writer, std::string* reason) {
    std::string ignored;
    if (!reason) reason = &ignored;
    reason->clear();
    const PathParts parts = splitPath(path);
    if (parts.base.empty()) {
        *reason = "the path names a directory";
        return 1;
    }
    SignalHold hold;
    Destination d;
    if (!openDestination(parts, &d, reason)) return 1;
    const std::string prefix = temporaryPrefix(d.base, fpathconf(d.dir.get(), _PC_NAME_MAX));
    AtomicAttempt a;
    {
        Temporary t;
        if (createIn(d, prefix, &t, &a) && matchTheOldFile(t, nullptr, -1, path, &a) &&
            fill(t, writer, &a) && putInFreeName(&t, d, &a)) {
            t.fd.reset(); // and with it the lock; a linked temporary's name went first
            if (!flushDirectory(d.dir.get(), &a)) {
                *reason = a.reason;
                return 1;
            }
            removeLeftovers(d.dir.get(), prefix);
            return 0;
        }
    }
    if (a.stop == RENAME && a.err == EEXIST) {
        *reason = APPEARED;
        return 1;
    }
    // A file system that can neither rename without replacing nor link.
    if (a.stop == RENAME &&
        (a.err == EPERM || a.err == EINVAL || a.err == ENOSYS || a.err == EOPNOTSUPP))
        return createDirectly(d, writer, reason);
    *reason = a.reason;
    return 1;
}
