// The editor's messages about the places it keeps a level, in the real window,
// for a name with a newline that forges a line, a colour escape and a byte that
// is not UTF-8: a save that fails and the rescue copy it leaves, a crash and its
// rescue copy, and a crash with no private place to be had. These are the rows
// of the table of named messages (tests/tools/hostile_names_test.cpp) that need
// a window (the tile sheet's places are a row of sheet_place_window_test.cpp);
// each shows the names quoted, and no raw byte of them reaches the output.
#include "tests/support/window_harness.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string FORGER = "x.txt: ok\nforged\x1b[31m\xff.txt";
const std::string FORGER_INSIDE = "x.txt: ok\\x0aforged\\x1b[31m\\xff.txt"; // shown, unquoted

enum class End { RemoveTheDirectoryAndTerminate, Crash };

TEST(HostileNamesWindow, TheEditorQuotesThePlacesItKeepsTheLevelIn) {
    SKIP_WITHOUT_DISPLAY();
    const rlimit noCore = {0, 0}; // the editor inherits it: a crash leaves no core file
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
    const std::string level = FORGER + "-dir/" + FORGER; // as the editor is given it
    const std::string levelShown = "'" + FORGER_INSIDE + "-dir/" + FORGER_INSIDE + "'";
    const std::string rescueShown =
        "/" + FORGER_INSIDE + "-state/level-editor/" + FORGER_INSIDE + ".rescue-";
    struct Case {
        const char* what;
        End end;
        bool stateIsAFile; // XDG_STATE_HOME, HOME and TMPDIR: no private place
        int status;
        std::vector<std::string> shown; // each somewhere in stdout and stderr
    };
    const Case cases[] = {
        {"a save that fails, and its rescue copy",
         End::RemoveTheDirectoryAndTerminate,
         false,
         1,
         {"Failed to save level to " + levelShown + ": ", "Your edits are kept in '", rescueShown}},
        {"a crash, and its rescue copy",
         End::Crash,
         false,
         128 + SIGSEGV,
         {"The editor crashed (SIGSEGV). Your edits are kept in '", rescueShown}},
        {"a crash with no private place",
         End::Crash,
         true,
         128 + SIGSEGV,
         {"The editor crashed (SIGSEGV). No copy of the level could be kept: '",
          "/" + FORGER_INSIDE + "-state' is not a directory; '"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        ASSERT_EQ(mkdir(dir.file(FORGER + "-dir").c_str(), 0755), 0);
        ASSERT_TRUE(copyFile(std::string(LEVELS_DIR) + "/sample.txt", dir.file(level)));
        const std::string state = dir.file(FORGER + "-state");
        EditorLaunch launch = editorLaunch(dir.path, {level});
        launch.setEnv = {pathWithoutXmessage(dir),
                         {"HOME", dir.file(FORGER + "-home")},
                         {"XDG_STATE_HOME", state}};
        if (c.stateIsAFile) {
            ASSERT_TRUE(writeFile(state, "not a directory"));
            launch.setEnv = {pathWithoutXmessage(dir),
                             {"HOME", state},
                             {"XDG_STATE_HOME", state},
                             {"TMPDIR", state}};
        }
        EditorProcess editor;
        ASSERT_TRUE(startEditor(&editor, launch)) << describe(editor);
        ASSERT_NE(waitForEditorWindow(&editor), 0u) << describe(editor);

        if (c.end == End::RemoveTheDirectoryAndTerminate) {
            ASSERT_EQ(unlink(dir.file(level).c_str()), 0);
            ASSERT_EQ(rmdir(dir.file(FORGER + "-dir").c_str()), 0);
            ASSERT_EQ(kill(editor.pid, SIGTERM), 0);
        } else {
            ASSERT_EQ(kill(editor.pid, SIGSEGV), 0);
        }
        ASSERT_TRUE(waitForExit(&editor, 10000)) << describe(editor);
        EXPECT_EQ(editor.exitStatus, c.status) << describe(editor);

        const std::string all = editor.out + editor.err;
        for (const std::string& shown : c.shown)
            EXPECT_NE(all.find(shown), std::string::npos)
                << "expected within: " << shown << "\n  got: " << all;
        EXPECT_EQ(firstUnprintable(all), std::string::npos) << all;
        EXPECT_EQ(all.find("\nforged"), std::string::npos) << all;
    }
}

} // namespace
