// How every program opens a level (level/level_open.cpp's openLevelFile): what
// is not a regular file is refused at once, a file with a pending journal of an
// interrupted save is never read as a level, a file the editor may not write is
// said to be read-only whatever forbids the write, and a save into a directory
// where a temporary cannot be removed leaves none. Real FIFOs, real journals,
// real inode flags on the scratch directory's file system.
#include "level/level_file.h"
#include "tests/support/planted_journal.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string TILES = std::string(SOURCE_DIR) + "/Tiles.bmp";
const std::string LEVEL = "VORNA 0 0 0 1 1 0 0 " + repeat("0 ", 600);
const std::string OTHER = "VORNA 0 0 0 2 1 0 0 0 0 " + repeat("0 ", 600);

// Runs program in dir, ended by SIGKILL if it still runs after 20 seconds
// (status 137): a program that waits in open is a failure, not a hung suite.
ToolRun runBounded(const std::string& program, const std::vector<std::string>& args,
                   const std::string& dir) {
    std::vector<std::string> all = {"-s", "KILL", "20", program};
    all.insert(all.end(), args.begin(), args.end());
    return runTool("/usr/bin/timeout", all, dir);
}

TEST(LevelOpening, WhatIsNotARegularFileIsRefusedAtOnce) {
    ScratchDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo.txt").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("dir.txt").c_str(), 0700), 0);
    const struct { const char* path; } files[] = {{"fifo.txt"}, {"dir.txt"}, {"/dev/null"}};
    for (const auto& f : files) {
        const std::string p = f.path;
        const struct {
            const char* program;
            std::vector<std::string> args;
            int status;
            std::string out, err;
        } runs[] = {
            {LEVEL_CHECK, {p}, 1, p + ": not loaded: not a regular file\n", ""},
            {LEVEL_RENDER,
             {"--tiles", TILES, p, "out.png"},
             1,
             "",
             "level-render: " + p + ": not loaded: not a regular file\n"},
            {LEVEL_CONVERT,
             {p, "out.tmx"},
             1,
             "",
             "level-convert: " + p + ": not a regular file\n"},
            {LEVEL_CONVERT,
             {"--to", "textconv", p},
             0,
             "level-convert: not a level file (not a regular file); nothing follows\n",
             ""},
        };
        for (const auto& r : runs) {
            SCOPED_TRACE(std::string(r.program) + " " + p);
            const ToolRun run = runBounded(r.program, r.args, dir.path);
            EXPECT_EQ(run.status, r.status);
            EXPECT_EQ(run.out, r.out);
            EXPECT_EQ(run.err, r.err);
            EXPECT_FALSE(fileExists(dir.file("out.png")) || fileExists(dir.file("out.tmx")));
        }
        LoadError error;
        Level level = {};
        EXPECT_EQ(loadLevel(&level, (p[0] == '/' ? p : dir.file(p)).c_str(), &error), 1);
        EXPECT_EQ(error.reason, "not a regular file") << p;
    }
}

// The journal's quoted name, as level-check's note on path gives it.
std::string journalShown(const ScratchDir& dir, const std::string& name) {
    const ToolRun check = runBounded(LEVEL_CHECK, {name}, dir.path);
    const std::string before = "kept in ", after = "; the editor completes";
    const size_t from = check.out.find(before), to = check.out.find(after);
    if (from == std::string::npos || to == std::string::npos) return "";
    return check.out.substr(from + before.size(), to - from - before.size());
}

TEST(LevelOpening, AFileWithAPendingJournalIsNeverReadAsALevel) {
    ScratchDir dir;
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    ASSERT_NE(stateHome, nullptr);
    // Each file parses whole as it is: only its journal says it may be torn.
    ASSERT_TRUE(writeFile(dir.file("torn.txt"), LEVEL));
    plantJournal(stateHome, dir.file("torn.txt"), OTHER);
    ASSERT_TRUE(writeFile(dir.file("torn.tmx"), LEVEL));
    plantJournal(stateHome, dir.file("torn.tmx"), OTHER);

    for (const std::string name : {"torn.txt", "torn.tmx"}) {
        SCOPED_TRACE(name);
        // As the save left it: the old level, its new length reserved.
        const std::string planted = readFile(dir.file(name));
        const std::string journal = journalShown(dir, name);
        ASSERT_NE(journal, "") << "no pending journal planted";
        const std::string reason = name + ": an interrupted save of this file is kept in " +
                                   journal + "; open it in the editor first\n";
        const struct {
            const char* program;
            const char* tool;
            std::vector<std::string> args;
            std::string output; // must not appear
        } refusals[] = {
            {LEVEL_RENDER, "level-render", {"--tiles", TILES, name, "out.png"}, "out.png"},
            {LEVEL_CONVERT, "level-convert", {name, "out.txt"}, "out.txt"},
            {LEVEL_CONVERT, "level-convert", {"--to", "rows", name, "out.rows"}, "out.rows"},
            {LEVEL_CONVERT, "level-convert", {name, "out.tmx"}, "out.tmx"},
            {LEVEL_CONVERT, "level-convert", {name, "out.json"}, "out.json"},
            {LEVEL_CONVERT, "level-convert", {"--to", "level", name, "-"}, ""},
        };
        for (const auto& r : refusals) {
            SCOPED_TRACE(std::string(r.program) + " " + r.args[r.args.size() - 1]);
            const ToolRun run = runBounded(r.program, r.args, dir.path);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, std::string(r.tool) + ": " + reason);
            if (!r.output.empty()) {
                EXPECT_FALSE(fileExists(dir.file(r.output)));
            }
        }
        // git's view never fails: the file as it is, after the line.
        const ToolRun textconv = runBounded(LEVEL_CONVERT, {"--to", "textconv", name}, dir.path);
        EXPECT_EQ(textconv.status, 0);
        EXPECT_EQ(textconv.out, "level-convert: not shown as a level (an interrupted save of this "
                                "file is kept in " +
                                    journal +
                                    "; open it in the editor first); the file follows "
                                    "as it is\n" +
                                    planted);
        EXPECT_EQ(textconv.err, "");
        // Nothing was completed or removed on the way.
        EXPECT_EQ(readFile(dir.file(name)), planted);
        EXPECT_EQ(journalShown(dir, name), journal);
    }
}

