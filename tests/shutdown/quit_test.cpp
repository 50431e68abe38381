// A quit request (a signal, the window's close request) through the input seam:
// the frame loop ends at the top of the next frame, and the save at the end
// never goes back to editing: status 0 when the level was saved, 1 with a rescue
// copy (or a message saying there is none) when it was not.
#include "editor/shutdown.h"
#include "frame/frame_loop.h"
#include "tests/shutdown/saved_environment.h"
#include "tests/support/draw_fixture.h"
#include "tests/support/input_test_util.h"
#include "tests/support/level_records.h"
#include "tests/support/test_files.h"

#include <allegro.h>
#include <cstdlib>
#include <filesystem>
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

TEST_F(QuitRequest, SaveAfterItNeverGoesBackToEditing) {
    SavedEnvironment environment;
    ScratchDir dir;
    const std::string state = dir.file("state"), notADirectory = dir.file("file");
    ASSERT_TRUE(writeFile(notADirectory, "x"));
    struct Case {
        const char* name;
        std::string levelPath;
        std::string stateHome; // XDG_STATE_HOME, HOME and TMPDIR all point here
        int status;
        const char* message; // start of what stderr says; "" for nothing
    };
    const Case cases[] = {
        {"saved", dir.file("level.txt"), state, 0, ""},
        {"rescued", dir.file("missing/level.txt"), state, 1, "Failed to save level to "},
        {"neither", dir.file("missing/level.txt"), notADirectory, 1, "Failed to save level to "},
    };
    editor.level.foreground[7] = 3;
    const std::string expected = canonicalText(editor.level);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"XDG_STATE_HOME", "HOME", "TMPDIR"})
            setenv(name, c.stateHome.c_str(), 1);
        editor.level.levelPath = c.levelPath;
        editor.rescuePath.clear();
        editor.input = startScript(script, {{1, 0, 0, 0, {INPUT_KEY_ESC}, true}});
        testing::internal::CaptureStderr();
        const int status = saveOnExit(editor);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(readTrace(script), c.status == 0 ? "" : "Quit") << "editing went on";
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        if (c.status == 0) {
            EXPECT_EQ(readFile(c.levelPath), expected);
            EXPECT_EQ(err, "");
        } else if (c.stateHome == state) {
            const std::string kept = "Your edits are kept in " + editor.rescuePath + ".\n";
            ASSERT_FALSE(editor.rescuePath.empty());
            EXPECT_EQ(err.substr(err.size() - std::min(err.size(), kept.size())), kept) << err;
            EXPECT_EQ(readFile(editor.rescuePath), expected);
        } else {
            EXPECT_TRUE(editor.rescuePath.empty());
            EXPECT_NE(err.find("No rescue copy could be written either: "), std::string::npos)
                << err;
        }
    }
}

} // namespace
