// A quit request (a signal, the window's close request) through the input seam:
// the frame loop ends at the top of the next frame. (The save after it is the
// program's own, tested in tests/editor/shutdown_test.cpp.)
#include "frame/frame_loop.h"
#include "tests/support/draw_fixture.h"
#include "tests/support/input_test_util.h"

#include <allegro.h>
#include <gtest/gtest.h>

namespace {

class QuitRequest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(ensureHeadlessAllegro(), 0);
        screen = create_bitmap(640, 480); // presentStep copies into it
        ASSERT_NE(screen, nullptr);
        editor = makeDrawEditor(makeTestSheet(), startScript(script, {}));
        ASSERT_NE(editor.backBuffer, nullptr);
        resizeLevel(&editor.level, 20, 15);
    }
    void TearDown() override {
        destroyDrawEditor(&editor);
        if (screen) destroy_bitmap(screen);
        screen = nullptr;
    }
    ScriptedInput script;
    Editor editor;
};

TEST_F(QuitRequest, IsAskedBeforeEscapeAtTheTopOfEveryFrame) {
    struct Case {
        const char* name;
        std::vector<InputMoment> moments;
        const char* trace;
    };
    const Case cases[] = {
        {"a request before the first frame", {{1, 0, 0, 0, {}, true}}, "Quit"},
        {"a request with Escape held", {{1, 0, 0, 0, {INPUT_KEY_ESC}, true}}, "Quit"},
        {"Escape alone", {{1, 0, 0, 0, {INPUT_KEY_ESC}}}, "Quit Esc"},
        {"a request after one frame",
         {{11, 0, 0, 0, {}}, {1, 0, 0, 0, {}, true}},
         "Quit Esc b*2 Left Right Up Down C x y Quit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.input = startScript(script, c.moments);
        runUntilEnd(editor);
        EXPECT_EQ(readTrace(script), c.trace);
    }
}

TEST_F(QuitRequest, ThatComesDuringAFrameLetsTheFrameFinishItsEdit) {
    // The request comes while the left button is held; the release still acts.
    editor.input = startScript(script, {{2, 0, 0, 0, {}},
                                        {3, INPUT_BUTTON_LEFT, DECOY_X, DECOY_Y, {}, true},
                                        {1, 0, 70, 40, {}, true}});
    runUntilEnd(editor);
    EXPECT_EQ(editor.level.foreground[1 * 20 + 2], 1);
    EXPECT_EQ(readTrace(script), "Quit Esc b*4 x y b Left Right Up Down C x y Quit");
    EXPECT_FALSE(script.overran);
}

} // namespace
