// The scroll step and the mode step on a scripted timeline.
#include "frame/input_steps.h"
#include "tests/support/input_test_util.h"

#include <gtest/gtest.h>

namespace {

// Runs scrollStep and modeStep on a blank editor whose input is a scripted timeline, then checks
// the view or the mode together with the reads made. A test hands the script over through
// editor.input, calls the step once per frame and compares. The scroll tests pin the sign, the
// size and the limits of the view's movement; the mode tests pin the order of the cycle and the
// wait for C to be let go. The read trace counts as a result too, because each read uses up a part
// of the timeline.
TEST(ScrollStep, EachArrowMovesOnePixelAndOppositesCancel) {
    struct Case {
        std::vector<int> keys;
        int dx, dy;
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{INPUT_KEY_LEFT}, 1, 0},
        {{INPUT_KEY_RIGHT}, -1, 0},
        {{INPUT_KEY_UP}, 0, 1},
        {{INPUT_KEY_DOWN}, 0, -1},
        {{INPUT_KEY_LEFT, INPUT_KEY_RIGHT}, 0, 0},
        {{INPUT_KEY_UP, INPUT_KEY_DOWN}, 0, 0},
        {{INPUT_KEY_LEFT, INPUT_KEY_UP}, 1, 1},
        {{INPUT_KEY_RIGHT, INPUT_KEY_DOWN}, -1, -1},
        {{INPUT_KEY_LEFT, INPUT_KEY_RIGHT, INPUT_KEY_UP, INPUT_KEY_DOWN}, 0, 0},
        {{INPUT_KEY_C, INPUT_KEY_ESC}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "keys held: " << c.keys.size() << ", expected (" << c.dx
                                        << ", " << c.dy << ")");
        // The view starts away from zero, so a step that sets the view instead of adding to it
        // fails: Left must give 7 + 1 = 8, not 1.
        Editor editor = blankEditor(20, 15, Foreground, 7, -3);
        ScriptedInput script;
        editor.input = startScript(script, {{1, INPUT_BUTTON_LEFT, 0, 0, c.keys}});
        scrollStep(editor);
        EXPECT_EQ(editor.viewX, 7 + c.dx);
        EXPECT_EQ(editor.viewY, -3 + c.dy);
        // The four arrows are read once each, in this order, even when the first two already
        // cancel. The script's single moment is also its last, so it lasts through all four reads.
        EXPECT_EQ(readTrace(script), "Left Right Up Down");
    }
}

TEST(ScrollStep, OnePixelPerFrameWithoutLimitInEveryMode) {
    const EditMode modes[] = {Foreground, Background, Throwers, Garbage, Preview};
    for (EditMode mode : modes) {
        Editor editor = blankEditor(20, 15, mode);
        ScriptedInput script;
        editor.input = startScript(script, {{1, 0, 0, 0, {INPUT_KEY_LEFT}}});
        for (int frame = 0; frame < 10; frame++)
            scrollStep(editor);
        EXPECT_EQ(editor.viewX, 10) << editModeLabel(mode);
        // editor.input still points at this script, so restarting it is enough to change the keys.
        // The view carries on from (10, 0): 10 - 700 = -690 and 0 - 700 = -700.
        startScript(script, {{1, 0, 0, 0, {INPUT_KEY_RIGHT, INPUT_KEY_DOWN}}});
        for (int frame = 0; frame < 700; frame++) // the level goes wholly off the screen
            scrollStep(editor);
        EXPECT_EQ(editor.viewX, -690) << editModeLabel(mode);
        EXPECT_EQ(editor.viewY, -700) << editModeLabel(mode);
    }
}

