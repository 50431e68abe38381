/*
 * Composes BMP files in memory from a description of their form, then derives damaged ones by
 * patching header bytes at fixed offsets. encodeSheet works out the layout before it writes
 * anything, and it picks pixel colours through the same helpers as sheetColour, so a decoded image
 * can be compared with sheetColour without a stored reference. hostileSheets starts from the
 * caller's sheet or a small encoded one and pairs the deliberate faults with the refusal text they
 * should bring. Nothing reaches the disk until placeSheet is given a case.
 */
#include "tests/support/crafted_sheets.h"

#include "tests/support/test_files.h"

#include <random>
#include <sys/stat.h>

const std::vector<SheetForm> SHEET_FORMS = {
    {"Windows 1 bit", 40, 1, 0, 0, 0, 0},
    {"Windows 4 bits", 40, 4, 0, 0, 0, 0},
    {"Windows 8 bits", 40, 8, 0, 0, 0, 0},
    {"Windows 16 bits (5-5-5)", 40, 16, 0, 0, 0, 0},
    {"Windows 24 bits", 40, 24, 0, 0, 0, 0},
    {"Windows 32 bits", 40, 32, 0, 0, 0, 0},
    {"Windows 16-bit fields 5-5-5", 40, 16, 3, 0x7C00, 0x03E0, 0x001F},
    {"Windows 16-bit fields 5-6-5", 40, 16, 3, 0xF800, 0x07E0, 0x001F},
    {"Windows 32-bit fields 8-8-8", 40, 32, 3, 0xFF0000, 0x00FF00, 0x0000FF},
    {"OS/2 1 bit", 12, 1, 0, 0, 0, 0},
    {"OS/2 4 bits", 12, 4, 0, 0, 0, 0},
    {"OS/2 8 bits", 12, 8, 0, 0, 0, 0},
    {"OS/2 24 bits", 12, 24, 0, 0, 0, 0},
};

namespace {

// Little-endian fields written with replace, which checks the range.
void putLittleEndian(std::string* s, size_t at, uint32_t v, size_t bytes) {
    char field[4];
    for (size_t i = 0; i < bytes; i++)
        field[i] = static_cast<char>((v >> (8 * i)) & 255);
    s->replace(at, bytes, field, bytes);
}

void put16(std::string* s, size_t at, uint32_t v) {
    putLittleEndian(s, at, v, 2);
}

void put32(std::string* s, size_t at, uint32_t v) {
    putLittleEndian(s, at, v, 4);
}

// Colour number n of the eight corners of the RGB cube: bit 0 red, 1 green, 2 blue.
int colourNumber(const SheetForm& form, int x, int y) {
    // The factor 3 makes vertical neighbours differ as well as horizontal ones. A 1-bit form has
    // only palette entries 0 and 1: pixel (2, 1) gives 5, which stays 5 (red and blue) in the
    // other forms but becomes 1 (red) at 1 bit.
    return (x + 3 * y) % (form.bits == 1 ? 2 : 8);
}

Rgb corner(int n) {
    return {n & 1 ? 255 : 0, n & 2 ? 255 : 0, n & 4 ? 255 : 0};
}

// One pixel in a direct-colour form, little-endian.
uint32_t packed(const SheetForm& form, Rgb c) {
    // Only compression 3 with a red mask of 0xF800 gives green six bits; any other 16-bit form is
    // packed 5-5-5. White becomes 0xFFFF in the first case and 0x7FFF in the second.
    if (form.bits == 16) {
        const bool six = form.compression == 3 && form.red == 0xF800;
        const uint32_t r = c.r >> 3, b = c.b >> 3;
        return six ? (r << 11) | (uint32_t(c.g >> 2) << 5) | b : (r << 10) | ((c.g >> 3) << 5) | b;
    }
    // Serves 24 and 32 bits alike: written from the low end, blue comes first and a fourth byte is
    // 0.
    return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b);
}

} // namespace

Rgb sheetColour(const SheetForm& form, int x, int y) {
    return corner(colourNumber(form, x, y));
}

