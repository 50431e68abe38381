// The input steps in frame order: the mouse step acts in the mode that held at
// the top of the frame, a button held through a change of mode acts in the new
// one, and every wait stops the rest of the frame.
#include "editor/input_steps.h"
#include "tests/input/input_test_util.h"

#include <gtest/gtest.h>

namespace {

TEST(InputFrame, NothingHeldReadsEachInputOnceInOrder) {
    struct Case {
        EditMode mode;
        const char* trace;
    };
    const Case cases[] = {
        {Foreground, "b*2 Left Right Up Down C"}, {Background, "b*2 Left Right Up Down C"},
        {Throwers, "b*3 Left Right Up Down C"},   {Garbage, "b*3 Left Right Up Down C"},
        {Preview, "Left Right Up Down C"},
    };
    for (const Case& c : cases) {
        Editor editor = blankEditor(20, 15, c.mode);
        ScriptedInput script;
        editor.input = startScript(script, {});
        runInputSteps(editor);
        EXPECT_EQ(readTrace(script), c.trace) << editModeLabel(c.mode);
    }
}

TEST(InputFrame, FrameThatSwitchesTheModeEditedInTheOldMode) {
    struct Case {
        EditMode mode, next;
    };
    const Case cases[] = {
        {Foreground, Background}, {Background, Throwers}, {Throwers, Garbage}, {Garbage, Preview}};
    for (const Case& c : cases) {
        SCOPED_TRACE(editModeLabel(c.mode));
        Editor editor = blankEditor(20, 15, c.mode);
        ScriptedInput script;
        // left and C go down together; left is let go first, C after the scroll step
        editor.input = startScript(script, {{2, INPUT_BUTTON_LEFT, DECOY_X, DECOY_Y, {INPUT_KEY_C}},
                                            {20, 0, 70, 40, {INPUT_KEY_C}},
                                            {1, 0, 70, 40, {}}});
        runInputSteps(editor);
        EXPECT_EQ(editor.mode, c.next);
        const int32_t kind = c.mode == Throwers || c.mode == Garbage ? 1 : 0;
        EXPECT_EQ(editor.level.foreground[20 + 2], c.mode == Foreground ? 1 : 0);
        EXPECT_EQ(editor.level.background[20 + 2], c.mode == Background ? 1 : 0);
        EXPECT_EQ(editor.level.throwers.kind[0], c.mode == Throwers ? kind : 0);
        EXPECT_EQ(editor.level.garbage.kind[0], c.mode == Garbage ? kind : 0);
        EXPECT_TRUE(scriptAtEnd(script));
    }
}

TEST(InputFrame, ButtonHeldOutOfPreviewActsInTheNextMode) {
    Editor editor = blankEditor(20, 15, Preview);
    ScriptedInput script;
    editor.input = startScript(script, {{8, INPUT_BUTTON_LEFT, DECOY_X, DECOY_Y, {INPUT_KEY_C}},
                                        {3, INPUT_BUTTON_LEFT, DECOY_X, DECOY_Y, {}},
                                        {1, 0, 33, 1, {}}});
    runInputSteps(editor); // Preview: the button is not read, C's release gives Foreground
    EXPECT_EQ(readTrace(script), "Left Right Up Down C*5");
    EXPECT_EQ(editor.mode, Foreground);
    EXPECT_EQ(editor.level.foreground, TileLayer(300, 0));
    clearReadLog(script);
    runInputSteps(editor); // still held: acts at its release, in Foreground
    EXPECT_EQ(readTrace(script), "b*3 x y b Left Right Up Down C");
    TileLayer expected(300, 0);
    expected[1] = 1;
    EXPECT_EQ(editor.level.foreground, expected);
}

TEST(InputFrame, WaitingForAButtonHoldsUpScrollingAndMode) {
    Editor editor = blankEditor(20, 15, Throwers);
    ScriptedInput script;
    // arrows and C are pressed and let go while the right button is held
    editor.input = startScript(
        script, {{5, INPUT_BUTTON_RIGHT, 0, 0, {}},
                 {5, INPUT_BUTTON_RIGHT, 0, 0, {INPUT_KEY_LEFT, INPUT_KEY_UP, INPUT_KEY_C}},
                 {5, INPUT_BUTTON_RIGHT, 0, 0, {}},
                 {1, 0, 0, 0, {}}});
    runInputSteps(editor);
    EXPECT_EQ(editor.viewX, 0);
    EXPECT_EQ(editor.viewY, 0);
    EXPECT_EQ(editor.mode, Throwers);
    EXPECT_EQ(readTrace(script), "b*16 x y b Left Right Up Down C");
}

TEST(InputFrame, ArrowsHeldWhileCIsHeldScrollBeforeTheModeWait) {
    Editor editor = blankEditor(20, 15, Foreground);
    ScriptedInput script;
    editor.input = startScript(script, {{6, 0, 0, 0, {INPUT_KEY_LEFT, INPUT_KEY_C}},
                                        {30, 0, 0, 0, {INPUT_KEY_LEFT, INPUT_KEY_UP, INPUT_KEY_C}},
                                        {1, 0, 0, 0, {INPUT_KEY_UP}}});
    runInputSteps(editor);
    EXPECT_EQ(editor.viewX, 1); // one pixel, however long the mode step waited
    EXPECT_EQ(editor.viewY, 0);
    EXPECT_EQ(editor.mode, Background);
    runInputSteps(editor);
    EXPECT_EQ(editor.viewX, 1);
    EXPECT_EQ(editor.viewY, 1);
    EXPECT_EQ(editor.mode, Background);
}

} // namespace
