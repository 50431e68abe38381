// The message of a failed save names the level, the rescue copy and the places
// tried; a name that could forge a line or drive the terminal is shown quoted.
#include "editor/run_private_place.h"
#include "editor/shutdown.h"
#include "level/new_level.h"
#include "tests/support/saved_environment.h"
#include "tests/support/test_files.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

TEST(SaveMessage, QuotesEveryHostileName) {
    SavedEnvironment environment;
    ScratchDir dir;
    // The level's directory is gone, so the save fails; its name holds a line
    // break and terminal sequences, and so does the rescue copy's.
    const std::string level = "gone\n\x1b[2J/lev\x1b]0;x\x07"
                              "el.txt";
    const std::string levelShown = "'" + dir.path + "/gone\\x0a\\x1b[2J/lev\\x1b]0;x\\x07el.txt'";
    const std::string blocked = dir.file("f\x1b[31m");
    ASSERT_TRUE(writeFile(blocked, "not a directory"));
    const struct {
        const char* name;
        std::string stateHome;
        std::string shown; // what the message must hold after the level's name
        int result;        // of saveOrRescue: 1 rescued, 2 kept nowhere
    } cases[] = {
        {"rescued", dir.file("state"),
         " Your edits are kept in '" + dir.path +
             "/state/level-editor/lev\\x1b]0;x\\x07el.txt.rescue-",
         1},
        {"nowhere to rescue", blocked,
         " No rescue copy could be written either: no private place could be used: '" + dir.path +
             "/f\\x1b[31m' is not a directory",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"XDG_STATE_HOME", "HOME", "TMPDIR"})
            setenv(name, c.stateHome.c_str(), 1);
        reopenRunPrivatePlace(); // the run's place, as a run with this environment has it
        static Editor editor = {};
        editor.level = {};
        ASSERT_EQ(buildDefaultLevel(&editor.level, 2, 2), 0);
        editor.level.levelPath = dir.file(level);
        editor.rescuePath.clear();
        std::string message;
        EXPECT_EQ(saveOrRescue(editor, &message), c.result);
        EXPECT_EQ(message.rfind("Failed to save level to " + levelShown + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(c.shown), std::string::npos) << message;
        EXPECT_EQ(firstUnprintable(message), std::string::npos) << message;
    }
}

} // namespace
