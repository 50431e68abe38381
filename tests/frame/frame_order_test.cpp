// Whole frames as the editor runs them (runFrame, runUntilEnd) on memory
// bitmaps: the mouse step acts in the mode that held at the top of the frame, a
// button held through a change of mode acts in the new one, every wait stops
// the rest of the frame, and Escape is read before a frame starts. Each frame
// ends with the status step's read of the pointer ("x y").
#include "frame/frame_loop.h"
#include "tests/support/draw_fixture.h"
#include "tests/support/input_test_util.h"

#include <gtest/gtest.h>

namespace {

class InputFrame : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(ensureHeadlessAllegro(), 0);
        ASSERT_TRUE(makeHeadlessScreen());
    }
    void TearDown() override {
        destroyDrawEditor(&editor);
        releaseHeadlessScreen();
    }
    // A blank 20 x 15 level in `mode`, with a back buffer and the test sheet for
    // the frame's drawing steps.
    void startEditor(EditMode mode) {
        destroyDrawEditor(&editor);
        editor = blankEditor(20, 15, mode);
        const Editor drawn = makeDrawEditor(makeTestSheet(), nullptr);
        editor.backBuffer = drawn.backBuffer;
        editor.tileSheet = drawn.tileSheet;
        ASSERT_NE(editor.backBuffer, nullptr);
        ASSERT_NE(editor.tileSheet, nullptr);
    }
    Editor editor = {};
};

TEST_F(InputFrame, NothingHeldReadsEachInputOnceInOrder) {
    struct Case {
        EditMode mode;
        const char* trace;
    };
    const Case cases[] = {
        {Foreground, "b*2 Left Right Up Down C x y"}, {Background, "b*2 Left Right Up Down C x y"},
        {Throwers, "b*3 Left Right Up Down C x y"},   {Garbage, "b*3 Left Right Up Down C x y"},
        {Preview, "Left Right Up Down C x y"},
    };
    for (const Case& c : cases) {
        startEditor(c.mode);
        ScriptedInput script;
        editor.input = startScript(script, {});
        runFrame(editor);
        EXPECT_EQ(readTrace(script), c.trace) << editModeLabel(c.mode);
    }
}

TEST_F(InputFrame, FrameThatSwitchesTheModeEditedInTheOldMode) {
    struct Case {
        EditMode mode, next;
    };
    const Case cases[] = {
        {Foreground, Background}, {Background, Throwers}, {Throwers, Garbage}, {Garbage, Preview}};
    for (const Case& c : cases) {
        SCOPED_TRACE(editModeLabel(c.mode));
        startEditor(c.mode);
        ScriptedInput script;
        // left and C go down together; left is let go first, C after the scroll step
        editor.input = startScript(script, {{2, INPUT_BUTTON_LEFT, DECOY_X, DECOY_Y, {INPUT_KEY_C}},
                                            {20, 0, 70, 40, {INPUT_KEY_C}},
                                            {1, 0, 70, 40, {}}});
        runFrame(editor);
        EXPECT_EQ(editor.mode, c.next);
        const int32_t kind = c.mode == Throwers || c.mode == Garbage ? 1 : 0;
        EXPECT_EQ(editor.level.foreground[20 + 2], c.mode == Foreground ? 1 : 0);
        EXPECT_EQ(editor.level.background[20 + 2], c.mode == Background ? 1 : 0);
        EXPECT_EQ(editor.level.throwers.kind[0], c.mode == Throwers ? kind : 0);
        EXPECT_EQ(editor.level.garbage.kind[0], c.mode == Garbage ? kind : 0);
        EXPECT_TRUE(scriptAtEnd(script));
    }
}

TEST_F(InputFrame, ButtonHeldOutOfPreviewActsInTheNextMode) {
    startEditor(Preview);
    ScriptedInput script;
    editor.input = startScript(script, {{8, INPUT_BUTTON_LEFT, DECOY_X, DECOY_Y, {INPUT_KEY_C}},
                                        {5, INPUT_BUTTON_LEFT, DECOY_X, DECOY_Y, {}},
                                        {1, 0, 33, 1, {}}});
    runFrame(editor); // Preview: the button is not read, C's release gives Foreground
    EXPECT_EQ(readTrace(script), "Left Right Up Down C*5 x y");
    EXPECT_EQ(editor.mode, Foreground);
    EXPECT_EQ(editor.level.foreground, TileLayer(300, 0));
    clearReadLog(script);
    runFrame(editor); // still held: acts at its release, in Foreground
    EXPECT_EQ(readTrace(script), "b*3 x y b Left Right Up Down C x y");
    TileLayer expected(300, 0);
    expected[1] = 1;
    EXPECT_EQ(editor.level.foreground, expected);
}

