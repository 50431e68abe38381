// Whole frames (runFrame) on memory bitmaps: what the input steps did is what
// the same frame presents. Each frame gets a script of its own; the presented
// picture must equal a frame drawn straight from the state the edits should
// have left, with the pointer where the script left it.
#include "frame/frame_loop.h"
#include "tests/support/draw_fixture.h"
#include "tests/support/input_test_util.h"

#include <allegro.h>
#include <gtest/gtest.h>

namespace {

struct FrameCase {
    const char* name;
    EditMode startMode;
    std::vector<std::vector<InputMoment>> frames; // one script per frame
    EditMode mode;                                // after the last frame
    void (*expect)(Level& level);                 // the edits on a blank 20 x 15 level
    int viewX, viewY;
    int pointerX, pointerY; // where the last frame's script ends
};

std::vector<InputMoment> pressC() {
    return {{8, 0, 0, 0, {INPUT_KEY_C}}, {1, 0, 0, 0, {}}};
}

// Left and C go down together; left is let go at (x, y) first, C after the scroll step.
std::vector<InputMoment> clickAndC(int x, int y) {
    return {{2, INPUT_BUTTON_LEFT, DECOY_X, DECOY_Y, {INPUT_KEY_C}},
            {20, 0, x, y, {INPUT_KEY_C}},
            {1, 0, x, y, {}}};
}

void throwerAt64_32(Level& level) {
    level.throwers.x[0] = 64;
    level.throwers.y[0] = 32;
    level.throwers.kind[0] = 1;
}

void garbageAt64_32(Level& level) {
    level.garbage.x[0] = 64;
    level.garbage.y[0] = 32;
    level.garbage.kind[0] = 1;
}

void foregroundCell22(Level& level) {
    level.foreground[22] = 1;
}

void tileUnderScrolledView(Level& level) {
    level.foreground[0] = 1;
}

const FrameCase frameCases[] = {
    {"C twice, then a left click places a thrower and shows its cross",
     Foreground,
     {pressC(), pressC(), releaseAt(INPUT_BUTTON_LEFT, 70, 40)},
     Throwers,
     throwerAt64_32,
     0,
     0,
     70,
     40},
    {"the switching frame edits throwers but shows the garbage table",
     Throwers,
     {clickAndC(70, 40)},
     Garbage,
     throwerAt64_32,
     0,
     0,
     70,
     40},
    {"the switching frame edits garbage but shows the preview",
     Garbage,
     {clickAndC(70, 40)},
     Preview,
     garbageAt64_32,
     0,
     0,
     70,
     40},
    {"the switching frame edits the foreground but shows the background",
     Foreground,
     {clickAndC(70, 40)},
     Background,
     foregroundCell22,
     0,
     0,
     70,
     40},
    {"arrows scroll, and a click lands under the scrolled view",
     Foreground,
     {{{1, 0, 0, 0, {INPUT_KEY_LEFT, INPUT_KEY_UP}}},
      {{1, 0, 0, 0, {INPUT_KEY_LEFT, INPUT_KEY_UP}}},
      releaseAt(INPUT_BUTTON_LEFT, 3, 3)},
     Foreground,
     tileUnderScrolledView,
     2,
     2,
     3,
     3},
};

class InputFrameDrawn : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(ensureHeadlessAllegro(), 0);
        ASSERT_TRUE(makeHeadlessScreen());
    }
    void TearDown() override { releaseHeadlessScreen(); }
};

TEST_F(InputFrameDrawn, PresentedFrameShowsTheStateTheInputLeft) {
    for (const FrameCase& c : frameCases) {
        SCOPED_TRACE(c.name);
        ScriptedInput script;
        Editor editor = makeDrawEditor(makeTestSheet(), startScript(script, {}));
        ASSERT_NE(editor.backBuffer, nullptr);
        resizeLevel(&editor.level, 20, 15);
        editor.mode = c.startMode;
        for (const std::vector<InputMoment>& frame : c.frames) {
            editor.input = startScript(script, frame);
            runFrame(editor);
            EXPECT_TRUE(scriptAtEnd(script));
            EXPECT_FALSE(script.overran);
        }

        StillPointer pointer;
        initStillPointer(&pointer, c.pointerX, c.pointerY);
        Editor expected = makeDrawEditor(makeTestSheet(), &pointer.source);
        ASSERT_NE(expected.backBuffer, nullptr);
        resizeLevel(&expected.level, 20, 15);
        c.expect(expected.level);
        expected.mode = c.mode;
        expected.viewX = c.viewX;
        expected.viewY = c.viewY;
        EXPECT_EQ(editor.mode, c.mode);
        EXPECT_EQ(editor.viewX, c.viewX);
        EXPECT_EQ(editor.viewY, c.viewY);
        EXPECT_EQ(editor.level.foreground, expected.level.foreground);
        EXPECT_EQ(editor.level.background, expected.level.background);
        EXPECT_EQ(tableDifference(editor.level.throwers, expected.level.throwers), "");
        EXPECT_EQ(tableDifference(editor.level.garbage, expected.level.garbage), "");

        drawFrame(expected);
        EXPECT_EQ(frameDifference(screen, expected.backBuffer), "");
        destroyDrawEditor(&expected);
        destroyDrawEditor(&editor);
    }
}

TEST_F(InputFrameDrawn, CrossAppearsInTheFrameThatPlacedIt) {
    ScriptedInput script;
    Editor editor = makeDrawEditor(makeTestSheet(), startScript(script, {}));
    ASSERT_NE(editor.backBuffer, nullptr);
    resizeLevel(&editor.level, 20, 15);
    editor.mode = Throwers;
    editor.input = startScript(script, {});
    runFrame(editor);
    EXPECT_EQ(pixelRgb(screen, 80, 48), BLACK);
    editor.input = startScript(script, releaseAt(INPUT_BUTTON_LEFT, 70, 40));
    runFrame(editor);
    // the cross's two lines meet at the cell's (16, 16); its ends are 5 pixels out
    EXPECT_EQ(pixelRgb(screen, 80, 48), WHITE);
    EXPECT_EQ(pixelRgb(screen, 75, 43), WHITE);
    EXPECT_EQ(pixelRgb(screen, 85, 43), WHITE);
    EXPECT_EQ(pixelRgb(screen, 75, 53), WHITE);
    EXPECT_EQ(pixelRgb(screen, 80, 43), BLACK);
    destroyDrawEditor(&editor);
}

} // namespace
