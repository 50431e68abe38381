// Saving over a level file that another program changed since it was loaded:
// each way a file changes behind the record's back (rewritten in place with
// another size, the same size with new bytes, the old modification time put
// back, replaced by a rename) is refused with the reason and leaves the file
// as the other program left it; the save tried again goes over it. The run's
// own saves, atomic and in place, and a new mode or link alone never trip the
// check.
#include "durable/replace_file.h"
#include "level/level_file.h"
#include "tests/support/level_records.h"
#include "tests/support/test_files.h"
#include "text/quote_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The 2 x 1 level of the given tiles, in the written form.
std::string levelText(int a, int b) {
    return "VORNA 0 0 0 2 1 " + std::to_string(a) + " " + std::to_string(b) + " 0 0 " +
           repeat("0 ", 600);
}

// File time stamps move with the kernel's clock tick: a change made in the same
// tick as the load could leave them as they were.
void letTheClockTick() {
    usleep(30 * 1000);
}

bool overwriteInPlace(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    return close(fd) == 0 && ok;
}

struct Change {
    const char* name;
    std::string changed; // what the other program leaves
    bool (*make)(const std::string& path, const std::string& text);
};

const Change changes[] = {
    {"InPlaceAnotherSize", levelText(3, 4) + "0 ", overwriteInPlace},
    {"InPlaceSameSize", levelText(3, 4), overwriteInPlace},
    {"SameSizeAndModificationTimePutBack", levelText(3, 4),
     [](const std::string& path, const std::string& text) {
         struct stat before;
         if (stat(path.c_str(), &before) != 0 || !overwriteInPlace(path, text)) return false;
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
     }},
    {"ReplacedByARename", levelText(3, 4),
     [](const std::string& path, const std::string& text) {
         const std::string other = path + ".other";
         return writeFile(other, text) && rename(other.c_str(), path.c_str()) == 0;
     }},
};

void PrintTo(const Change& change, std::ostream* os) {
    *os << change.name;
}

struct ChangedFile : ::testing::TestWithParam<Change> {};

TEST_P(ChangedFile, IsNotOverwrittenAndTheNextSaveGoesOverIt) {
    const Change& change = GetParam();
    ScratchDir dir;
    const std::string path = dir.file("two.txt");
    ASSERT_TRUE(writeFile(path, levelText(1, 2)));
    Level level;
    ASSERT_EQ(loadLevel(&level, path.c_str(), nullptr), 0);
    level.foreground[0] = 5;

    letTheClockTick();
    ASSERT_TRUE(change.make(path, change.changed));
    std::string reason;
    EXPECT_EQ(saveLevel(&level, path.c_str(), nullptr, &reason), REPLACE_FILE_CHANGED);
    EXPECT_EQ(reason, quoteText(path) + " was changed by another program since it was loaded");
    EXPECT_EQ(readFile(path), change.changed);
    EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"two.txt"});

    // Refused once, the file as it is now is the run's: the next save goes.
    EXPECT_EQ(saveLevel(&level, path.c_str(), nullptr, &reason), 0) << reason;
    EXPECT_EQ(readFile(path), levelText(5, 2));
}

INSTANTIATE_TEST_SUITE_P(EachWay, ChangedFile, ::testing::ValuesIn(changes),
                         [](const auto& info) { return std::string(info.param.name); });

// Saves of one run, atomic (one link) and in place (two links), one after
// another: each records what it left, so none is taken for another program's.
TEST(ChangedFile, TheRunsOwnSavesAreNotChanges) {
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "atomically");
        ScratchDir dir;
        const std::string path = dir.file("two.txt");
        ASSERT_TRUE(writeFile(path, levelText(1, 2)));
        if (inPlace) {
            ASSERT_EQ(link(path.c_str(), dir.file("other-name.txt").c_str()), 0);
        }
        Level level;
        ASSERT_EQ(loadLevel(&level, path.c_str(), nullptr), 0);
        for (int n = 3; n < 6; n++) {
            letTheClockTick();
            level.foreground[0] = n;
            std::string reason;
            ASSERT_EQ(saveLevel(&level, path.c_str(), nullptr, &reason), 0) << reason;
            EXPECT_EQ(readFile(path), levelText(n, 2));
        }
    }
}

// A new mode or another hard link moves the status-change time but leaves the
// contents: the save goes, and the next one compares with the new status.
TEST(ChangedFile, ANewModeOrLinkAloneIsNoChange) {
    ScratchDir dir;
    const std::string path = dir.file("two.txt");
    ASSERT_TRUE(writeFile(path, levelText(1, 2)));
    Level level;
    ASSERT_EQ(loadLevel(&level, path.c_str(), nullptr), 0);
    letTheClockTick();
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_EQ(link(path.c_str(), dir.file("other-name.txt").c_str()), 0);
    level.foreground[0] = 5;
    std::string reason;
    ASSERT_EQ(saveLevel(&level, path.c_str(), nullptr, &reason), 0) << reason;
    EXPECT_EQ(readFile(dir.file("other-name.txt")), levelText(5, 2)) << "not saved in place";
    letTheClockTick();
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    level.foreground[0] = 6;
    EXPECT_EQ(saveLevel(&level, path.c_str(), nullptr, &reason), 0) << reason;
    EXPECT_EQ(readFile(path), levelText(6, 2));
}

// A copy saved elsewhere is not checked, and leaves the record as it was; a
// level no file was loaded for saves over whatever is at its path.
TEST(ChangedFile, CopiesAndNewLevelsAreNotChecked) {
    ScratchDir dir;
    const std::string path = dir.file("two.txt"), copy = dir.file("copy.txt");
    ASSERT_TRUE(writeFile(path, levelText(1, 2)));
    ASSERT_TRUE(writeFile(copy, levelText(7, 7)));
    Level level;
    ASSERT_EQ(loadLevel(&level, path.c_str(), nullptr), 0);
    letTheClockTick();
    ASSERT_TRUE(overwriteInPlace(copy, levelText(8, 8)));
    EXPECT_EQ(saveLevel(&level, copy.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(readFile(copy), levelText(1, 2));
    EXPECT_EQ(saveLevel(&level, path.c_str(), nullptr, nullptr), 0);

    Level fresh = testLevel(2, 1, {6, 6}, {0, 0}, {}, {0, 0, 0});
    fresh.levelPath = path;
    EXPECT_EQ(saveLevel(&fresh, path.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(readFile(path), levelText(6, 6));
}

} // namespace
