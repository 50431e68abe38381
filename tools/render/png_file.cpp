#include "tools/render/png_file.h"

#include "durable/replace_file.h"

#include <allegro.h>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Compression chosen by measurement on the 5776 x 5776 image of a 180 x 180
// level (docs/performance.md; processor seconds of the whole run, best of
// five, of which drawing and the rest take 0.7 s): zlib level 3 with every
// row Up-filtered, 1.0 s for 4.1 MB. Levels 1 and 2 took as long for 5.0 and
// 4.4 MB; level 4 took 1.4 s for 4.0 MB, level 6 1.6 s for 3.1 MB (loadpng's
// level 6 with libpng's choice among all five filters: 3.2 MB, and slower
// still). Up wins because the grid and the tile rows repeat from one row to
// the next: Sub gave 5.9 MB, letting libpng choose between None and Up row by
// row cost 0.17 s for 6 % less, and run-length or Huffman-only matching gave
// 12 to 30 MB.
constexpr int PNG_ZLIB_LEVEL = 3;
constexpr int PNG_ZLIB_STRATEGY = Z_DEFAULT_STRATEGY;
constexpr int PNG_ROW_FILTER = PNG_FILTER_UP;

struct PngSink {
    FILE* file;
    int error; // errno of the first failed write, or 0
};

void writeBytes(png_structp png, png_bytep data, size_t length) {
    PngSink* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, sink->file) != length) {
        sink->error = errno ? errno : EIO;
        png_error(png, "write failed");
    }
}

void flushBytes(png_structp png) {
    PngSink* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (std::fflush(sink->file) != 0) {
        sink->error = errno ? errno : EIO;
        png_error(png, "write failed");
    }
}

// libpng's messages are not printed: a failure is reported by the result.
// An error must not return into libpng.
[[noreturn]] void stopOnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void ignoreWarning(png_structp, png_const_charp) {}

void packRow(const uint32_t* pixels, int width, uint8_t* out) {
    const int r = _rgb_r_shift_32, g = _rgb_g_shift_32, b = _rgb_b_shift_32;
    for (int x = 0; x < width; x++) {
        const uint32_t c = pixels[x];
        out[3 * x] = static_cast<uint8_t>(c >> r);
        out[3 * x + 1] = static_cast<uint8_t>(c >> g);
        out[3 * x + 2] = static_cast<uint8_t>(c >> b);
    }
}

// The encoding proper. Kept apart from everything with a destructor: libpng
// reports errors by longjmp back into this function.
int encode(BITMAP* frame, PngSink* sink, uint8_t* row, const char** failure) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, stopOnError, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *failure = "cannot start the PNG writer";
        return 1;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *failure = "the PNG writer failed";
        return 1;
    }
    png_set_write_fn(png, sink, writeBytes, flushBytes);
    png_set_compression_level(png, PNG_ZLIB_LEVEL);
    png_set_compression_strategy(png, PNG_ZLIB_STRATEGY);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ROW_FILTER);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame->w), static_cast<png_uint_32>(frame->h),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < frame->h; y++) {
        packRow(reinterpret_cast<const uint32_t*>(frame->line[y]), frame->w, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 0;
}

} // namespace

int writePngRows(BITMAP* frame, FILE* file, std::string* reason) {
    if (bitmap_color_depth(frame) != 32 || frame->w <= 0 || frame->h <= 0) {
        *reason = "the image is not a 32-bit bitmap with pixels";
        errno = EINVAL;
        return 1;
    }
    std::unique_ptr<uint8_t[]> row(new uint8_t[3 * static_cast<size_t>(frame->w)]);
    PngSink sink = {file, 0};
    const char* failure = "";
    int result = encode(frame, &sink, row.get(), &failure);
    if (result == 0 && std::fflush(file) != 0) sink.error = errno ? errno : EIO;
    if (sink.error) {
        *reason = std::strerror(sink.error);
        errno = sink.error;
        return 1;
    }
    if (result != 0) {
        *reason = failure;
        errno = EIO;
    }
    return result;
}

// Fills the file that replaceFile opened, through a stream of its own on a
// copy of the descriptor: closing the stream leaves replaceFile's descriptor
// open for the flush to disk and the rename. A failure leaves errno at the
// failed write's (ENOSPC on a full disk, so that replaceFile tries in place).
static int writeOpened(int fd, const char*, void* context, std::string* reason) {
    const int copy = dup(fd);
    FILE* file = copy >= 0 ? fdopen(copy, "wb") : nullptr;
    if (!file) {
        const int err = errno;
        *reason = std::strerror(err);
        if (copy >= 0) close(copy);
        errno = err;
        return 1;
    }
    int failed = writePngRows(static_cast<BITMAP*>(context), file, reason);
    const int err = errno;
    if (std::fclose(file) != 0 && !failed) {
        *reason = std::strerror(errno);
        return 1;
    }
    errno = err;
    return failed;
}

int writeOpaquePng(BITMAP* frame, const char* path, std::string* reason) {
    return replaceFile(path, {writeOpened, frame, nullptr}, nullptr, reason);
}
