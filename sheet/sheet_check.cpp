/*
 * Judges whether a BMP file's bytes can be passed on, and works out where its pixel rows start and
 * end. readSheetFile reads a bounded prefix, has checkSheetHeader judge it, and only then reads on
 * to the end that the header gives. checkSheetBytes applies the same header check to a buffer
 * already in memory. A refusal goes through refuse, which stores the reason and yields the 1 that
 * callers test for. The caller's layout is written only after the checks of the function called
 * have passed.
 */
#include "sheet/sheet_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t FILE_HEADER = 14;
constexpr uint32_t WINDOWS_HEADER = 40, OS2_HEADER = 12;
constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;
// The masks need no room of their own in the prefix below: they pass only at 16 or 32 bits, which
// have no palette, so such a header ends at 14 + 40 + 12 = 66 bytes, well within 1078.
constexpr int64_t MASKS_SIZE = 12;
// Enough for the largest header and palette this check accepts.
constexpr size_t HEADER_PREFIX = FILE_HEADER + WINDOWS_HEADER + 256 * 4;

// Built byte by byte, low byte first, so p needs no alignment and the host's byte order does not
// matter. The caller must have checked that the bytes are there.
uint32_t u16(const unsigned char* p) {
    return p[0] | (uint32_t{p[1]} << 8);
}
// Each byte is widened before its shift; a plain byte would be promoted to a signed int, and a
// high top byte shifted by 24 would not fit.
uint32_t u32(const unsigned char* p) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The fixed 1 lets a check refuse and return in one statement.
int refuse(std::string* reason, const std::string& text) {
    *reason = text;
    return 1;
}

std::string num(int64_t n) {
    return std::to_string(n);
}

// Takes 64 bits so that either header's value arrives unchanged, a negative width included, and is
// printed as the file states it.
int checkSide(const char* name, int64_t value, std::string* reason) {
    if (value >= 1 && value <= SHEET_MAX_SIDE) return 0;
    return refuse(reason, "has a " + std::string(name) + " of " + num(value) +
                              " pixels; it must be 1 to " + num(SHEET_MAX_SIDE));
}

// The three masks Allegro's bit-field reader knows, with the depth each one is.
bool knownMasks(uint32_t bits, uint32_t red, uint32_t green, uint32_t blue) {
    if (bits == 16)
        return (red == 0x7C00 && green == 0x03E0 && blue == 0x001F) ||
               (red == 0xF800 && green == 0x07E0 && blue == 0x001F);
    // Any depth other than 16 or 32 ends up false here, so bit fields at 8 or 24 bits are refused
    // whatever their masks.
    return bits == 32 && red == 0xFF0000 && green == 0x00FF00 && blue == 0x0000FF;
}

std::string hex(uint32_t n) {
    char text[16];
    // "0x", at most eight digits and the terminator take 11 bytes, so the text always fits.
    std::snprintf(text, sizeof text, "0x%X", n);
    return text;
}

std::string endsEarly(size_t size, const char* inside) {
    return "ends at byte " + num(static_cast<int64_t>(size)) + ", inside its " + inside;
}

} // namespace

