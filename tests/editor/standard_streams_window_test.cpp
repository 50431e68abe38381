// The editor started with standard error closed (`2>&-`) or a broken pipe
// (`2>&1 | true`): a start-up failure still ends it, and a failed save still
// leaves its rescue copy and ends with status 1, never hanging in the X
// connection (which a closed descriptor 2 would have become) and never ended
// by SIGPIPE (status 141) for a message nobody reads.
#include "tests/support/window_harness.h"

#include <csignal>
#include <cstdio>
#include <sys/stat.h>

namespace {

struct StreamCase {
    const char* name;
    StandardError standardError;
    bool badSheet; // else the level's save fails at a quit signal
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

struct StandardStreams : testing::TestWithParam<StreamCase> {};

TEST_P(StandardStreams, TheEditorEndsAsItWouldWithThemOpen) {
    SKIP_WITHOUT_DISPLAY();
    const StreamCase& c = GetParam();
    ScratchDir dir;
    const std::string levels = dir.file("levels"), state = dir.file("state");
    ASSERT_EQ(mkdir(levels.c_str(), 0755), 0);
    std::string level = "VORNA 0 0 0 1 1 3 0 ";
    for (int i = 0; i < 600; i++)
        level += "0 ";
    ASSERT_TRUE(writeFile(levels + "/level.txt", level));
    if (c.badSheet) {
        ASSERT_TRUE(writeFile(dir.file("Tiles.bmp"), "not a bitmap"));
    } else {
        ASSERT_TRUE(copyTilesInto(dir.path));
    }
    EditorLaunch launch = editorLaunch(dir.path, {"levels/level.txt"});
    launch.setEnv = {{"XDG_STATE_HOME", state}, pathWithoutXmessage(dir)};
    launch.standardError = c.standardError;
    EditorProcess editor;
    ASSERT_TRUE(startEditor(&editor, launch));
    if (!c.badSheet) {
        ASSERT_NE(waitForEditorWindow(&editor), 0u) << describe(editor);
        ASSERT_EQ(rename(levels.c_str(), dir.file("away").c_str()), 0); // the save fails
        ASSERT_EQ(kill(editor.pid, SIGTERM), 0);
    }
    ASSERT_TRUE(waitForExit(&editor, 15000)) << "the editor hangs\n" << describe(editor);
    EXPECT_EQ(editor.exitStatus, 1) << describe(editor);
    if (c.badSheet) {
        EXPECT_NE(editor.out.find("Failed to load Tiles.bmp. Shutting down..."), std::string::npos)
            << describe(editor);
        return;
    }
    const std::vector<std::string> rescues = [&] {
        std::vector<std::string> paths;
        for (const std::string& name : namesIn(state + "/level-editor"))
            paths.push_back(state + "/level-editor/" + name);
        return paths;
    }();
    ASSERT_EQ(rescues.size(), 1u) << describe(editor);
    EXPECT_EQ(readFile(rescues[0]), level);
    EXPECT_EQ(readFile(dir.file("away/level.txt")), level);
}

const StreamCase streamCases[] = {
    {"ClosedBadSheet", StandardError::Closed, true},
    {"ClosedFailedSave", StandardError::Closed, false},
    {"BrokenPipeBadSheet", StandardError::BrokenPipe, true},
    {"BrokenPipeFailedSave", StandardError::BrokenPipe, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, StandardStreams, testing::ValuesIn(streamCases),
                         [](const testing::TestParamInfo<StreamCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