// ---- Inode flags: immutable and append-only --------------------------------------

// Sets or clears flags (FS_IMMUTABLE_FL, FS_APPEND_FL) of the file at path;
// errno set on failure.
bool changeFlags(const std::string& path, int flags, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int now = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &now) == 0;
    now = on ? now | flags : now & ~flags;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &now) == 0;
    const int err = errno;
    close(fd);
    errno = err;
    return done;
}

// The flags given, and taken again before the scratch directory goes.
struct FlagsGiven {
    std::string path;
    int flags;
    ~FlagsGiven() { changeFlags(path, flags, false); }
};

// Why flags cannot be tried here, or "" when they can.
std::string flagsUnavailable(const ScratchDir& dir) {
    if (geteuid() != 0) return "only root may set the immutable and append-only flags";
    const std::string probe = dir.file("probe");
    if (!writeFile(probe, "x")) return "cannot write a probe file";
    if (!changeFlags(probe, FS_APPEND_FL, true))
        return std::string("the scratch directory's file system has no such flags: ") +
               std::strerror(errno);
    changeFlags(probe, FS_APPEND_FL, false);
    unlink(probe.c_str());
    return "";
}

TEST(LevelOpening, ImmutableAndAppendOnlyFilesAreReadOnlyForYou) {
    ScratchDir dir;
    if (const std::string why = flagsUnavailable(dir); !why.empty()) GTEST_SKIP() << why;
    const std::string note = ": note: the editor opens levels for writing too, and this file is "
                             "read-only for you\n";
    const struct {
        const char* name;
        int flags;
    } cases[] = {
        {"plain.txt", 0}, {"immutable.txt", FS_IMMUTABLE_FL}, {"append.txt", FS_APPEND_FL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(dir.file(c.name), LEVEL));
        FlagsGiven given = {dir.file(c.name), c.flags};
        if (c.flags) {
            ASSERT_TRUE(changeFlags(given.path, c.flags, true)) << std::strerror(errno);
        }
        const ToolRun run = runBounded(LEVEL_CHECK, {c.name}, dir.path);
        EXPECT_EQ(run.status, 0);
        const std::string ok = std::string(c.name) + ": ok, 1 x 1, 0 throwers, 0 garbage markers\n";
        EXPECT_EQ(run.out, c.flags ? ok + c.name + note : ok);
        // The note says what the editor's load does.
        Level level = {};
        LoadError error;
        EXPECT_EQ(loadLevel(&level, given.path.c_str(), &error), c.flags ? 1 : 0) << error.reason;
    }
}

TEST(LevelOpening, ASaveInAnAppendOnlyDirectoryLeavesNoTemporary) {
    ScratchDir dir;
    if (const std::string why = flagsUnavailable(dir); !why.empty()) GTEST_SKIP() << why;
    const std::string kept = dir.file("kept");
    ASSERT_EQ(mkdir(kept.c_str(), 0700), 0);
    ASSERT_TRUE(writeFile(kept + "/level.txt", "VORNA 0 0 0 0 0 "));
    ASSERT_TRUE(writeFile(dir.file("in.txt"), OTHER));
    FlagsGiven given = {kept, FS_APPEND_FL};
    ASSERT_TRUE(changeFlags(kept, FS_APPEND_FL, true)) << std::strerror(errno);

    // Over the file: written in place, and again, with nothing beside it.
    for (int save = 1; save <= 2; save++) {
        SCOPED_TRACE("save " + std::to_string(save));
        const ToolRun run = runBounded(LEVEL_CONVERT, {"in.txt", "kept/level.txt"}, dir.path);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(kept + "/level.txt"), OTHER);
        EXPECT_EQ(namesIn(kept), std::set<std::string>{"level.txt"});
    }
    Level level = {};
    ASSERT_EQ(readLevelIgnoringJournal(&level, dir.file("in.txt").c_str(), nullptr), 0);
    std::string reason;
    EXPECT_EQ(saveLevel(&level, (kept + "/level.txt").c_str(), nullptr, &reason), 0) << reason;
    EXPECT_EQ(namesIn(kept), std::set<std::string>{"level.txt"});

    // A new file cannot be made whole there: refused before a byte is written.
    const ToolRun run = runBounded(LEVEL_CONVERT, {"in.txt", "kept/new.txt"}, dir.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "level-convert: cannot write kept/new.txt: cannot create a file in kept: "
                       "the directory is append-only, so a new file could be neither renamed "
                       "into place nor removed\n");
    EXPECT_EQ(namesIn(kept), std::set<std::string>{"level.txt"});
}

} // namespace
