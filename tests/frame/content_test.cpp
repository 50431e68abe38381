// What each mode's content step draws, that markers lie over tiles, and that the frame after a mode
// change shows the new mode and label.
#include "frame/draw_steps.h"
#include "tests/support/draw_test.h"

namespace {

class ContentTest : public DrawTest {
  protected:
    // A 6 x 4 level at view (0, 0): background tile 1 in cell (0, 0), foreground
    // tile 2 in cell (3, 0), foreground tiles 3 and 4 in cells (0, 3) and (3, 3)
    // under a cross at (0, 96) and the garbage number 7 at (96, 96).
    void SetUp() override {
        DrawTest::SetUp();
        resizeLevel(&editor.level, 6, 4);
        editor.level.background[0] = 1;
        editor.level.foreground[3] = 2;
        editor.level.foreground[18] = 3;
        editor.level.foreground[21] = 4;
        editor.level.throwers.x[0] = 0;
        editor.level.throwers.y[0] = 96;
        editor.level.throwers.kind[0] = 1;
        editor.level.garbage.x[0] = 96;
        editor.level.garbage.y[0] = 96;
        editor.level.garbage.kind[0] = 7;
    }

    static int whiteIn(BITMAP* bmp, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                n += pixelRgb(bmp, x, y) == WHITE;
        return n;
    }

    struct Seen {
        bool background, foreground, throwers, garbage;
    };
    void expectContent(const Seen& want) {
        EXPECT_EQ(pixelRgb(frame(), 10, 10), want.background ? tileRgb(1) : BLACK);
        EXPECT_EQ(pixelRgb(frame(), 110, 10), want.foreground ? tileRgb(2) : BLACK);
        EXPECT_EQ(pixelRgb(frame(), 40, 140), want.foreground ? tileRgb(3) : BLACK);
        // The cross's centre, over tile 3 where both are drawn.
        EXPECT_EQ(pixelRgb(frame(), 16, 112), want.throwers     ? WHITE
                                              : want.foreground ? tileRgb(3)
                                                                : BLACK);
        // The garbage number's 8 x 8 cell, over tile 4 where both are drawn.
        EXPECT_EQ(whiteIn(frame(), 112, 112, 119, 119) > 0, want.garbage);
        if (want.foreground && !want.garbage) {
            EXPECT_EQ(regionMismatch(frame(), 112, 112, 119, 119, tileRgb(4)), "");
        }
    }
};

TEST_F(ContentTest, EachModeDrawsItsOwnContent) {
    struct Case {
        EditMode mode;
        Seen seen;
    };
    const Case cases[] = {
        {Foreground, {false, true, false, false}}, {Background, {true, false, false, false}},
        {Throwers, {false, false, true, false}},   {Garbage, {false, false, false, true}},
        {Preview, {true, true, true, true}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(editModeLabel(test.mode));
        clear_bitmap(frame());
        editor.mode = test.mode;
        contentStep(editor);
        expectContent(test.seen);
    }
}

// Nothing carries from one frame to the next: the frame drawn after the mode
// changes from Garbage to Preview already shows everything and says "Preview".
TEST_F(ContentTest, FrameAfterAModeChangeShowsTheNewMode) {
    BITMAP* window = create_bitmap(640, 480);
    ASSERT_NE(window, nullptr);
    BITMAP* const headlessScreen = screen;
    screen = window; // the present step copies here
    editor.mode = Garbage;
    drawFrame(editor);
    presentStep(editor);
    EXPECT_EQ(regionMismatch(frame(), 0, 0, 639, 479, BLACK), "") << "present clears the buffer";
    EXPECT_GT(whiteIn(window, 112, 112, 119, 119), 0) << "the presented frame showed the garbage";
    EXPECT_EQ(pixelRgb(window, 10, 10), BLACK) << "and no tiles";

    editor.mode = Preview;
    drawFrame(editor);
    expectContent({true, true, true, true});
    BITMAP* label = create_bitmap(640, 480);
    clear_bitmap(label);
    textout_ex(label, font, "Active mode: Preview", 440, 10, makecol(255, 255, 255), -1);
    EXPECT_EQ(regionMismatch(frame(), 440, 10, 639, 17,
                             [&](int x, int y) { return pixelRgb(label, x, y); }),
              "");
    destroy_bitmap(label);
    screen = headlessScreen;
    destroy_bitmap(window);
}

} // namespace
