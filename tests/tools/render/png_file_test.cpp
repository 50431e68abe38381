// The PNG writer: what it writes decodes to the very pixels of the frame it was
// given, read back by loadpng (the library's reader, not our code), and a
// failed write is told by the system's word.
#include "tests/support/draw_fixture.h"
#include "tests/support/test_files.h"
#include "tools/render/level_image.h"
#include "tools/render/png_file.h"

#include <allegro.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <loadpng.h>
#include <random>

namespace {

class PngFileTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(ensureHeadlessAllegro(), 0); }

    // The frame written with writePngRows and read back at 32 bits, or null.
    BITMAP* roundTrip(BITMAP* frame) {
        const std::string path = dir.file("image.png");
        FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (!file) return nullptr;
        std::string reason;
        EXPECT_EQ(writePngRows(frame, file, &reason), 0) << reason;
        EXPECT_EQ(std::fclose(file), 0);
        BITMAP* image = load_png(path.c_str(), nullptr);
        if (image && bitmap_color_depth(image) != 32) {
            destroy_bitmap(image);
            return nullptr;
        }
        return image;
    }

    ScratchDir dir;
};

// Noise leaves the compressor nothing to find, flat rows and repeated rows
// leave it much; a width of odd size and rows alike and unlike their
// neighbours take the Up filter through all its cases.
TEST_F(PngFileTest, EveryPixelComesBackAsItWas) {
    std::mt19937 random(13);
    BITMAP* frame = create_bitmap_ex(32, 1001, 300);
    ASSERT_NE(frame, nullptr);
    for (int y = 0; y < frame->h; y++) {
        for (int x = 0; x < frame->w; x++) {
            int colour;
            if (y < 100)
                colour = makecol32(random() & 255, random() & 255, random() & 255);
            else if (y < 200)
                colour = makecol32(x & 255, (y * 7) & 255, (x ^ y) & 255);
            else
                colour = y % 2 ? makecol32(255, 0, 255) : makecol32(0, 0, 0);
            // The top byte is not part of the picture: the PNG has no alpha.
            putpixel(frame, x, y, colour | (random() & 1 ? 0xff000000 : 0));
        }
    }
    BITMAP* image = roundTrip(frame);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(frameDifference(image, frame), "");
    destroy_bitmap(image);
    destroy_bitmap(frame);
}

// A whole level of 100 x 70 cells (a 3216 x 2256 image) with every tile of the
// sheet, numbers past it and markers in and out of the level, as level-render
// draws and writes it.
TEST_F(PngFileTest, AWholeLevelImageComesBackAsDrawn) {
    StillPointer pointer;
    initStillPointer(&pointer, 0, 0);
    Editor editor = makeDrawEditor(makeTestSheet(), &pointer.source);
    destroy_bitmap(editor.backBuffer);
    editor.backBuffer = nullptr;
    resizeLevel(&editor.level, 100, 70);
    std::mt19937 random(7);
    for (size_t i = 0; i < editor.level.foreground.size(); i++) {
        editor.level.foreground[i] = random() % 3 ? 0 : int32_t(random() % 30);
        editor.level.background[i] = int32_t(random() % 30);
    }
    for (int s = 0; s < MARKER_SLOTS; s++) {
        editor.level.throwers.x[s] = int32_t(random() % 3400) - 100;
        editor.level.throwers.y[s] = int32_t(random() % 2400) - 100;
        editor.level.throwers.kind[s] = 1 + s % 2;
        editor.level.garbage.x[s] = int32_t(random() % 3200);
        editor.level.garbage.y[s] = int32_t(random() % 2240);
        editor.level.garbage.kind[s] = s;
    }
    editor.mode = Preview;
    std::string reason;
    BITMAP* frame = drawWholeLevel(editor, &reason);
    ASSERT_NE(frame, nullptr) << reason;
    EXPECT_GT(frame->w, 3216);
    BITMAP* image = roundTrip(frame);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(frameDifference(image, frame), "");
    destroy_bitmap(image);
    destroy_bitmap(frame);
    destroyDrawEditor(&editor);
}

TEST_F(PngFileTest, AFailedWriteGivesTheSystemsReason) {
    BITMAP* frame = create_bitmap_ex(32, 64, 64);
    ASSERT_NE(frame, nullptr);
    clear_bitmap(frame);
    FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full here";
    std::string reason;
    EXPECT_EQ(writePngRows(frame, full, &reason), 1);
    EXPECT_EQ(reason, "No space left on device");
    std::fclose(full);

    FILE* readOnly = std::fopen(dir.file("x").c_str(), "w+");
    ASSERT_NE(readOnly, nullptr);
    std::fclose(readOnly);
    readOnly = std::fopen(dir.file("x").c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(writePngRows(frame, readOnly, &reason), 1);
    EXPECT_EQ(reason, "Bad file descriptor");
    std::fclose(readOnly);
    destroy_bitmap(frame);
}

} // namespace
