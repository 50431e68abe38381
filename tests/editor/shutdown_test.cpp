// The save after a quit request (a signal, the window's close request) never
// goes back to editing while the edits are kept somewhere: status 0 when the
// level was saved, 1 with a rescue copy. When no rescue copy could be written
// either, only a signal ends the run (the close button goes back to editing,
// which the window test NowhereToKeep shows); status 1 and the reasons.
#include "editor/quit_request.h"
#include "editor/run_private_place.h"
#include "editor/shutdown.h"
#include "tests/support/draw_fixture.h"
#include "tests/support/input_test_util.h"
#include "tests/support/level_records.h"
#include "tests/support/saved_environment.h"
#include "tests/support/test_files.h"

#include <allegro.h>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

class SaveAtTheEnd : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(ensureHeadlessAllegro(), 0);
        editor = makeDrawEditor(makeTestSheet(), startScript(script, {}));
        ASSERT_NE(editor.backBuffer, nullptr);
        resizeLevel(&editor.level, 20, 15);
    }
    void TearDown() override { destroyDrawEditor(&editor); }
    ScriptedInput script;
    Editor editor;
};

TEST_F(SaveAtTheEnd, AfterAQuitRequestNeverGoesBackToEditingWhileTheEditsAreKept) {
    SavedEnvironment environment;
    ScratchDir dir;
    const std::string state = dir.file("state"), notADirectory = dir.file("file");
    ASSERT_TRUE(writeFile(notADirectory, "x"));
    // The quit signals' handlers (the close button has none without a display).
    installQuitRequests();
    struct Case {
        const char* name;
        std::string levelPath;
        std::string stateHome; // XDG_STATE_HOME, HOME and TMPDIR all point here
        bool signal;           // a quit signal came (else the close button)
        int status;
        const char* message; // start of what stderr says; "" for nothing
    };
    // The signal cases come last: a signal, once come, is never forgotten.
    const Case cases[] = {
        {"saved", dir.file("level.txt"), state, false, 0, ""},
        {"rescued", dir.file("missing/level.txt"), state, false, 1, "Failed to save level to "},
        {"rescued, by a signal", dir.file("missing/level.txt"), state, true, 1,
         "Failed to save level to "},
        {"kept nowhere, by a signal", dir.file("missing/level.txt"), notADirectory, true, 1,
         "Failed to save level to "},
    };
    editor.level.foreground[7] = 3;
    const std::string expected = canonicalText(editor.level);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"XDG_STATE_HOME", "HOME", "TMPDIR"})
            setenv(name, c.stateHome.c_str(), 1);
        reopenRunPrivatePlace(); // the run's place, as a run with this environment has it
        if (c.signal) raise(SIGUSR1);
        ASSERT_EQ(quitSignalArrived(), c.signal);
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

// A close request is forgotten so that editing can go on; a signal is not.
TEST(QuitRequests, ACloseRequestIsForgottenASignalIsNot) {
    ASSERT_EQ(ensureHeadlessAllegro(), 0);
    installQuitRequests();
    forgetCloseRequest();
    if (!quitSignalArrived()) { // none came before, in another test of this process
        EXPECT_FALSE(quitRequestArrived());
    }
    for (int signal : {SIGQUIT, SIGUSR2, SIGALRM, SIGXFSZ, SIGPWR, SIGRTMIN + 2}) {
        raise(signal); // would end the process with the default action
        EXPECT_TRUE(quitSignalArrived()) << signal;
        forgetCloseRequest();
        EXPECT_TRUE(quitRequestArrived()) << signal;
    }
}

// A new level whose name is taken by a file of an earlier run saves beside it,
// says so on stdout, and keeps saving there.
TEST_F(SaveAtTheEnd, ANewLevelNeverWritesOverAFileOfItsName) {
    ScratchDir dir;
    const std::string earlier = "VORNA an earlier run's level";
    ASSERT_TRUE(writeFile(dir.file("noname.txt"), earlier));
    editor.level.levelPath = dir.file("noname.txt");
    editor.level.foreground[7] = 3;
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "the first save" : "the second save");
        editor.input = startScript(script, {{1, 0, 0, 0, {INPUT_KEY_ESC}, true}});
        testing::internal::CaptureStdout();
        EXPECT_EQ(saveOnExit(editor), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string want = first ? "Saved the new level as " + dir.file("noname-2.txt") +
                                             ": " + dir.file("noname.txt") + " exists.\n"
                                       : "";
        EXPECT_EQ(out, want);
        EXPECT_EQ(editor.level.levelPath, dir.file("noname-2.txt"));
        EXPECT_EQ(readFile(dir.file("noname-2.txt")), canonicalText(editor.level));
        EXPECT_EQ(readFile(dir.file("noname.txt")), earlier);
        editor.level.foreground[7] = 4;
    }
    EXPECT_EQ(countEntries(dir.path), 2);
}

} // namespace
