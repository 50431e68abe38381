// The three status lines: their place 200 pixels left of the buffer's right
// edge, the mode label, the pointer in level space, and that they are drawn
// solid over the grid.
#include "editor/draw_steps.h"
#include "tests/draw/draw_test.h"

#include <climits>

namespace {

class StatusTest : public DrawTest {
  protected:
    // A buffer like frame() holding only the three lines, drawn by hand.
    BITMAP* expectedStatus(const std::string& modeLine, const std::string& mouseLine) {
        BITMAP* expected = create_bitmap(frame()->w, frame()->h);
        clear_bitmap(expected);
        const int x = frame()->w - 200, white = makecol(255, 255, 255);
        textout_ex(expected, font, "C: Change mode", x, 0, white, -1);
        textout_ex(expected, font, modeLine.c_str(), x, 10, white, -1);
        textout_ex(expected, font, mouseLine.c_str(), x, 20, white, -1);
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
