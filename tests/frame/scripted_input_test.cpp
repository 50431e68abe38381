// The scripted timeline itself: each read uses up one read of the current
// moment, the last moment lasts, and a wait that never ends fails the test
// instead of hanging it.
#include "tests/support/scripted_input.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(ScriptedInput, EveryKindOfReadUsesUpTheCurrentMoment) {
    ScriptedInput script;
    const InputSource* in = startScript(script, {{2, INPUT_BUTTON_LEFT, 1, 2, {INPUT_KEY_C}},
                                                 {1, INPUT_BUTTON_RIGHT, 3, 4, {}},
                                                 {1, 0, 5, 6, {INPUT_KEY_UP}}});
    EXPECT_EQ(in->mouseButtons(in->context), INPUT_BUTTON_LEFT);
    EXPECT_TRUE(in->keyHeld(in->context, INPUT_KEY_C));
    EXPECT_EQ(in->mouseX(in->context), 3); // second moment, one read long
    EXPECT_EQ(in->mouseY(in->context), 6);
    EXPECT_TRUE(scriptAtEnd(script));
    for (int i = 0; i < 5; i++) { // the last moment lasts for ever
        EXPECT_TRUE(in->keyHeld(in->context, INPUT_KEY_UP));
        EXPECT_FALSE(in->keyHeld(in->context, INPUT_KEY_C));
        EXPECT_EQ(in->mouseButtons(in->context), 0);
    }
    EXPECT_EQ(readTrace(script), "b C x y Up C b Up C b Up C b Up C b Up C b");
    EXPECT_EQ(readCount(script, READ_BUTTONS), 6);
    EXPECT_FALSE(script.overran);
}

TEST(ScriptedInput, EmptyScriptHoldsNothing) {
    ScriptedInput script;
    const InputSource* in = startScript(script, {});
    EXPECT_EQ(in->mouseButtons(in->context), 0);
    EXPECT_FALSE(in->keyHeld(in->context, INPUT_KEY_ESC));
    EXPECT_EQ(in->mouseX(in->context), 0);
    EXPECT_EQ(readTrace(script), "b Esc x");
}

TEST(ScriptedInput, TraceWritesRunsOfEqualReadsOnce) {
    ScriptedInput script;
    const InputSource* in = startScript(script, {});
    for (int i = 0; i < 4; i++)
        in->mouseButtons(in->context);
    in->keyHeld(in->context, 30);
    in->keyHeld(in->context, 30);
    in->keyHeld(in->context, INPUT_KEY_LEFT);
    EXPECT_EQ(readTrace(script), "b*4 key30*2 Left");
    clearReadLog(script);
    EXPECT_EQ(readTrace(script), "");
}

long readsOfEndlessWait(ScriptedInput& script) {
    const InputSource* in = startScript(script, {{1, INPUT_BUTTON_LEFT, 0, 0, {}}}, 50);
    while (in->mouseButtons(in->context) & INPUT_BUTTON_LEFT) {
    }
    return readCount(script, READ_BUTTONS);
}

TEST(ScriptedInput, WaitThatNeverEndsFailsTheTestAndEnds) {
    static ScriptedInput script; // the failure check's statement sees statics only
    static long reads = 0;
    EXPECT_NONFATAL_FAILURE(reads = readsOfEndlessWait(script), "exceeds the budget of 50");
    EXPECT_TRUE(script.overran);
    EXPECT_EQ(reads, 51); // the read past the budget answers "nothing held"
}

} // namespace
