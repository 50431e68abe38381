// sheet_fuzzer.cpp - libFuzzer target for the tile sheet check and Allegro's
// BMP loader behind it.
//
// Each input is checked as a whole file's bytes (checkSheetBytes). What must
// hold for every input (a failure aborts, which libFuzzer reports as a crash
// and saves the input):
//   - the result is 0 or 1, and 1 comes with a reason;
//   - for one input in eight (chosen by its bytes), the same bytes in a real
//     file give the same result and reason through readSheetFile, which on 0
//     holds exactly the bytes up to the end of the pixel data;
//   - on 0 the layout lies within the bounds of sheet_check.h and within the
//     input, and load_bmp_pf, reading those bytes from memory, gives a 32-bit
//     bitmap of the header's size whose pixels are the ones the rows and the
//     palette say (16-bit forms are compared by size only: Allegro rounds
//     their colours through its own 16-bit layout).
// Built with -fsanitize=fuzzer,address,undefined; Allegro itself is not
// instrumented, so its reads and writes are watched only through what it
// returns and through the allocator's red zones.
#include "fuzz/fuzz_scratch.h"
#include "sheet/sheet_check.h"
#include "sheet/sheet_load.h"
#include "tests/support/test_files.h"

#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string scratchDir, inputPath;

[[noreturn]] void fail(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "sheet_fuzzer: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

// A long run outlives many a clean-up of /dev/shm: the directory is made again.
void writeInput(const uint8_t* data, size_t size) {
    struct stat st;
    if (stat(scratchDir.c_str(), &st) != 0 && mkdir(scratchDir.c_str(), 0700) != 0)
        fail("cannot make the scratch directory again");
    if (!writeFile(inputPath, std::string(reinterpret_cast<const char*>(data), size)))
        fail("cannot write the input file", std::strerror(errno));
}

uint32_t u16(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8);
}
uint32_t u32(const uint8_t* p) {
    return u16(p) | (u16(p + 2) << 16);
}

struct Colour {
    int r, g, b;
};

// The colour of pixel (x, y), top row first, read plainly from the bytes.
Colour referencePixel(const uint8_t* data, const SheetLayout& l, int x, int y) {
    const uint32_t headerSize = u32(data + 14);
    const bool os2 = headerSize == 12;
    const int64_t rowBytes = (int64_t{l.width} * l.bitsPerPixel + 31) / 32 * 4;
    const uint8_t* row = data + l.dataOffset + rowBytes * (l.height - 1 - y);
    int index = 0;
    switch (l.bitsPerPixel) {
    case 1:
        index = (row[x / 8] >> (7 - x % 8)) & 1;
        break;
    case 4:
        index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
        break;
    case 8:
        index = row[x];
        break;
    case 24:
        return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    default: // 32, plain or 8-8-8 fields
        return {row[4 * x + 2], row[4 * x + 1], row[4 * x]};
    }
    // Allegro keeps 6 bits of each palette component.
    const uint8_t* entry = data + 14 + headerSize + index * (os2 ? 3 : 4);
    return {_rgb_scale_6[entry[2] / 4], _rgb_scale_6[entry[1] / 4], _rgb_scale_6[entry[0] / 4]};
}

void checkLoaded(const uint8_t* data, const SheetLayout& layout) {
    std::string reason;
    BITMAP* sheet = loadCheckedSheet(data, static_cast<size_t>(layout.dataEnd), &reason);
    if (!sheet) fail("a sheet that passed the check did not load", reason);
    if (sheet->w != layout.width || sheet->h != layout.height)
        fail("the loaded sheet has another size than its header");
    if (bitmap_color_depth(sheet) != 32) fail("the loaded sheet is not at 32 bits");
    if (layout.bitsPerPixel != 16) {
        for (int y = 0; y < sheet->h; y++) {
            for (int x = 0; x < sheet->w; x++) {
                const int got = getpixel(sheet, x, y);
                const Colour want = referencePixel(data, layout, x, y);
                if (getr32(got) != want.r || getg32(got) != want.g || getb32(got) != want.b)
                    fail("a loaded pixel differs from the file's",
                         std::to_string(x) + ", " + std::to_string(y));
            }
        }
    }
    destroy_bitmap(sheet);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratchDir = makeFuzzScratch("sheet-fuzz");
    if (scratchDir.empty()) fail("cannot make a scratch directory");
    inputPath = scratchPath("Tiles.bmp");
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) fail("cannot start Allegro");
    set_color_depth(32);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SheetLayout layout = {};
    std::string reason;
    const int status = checkSheetBytes(data, size, &layout, &reason);
    if (status != 0 && status != 1) fail("the check gave neither 0 nor 1");
    if (status == 1 && reason.empty()) fail("a refusal without a reason");

    unsigned sum = 0;
    for (size_t i = 0; i < size; i++)
        sum += data[i];
    if (sum % 8 == 0) {
        writeInput(data, size);
        std::vector<unsigned char> bytes;
        SheetLayout fromFile = {};
        std::string fileReason;
        const int fileStatus = readSheetFile(inputPath.c_str(), &bytes, &fromFile, &fileReason);
        if (fileStatus != status) fail("the file and the bytes give different results");
        if (status == 1 && fileReason != reason)
            fail("the file and the bytes give different reasons", fileReason + " / " + reason);
        if (status == 0 && (bytes.size() != static_cast<size_t>(layout.dataEnd) ||
                            std::memcmp(bytes.data(), data, bytes.size()) != 0))
            fail("the file's checked bytes are not the input's");
    }
    if (status != 0) return 0;

    if (layout.width < 1 || layout.width > SHEET_MAX_SIDE || layout.height < 1 ||
        layout.height > SHEET_MAX_SIDE || int64_t{layout.width} * layout.height > SHEET_MAX_PIXELS)
        fail("a sheet out of bounds passed");
    if (layout.dataOffset > SHEET_MAX_DATA_OFFSET || layout.dataEnd > static_cast<int64_t>(size))
        fail("a sheet's rows lie outside the input");
    checkLoaded(data, layout);
    return 0;
}
