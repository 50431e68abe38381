// Replacing a file: a temporary in the same directory, flushed, then renamed.
#include "level/replace_file.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PathParts splitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

namespace {

// The file a path finally names, following symbolic links (also dangling ones,
// so that a link to a file not yet made is written through).
bool resolveTarget(const std::string& path, std::string* target, std::string* reason) {
    std::string current = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = current;
            return true;
        }
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        ssize_t n = readlink(current.c_str(), &link[0], link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size()) {
            *reason = "cannot read the symbolic link " + current;
            return false;
        }
        link.resize(static_cast<size_t>(n));
        if (link[0] != '/') {
            const std::string directory = splitPath(current).directory;
            link = (directory == "/" ? "" : directory) + "/" + link;
        }
        current = link;
    }
    *reason = "too many levels of symbolic links";
    return false;
}

} // namespace

int replaceFile(const char* path,
                int (*write)(int fd, const char* temporary, void* context, std::string* reason),
                void* context, std::string* reason) {
    std::string ignored;
    if (!reason) reason = &ignored;
    reason->clear();

    std::string target;
    if (!resolveTarget(path, &target, reason)) return 1;
    const PathParts parts = splitPath(target);
    const std::string& directory = parts.directory;
    if (parts.base.empty()) {
        *reason = "the path names a directory";
        return 1;
    }

    // The new file takes the old one's permission bits, or the usual ones of a
    // newly created file (0666 less the umask).
    struct stat old;
    mode_t mode;
    bool replacing = stat(target.c_str(), &old) == 0;
    if (replacing) {
        if (!S_ISREG(old.st_mode)) {
            *reason = S_ISDIR(old.st_mode) ? std::strerror(EISDIR) : "not a regular file";
            return 1;
        }
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }

    std::string temporary = directory + "/." + parts.base + ".saving-XXXXXX";
    int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        *reason = "cannot create a file in " + directory + ": " + std::strerror(errno);
        return 1;
    }

    if (write(fd, temporary.c_str(), context, reason) != 0) {
        close(fd);
        unlink(temporary.c_str());
        return 1;
    }

    int err = fchmod(fd, mode) != 0 ? errno : 0;
    if (!err && replacing && (old.st_uid != geteuid() || old.st_gid != getegid())) {
        // Keep the owner when we may (as root).
        if (fchown(fd, old.st_uid, old.st_gid) != 0) {
            // not ours to give away: the saved file is owned by us
        }
    }
    if (!err && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && !err) err = errno;
    if (!err && rename(temporary.c_str(), target.c_str()) != 0) err = errno;
    if (err) {
        unlink(temporary.c_str());
        *reason = std::strerror(err);
        return 1;
    }

    // The rename itself reaches the disk only with the directory.
    int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0 || fsync(dirFd) != 0) {
        *reason = std::string("saved, but the directory could not be flushed to disk: ") +
                  std::strerror(errno);
        if (dirFd >= 0) close(dirFd);
        return 1;
    }
    close(dirFd);
    return 0;
}