// Each length test comes before the reads that depend on it, so keep the order. As data may be
// only a prefix, the end of the pixel rows is computed but not compared with size.
int checkSheetHeader(const unsigned char* data, size_t size, SheetLayout* layout,
                     std::string* reason) {
    if (size == 0) return refuse(reason, "is empty");
    if (size < 2 || data[0] != 'B' || data[1] != 'M')
        return refuse(reason, "is not a BMP file: it does not start with \"BM\"");
    // The two fields read next end at byte 18: the data offset at 10 to 13 and the header size at
    // 14 to 17.
    if (size < FILE_HEADER + 4) return refuse(reason, endsEarly(size, "BMP header"));
    const int64_t dataOffset = u32(data + 10);
    const uint32_t headerSize = u32(data + 14);
    if (headerSize != WINDOWS_HEADER && headerSize != OS2_HEADER)
        return refuse(reason, "has a " + num(headerSize) +
                                  "-byte BMP header; Allegro reads only the 40-byte Windows "
                                  "header and the 12-byte OS/2 header");
    const bool os2 = headerSize == OS2_HEADER;
    if (size < FILE_HEADER + size_t{headerSize})
        return refuse(reason, endsEarly(size, "BMP header"));

    const unsigned char* h = data + FILE_HEADER;
    // OS/2 sides are unsigned 16-bit values. Windows sides are signed, and the cast to int32_t
    // before widening keeps that: 0xFFFFFFFF becomes -1, not 4294967295, so the negative height
    // test below can catch it.
    const int64_t width = os2 ? int64_t{u16(h + 4)} : int64_t{static_cast<int32_t>(u32(h + 4))};
    const int64_t height = os2 ? int64_t{u16(h + 6)} : int64_t{static_cast<int32_t>(u32(h + 8))};
    const uint32_t bits = os2 ? u16(h + 10) : u16(h + 14);
    // The 12-byte header has no compression field; reading at h + 16 would run past its end.
    const uint32_t compression = os2 ? BI_RGB : u32(h + 16);

    if (compression == BI_RLE8 || compression == BI_RLE4)
        return refuse(reason, std::string("is ") + (compression == BI_RLE8 ? "RLE8" : "RLE4") +
                                  "-compressed; Allegro's RLE decoder writes past the image on "
                                  "overlong runs, so only uncompressed sheets are read");
    if (compression != BI_RGB && compression != BI_BITFIELDS)
        return refuse(reason, "uses compression " + num(compression) +
                                  "; only uncompressed (0) and bit-field (3) sheets are read");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return refuse(reason,
                      "has " + num(bits) + " bits a pixel; Allegro reads 1, 4, 8, 16, 24 or 32");
    if (checkSide("width", width, reason) != 0) return 1;
    // Tested ahead of checkSide, which would also refuse it but with a reason that does not
    // mention top-down rows.
    if (height < 0)
        return refuse(reason, "has a height of " + num(height) +
                                  " (a top-down image); Allegro reads only bottom-up sheets, "
                                  "with a positive height");
    if (checkSide("height", height, reason) != 0) return 1;
    // Both sides are at most 16384 by now, so the 64-bit product cannot overflow. 16384 x 4096 is
    // exactly the limit and passes; 16384 x 4097 does not.
    if (width * height > SHEET_MAX_PIXELS)
        return refuse(reason, "has " + num(width) + " x " + num(height) + " pixels, more than " +
                                  num(SHEET_MAX_PIXELS) + " (256 MiB at 32 bits a pixel)");

    int64_t headerEnd = FILE_HEADER + headerSize;
    if (compression == BI_BITFIELDS) {
        headerEnd += MASKS_SIZE;
        if (size < static_cast<size_t>(headerEnd))
            return refuse(reason, endsEarly(size, "bit-field masks"));
        const unsigned char* m = data + FILE_HEADER + headerSize;
        if (!knownMasks(bits, u32(m), u32(m + 4), u32(m + 8)))
            return refuse(reason, "has " + num(bits) + "-bit fields red " + hex(u32(m)) +
                                      " green " + hex(u32(m + 4)) + " blue " + hex(u32(m + 8)) +
                                      "; Allegro reads 5-5-5 and 5-6-5 at 16 bits, 8-8-8 at 32");
        // Allegro reads the rows right after the masks, whatever the offset says.
        if (dataOffset != headerEnd)
            return refuse(reason, "has its pixel data at byte " + num(dataOffset) +
                                      "; Allegro reads bit-field pixels from byte " +
                                      num(headerEnd) + ", right after the masks");
    }
    // At 8 bits there are 256 colours: after a Windows header the palette ends at 54 + 256 * 4 =
    // 1078, after an OS/2 header, with 3-byte entries, at 26 + 256 * 3 = 794. Above 8 bits
    // paletteEnd equals headerEnd.
    const int64_t colours = bits <= 8 ? int64_t{1} << bits : 0;
    const int64_t paletteEnd = headerEnd + colours * (os2 ? 3 : 4);
    // Only an offset that is too small is refused here; a gap between palette and pixels is
    // allowed, up to the limit below.
    if (dataOffset < paletteEnd) {
        if (colours == 0)
            return refuse(reason, "has its pixel data at byte " + num(dataOffset) +
                                      ", inside its header, which ends at byte " + num(headerEnd));
        return refuse(reason, "has its pixel data at byte " + num(dataOffset) +
                                  ", before the end of its palette at byte " + num(paletteEnd) +
                                  " (" + num(colours) + " colours for " + num(bits) +
                                  " bits a pixel)");
    }
    if (dataOffset > SHEET_MAX_DATA_OFFSET)
        return refuse(reason, "has its pixel data at byte " + num(dataOffset) +
                                  "; it must start within the first " + num(SHEET_MAX_DATA_OFFSET) +
                                  " bytes");
    if (size < static_cast<size_t>(paletteEnd)) return refuse(reason, endsEarly(size, "palette"));

    // Rounds a row's bits up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) /
    // 32 = 4 words, so 16 bytes for 15 bytes of pixels.
    const int64_t rowBytes = (width * bits + 31) / 32 * 4;
    *layout = {static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<int>(bits),
               dataOffset, dataOffset + rowBytes * height};
    return 0;
}

