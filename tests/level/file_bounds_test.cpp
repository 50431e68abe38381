// What a file's size bounds: the cells a header may claim (a quarter of the
// file's bytes), the memory a load of a big file that fails early takes (a step
// ahead of the numbers read, not the layer the header claims), and the place of
// an error on a line that starts past 2 GiB.
#include "level/level_file.h"
#include "tests/support/large_files.h"
#include "tests/support/sanitizer.h"
#include "tests/support/test_files.h"
#include "text/text_place.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(FileBounds, AHeaderMayClaimAQuarterOfTheFilesBytesInCells) {
    ScratchDir dir;
    constexpr long long SIZE = 4000000; // holds at most 1000000 cells
    struct Case {
        int width, height;
        const char* reason; // its start
    };
    const Case cases[] = {
        {1000, 1000,
         "expected a number in the foreground layer (element 1 of 1000000), found '\\x00"},
        {1001, 1000,
         "width x height 1001 x 1000 needs more numbers than a file of 4000000 bytes can hold"},
        {2000, 1000,
         "width x height 2000 x 1000 needs more numbers than a file of 4000000 bytes can hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string path = dir.file("level.txt");
        const std::string head =
            "VORNA 0 0 0 " + std::to_string(c.width) + " " + std::to_string(c.height) + " ";
        if (!makeSparseFile(path, head, SIZE)) GTEST_SKIP() << "no sparse files here";
        Level level = {};
        LoadError error;
        EXPECT_EQ(loadLevel(&level, path.c_str(), &error), 1);
        EXPECT_EQ(error.reason.rfind(c.reason, 0), 0u) << error.reason;
    }
}

// A real 200 MB file whose header claims 10000 x 5000 (as many cells as its
// bytes allow) and whose first tile is not a number: the load fails there,
// having taken one step of the layer's room, not the 200 MB the header claims.
TEST(FileBounds, ABigFileThatFailsAtItsFirstNumberTakesLittleMemory) {
#if defined(UNDER_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the address sanitizer's shadow memory is part of the resident size";
#endif
    ScratchDir dir;
    const std::string path = dir.file("level.txt");
    const std::string head = "VORNA 0 0 0 10000 5000 x";
    constexpr long long SIZE = 200000000;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    ASSERT_TRUE(appendRun(fd, ' ', SIZE - static_cast<long long>(head.size())));
    ASSERT_EQ(close(fd), 0);

    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const long long before = statusKib(0, "VmHWM");
        Level level = {};
        LoadError error;
        const int result = loadLevel(&level, path.c_str(), &error);
        const long long grew = statusKib(0, "VmHWM") - before;
        const bool rightReason =
            error.reason ==
            "expected a number in the foreground layer (element 1 of 50000000), found 'x'";
        const long long out[2] = {result == 1 && rightReason ? 1 : 0, grew};
        _exit(write(report[1], out, sizeof out) == sizeof out ? 0 : 1);
    }
    close(report[1]);
    long long got[2] = {-1, -1};
    const ssize_t n = read(report[0], got, sizeof got);
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof got));
    EXPECT_EQ(got[0], 1) << "rejected at the first tile";
    std::printf("the peak resident size grew by %lld KiB\n", got[1]);
    EXPECT_LT(got[1], 24 * 1024) << "KiB of a load that read one number of the layer";
}

// The line and column of an error are counted in 64 bits: a line that starts
// past 2 GiB (over the hole of a sparse file) gives a column from its start.
TEST(FileBounds, AnErrorOnALineThatStartsPast2GiBHasItsColumn) {
    ScratchDir dir;
    const std::string path = dir.file("level.txt");
    constexpr long long HOLE_END = (5LL << 29) + 17; // 2.5 GiB and a bit
    if (!makeSparseFile(path, "VORNA\n", HOLE_END)) GTEST_SKIP() << "no sparse files here";
    const int append = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(append, 0);
    ASSERT_EQ(write(append, "\nab", 3), 3);
    ASSERT_EQ(close(append), 0);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const TextPlace place = placeInFile(fd, HOLE_END + 2); // the b
    close(fd);
    EXPECT_EQ(place.line, 3);
    EXPECT_EQ(place.column, 2);
}

} // namespace
