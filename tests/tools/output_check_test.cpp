// A tool never writes over its own inputs: outputIsAnInput on its own, and
// level-render run as a real process with its output on its level or its sheet,
// named directly, through another spelling, a hard link or a symbolic link; and
// an output that is a device node or a symbolic link is written where it leads.
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"
#include "tools/common/output_check.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const std::string LEVEL_RENDER_PATH = LEVEL_RENDER;

// A directory with a level, a sheet and the other names the cases point at.
struct Inputs {
    ScratchDir dir;
    std::string level, sheet;
    bool made = false;
    Inputs() {
        made = copyFile(std::string(SOURCE_DIR) + "/levels/small.txt", dir.file("level.txt")) &&
               copyFile(std::string(SOURCE_DIR) + "/Tiles.bmp", dir.file("Tiles.bmp")) &&
               writeFile(dir.file("other.png"), "an older image\n") &&
               mkdir(dir.file("sub").c_str(), 0755) == 0 &&
               link(dir.file("level.txt").c_str(), dir.file("hard-link.txt").c_str()) == 0 &&
               symlink("Tiles.bmp", dir.file("sheet-link.png").c_str()) == 0 &&
               symlink("level.txt", dir.file("level-link.txt").c_str()) == 0;
        level = readFile(dir.file("level.txt"));
        sheet = readFile(dir.file("Tiles.bmp"));
    }
};

TEST(OutputCheck, FindsTheSameFileWhateverItsName) {
    Inputs in;
    ASSERT_TRUE(in.made);
    const std::string level = in.dir.file("level.txt"), sheet = in.dir.file("Tiles.bmp");
    const char* const inputs[] = {level.c_str(), sheet.c_str()};
    struct Case {
        std::string out;
        const std::string* sameAs; // null: not an input
    };
    const Case cases[] = {
        {level, &level},
        {in.dir.file("sub/../level.txt"), &level},
        {in.dir.file("hard-link.txt"), &level},
        {in.dir.file("level-link.txt"), &level},
        {in.dir.file("sheet-link.png"), &sheet},
        {sheet, &sheet},
        {in.dir.file("other.png"), nullptr},       // another file
        {in.dir.file("new.png"), nullptr},         // nothing there yet
        {in.dir.file("missing/new.png"), nullptr}, // the write reports this one
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(outputIsAnInput(c.out.c_str(), inputs, 2, &reason), c.sameAs ? 1 : 0) << c.out;
        EXPECT_EQ(reason, c.sameAs ? c.out + " is the same file as " + *c.sameAs : "") << c.out;
    }
    // An input that is not there is passed over; no reason is asked for.
    const std::string gone = in.dir.file("gone.txt");
    const char* const some[] = {gone.c_str(), level.c_str()};
    EXPECT_EQ(outputIsAnInput(in.dir.file("hard-link.txt").c_str(), some, 2, nullptr), 1);
    EXPECT_EQ(outputIsAnInput(in.dir.file("hard-link.txt").c_str(), some, 1, nullptr), 0);
}

TEST(OutputCheck, LevelRenderRefusesToWriteOverItsLevelOrItsSheet) {
    Inputs in;
    ASSERT_TRUE(in.made);
    // The image is a PNG, so the output that could be an input is named .png:
    // a hard link to the level here. Other names are refused before anything.
    ASSERT_EQ(link(in.dir.file("level.txt").c_str(), in.dir.file("hard-link.png").c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string refused = "level-render: will not write over an input: ";
    const auto notPng = [](const std::string& name) {
        return "level-render: the output is written as a PNG, so its name ends in .png: " + name +
               " does not\nTry 'level-render --help' for more information.\n";
    };
    const Case cases[] = {
        {{"level.txt", "level.txt", "--tiles", "Tiles.bmp"}, 2, notPng("level.txt")},
        {{"level.txt", "Tiles.bmp"}, 2, notPng("Tiles.bmp")},
        {{"level.txt", "hard-link.png"},
         1,
         refused + "hard-link.png is the same file as level.txt\n"},
        {{"level-link.txt", "sub/../hard-link.png"},
         1,
         refused + "sub/../hard-link.png is the same file as level-link.txt\n"},
        {{"level.txt", "sheet-link.png", "--tiles", in.dir.file("Tiles.bmp")},
         1,
         refused + "sheet-link.png is the same file as " + in.dir.file("Tiles.bmp") + "\n"},
    };
    const int entries = countEntries(in.dir.path);
    for (const Case& c : cases) {
        const ToolRun run = runTool(LEVEL_RENDER_PATH, c.args, in.dir.path);
        EXPECT_EQ(run.status, c.status) << c.args[1];
        EXPECT_EQ(run.err, c.err) << c.args[1];
        EXPECT_EQ(readFile(in.dir.file("level.txt")), in.level) << c.args[1];
        EXPECT_EQ(readFile(in.dir.file("Tiles.bmp")), in.sheet) << c.args[1];
        EXPECT_EQ(countEntries(in.dir.path), entries) << c.args[1] << ": nothing left behind";
    }
    // The links are still links, and another file is still written.
    struct stat st;
    ASSERT_EQ(lstat(in.dir.file("sheet-link.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(in.dir.file("hard-link.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 3u);
    const ToolRun run = runTool(LEVEL_RENDER_PATH, {"level.txt", "other.png"}, in.dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(in.dir.file("other.png")).compare(1, 3, "PNG"), 0);
}

// A character device stays what it is and takes the image (a node made here,
// never the real one in /dev); a symbolic link stays a link and the file it
// names gets the image.
TEST(OutputCheck, LevelRenderWritesWhereItsOutputLeads) {
    Inputs in;
    ASSERT_TRUE(in.made);
    ASSERT_EQ(symlink("real.png", in.dir.file("link.png").c_str()), 0);
    const bool haveNode =
        mknod(in.dir.file("null.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;

    ToolRun run = runTool(LEVEL_RENDER_PATH, {"level.txt", "link.png"}, in.dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat st;
    ASSERT_EQ(lstat(in.dir.file("link.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(readFile(in.dir.file("real.png")).compare(1, 3, "PNG"), 0);

    if (!haveNode) GTEST_SKIP() << "making a device node needs root";
    run = runTool(LEVEL_RENDER_PATH, {"level.txt", "null.png"}, in.dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(lstat(in.dir.file("null.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device node was replaced";
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
}

} // namespace
