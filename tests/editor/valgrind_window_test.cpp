// One whole run of the editor under valgrind's memcheck in the real window:
// start-up on a sample level, edits in every mode, scrolling, the save at
// Escape and shutdown, with no memory error and no block definitely lost
// (valgrind's --error-exitcode turns any of them into the exit status). No
// suppressions are needed: Allegro and X11 report nothing here either.
#include "tests/support/window_harness.h"

#include <unistd.h>

namespace {

constexpr int HOLD_MS = 400; // frames are slow under valgrind

// The window is mapped before the first frame: under valgrind start-up takes
// seconds more, so wait until a frame with the status text has been presented.
bool framesRunning(WindowId window, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 500) {
        RgbImage shot;
        if (captureWindow(window, &shot, 10000))
            for (int y = 0; y < 30; y++)
                for (int x = 440; x < shot.width; x++)
                    if (shot.at(x, y) == Rgb{255, 255, 255}) return true;
        sleepMs(500);
    }
    return false;
}

TEST(Valgrind, AWholeEditingSessionHasNoMemoryErrors) {
    SKIP_WITHOUT_DISPLAY();
    const char* valgrind = "/usr/bin/valgrind";
    if (access(valgrind, X_OK) != 0) GTEST_SKIP() << "valgrind is not installed";
    ScratchDir dir;
    ASSERT_TRUE(copyTilesInto(dir.path));
    ASSERT_TRUE(copyFile(std::string(LEVELS_DIR) + "/sample.txt", dir.file("sample.txt")));
    ASSERT_TRUE(fileExists(dir.file("sample.txt")));
    const std::string original = readFile(dir.file("sample.txt"));

    EditorLaunch launch;
    launch.workDir = dir.path;
    launch.executable = valgrind;
    // --fair-sched: the frame loop never sleeps, and with valgrind's default
    // scheduling it starves Allegro's input thread, so no key or click arrives.
    launch.args = {"--fair-sched=yes",  "--error-exitcode=99",
                   "--leak-check=full", "--errors-for-leak-kinds=definite",
                   "--num-callers=30",  "--log-file=" + dir.file("valgrind.log"),
                   LEVEL_EDITOR_PATH,   "sample.txt"};
    EditorProcess editor;
    ASSERT_TRUE(startEditor(&editor, launch));
    const WindowId window = waitForEditorWindow(&editor, 90000);
    ASSERT_NE(window, 0u) << describe(editor);
    ASSERT_TRUE(framesRunning(window, 90000)) << describe(editor);

    // Foreground, Background, Throwers, Garbage: one edit each; then Preview and
    // back to Foreground, and a scroll.
    const int buttons[] = {1, 3, 1, 1};
    for (int mode = 0; mode < 4; mode++) {
        ASSERT_TRUE(clickAt(window, 70 + 64 * mode, 40, buttons[mode], HOLD_MS));
        ASSERT_TRUE(holdKey("c", HOLD_MS));
    }
    ASSERT_TRUE(holdKey("c", HOLD_MS));
    ASSERT_TRUE(holdKey("Right", HOLD_MS));
    RgbImage shot;
    ASSERT_TRUE(captureWindow(window, &shot, 30000));
    ASSERT_TRUE(holdKeyUntilExit(&editor, "Escape", 120000)) << describe(editor);

    const std::string log = readFile(dir.file("valgrind.log"));
    EXPECT_EQ(editor.exitStatus, 0) << describe(editor) << "\n--- valgrind ---\n" << log;
    EXPECT_NE(log.find("ERROR SUMMARY: 0 errors from 0 contexts"), std::string::npos) << log;
    ASSERT_TRUE(fileExists(dir.file("sample.txt")));
    const std::string saved = readFile(dir.file("sample.txt"));
    EXPECT_NE(saved, original) << "the edits were not saved";
}

} // namespace