// Expects size to be below layout.dataEnd. A file that stops at or before the first row gets the
// first message, one that stops within the rows the second: with rows from byte 54 to 58, size 54
// gives the first and 56 the second.
static std::string dataCutShort(size_t size, const SheetLayout& layout) {
    const int64_t end = static_cast<int64_t>(size);
    if (end <= layout.dataOffset)
        return "has its pixel data at byte " + num(layout.dataOffset) + ", past its end at byte " +
               num(end);
    return "ends at byte " + num(end) + ", before its pixel data ends at byte " +
           num(layout.dataEnd) + " (" + num(layout.width) + " x " + num(layout.height) + " at " +
           num(layout.bitsPerPixel) + " bits a pixel)";
}

// Works on a local layout because the header can pass while the pixels are cut short, and *layout
// must then stay untouched. Bytes after dataEnd are accepted.
int checkSheetBytes(const unsigned char* data, size_t size, SheetLayout* layout,
                    std::string* reason) {
    SheetLayout found;
    if (checkSheetHeader(data, size, &found, reason) != 0) return 1;
    if (static_cast<int64_t>(size) < found.dataEnd)
        return refuse(reason, dataCutShort(size, found));
    *layout = found;
    return 0;
}

// Reads until bytes holds total bytes or the file ends. The buffer grows by at
// most what is already in it, so memory follows what the file really holds.
static int readUpTo(int fd, std::vector<unsigned char>* bytes, size_t total) {
    while (bytes->size() < total) {
        const size_t have = bytes->size();
        // The 64 KiB floor gets a small buffer going; after that it at most doubles. From 1078
        // bytes towards 300000, full reads bring it to 66614, 133228, 266456 and then 300000.
        const size_t chunk = std::min(total - have, std::max<size_t>(have, 64 << 10));
        bytes->resize(have + chunk);
        const ssize_t got = read(fd, bytes->data() + have, chunk);
        // Trims the buffer to what arrived, so its size always counts real bytes, also after a
        // short or failed read.
        bytes->resize(have + (got > 0 ? static_cast<size_t>(got) : 0));
        // End of file is not an error here: the result is still 0, and the caller compares the
        // size with what it needs.
        if (got == 0) break;
        // An interrupted read is tried again; for other errors errno is left for the caller's
        // message.
        if (got < 0 && errno != EINTR) return 1;
    }
    return 0;
}

static const char* fileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

int readSheetFile(const char* path, std::vector<unsigned char>* bytes, SheetLayout* layout,
                  std::string* reason) {
    bytes->clear();
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return refuse(reason, std::string("cannot be opened: ") + std::strerror(errno));
    struct stat st;
    // Starts as failure, and only the last branch clears it. The conditions run in order, each one
    // only when those before it passed, and all paths meet at the single close.
    int status = 1;
    SheetLayout found;
    if (fstat(fd, &st) != 0) {
        refuse(reason, std::string("cannot be examined: ") + std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        refuse(reason, std::string("is not a regular file: it is ") + fileKind(st.st_mode));
    } else if (readUpTo(fd, bytes, HEADER_PREFIX) != 0) {
        refuse(reason, std::string("cannot be read: ") + std::strerror(errno));
    } else if (checkSheetHeader(bytes->data(), bytes->size(), &found, reason) != 0) {
        // reason says why
    } else if (readUpTo(fd, bytes, static_cast<size_t>(found.dataEnd)) != 0) {
        // The second read carries on where the prefix stopped, since the descriptor's position and
        // the buffer's size advance together.
        refuse(reason, std::string("cannot be read: ") + std::strerror(errno));
    } else if (static_cast<int64_t>(bytes->size()) < found.dataEnd) {
        refuse(reason, dataCutShort(bytes->size(), found));
    } else {
        // A small image can end inside the prefix: one 24-bit pixel at offset 54 ends at byte 58,
        // so the second read does nothing and this cuts the rest off.
        bytes->resize(static_cast<size_t>(found.dataEnd)); // what follows the rows is never read
        *layout = found;
        status = 0;
    }
    close(fd);
    // Swapping with an empty vector gives the memory back, which clear() need not do, and leaves
    // the caller no bytes that failed.
    if (status != 0) std::vector<unsigned char>().swap(*bytes);
    return status;
}
