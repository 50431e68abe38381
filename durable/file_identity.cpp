// Identities of files: device and inode from fstat, the real location from the
// kernel's own name for an open descriptor (/proc/self/fd).
#include "durable/file_identity.h"

#include "durable/path_parts.h"

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the symbolic link at path holds, or false when path is not a link.
bool readLinkText(const char* path, std::string* text) {
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    char buf[PATH_MAX];
    // readlink writes no terminator, so the length comes from n. When it fails, the path still
    // counts as a link, with empty text.
    const ssize_t n = readlink(path, buf, sizeof buf);
    text->assign(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return true;
}

} // namespace

std::string descriptorPath(int fd) {
    char buf[PATH_MAX];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
    // A full buffer may hold a name cut short, so it is refused. Pipes and sockets have names such
    // as "pipe:[123]", which do not start with a slash and are no location.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf) || buf[0] != '/') return "";
    return std::string(buf, static_cast<size_t>(n));
}

int identifyOpenFile(int fd, const char* path, FileIdentity* identity) {
    *identity = {};
    struct stat st;
    // Size, times and inode come from the descriptor, so they describe the file held open even if
    // the path has been given to another file since. Only the link check at the end looks the path
    // up again.
    if (fstat(fd, &st) != 0) return 1;
    identity->known = true;
    identity->device = st.st_dev;
    identity->inode = st.st_ino;
    FileState& state = identity->state;
    state.known = true;
    state.size = st.st_size;
    state.modifiedSeconds = st.st_mtim.tv_sec;
    state.modifiedNanoseconds = st.st_mtim.tv_nsec;
    state.changedSeconds = st.st_ctim.tv_sec;
    state.changedNanoseconds = st.st_ctim.tv_nsec;
    state.mode = st.st_mode;
    state.links = static_cast<unsigned>(st.st_nlink);
    state.owner = st.st_uid;
    state.group = st.st_gid;
    identity->realPath = descriptorPath(fd);
    identity->pathIsLink = readLinkText(path, &identity->linkText);
    return 0;
}

int identifyMissingFile(const char* path, FileIdentity* identity) {
    *identity = {};
    identity->pathIsLink = readLinkText(path, &identity->linkText);
    const PathParts parts = splitPath(path);
    // O_PATH is enough to ask for the directory's name and needs no read permission on it.
    const int dir = open(parts.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 1;
    const std::string real = descriptorPath(dir);
    close(dir);
    identity->known = true;
    // A file made through a dangling link would appear where the link points, not in this
    // directory, so realPath stays empty. For the root, real is dropped: "/" and "a.lvl" give
    // "/a.lvl", not "//a.lvl".
    if (!real.empty() && !identity->pathIsLink)
        identity->realPath = (real == "/" ? "" : real) + "/" + parts.base;
    return 0;
}

bool leadsElsewhere(const FileIdentity& loaded, const FileIdentity& now) {
    if (!loaded.known || !now.known) return false;
    // One and the same file is never elsewhere, whatever links now lead to it, so this comes
    // before the link checks.
    if (loaded.device == now.device && loaded.inode == now.inode) return false;
    if (loaded.pathIsLink != now.pathIsLink) return true;
    if (loaded.pathIsLink && loaded.linkText != now.linkText) return true;
    // Without a location to compare (a dangling link that still holds what it
    // held, or no /proc), only the links above tell.
    if (loaded.realPath.empty() || now.realPath.empty()) return false;
    // This catches a link higher up in the path: if "cur" pointed to /v1 and now points to /v2,
    // cur/a.lvl is no link itself, but its location went from /v1/a.lvl to /v2/a.lvl.
    return loaded.realPath != now.realPath;
}

bool changedSince(const FileIdentity& recorded, const FileIdentity& now) {
    const FileState &was = recorded.state, &is = now.state;
    if (!was.known || !is.known) return false;
    if (recorded.device != now.device || recorded.inode != now.inode || was.size != is.size ||
        was.modifiedSeconds != is.modifiedSeconds ||
        was.modifiedNanoseconds != is.modifiedNanoseconds)
        return true;
    // With size and modification time equal, a later status-change time counts only if nothing
    // here explains it: mode 0644 turned 0600 gives false, the same mode, links, owner and group
    // give true.
    const bool statusChanged = was.mode != is.mode || was.links != is.links ||
                               was.owner != is.owner || was.group != is.group;
    return !statusChanged && (was.changedSeconds != is.changedSeconds ||
                              was.changedNanoseconds != is.changedNanoseconds);
}
