// Two editors on one file, in real windows: B loads the file, A loads it too,
// edits and saves at Escape; then B's save finds the file changed by another
// program. B does not write over A's level: it keeps its edits in a rescue
// copy and says so, and stays open after Escape, where the next Escape saves
// over A's level on purpose; after a quit signal it ends with status 1, the
// rescue copy kept.
//
// Expected file contents are built here from plain text, independently of the
// level module.
#include "tests/support/window_harness.h"

#include "tests/support/level_records.h"
#include "tests/support/test_files.h"

#include <csignal>
#include <sstream>
#include <sys/stat.h>

namespace {

constexpr int LEVEL_W = 20, LEVEL_H = 15;
const std::string LEVEL_PATH = "two.txt";

std::string levelText(const std::vector<int>& foreground, const char* separator) {
    return foregroundLevelText(LEVEL_W, LEVEL_H, foreground, separator);
}

// The editor window that is not `other`, focused, with the pointer in it as
// waitForEditorWindow leaves it (both windows have the same name).
WindowId secondEditorWindow(EditorProcess* editor, WindowId other) {
    for (int i = 0; i < 100 && stillRunning(editor); i++) {
        std::string out;
        if (runCommand({"xdotool", "search", "--onlyvisible", "--name",
                        std::string("^") + EDITOR_WINDOW_NAME + "$"},
                       2000, &out) == 0) {
            std::istringstream ids(out);
            WindowId id;
            while (ids >> id)
                if (id != other &&
                    runCommand({"xdotool", "windowfocus", "--sync", std::to_string(id)}, 2000) ==
                        0 &&
                    movePointer(id, 600, 440)) {
                    sleepMs(100);
                    return movePointer(id, 590, 430) ? id : 0;
                }
        }
        sleepMs(100);
    }
    return 0;
}

bool focus(WindowId window) {
    return runCommand({"xdotool", "windowfocus", "--sync", std::to_string(window)}, 3000) == 0;
}

struct Ending {
    const char* name;
    int signal; // that asks B to save and quit; 0: Escape
};

const Ending endings[] = {{"EscapeTwice", 0}, {"Terminate", SIGTERM}};

void PrintTo(const Ending& ending, std::ostream* os) {
    *os << ending.name;
}

struct TwoEditors : ::testing::TestWithParam<Ending> {};

TEST_P(TwoEditors, TheSecondSaveDoesNotOverwriteTheFirst) {
    SKIP_WITHOUT_DISPLAY();
    const Ending& ending = GetParam();
    ScratchDir dir;
    ASSERT_TRUE(copyTilesInto(dir.path));
    std::vector<int> start(LEVEL_W * LEVEL_H, 1);
    ASSERT_TRUE(writeFile(dir.file(LEVEL_PATH), levelText(start, "\n")));
    const std::string state = dir.file("state");
    ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
    EditorLaunch launch;
    launch.workDir = dir.path;
    launch.args = {LEVEL_PATH};
    launch.setEnv = {{"XDG_STATE_HOME", state}, pathWithoutXmessage(dir)};

    // B loads and edits cell (2, 1); A loads, edits cell (4, 2) and saves.
    EditorProcess b, a;
    ASSERT_TRUE(startEditor(&b, launch));
    const WindowId windowB = waitForEditorWindow(&b);
    ASSERT_NE(windowB, 0u) << describe(b);
    std::vector<int> tilesB = start, tilesA = start;
    ASSERT_TRUE(clickAt(windowB, 70, 40, 1));
    tilesB[1 * LEVEL_W + 2]++;
    ASSERT_TRUE(startEditor(&a, launch));
    const WindowId windowA = secondEditorWindow(&a, windowB);
    ASSERT_NE(windowA, 0u) << describe(a);
    ASSERT_TRUE(clickAt(windowA, 135, 70, 1));
    tilesA[2 * LEVEL_W + 4]++;
    ASSERT_TRUE(holdKeyUntilExit(&a, "Escape")) << describe(a);
    ASSERT_EQ(a.exitStatus, 0) << describe(a);
    ASSERT_EQ(contentsOf(dir.file(LEVEL_PATH)), levelText(tilesA, " "));

    // B's save: refused, the rescue copy is B's level and A's stays.
    if (ending.signal == 0) {
        ASSERT_TRUE(focus(windowB));
        ASSERT_TRUE(holdKey("Escape", 300));
    } else {
        ASSERT_EQ(kill(b.pid, ending.signal), 0);
    }
    const std::string changed =
        LEVEL_PATH + " was changed by another program since it was loaded; your edits are kept in ";
    ASSERT_TRUE(waitForStderr(&b, changed, 10000)) << describe(b);
    if (ending.signal == 0) {
        sleepMs(300);
        ASSERT_TRUE(stillRunning(&b)) << describe(b);
    } else {
        ASSERT_TRUE(waitForExit(&b, 10000)) << describe(b);
        EXPECT_EQ(b.exitStatus, 1) << describe(b);
    }
    const size_t at = b.err.find(changed) + changed.size();
    const std::string rescue = b.err.substr(at, b.err.find('\n', at) - at - 1);
    EXPECT_EQ(rescue.rfind(state + "/level-editor/two.txt.rescue-", 0), 0u) << b.err;
    EXPECT_EQ(contentsOf(rescue), levelText(tilesB, " "));
    EXPECT_EQ(contentsOf(dir.file(LEVEL_PATH)), levelText(tilesA, " ")) << "A's level was lost";

    // The second Escape saves over A's level on purpose.
    if (ending.signal == 0) {
        ASSERT_TRUE(holdKeyUntilExit(&b, "Escape")) << describe(b);
        EXPECT_EQ(b.exitStatus, 0) << describe(b);
        EXPECT_EQ(contentsOf(dir.file(LEVEL_PATH)), levelText(tilesB, " "));
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, TwoEditors, ::testing::ValuesIn(endings),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
