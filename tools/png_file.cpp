#include "tools/png_file.h"

#include <allegro.h>
#include <cerrno>
#include <cstring>
#include <loadpng.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// save_png reports a failed write only by its result, with errno left at EFAULT
// whatever the cause. A full file system, the usual cause, is told by its free
// space, looked at before the partial file is removed.
static std::string pngWriteFailure(const std::string& directory) {
    struct statvfs fs;
    if (statvfs(directory.c_str(), &fs) == 0 && fs.f_bavail == 0) return std::strerror(ENOSPC);
    return "the PNG writer failed";
}

int writeOpaquePng(BITMAP* frame, const char* path, std::string* reason) {
    const std::string target = path;
    const size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) {
        *reason = "the path names a directory";
        return 1;
    }

    BITMAP* opaque = create_bitmap_ex(24, frame->w, frame->h);
    if (!opaque) {
        *reason = "cannot allocate the 24-bit copy of the image";
        return 1;
    }
    blit(frame, opaque, 0, 0, 0, 0, frame->w, frame->h);

    std::string temporary = directory + "/." + base + ".writing-XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        *reason = "cannot create a file in " + directory + ": " + std::strerror(errno);
        destroy_bitmap(opaque);
        return 1;
    }
    close(fd);

    // loadpng's default is zlib's best compression: on a 5776 x 5776 level image
    // 6.7 s against 2.3 s at zlib's usual level 6, for a file 7 % smaller.
    _png_compression_level = 6;
    const int saved = save_png(temporary.c_str(), opaque, nullptr);
    destroy_bitmap(opaque);
    if (saved != 0) {
        *reason = pngWriteFailure(directory);
        unlink(temporary.c_str());
        return 1;
    }
    // mkstemp makes the file private; an image gets the usual mode of a new file.
    const mode_t mask = umask(0);
    umask(mask);
    if (chmod(temporary.c_str(), 0666 & ~mask) != 0 || rename(temporary.c_str(), path) != 0) {
        *reason = std::strerror(errno);
        unlink(temporary.c_str());
        return 1;
    }
    return 0;
}