std::string encodeSheet(const SheetForm& form, int width, int height) {
    const bool os2 = form.headerSize == 12;
    const int colours = form.bits <= 8 ? 1 << form.bits : 0;
    // The 14-byte file header, the info header and any three 4-byte masks come before the palette
    // or pixels. An 8-bit Windows sheet has its palette at 54 and its pixels at 54 + 256 * 4 =
    // 1078.
    const size_t headerEnd = 14 + form.headerSize + (form.compression == 3 ? 12 : 0);
    const size_t offset = headerEnd + colours * (os2 ? 3 : 4);
    // Rows are padded to a multiple of 4 bytes: 48 pixels at 24 bits are 1152 bits, (1152 + 31) /
    // 32 = 36 words, 144 bytes.
    const size_t rowBytes = (static_cast<size_t>(width) * form.bits + 31) / 32 * 4;
    // The zero fill is relied on later: it supplies the row padding, the header fields not set
    // below and the unused palette entries, and lets paletted pixels be merged in with OR.
    std::string s(offset + rowBytes * height, '\0');
    s[0] = 'B';
    s[1] = 'M';
    put32(&s, 2, static_cast<uint32_t>(s.size()));
    put32(&s, 10, static_cast<uint32_t>(offset));
    put32(&s, 14, form.headerSize);
    if (os2) {
        put16(&s, 18, width);
        put16(&s, 20, height);
        put16(&s, 22, 1);
        put16(&s, 24, form.bits);
    } else {
        put32(&s, 18, width);
        put32(&s, 22, height);
        put16(&s, 26, 1);
        put16(&s, 28, form.bits);
        put32(&s, 30, form.compression);
        put32(&s, 34, static_cast<uint32_t>(rowBytes * height));
    }
    if (form.compression == 3) {
        put32(&s, 14 + form.headerSize, form.red);
        put32(&s, 18 + form.headerSize, form.green);
        put32(&s, 22 + form.headerSize, form.blue);
    }
    // A 1-bit palette stops after two entries; in larger ones the entries from 8 on stay black.
    // The byte order is blue, green, red, and the Windows forms keep a fourth byte of 0.
    for (int n = 0; n < colours && n < 8; n++) {
        const Rgb c = corner(n);
        const size_t at = headerEnd + n * (os2 ? 3 : 4);
        s[at] = static_cast<char>(c.b ? 252 : 0);
        s[at + 1] = static_cast<char>(c.g ? 252 : 0);
        s[at + 2] = static_cast<char>(c.r ? 252 : 0);
    }
    for (int y = 0; y < height; y++) {
        const size_t row = offset + rowBytes * (height - 1 - y); // bottom row first
        for (int x = 0; x < width; x++) {
            const int n = colourNumber(form, x, y);
            if (form.bits <= 8) {
                const size_t bit = static_cast<size_t>(x) * form.bits;
                // The leftmost pixel takes the highest bits of its byte. At 4 bits, x = 5 starts
                // at bit 20, so it goes to byte 2 with shift 8 - 4 - 4 = 0; at 1 bit, x = 10 goes
                // to byte 1 with shift 5.
                const int shift = 8 - form.bits - static_cast<int>(bit % 8);
                s[row + bit / 8] = static_cast<char>(s[row + bit / 8] | (n << shift));
            } else {
                const uint32_t v = packed(form, corner(n));
                const size_t bytes = form.bits / 8;
                for (size_t i = 0; i < bytes; i++)
                    s[row + x * bytes + i] = static_cast<char>((v >> (8 * i)) & 255);
            }
        }
    }
    return s;
}

namespace {

// Takes s by value, so one source sheet can feed many cases unchanged.
std::string withField32(std::string s, size_t at, uint32_t v) {
    put32(&s, at, v);
    return s;
}

std::string withField16(std::string s, size_t at, uint32_t v) {
    put16(&s, at, v);
    return s;
}

// A header that claims a size, followed by zeros to 1 KiB.
std::string hugeClaim(int32_t width, int32_t height, int bits) {
    // Only width, height and depth are overwritten, so the rest of the header still describes the
    // 1 x 1 sheet.
    std::string s = encodeSheet({"", 40, 24, 0, 0, 0, 0}, 1, 1);
    s.resize(1024, '\0');
    put32(&s, 18, static_cast<uint32_t>(width));
    put32(&s, 22, static_cast<uint32_t>(height));
    put16(&s, 28, bits);
    return s;
}

// 48 x 48 at 8 bits, RLE8, whose runs of 255 pixels run past every row.
std::string rle8Overrun() {
    std::string s = encodeSheet({"", 40, 8, 0, 0, 0, 0}, 48, 48);
    // Drops the plain pixels but keeps the headers and the 256-entry palette, so the data offset
    // of 1078 stays right for the runs. The 4000 runs of 255 claim 1020000 pixels where 2304 fit.
    s.resize(14 + 40 + 1024);
    put32(&s, 30, 1);
    for (int i = 0; i < 4000; i++)
        s += std::string("\xff\x07", 2);
    s += std::string("\x00\x01", 2);
    put32(&s, 2, static_cast<uint32_t>(s.size()));
    return s;
}

} // namespace