TEST_F(InputFrame, WaitingForAButtonHoldsUpScrollingAndMode) {
    startEditor(Throwers);
    ScriptedInput script;
    // arrows and C are pressed and let go while the right button is held
    editor.input = startScript(
        script, {{5, INPUT_BUTTON_RIGHT, 0, 0, {}},
                 {5, INPUT_BUTTON_RIGHT, 0, 0, {INPUT_KEY_LEFT, INPUT_KEY_UP, INPUT_KEY_C}},
                 {5, INPUT_BUTTON_RIGHT, 0, 0, {}},
                 {1, 0, 0, 0, {}}});
    runFrame(editor);
    EXPECT_EQ(editor.viewX, 0);
    EXPECT_EQ(editor.viewY, 0);
    EXPECT_EQ(editor.mode, Throwers);
    EXPECT_EQ(readTrace(script), "b*16 x y b Left Right Up Down C x y");
}

TEST_F(InputFrame, ArrowsHeldWhileCIsHeldScrollBeforeTheModeWait) {
    startEditor(Foreground);
    ScriptedInput script;
    editor.input = startScript(script, {{6, 0, 0, 0, {INPUT_KEY_LEFT, INPUT_KEY_C}},
                                        {30, 0, 0, 0, {INPUT_KEY_LEFT, INPUT_KEY_UP, INPUT_KEY_C}},
                                        {1, 0, 0, 0, {INPUT_KEY_UP}}});
    runFrame(editor);
    EXPECT_EQ(editor.viewX, 1); // one pixel, however long the mode step waited
    EXPECT_EQ(editor.viewY, 0);
    EXPECT_EQ(editor.mode, Background);
    runFrame(editor);
    EXPECT_EQ(editor.viewX, 1);
    EXPECT_EQ(editor.viewY, 1);
    EXPECT_EQ(editor.mode, Background);
}

// Escape with everything else held from the very first read: the session ends
// before a frame reads anything, so the level saved is the one loaded.
TEST_F(InputFrame, EscapeHeldFromTheFirstReadRunsNoFrame) {
    startEditor(Foreground);
    const Level before = editor.level;
    ScriptedInput script;
    const std::vector<int> allKeys = {INPUT_KEY_ESC,   INPUT_KEY_C,  INPUT_KEY_LEFT,
                                      INPUT_KEY_RIGHT, INPUT_KEY_UP, INPUT_KEY_DOWN};
    // all held for the quit test and the Escape test, then let go at a cell,
    // with Escape still held
    editor.input = startScript(script, {{2, INPUT_BUTTON_LEFT, DECOY_X, DECOY_Y, allKeys},
                                        {1, 0, 70, 40, {INPUT_KEY_ESC}}});
    runUntilEnd(editor);
    EXPECT_EQ(readTrace(script), "Quit Esc");
    EXPECT_EQ(editor.level.foreground, before.foreground);
    EXPECT_EQ(editor.mode, Foreground);
    EXPECT_EQ(editor.viewX, 0);
    EXPECT_EQ(editor.viewY, 0);
}

// Frames run while Escape is up, and the first top of a frame that finds it
// held ends the session: nothing held at that moment is acted on.
TEST_F(InputFrame, FramesRunUntilEscapeIsHeldAtTheTopOfAFrame) {
    startEditor(Foreground);
    ScriptedInput script;
    // C is pressed in the first frame; Escape comes down with C and the left
    // button while the status step reads the pointer
    editor.input = startScript(
        script, {{11, 0, 0, 0, {INPUT_KEY_C}},
                 {1, 0, 0, 0, {}},
                 {1, 0, 70, 40, {}},
                 {1, INPUT_BUTTON_LEFT, 70, 40, {INPUT_KEY_ESC, INPUT_KEY_C, INPUT_KEY_LEFT}}});
    runUntilEnd(editor);
    EXPECT_EQ(readTrace(script), "Quit Esc b*2 Left Right Up Down C*4 x y Quit Esc");
    EXPECT_EQ(editor.mode, Background);
    EXPECT_EQ(editor.viewX, 0);
    EXPECT_EQ(editor.level.foreground, TileLayer(300, 0));
    EXPECT_FALSE(script.overran);
}

} // namespace
