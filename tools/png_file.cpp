#include "tools/png_file.h"

#include "level/replace_file.h"

#include <allegro.h>
#include <cerrno>
#include <cstring>
#include <loadpng.h>
#include <sys/statvfs.h>

// save_png reports a failed write only by its result, with errno left at EFAULT
// whatever the cause. A full file system, the usual cause, is told by its free
// space, looked at before the partial file is removed.
static std::string pngWriteFailure(int fd) {
    struct statvfs fs;
    if (fstatvfs(fd, &fs) == 0 && fs.f_bavail == 0) {
        errno = ENOSPC; // replaceFile then tries in place
        return std::strerror(ENOSPC);
    }
    errno = EIO;
    return "the PNG writer failed";
}

// Fills the file that replaceFile opened; save_png writes by name.
static int writePng(int fd, const char* temporary, void* context, std::string* reason) {
    // loadpng's default is zlib's best compression: on a 5776 x 5776 level image
    // 6.7 s against 2.3 s at zlib's usual level 6, for a file 7 % smaller.
    _png_compression_level = 6;
    if (save_png(temporary, static_cast<BITMAP*>(context), nullptr) == 0) return 0;
    *reason = pngWriteFailure(fd);
    return 1;
}

int writeOpaquePng(BITMAP* frame, const char* path, std::string* reason) {
    BITMAP* opaque = create_bitmap_ex(24, frame->w, frame->h);
    if (!opaque) {
        *reason = "cannot allocate the 24-bit copy of the image";
        return 1;
    }
    blit(frame, opaque, 0, 0, 0, 0, frame->w, frame->h);
    const int failed = replaceFile(path, {writePng, opaque, nullptr}, nullptr, reason);
    destroy_bitmap(opaque);
    return failed;
}