TEST(ScrollStep, ViewStopsAtTheEndsOfItsRange) {
    struct Case {
        int32_t viewX, viewY;
        std::vector<int> keys;
        int32_t expectedX, expectedY;
    };
    // One more step outward from a limit would overflow a signed 32-bit value, while a step inward
    // must still work. Opposite keys have to be summed before the limit applies: taken one by one
    // at INT32_MAX, Left would be stopped and Right would then give INT32_MAX - 1.
    const Case cases[] = {
        {INT32_MAX, INT32_MAX, {INPUT_KEY_LEFT, INPUT_KEY_UP}, INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN, {INPUT_KEY_RIGHT, INPUT_KEY_DOWN}, INT32_MIN, INT32_MIN},
        {INT32_MAX, INT32_MIN, {INPUT_KEY_RIGHT, INPUT_KEY_UP}, INT32_MAX - 1, INT32_MIN + 1},
        // opposite keys still cancel at a limit
        {INT32_MAX,
         INT32_MIN,
         {INPUT_KEY_LEFT, INPUT_KEY_RIGHT, INPUT_KEY_UP, INPUT_KEY_DOWN},
         INT32_MAX,
         INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view (" << c.viewX << ", " << c.viewY << ")");
        Editor editor = blankEditor(20, 15, Foreground, c.viewX, c.viewY);
        ScriptedInput script;
        editor.input = startScript(script, {{1, 0, 0, 0, c.keys}});
        scrollStep(editor);
        EXPECT_EQ(editor.viewX, c.expectedX);
        EXPECT_EQ(editor.viewY, c.expectedY);
    }
}

// Five presses in a row, one a frame, go once round the cycle back to the start.
TEST(ModeStep, EachPressOfCAdvancesTheCycleOnceAndFiveComeBack) {
    const EditMode cycle[] = {Background, Throwers, Garbage, Preview, Foreground};
    Editor editor = blankEditor(20, 15, Foreground);
    ScriptedInput script;
    std::vector<InputMoment> presses;
    // A call reads C until it is up, so three held reads and one released read give the C*4 below.
    // Each call thus uses up exactly one press and leaves the timeline at the start of the next.
    for (int i = 0; i < 5; i++) {
        presses.push_back({3, 0, 0, 0, {INPUT_KEY_C}});
        presses.push_back({1, 0, 0, 0, {}});
    }
    editor.input = startScript(script, presses);
    for (EditMode next : cycle) {
        const EditMode from = editor.mode;
        clearReadLog(script);
        modeStep(editor);
        EXPECT_EQ(editor.mode, next) << editModeLabel(from);
        EXPECT_EQ(readTrace(script), "C*4") << editModeLabel(from);
    }
    clearReadLog(script);
    modeStep(editor); // released: no change
    EXPECT_EQ(editor.mode, Foreground);
    EXPECT_EQ(readTrace(script), "C");
}

TEST(ModeStep, NoPressNoChangeAndOneReadOnly) {
    Editor editor = blankEditor(20, 15, Throwers);
    ScriptedInput script;
    // Other keys and a mouse button are held but C is not, so there is no release to wait for and
    // one read settles it.
    editor.input = startScript(
        script, {{1, INPUT_BUTTON_LEFT, 0, 0, {INPUT_KEY_LEFT, INPUT_KEY_ESC, INPUT_KEY_UP}}});
    modeStep(editor);
    EXPECT_EQ(editor.mode, Throwers);
    EXPECT_EQ(readTrace(script), "C");
}

TEST(ModeStep, LongHoldAdvancesOnceAtTheRelease) {
    Editor editor = blankEditor(20, 15, Garbage);
    ScriptedInput script;
    // held for a while, with everything else pressed and let go meanwhile
    editor.input = startScript(script, {{100000, 0, 0, 0, {INPUT_KEY_C}},
                                        {50, 7, 300, 300, {INPUT_KEY_C, INPUT_KEY_ESC}},
                                        {1, 0, 0, 0, {}}});
    // C stays down through the second moment, so the wait spans both: 100000 + 50 held reads and
    // one released read make 100051. The mode still moves a single step.
    modeStep(editor);
    EXPECT_EQ(editor.mode, Preview);
    EXPECT_EQ(readTrace(script), "C*100051");
    EXPECT_TRUE(scriptAtEnd(script));
}

} // namespace
