// The three status lines: their place 200 pixels left of the buffer's right
// edge, the mode label, the pointer in level space, and that they are drawn
// solid over the grid.
#include "frame/draw_steps.h"
#include "tests/support/draw_test.h"

#include <allegro/internal/aintern.h>
#include <climits>

namespace {

// The built-in font's own bitmap of character c: 8 x 8, one byte a row, the
// leftmost pixel in the top bit. Null when the font has no such glyph.
const FONT_GLYPH* glyphOf(char c) {
    for (auto* range = static_cast<const FONT_MONO_DATA*>(font->data); range; range = range->next)
        if (c >= range->begin && c < range->end) return range->glyphs[c - range->begin];
    return nullptr;
}

// Lights the pixels of text in white, glyph by glyph, 8 pixels a character,
// from the top left corner (x, y): the text as the font's bitmaps say it looks,
// without Allegro's text output.
void putText(BITMAP* bmp, const std::string& text, int x, int y) {
    for (size_t i = 0; i < text.size(); i++) {
        const FONT_GLYPH* glyph = glyphOf(text[i]);
        ASSERT_NE(glyph, nullptr) << "no glyph for '" << text[i] << "'";
        ASSERT_EQ(glyph->w, 8);
        ASSERT_EQ(glyph->h, 8);
        for (int row = 0; row < 8; row++)
            for (int column = 0; column < 8; column++)
                if (glyph->dat[row] & (0x80 >> column))
                    putpixel(bmp, x + 8 * int(i) + column, y + row, makecol(255, 255, 255));
    }
}

class StatusTest : public DrawTest {
  protected:
    void SetUp() override {
        DrawTest::SetUp();
        ASSERT_TRUE(is_mono_font(font)) << "the glyphs are read as the 8 x 8 mono font";
    }
    // A buffer like frame() holding only the three lines, 200 pixels left of
    // its right edge and 10 pixels apart.
    BITMAP* expectedStatus(const std::string& modeLine, const std::string& mouseLine) {
        BITMAP* expected = create_bitmap(frame()->w, frame()->h);
        clear_bitmap(expected);
        const int x = frame()->w - 200;
        putText(expected, "C: Change mode", x, 0);
        putText(expected, modeLine, x, 10);
        putText(expected, mouseLine, x, 20);
        return expected;
    }
};

TEST_F(StatusTest, ModeLabelAndPointerInLevelSpace) {
    struct Case {
        EditMode mode;
        int pointerX, pointerY;
        int32_t viewX, viewY;
        const char *modeLine, *mouseLine;
    };
    const Case cases[] = {
        {Foreground, 100, 50, -20, 10, "Active mode: Foreground", "Mouse at: (120|40)"},
        {Background, 0, 0, 0, 0, "Active mode: Background", "Mouse at: (0|0)"},
        {Throwers, 5, 7, 300, 400, "Active mode: Throwers", "Mouse at: (-295|-393)"},
        {Garbage, 639, 479, 0, 0, "Active mode: Garbage", "Mouse at: (639|479)"},
        {Preview, 639, 0, INT32_MIN, INT32_MAX, "Active mode: Preview",
         "Mouse at: (2147484287|-2147483647)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mouseLine);
        clear_bitmap(frame());
        editor.mode = test.mode;
        pointer.x = test.pointerX;
        pointer.y = test.pointerY;
        editor.viewX = test.viewX;
        editor.viewY = test.viewY;
        statusStep(editor);
        BITMAP* expected = expectedStatus(test.modeLine, test.mouseLine);
        EXPECT_EQ(frameDifference(frame(), expected), "");
        destroy_bitmap(expected);
    }
}

TEST_F(StatusTest, PlacedByTheBuffersWidth) {
    destroy_bitmap(editor.backBuffer);
    editor.backBuffer = create_bitmap(300, 40);
    clear_bitmap(editor.backBuffer);
    pointer.x = 3;
    pointer.y = 4;
    statusStep(editor);
    BITMAP* expected = expectedStatus("Active mode: Foreground", "Mouse at: (3|4)");
    EXPECT_EQ(frameDifference(frame(), expected), "");
    destroy_bitmap(expected);
}

// A wide level at the top of the window puts grid lines under the text; every
// pixel of the text is plain white, not blended.
TEST_F(StatusTest, TextLiesSolidOverTheGrid) {
    resizeLevel(&editor.level, 20, 1);
    editor.viewX = 0;
    editor.viewY = 0;
    pointer.x = 10;
    pointer.y = 20;
    drawFrame(editor);
    BITMAP* expected = expectedStatus("Active mode: Foreground", "Mouse at: (10|20)");
    int textPixels = 0, onGridLines = 0;
    for (int y = 0; y < 30; y++) {
        for (int x = 440; x < 640; x++) {
            if (pixelRgb(expected, x, y) != WHITE) continue;
            textPixels++;
            onGridLines += y == 0 || x % 32 == 0;
            EXPECT_EQ(pixelRgb(frame(), x, y), WHITE) << x << ", " << y;
        }
    }
    EXPECT_GT(textPixels, 100);
    EXPECT_GT(onGridLines, 10) << "the text should cross grid lines";
    destroy_bitmap(expected);
}

} // namespace
