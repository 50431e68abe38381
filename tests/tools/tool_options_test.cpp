// --help, --version and unknown options, alike in every tool: run for real in
// an empty directory, which must stay empty (make-tiles and make-levels write
// into the working directory when they do run).
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

namespace {

struct Tool {
    const char* name;
    const char* path;
};

const Tool TOOLS[] = {
    {"level-check", LEVEL_CHECK}, {"level-render", LEVEL_RENDER}, {"level-convert", LEVEL_CONVERT},
    {"make-tiles", MAKE_TILES},   {"make-levels", MAKE_LEVELS},
};

TEST(ToolOptions, HelpPrintsUsageOnStdout) {
    for (const Tool& tool : TOOLS) {
        ScratchDir dir;
        const ToolRun run = runTool(tool.path, {"--help"}, dir.path);
        EXPECT_EQ(run.status, 0) << tool.name;
        EXPECT_EQ(run.out.rfind(std::string("usage: ") + tool.name + " ", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("--version"), std::string::npos) << tool.name;
        EXPECT_EQ(run.err, "") << tool.name;
        EXPECT_EQ(countEntries(dir.path), 0) << tool.name;
    }
}

TEST(ToolOptions, VersionIsTheProjectsVersion) {
    for (const Tool& tool : TOOLS) {
        ScratchDir dir;
        // Also when the option follows a path: the tool does nothing else.
        for (const auto& args : {std::vector<std::string>{"--version"},
                                 std::vector<std::string>{"x.txt", "--version"}}) {
            const ToolRun run = runTool(tool.path, args, dir.path);
            EXPECT_EQ(run.status, 0) << tool.name;
            EXPECT_EQ(run.out, std::string(tool.name) + " " + LEVEL_EDITOR_VERSION + "\n");
            EXPECT_EQ(run.err, "") << tool.name;
            EXPECT_EQ(countEntries(dir.path), 0) << tool.name;
        }
    }
}

TEST(ToolOptions, AnUnknownOptionIsAUsageErrorWithAHint) {
    for (const Tool& tool : TOOLS) {
        ScratchDir dir;
        for (const char* option : {"--verbose", "-h", "--help=all"}) {
            const ToolRun run = runTool(tool.path, {option}, dir.path);
            EXPECT_EQ(run.status, 2) << tool.name << " " << option;
            EXPECT_EQ(run.out, "") << tool.name;
            EXPECT_EQ(run.err, std::string(tool.name) + ": unknown option " + option + "\nTry '" +
                                   tool.name + " --help' for more information.\n");
            EXPECT_EQ(countEntries(dir.path), 0) << tool.name;
        }
    }
}

} // namespace