std::vector<CraftedSheet> hostileSheets(const std::string& own) {
    const SheetForm w24 = {"", 40, 24, 0, 0, 0, 0};
    const std::string small = encodeSheet(w24, 48, 48); // 54 + 48 * 144 bytes
    // The expected texts hold only if own has a full 54-byte header, is longer than 1000 bytes and
    // ends where its pixel data ends. Some cases rest on sums: 16384 * 16384 is 268435456 pixels,
    // and a data offset of 54 + 64 = 118 leaves room for 16 of the 256 palette entries.
    std::vector<CraftedSheet> cases = {
        {"100000 x 100000 at 32 bits in 1 KiB", hugeClaim(100000, 100000, 32), SheetKind::Bytes,
         "has a width of 100000 pixels"},
        {"65536 x 65536 at 24 bits", hugeClaim(65536, 65536, 24), SheetKind::Bytes,
         "has a width of 65536 pixels"},
        {"16384 x 16384 at 32 bits", hugeClaim(16384, 16384, 32), SheetKind::Bytes,
         "has 16384 x 16384 pixels, more than 67108864"},
        {"negative height (top-down)", withField32(own, 22, static_cast<uint32_t>(-192)),
         SheetKind::Bytes, "has a height of -192 (a top-down image)"},
        {"height -2147483648 (INT_MIN)", withField32(own, 22, 0x80000000u), SheetKind::Bytes,
         "has a height of -2147483648"},
        {"48 x 48 RLE8 with overlong runs", rle8Overrun(), SheetKind::Bytes, "is RLE8-compressed"},
        {"RLE4", withField32(withField16(small, 28, 4), 30, 2), SheetKind::Bytes,
         "is RLE4-compressed"},
        {"our sheet cut to its first 1000 bytes", own.substr(0, 1000), SheetKind::Bytes,
         "ends at byte 1000, before its pixel data ends at byte " + std::to_string(own.size())},
        {"a FIFO", "", SheetKind::Fifo, "is not a regular file: it is a FIFO"},
        {"a directory", "", SheetKind::Directory, "is not a regular file: it is a directory"},
        {"empty", "", SheetKind::Bytes, "is empty"},
        {"wrong magic", "BN" + own.substr(2), SheetKind::Bytes, "does not start with \"BM\""},
        {"cut inside the header", own.substr(0, 30), SheetKind::Bytes,
         "ends at byte 30, inside its BMP header"},
        {"zero width", withField32(own, 18, 0), SheetKind::Bytes, "has a width of 0 pixels"},
        {"negative width", withField32(own, 18, static_cast<uint32_t>(-288)), SheetKind::Bytes,
         "has a width of -288 pixels"},
        {"zero height", withField32(own, 22, 0), SheetKind::Bytes, "has a height of 0 pixels"},
        {"0 bits a pixel", withField16(own, 28, 0), SheetKind::Bytes, "has 0 bits a pixel"},
        {"3 bits a pixel", withField16(own, 28, 3), SheetKind::Bytes, "has 3 bits a pixel"},
        {"64 bits a pixel", withField16(own, 28, 64), SheetKind::Bytes, "has 64 bits a pixel"},
        {"JPEG compression", withField32(own, 30, 4), SheetKind::Bytes, "uses compression 4"},
        {"V5 header", withField32(own, 14, 124), SheetKind::Bytes, "has a 124-byte BMP header"},
        {"data offset past the end", withField32(small, 10, 7000), SheetKind::Bytes,
         "has its pixel data at byte 7000, past its end at byte 6966"},
        {"data offset inside the header", withField32(own, 10, 20), SheetKind::Bytes,
         "has its pixel data at byte 20, inside its header"},
        {"data offset far away", withField32(own, 10, 0x7FFFFFFF), SheetKind::Bytes,
         "it must start within the first 65536 bytes"},
        {"8 bits with 16 palette colours",
         withField32(encodeSheet({"", 40, 8, 0, 0, 0, 0}, 8, 8), 10, 54 + 64), SheetKind::Bytes,
         "before the end of its palette at byte 1078"},
        {"unknown bit fields",
         withField32(encodeSheet({"", 40, 16, 3, 0xF800, 0x07E0, 0x001F}, 8, 8), 54, 0x1F),
         SheetKind::Bytes, "bit fields red 0x1F"},
    };
    // Changes a designer's tool, a bad disk or a hostile hand could make.
    std::mt19937 random(HEADER_CHANGE_SEED);
    // Each case starts again from own, and the fixed seed repeats the same random sequence on
    // every run. An offset can be drawn twice, so fewer than count bytes may change.
    for (int i = 0; i < HEADER_CHANGES; i++) {
        std::string changed = own;
        const int count = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < count; k++)
            changed[14 + random() % 40] = static_cast<char>(random() % 256);
        cases.push_back({"header change " + std::to_string(i), changed, SheetKind::Bytes, ""});
    }
    return cases;
}

bool placeSheet(const CraftedSheet& sheet, const std::string& path) {
    switch (sheet.kind) {
    case SheetKind::Fifo:
        // mkfifo and mkdir fail when path already exists, so the caller must supply a free name.
        return mkfifo(path.c_str(), 0644) == 0;
    case SheetKind::Directory:
        return mkdir(path.c_str(), 0755) == 0;
    case SheetKind::Bytes:
        break;
    }
    return writeFile(path, sheet.bytes);
}
