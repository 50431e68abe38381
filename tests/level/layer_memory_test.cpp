// The memory a load takes follows the bytes it reads, and a load that cannot
// have its memory is a rejection.
//
// This executable is linked with -Wl,--wrap=fstat, so the reader's fstat comes
// here first: a file can be made to report fewer allocated blocks than it
// holds, as compressing file systems and inline data do. The blocks only say
// where a layer's room starts, so such a file loads exactly as it is.
#include "level/level_file.h"
#include "tests/support/large_files.h"
#include "tests/support/level_test_util.h"
#include "tests/support/sanitizer.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// When >= 0, the st_blocks every fstat of a regular file reports.
long long reportedBlocks = -1;

// A level of width x height with every tile form the reader knows: short and
// long numbers, negatives, numbers of eight and ten digits.
Level variedLevel(int32_t width, int32_t height) {
    Level level = {};
    level.headerA = 1;
    level.headerB = -2;
    level.headerC = 2147483647;
    level.width = width;
    level.height = height;
    const size_t cells = static_cast<size_t>(width) * height;
    level.foreground.resize(cells);
    level.background.resize(cells);
    for (size_t i = 0; i < cells; i++) {
        level.foreground[i] = static_cast<int32_t>(i % 41);
        level.background[i] = i % 997 == 0   ? -static_cast<int32_t>(i % 7)
                              : i % 991 == 0 ? static_cast<int32_t>(10000000 + i)
                                             : static_cast<int32_t>(i % 13);
    }
    level.throwers.kind[4] = 1;
    level.throwers.x[4] = -64;
    level.garbage.kind[99] = 2;
    level.garbage.y[99] = 1000000000;
    return level;
}

// Every number as held, one blank after each, a line end every 1000 numbers.
std::string textOf(const Level& level) {
    std::string text = "VORNA ";
    size_t count = 0;
    auto put = [&](long long v) {
        text += std::to_string(v);
        text += ++count % 1000 == 0 ? "\n" : " ";
    };
    for (long long v : {level.headerA, level.headerB, level.headerC, level.width, level.height})
        put(v);
    for (const TileLayer* layer : {&level.foreground, &level.background})
        for (int32_t tile : *layer)
            put(tile);
    for (const MarkerTable* table : {&level.throwers, &level.garbage})
        for (int s = 0; s < MARKER_SLOTS; s++) {
            put(table->x[s]);
            put(table->y[s]);
            put(table->kind[s]);
        }
    return text;
}

} // namespace

extern "C" int __real_fstat(int fd, struct stat* st);

extern "C" int __wrap_fstat(int fd, struct stat* st) {
    const int result = __real_fstat(fd, st);
    if (result == 0 && reportedBlocks >= 0 && S_ISREG(st->st_mode))
        st->st_blocks = static_cast<blkcnt_t>(reportedBlocks);
    return result;
}

TEST(LayerMemory, AFileThatReportsFewerBlocksThanItHoldsLoadsAsItIs) {
    ScratchDir dir;
    // Three million cells a layer: a layer's room starts at a million cells
    // when the blocks say less, so it grows twice.
    const Level expected = variedLevel(3000, 1000);
    const std::string path = dir.file("level.txt");
    ASSERT_TRUE(writeFile(path, textOf(expected)));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);

    for (long long blocks : {-1LL, 0LL, 1LL, static_cast<long long>(st.st_blocks / 5)}) {
        SCOPED_TRACE("st_blocks reported as " + std::to_string(blocks));
        reportedBlocks = blocks;
        Level loaded = {};
        LoadError error;
        const int result = loadLevel(&loaded, path.c_str(), &error);
        reportedBlocks = -1;
        ASSERT_EQ(result, 0) << error.reason << " at " << error.line << ":" << error.column;
        Level want = expected;
        want.levelPath = path;
        EXPECT_EQ(firstDifference(loaded, want), "");
    }
}

// In a child whose address space is limited to what it has mapped plus room
// for one layer, loading a level of two such layers fails at the second; with
// no room beyond what it has, at the first allocation it needs. Either is
// result 1 with the record as it was.
TEST(LayerMemory, RunningOutOfAddressSpaceIsARejectionThatLeavesTheRecord) {
#if defined(UNDER_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space "
                    "limit";
#endif
    ScratchDir dir;
    const Level big = variedLevel(2000, 2000);
    const std::string path = dir.file("level.txt");
    ASSERT_TRUE(writeFile(path, textOf(big)));
    const long long layerBytes = 4LL * 2000 * 2000;

    struct Case {
        const char* name;
        long long room; // bytes beyond what the child has mapped
        const char* reason;
        bool exact; // false: reason is a prefix
    };
    const Case cases[] = {
        {"room for one layer", layerBytes + (8 << 20),
         "out of memory for the background layer (element 1 of 4000000)", true},
        {"no room", 0, "out of memory", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = dir.file("report");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const long long mappedKib = statusKib(0, "VmSize");
            const rlim_t limit = static_cast<rlim_t>(mappedKib * 1024 + c.room);
            const struct rlimit as = {limit, limit};
            if (mappedKib < 0 || setrlimit(RLIMIT_AS, &as) != 0) _exit(3);
            Level level = sentinelLevel();
            LoadError error;
            const int result = loadLevel(&level, path.c_str(), &error);
            const bool untouched = firstDifference(level, sentinelLevel()).empty();
            FILE* out = std::fopen(report.c_str(), "w");
            if (!out) _exit(4);
            std::fprintf(out, "%d %d %lld %lld %s", result, untouched ? 1 : 0,
                         static_cast<long long>(error.line), static_cast<long long>(error.column),
                         error.reason.c_str());
            _exit(std::fclose(out) == 0 ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
        ASSERT_EQ(WEXITSTATUS(status), 0);

        const std::string got = readFile(report);
        int result = -1, untouched = -1;
        long long line = -1, column = -1;
        int consumed = 0;
        ASSERT_EQ(std::sscanf(got.c_str(), "%d %d %lld %lld %n", &result, &untouched, &line,
                              &column, &consumed),
                  4)
            << got;
        const std::string reason = got.substr(static_cast<size_t>(consumed));
        EXPECT_EQ(result, 1);
        EXPECT_EQ(untouched, 1) << "the record is left as it was";
        if (c.exact) {
            EXPECT_EQ(reason, c.reason);
            // The reader stopped just past the foreground's last number, on
            // the separator after it (the magic is token 0).
            const std::string text = textOf(big);
            size_t separator = 0;
            for (size_t token = 0; token <= 5 + 4000000; token++)
                separator = text.find_first_of(" \n", token == 0 ? 0 : separator + 1);
            const size_t lineStart = text.rfind('\n', separator - 1) + 1;
            EXPECT_EQ(line, 1 + std::count(text.begin(), text.begin() + lineStart, '\n'));
            EXPECT_EQ(column, static_cast<long long>(separator - lineStart) + 1);
        } else {
            EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
        }
    }
}
