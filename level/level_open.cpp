// Level files, the edge of a load: the file opened, checked to be a regular
// file, read, located on failure, identified on success, and a failure to get
// memory turned into a result.
#include "level/level_file.h"

#include "level/internal/level_parse.h"
#include "level/internal/load_messages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The load of an open file descriptor. Allocation failures may throw from
// here; loadLevel catches them.
int loadOpened(int fd, const char* path, Level* level, LoadError* error) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error->reason = "not a regular file";
        return 1;
    }

    Level loaded = {};
    long long offset = -1;
    if (parseLevelFile(fd, st, &loaded, &error->reason, &offset) != 0) {
        if (offset >= 0) locate(fd, offset, error);
        return 1;
    }
    if (offset >= 0) locate(fd, offset, error);
    loaded.levelPath = path;
    identifyOpenFile(fd, path, &loaded.levelFile);
    *level = std::move(loaded);
    return 0;
}

// loadLevel and readLevel: the same reader on a file opened with `access`.
int openAndLoad(Level* level, const char* path, int access, LoadError* error) {
    LoadError ignored;
    if (!error) error = &ignored;
    *error = {0, 0, ""};

    int fd = open(path, access | O_NOCTTY | O_CLOEXEC);
    const int openError = errno;
    int result = 1;
    try {
        if (fd < 0)
            error->reason = std::string(access == O_RDWR ? "cannot open for reading and writing: "
                                                         : "cannot open for reading: ") +
                            std::strerror(openError);
        else
            result = loadOpened(fd, path, level, error);
    } catch (const std::exception&) { // bad_alloc, or length_error past max_size
        // Everything the load held is freed by now. The reason is short enough
        // to be stored without allocating.
        result = 1;
        error->line = error->column = 0;
        error->reason = "out of memory";
    }
    if (fd >= 0) close(fd);
    return result;
}

} // namespace

int loadLevel(Level* level, const char* path, LoadError* error) {
    // Opened for reading and writing, as the editor will write it back: a file
    // that may not be written is not loaded. Nothing is written here.
    return openAndLoad(level, path, O_RDWR, error);
}

int readLevel(Level* level, const char* path, LoadError* error) {
    return openAndLoad(level, path, O_RDONLY, error);
}
