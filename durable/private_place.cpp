// The user's private place: walked from the root through descriptors.
#include "durable/private_place.h"

#include "durable/internal/save_temporaries.h"
#include "text/quote_text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Builds the names only; nothing is opened or checked here, and the order is the order of
// preference. With XDG_STATE_HOME and TMPDIR unset, HOME "/home/u" and user id 1000 it gives
// "/home/u/.local/state/level-editor", then "/tmp/level-editor-1000". The last entry is added
// whatever the environment holds, so the list is not empty.
std::vector<std::string> candidatePlaces() {
    std::vector<std::string> places;
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') places.push_back(std::string(state) + "/level-editor");
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') places.push_back(std::string(home) + "/.local/state/level-editor");
    const char* tmp = std::getenv("TMPDIR");
    const std::string shared = tmp && tmp[0] == '/' ? tmp : "/tmp";
    places.push_back(shared + "/level-editor-" + std::to_string(geteuid()));
    return places;
}

// Why a directory on the way (not the last) may not be trusted, or "".
std::string untrustedWay(const struct stat& st, const std::string& name) {
    if (st.st_uid != 0 && st.st_uid != geteuid())
        return quoteText(name) + " is owned by another user";
    // The sticky bit stops other users from renaming or removing entries they do not own, so the
    // next step cannot be swapped: mode 1777 passes, 0777 and 0775 do not.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return quoteText(name) + " may be written by others";
    return "";
}

// The next directory below dir, made when missing; -1 with *why set when it
// cannot be had as a real directory.
int openStep(int dir, const std::string& part, const std::string& name, bool make,
             std::string* why) {
    // O_NOFOLLOW guards only the last component of a name, which is why part must be a single one.
    int next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && make) {
        // EEXIST means another process made the directory since the first try; the second openat
        // then puts it to the same test.
        if (mkdirat(dir, part.c_str(), 0700) != 0 && errno != EEXIST) {
            *why = "cannot create " + quoteText(name) + ": " + std::strerror(errno);
            return -1;
        }
        next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next >= 0) return next;
    // Kept before fstatat, which may overwrite errno. That call only picks the wording: the step
    // has failed already.
    const int err = errno;
    struct stat st;
    if (fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        *why = quoteText(name) + " is a symbolic link";
    else if (err == ENOTDIR || err == ELOOP)
        *why = quoteText(name) + " is not a directory";
    else
        *why = quoteText(name) + ": " + std::strerror(err);
    return -1;
}

// The place at the absolute path, walked from the root; -1 with *why set.
int openPlace(const std::string& path, bool make, std::string* why) {
    int dir = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        *why = std::string("/: ") + std::strerror(errno);
        return -1;
    }
    std::vector<std::string> parts;
    // Empty parts and "." are dropped, so "/home//u/./x" gives home, u, x. A ".." stays and is
    // walked and checked like any other step.
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    std::string name;
    struct stat st;
    // One round more than there are parts: round 0 checks the root, round i opens and checks
    // parts[i - 1]. Each directory is checked before anything is opened below it, and the break
    // leaves st describing the last one.
    for (size_t i = 0; i <= parts.size(); i++) {
        if (i > 0) {
            name += "/" + parts[i - 1];
            const int next = openStep(dir, parts[i - 1], name, make, why);
            close(dir);
            if (next < 0) return -1;
            dir = next;
        }
        if (fstat(dir, &st) != 0) {
            *why = quoteText(name.empty() ? "/" : name) + ": " + std::strerror(errno);
            close(dir);
            return -1;
        }
        if (i == parts.size()) break;
        *why = untrustedWay(st, name.empty() ? "/" : name);
        if (!why->empty()) {
            close(dir);
            return -1;
        }
    }
    // The place itself: the user's alone.
    if (st.st_uid != geteuid()) {
        *why = quoteText(name) + " is owned by another user";
        close(dir);
        return -1;
    }
    // A walk that must change nothing passes over a place of mode 0755, where openPrivatePlace
    // would tighten it to 0700.
    if ((st.st_mode & 077) != 0 && !make) {
        *why = quoteText(name) + " is not private";
        close(dir);
        return -1;
    }
    // Done through the descriptor, so the directory changed is the one whose owner was just
    // checked.
    if ((st.st_mode & 077) != 0 && fchmod(dir, 0700) != 0) {
        *why = "cannot make " + quoteText(name) + " private: " + std::strerror(errno);
        close(dir);
        return -1;
    }
    why->clear();
    return dir;
}

// Expects place->dir to be -1 or a descriptor it may close. The reasons of places passed over are
// dropped once a later one opens.
int walkPlaces(PrivatePlace* place, bool make) {
    if (place->dir >= 0) close(place->dir);
    place->dir = -1;
    place->path.clear();
    place->tried.clear();
    for (const std::string& path : candidatePlaces()) {
        std::string why;
        const int dir = openPlace(path, make, &why);
        if (dir >= 0) {
            place->dir = dir;
            place->path = path;
            place->tried.clear();
            return 0;
        }
        if (!place->tried.empty()) place->tried += "; ";
        place->tried += why;
    }
    return 1;
}

} // namespace

int openPrivatePlace(PrivatePlace* place) {
    return walkPlaces(place, true);
}

int findPrivatePlace(PrivatePlace* place) {
    return walkPlaces(place, false);
}

// Leaves path and tried as they are; a second call does nothing.
void closePrivatePlace(PrivatePlace* place) {
    if (place->dir >= 0) close(place->dir);
    place->dir = -1;
}

int writePrivateFile(const PrivatePlace& place, const char* name, const FileWriter& writer,
                     std::string* reason) {
    std::string ignored;
    if (!reason) reason = &ignored;
    if (place.dir < 0) {
        *reason = "no private place: " + place.tried;
        return 1;
    }
    std::string temporary;
    const std::string prefix = temporaryPrefix(name, fpathconf(place.dir, _PC_NAME_MAX));
    const int fd = createTemporary(place.dir, prefix, &temporary);
    if (fd < 0) {
        *reason = "cannot create a file in " + quoteText(place.path) + ": " + std::strerror(errno);
        return 1;
    }
    const std::string fullName = place.path + "/" + temporary;
    int failed = writer.write(fd, fullName.c_str(), writer.context, reason);
    // Flushed before the rename, so that after a crash the name does not lead to contents that had
    // not reached the disk.
    if (!failed && fsync(fd) != 0) {
        *reason = std::strerror(errno);
        failed = 1;
    }
    if (!failed && renameat(place.dir, temporary.c_str(), place.dir, name) != 0) {
        *reason = std::strerror(errno);
        failed = 1;
    }
    // Removed while fd still holds the lock, which close gives up.
    if (failed) unlinkat(place.dir, temporary.c_str(), 0);
    close(fd);
    if (failed) return 1;
    // The new file already has its name here, so a failure at this point does not bring the old
    // one back.
    if (fsync(place.dir) != 0) {
        *reason = std::string("written, but the directory could not be flushed to disk: ") +
                  std::strerror(errno);
        return 1;
    }
    removeLeftovers(place.dir, prefix);
    return 0;
}

int createPrivateFile(int dir, const char* name) {
    return openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int writeWhole(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, and callers are promised one.
            if (n == 0) errno = EIO;
            return -1;
        }
        // After a write of 60 bytes out of 100, the next round starts at byte 60 with 40 to go.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}
