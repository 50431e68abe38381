// The sheet check on crafted files: every hostile sheet is refused with its
// reason, from a file and from memory alike, and everything that passes loads
// in Allegro with the size and the pixels its header and rows say.
#include "sheet/sheet_check.h"
#include "sheet/sheet_load.h"
#include "tests/support/crafted_sheets.h"
#include "tests/support/draw_fixture.h"
#include "tests/support/test_files.h"

#include <allegro.h>
#include <gtest/gtest.h>

namespace {

const unsigned char* bytesOf(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The first pixel that differs from the form's pattern, or "".
std::string pixelMismatch(BITMAP* sheet, const SheetForm& form) {
    for (int y = 0; y < sheet->h; y++)
        for (int x = 0; x < sheet->w; x++)
            if (pixelRgb(sheet, x, y) != sheetColour(form, x, y))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       describe(pixelRgb(sheet, x, y)) + ", expected " +
                       describe(sheetColour(form, x, y));
    return "";
}

} // namespace

TEST(SheetCheck, HostileSheetsAreRefusedWithTheirReasonAndWhatPassesLoads) {
    ASSERT_EQ(ensureHeadlessAllegro(), 0);
    const std::string own = readFile(TILES_BMP_PATH);
    ASSERT_FALSE(own.empty());
    int passed = 0, refused = 0;
    for (const CraftedSheet& c : hostileSheets(own)) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.file("Tiles.bmp");
        ASSERT_TRUE(placeSheet(c, path));
        std::vector<unsigned char> bytes;
        SheetLayout layout = {};
        std::string reason;
        const int status = readSheetFile(path.c_str(), &bytes, &layout, &reason);
        ASSERT_TRUE(status == 0 || status == 1) << status;
        if (!c.reason.empty()) {
            EXPECT_EQ(status, 1);
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
        if (c.kind == SheetKind::Bytes) {
            // From memory the same bytes give the same answer.
            SheetLayout fromMemory = {};
            std::string memoryReason;
            EXPECT_EQ(checkSheetBytes(bytesOf(c.bytes), c.bytes.size(), &fromMemory, &memoryReason),
                      status);
            if (status != 0) {
                EXPECT_EQ(memoryReason, reason);
            }
        }
        if (status != 0) {
            EXPECT_TRUE(bytes.empty()) << "a refused sheet keeps no bytes";
            refused++;
            continue;
        }
        passed++;
        EXPECT_EQ(bytes.size(), static_cast<size_t>(layout.dataEnd));
        BITMAP* sheet = loadCheckedSheet(bytes.data(), bytes.size(), &reason);
        ASSERT_NE(sheet, nullptr) << reason;
        EXPECT_EQ(sheet->w, layout.width);
        EXPECT_EQ(sheet->h, layout.height);
        destroy_bitmap(sheet);
    }
    std::printf("hostile sheets: %d passed the check and loaded, %d refused\n", passed, refused);
}

TEST(SheetCheck, EveryAcceptedFormLoadsWithTheRightPixels) {
    ASSERT_EQ(ensureHeadlessAllegro(), 0);
    // Widths that end a row inside a byte, a 32-bit word and the row padding.
    const int sizes[][2] = {{1, 1}, {5, 3}, {33, 2}, {48, 48}};
    for (const SheetForm& form : SHEET_FORMS) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(form.name) + " " + std::to_string(size[0]) + " x " +
                         std::to_string(size[1]));
            const std::string file = encodeSheet(form, size[0], size[1]);
            SheetLayout layout = {};
            std::string reason;
            ASSERT_EQ(checkSheetBytes(bytesOf(file), file.size(), &layout, &reason), 0) << reason;
            EXPECT_EQ(layout.dataEnd, static_cast<int64_t>(file.size()));
            // One byte less is refused.
            EXPECT_EQ(checkSheetBytes(bytesOf(file), file.size() - 1, &layout, &reason), 1);
            BITMAP* sheet = loadCheckedSheet(bytesOf(file), file.size(), &reason);
            ASSERT_NE(sheet, nullptr) << reason;
            EXPECT_EQ(sheet->w, size[0]);
            EXPECT_EQ(sheet->h, size[1]);
            EXPECT_EQ(bitmap_color_depth(sheet), 32);
            EXPECT_EQ(pixelMismatch(sheet, form), "");
            destroy_bitmap(sheet);
        }
    }
}

// The committed sheet passes, and the bitmap from checked bytes in memory is
// the one Allegro's own load_bmp makes from the file.
TEST(SheetCheck, OurSheetLoadsAsLoadBmpLoadsIt) {
    ASSERT_EQ(ensureHeadlessAllegro(), 0);
    std::string reason;
    BITMAP* checked = loadTileSheet(TILES_BMP_PATH, &reason);
    ASSERT_NE(checked, nullptr) << reason;
    BITMAP* plain = load_bmp(TILES_BMP_PATH, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(checked->w, plain->w);
    ASSERT_EQ(checked->h, plain->h);
    int differ = 0;
    for (int y = 0; y < plain->h; y++)
        for (int x = 0; x < plain->w; x++)
            differ += getpixel(checked, x, y) != getpixel(plain, x, y);
    EXPECT_EQ(differ, 0);
    destroy_bitmap(plain);
    destroy_bitmap(checked);
}
