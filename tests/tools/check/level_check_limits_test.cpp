// level-check on files whose size lies or is huge: sparse files whose header
// claims more tiles than their real bytes hold, a one-line file past 2 GiB with
// its error at the end, and loads that run out of address space. Each is a
// rejection with its exact line (or, for a valid file, a load), never an abort,
// in little memory; the file after it is still checked.
#include "tests/support/large_files.h"
#include "tests/support/sanitizer.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const std::string LEVEL_CHECK_PATH = LEVEL_CHECK;

// What a load of a file of a few kilobytes may take, the tool's own pages and
// the test's pages it shares until exec included.
constexpr long PEAK_LIMIT_KIB = 64 << 10;

std::string repeat(const std::string& s, size_t n) {
    std::string all;
    for (size_t i = 0; i < n; i++)
        all += s;
    return all;
}

// The numbers after a level's layers: both marker tables, all zero.
const std::string TABLES = repeat("0 ", 600);

// The quoted token of a run of zero bytes, as the reader shows it.
const std::string ZEROS_QUOTED = "'" + repeat("\\x00", 24) + "...'";

TEST(LevelCheckLimits, ASparseFileIsJudgedByTheBytesItHolds) {
    ScratchDir dir;
    struct Case {
        const char* name;
        std::string head;
        long long size;
        std::string line; // after "PATH: "
    };
    const Case cases[] = {
        {"100000 x 100000 in a 100 GiB hole", "VORNA 0 0 0 100000 100000 ", 100LL << 30,
         "not loaded: expected a number in the foreground layer (element 1 of 10000000000), "
         "found " +
             ZEROS_QUOTED + " at line 1, column 27"},
        {"20000 x 20000 in a 1.6 GB hole", "VORNA 0 0 0 20000 20000 ", 1600000100LL,
         "not loaded: expected a number in the foreground layer (element 1 of 400000000), found " +
             ZEROS_QUOTED + " at line 1, column 25"},
        // Real numbers, then the hole: memory for what was read, not the claim.
        {"20000 x 20000, two million tiles, then a 1.6 GB hole",
         "VORNA 0 0 0 20000 20000 " + repeat("1 ", 2000000), 1600000100LL,
         "not loaded: expected a number in the foreground layer (element 2000001 of 400000000), "
         "found " +
             ZEROS_QUOTED + " at line 1, column 4000025"},
        // The reader stops after the last garbage value and looks no further
        // than the hole's first byte, noted as data after the end: a valid file
        // that only its blocks make look empty.
        {"a 2 x 1 level, then a 100 GiB hole", "VORNA 1 2 3 2 1 5 6 7 8 " + TABLES, 100LL << 30,
         "ok, 2 x 1, 0 throwers, 0 garbage markers\nsparse.txt: note: data after the last "
         "garbage value, at line 1, column 1225 (the editor ignores it, and a save drops it)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sparse = dir.file("sparse.txt");
        if (!makeSparseFile(sparse, c.head, c.size))
            GTEST_SKIP() << "the file system under " << dir.path << " keeps no sparse files";
        ASSERT_TRUE(writeFile(dir.file("next.txt"), "VORNA 0 0 0 1 1 4 5 " + TABLES));

        const ToolRun run = runTool(LEVEL_CHECK_PATH, {"sparse.txt", "next.txt"}, dir.path);
        EXPECT_EQ(run.status, c.line.rfind("ok", 0) == 0 ? 0 : 1) << run.err;
        EXPECT_EQ(run.out, "sparse.txt: " + c.line +
                               "\nnext.txt: ok, 1 x 1, 0 throwers, 0 garbage markers\n");
        EXPECT_EQ(run.err, "");
        EXPECT_LT(run.peakKib, PEAK_LIMIT_KIB);
        struct stat st;
        ASSERT_EQ(stat(sparse.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, c.size) << "the file is left as it was";
        EXPECT_EQ(headOf(sparse, c.head.size()), c.head);
    }
}

// Real bytes past 2 GiB on one line: a foreground tile written with a billion
// leading zeros, a billion blanks, then a word where the background begins.
TEST(LevelCheckLimits, AnErrorPastTwoGibibytesHasItsExactColumn) {
    ScratchDir dir;
    const std::string head = "VORNA 0 0 0 1 1 ";
    const long long zeros = 1100000000, blanks = 1100000000;
    const long long size = static_cast<long long>(head.size()) + zeros + 1 + blanks + 2;
    struct statvfs fs;
    ASSERT_EQ(statvfs(dir.path.c_str(), &fs), 0);
    if (static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_frsize) <
        size + (1LL << 30))
        GTEST_SKIP() << "needs " << size / (1 << 20) << " MiB and 1 GiB to spare under " << dir.path
                     << ", which has less";

    const std::string path = dir.file("long.txt");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const bool written = write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                         appendRun(fd, '0', zeros) && appendRun(fd, '7', 1) &&
                         appendRun(fd, ' ', blanks) && appendRun(fd, 'x', 1) &&
                         appendRun(fd, '\n', 1);
    close(fd);
    ASSERT_TRUE(written) << "could not write " << path;

    const ToolRun run = runTool(LEVEL_CHECK_PATH, {"long.txt"}, dir.path);
    const long long column = static_cast<long long>(head.size()) + zeros + 1 + blanks + 1;
    ASSERT_GT(column, 1LL << 31);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "long.txt: not loaded: expected a number in the background layer (element "
                       "1 of 1), found 'x' at line 1, column " +
                           std::to_string(column) + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_LT(run.peakKib, PEAK_LIMIT_KIB);
    unlink(path.c_str());
}

// Under an address-space limit that the first layer alone fills, the load is a
// rejection that says so, and the next file still loads.
TEST(LevelCheckLimits, RunningOutOfMemoryIsARejection) {
#if defined(UNDER_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space "
                    "limit";
#endif
    ScratchDir dir;
    const int side = 2000;
    const std::string head = "VORNA 0 0 0 2000 2000 ";
    ASSERT_TRUE(writeFile(dir.file("big.txt"),
                          head + repeat("1 ", 2 * static_cast<size_t>(side) * side) + TABLES));
    ASSERT_TRUE(writeFile(dir.file("next.txt"), "VORNA 0 0 0 1 1 4 5 " + TABLES));
    const long layerBytes = 4L * side * side;

    const ToolRun run = runTool(
        "/usr/bin/prlimit",
        {"--as=" + std::to_string(layerBytes), "--", LEVEL_CHECK_PATH, "big.txt", "next.txt"},
        dir.path);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "big.txt: not loaded: out of memory for the foreground layer (element 1 of "
                       "4000000) at line 1, column " +
                           std::to_string(head.size()) +
                           "\nnext.txt: ok, 1 x 1, 0 throwers, 0 garbage markers\n");
    EXPECT_EQ(run.err, "");
}

} // namespace
