// A new file under the first free name: path, then STEM-2.EXT, STEM-3.EXT, ...
#include "durable/free_name.h"

#include "durable/path_parts.h"
#include "durable/process_umask.h"
#include "durable/unique_fd.h"

#include <cerrno>
#include <fcntl.h>

int claimFreeName(const std::string& path, std::string* claimed, FileIdentity* identity) {
    const PathParts parts = splitPath(path);
    // Searched in the base name only, so a dot in a directory's name does not count.
    // "levels/a.b.lvl" splits into "levels/a.b" and ".lvl"; ".lvl" alone is all stem and becomes
    // ".lvl-2".
    const size_t dot = parts.base.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0
                                 ? path
                                 : path.substr(0, path.size() - (parts.base.size() - dot));
    const std::string extension = path.substr(stem.size());
    std::string name = path;
    for (int n = 2; n <= 10000; n++) {
        // O_EXCL makes the check and the creation one step, so no other program can take the name
        // in between.
        const UniqueFd fd(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               0666 & ~processUmask()));
        if (fd.get() >= 0) {
            identifyOpenFile(fd.get(), name.c_str(), identity);
            *claimed = name;
            return 0;
        }
        // Only a taken name is worth another try; errno is left for the caller.
        if (errno != EEXIST) return 1;
        name = stem + "-" + std::to_string(n) + extension;
    }
    errno = EEXIST;
    return 1;
}
