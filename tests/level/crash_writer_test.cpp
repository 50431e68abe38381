// The writer a crash handler uses: the same bytes as a save, through a buffer
// made beforehand, with not one allocation while it runs (a fault may leave the
// heap in any state).
#include "level/level_file.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/test_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

// Long numbers, negatives (written as 0) and short ones, over more than one
// buffer's worth of text.
Level bigLevel() {
    Level level = {};
    level.headerA = -7;
    level.headerB = 2147483647;
    level.headerC = 12;
    level.width = 500;
    level.height = 400;
    const size_t cells = size_t(level.width) * level.height;
    level.foreground.resize(cells);
    level.background.resize(cells);
    for (size_t i = 0; i < cells; i++) {
        level.foreground[i] = i % 7 == 0 ? -int32_t(i) : int32_t(i * 2654435761u % 100000007u);
        level.background[i] = int32_t(i % 120) - 10;
    }
    for (int s = 0; s < MARKER_SLOTS; s++) {
        level.throwers.x[s] = s * 32 - 64;
        level.throwers.y[s] = -2147483647 - 1;
        level.throwers.kind[s] = s % 3;
        level.garbage.kind[s] = 1;
    }
    return level;
}

TEST(CrashWriter, WritesWhatASaveWritesWithoutAllocating) {
    ScratchDir dir;
    Level saved = bigLevel(), crashed = bigLevel();
    std::string reason;
    ASSERT_EQ(saveLevel(&saved, dir.file("saved.txt").c_str(), nullptr, &reason), 0) << reason;
    const std::string expected = readFile(dir.file("saved.txt"));
    ASSERT_GT(expected.size(), 2 * LEVEL_WRITE_BUFFER_SIZE) << "the text fits in one buffer";

    std::unique_ptr<char[]> buffer(new char[LEVEL_WRITE_BUFFER_SIZE]);
    const int fd = open(dir.file("crashed.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    const long long before = allocationCount();
    const int error = writeLevelFromBuffer(fd, &crashed, buffer.get());
    const long long allocations = allocationCount() - before;
    close(fd);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(readFile(dir.file("crashed.txt")) == expected) << "not the bytes a save writes";
}

// A write that fails gives its errno, and nothing is allocated then either.
TEST(CrashWriter, GivesTheErrorOfAFailedWrite) {
    Level level = bigLevel();
    std::unique_ptr<char[]> buffer(new char[LEVEL_WRITE_BUFFER_SIZE]);
    const int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    const long long before = allocationCount();
    const int error = writeLevelFromBuffer(fd, &level, buffer.get());
    EXPECT_EQ(allocationCount() - before, 0);
    close(fd);
    EXPECT_EQ(error, ENOSPC);
}

} // namespace
