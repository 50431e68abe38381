// sheet_check.h - the tile sheet's bytes, read and checked before Allegro's BMP
// loader sees them. No Allegro here: the rules are what Allegro 4.4's
// load_bmp_pf reads safely on this platform, written out so that nothing it
// would misread reaches it.
//
// A sheet passes when:
// - it is a regular file (opened with O_NONBLOCK, so a FIFO or a device never
//   blocks the caller; it is read through the same descriptor that fstat saw);
// - it starts with "BM" and has a 40-byte Windows or a 12-byte OS/2 header
//   (Allegro returns nothing for the V4 and V5 headers);
// - width and height are 1 to SHEET_MAX_SIDE and width * height is at most
//   SHEET_MAX_PIXELS. Allegro computes a bitmap's size as width * height *
//   bytes in an int, which wraps past 2 GiB, and reads a negative (top-down)
//   height as a height of about four thousand million on 64-bit Linux, so
//   top-down sheets are refused;
// - it has 1, 4, 8, 16, 24 or 32 bits a pixel, uncompressed, or 16 or 32 bits
//   with the bit fields Allegro knows (5-5-5, 5-6-5, 8-8-8). RLE8 and RLE4 are
//   refused: Allegro's RLE decoder writes runs without bounds;
// - a paletted sheet has every colour of its palette (2, 16 or 256), so that
//   no pixel can name an entry Allegro never set;
// - its pixel data, rows padded to 4 bytes, starts where Allegro reads it
//   (within the first SHEET_MAX_DATA_OFFSET bytes) and is all there.
//
// Functions return 0 when the sheet passes and 1 when it does not, with
// *reason saying why in words that follow the file's name ("Tiles.bmp has a
// width of 0 pixels; ..."). Callers: sheet_load.cpp, the tests and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t SHEET_MAX_SIDE = 16384;
constexpr int64_t SHEET_MAX_PIXELS = int64_t{64} << 20; // 256 MiB at 32 bits a pixel
constexpr int64_t SHEET_MAX_DATA_OFFSET = 65536;

struct SheetLayout {
    int32_t width, height;
    int bitsPerPixel;
    int64_t dataOffset; // where the pixel rows start
    int64_t dataEnd;    // one past the last byte of the last row
};

// Checks the header and palette in data[0..size), which may be only the start
// of the file: it must hold at least the header and the palette. Fills *layout.
int checkSheetHeader(const unsigned char* data, size_t size, SheetLayout* layout,
                     std::string* reason);

// Checks a whole file's bytes: the header, and pixel data that is all there.
int checkSheetBytes(const unsigned char* data, size_t size, SheetLayout* layout,
                    std::string* reason);

// Opens path without blocking, requires a regular file, and reads from it the
// header and then exactly the bytes up to layout.dataEnd into *bytes (memory
// grows with the bytes actually read, never by a header's claim alone). These
// checked bytes are what Allegro is given, so the file cannot change between the
// check and the load.
int readSheetFile(const char* path, std::vector<unsigned char>* bytes, SheetLayout* layout,
                  std::string* reason);
