// saveLevel itself under failure, on the real file system, where the window
// tests cannot reach: a read-only mount that binds root too, and a directory
// removed between the load and the save. After a failure the old file is byte
// for byte as it was. (SIGKILL during a save is tested on the editor itself, in
// save_failure_window_test.cpp.)
#include "level/level_file.h"
#include "tests/support/level_records.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A small level in a form the writer never produces, so a save would show.
std::string markerZeros() {
    std::string zeros;
    for (int i = 0; i < 600; i++)
        zeros += "0\n";
    return zeros;
}
const std::string OLD_TEXT = "VORNA\n1 2 3\n2 1\n04 05\n06 07\n" + markerZeros();

Level smallLevel() {
    return testLevel(2, 1, {9, -1}, {8, 7});
}

TEST(SaveFailure, AReadOnlyMountBindsRootAndKeepsTheOldFile) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    ScratchDir dir;
    const std::string mountPoint = dir.file("ro");
    ASSERT_EQ(mkdir(mountPoint.c_str(), 0755), 0);
    ASSERT_EQ(mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k"), 0);
    const std::string path = mountPoint + "/level.txt";
    ASSERT_TRUE(writeFile(path, OLD_TEXT));
    ASSERT_EQ(mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);

    Level level = smallLevel();
    std::string reason;
    EXPECT_EQ(saveLevel(&level, path.c_str(), nullptr, &reason), 1);
    EXPECT_NE(reason.find("Read-only file system"), std::string::npos) << reason;
    EXPECT_EQ(readFile(path), OLD_TEXT);
    EXPECT_EQ(countEntries(mountPoint), 1);
    umount2(mountPoint.c_str(), MNT_DETACH);
}

TEST(SaveFailure, ADirectoryRemovedAfterTheLoadIsReportedAndNotMadeAgain) {
    ScratchDir dir;
    const std::string levels = dir.file("levels"), path = levels + "/level.txt";
    ASSERT_EQ(mkdir(levels.c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(path, OLD_TEXT));
    Level level = {};
    LoadError error;
    ASSERT_EQ(loadLevel(&level, path.c_str(), &error), 0) << error.reason;
    std::filesystem::remove_all(levels);

    std::string reason;
    EXPECT_EQ(saveLevel(&level, path.c_str(), nullptr, &reason), 1);
    EXPECT_NE(reason.find("No such file or directory"), std::string::npos) << reason;
    EXPECT_FALSE(fileExists(levels));
    EXPECT_EQ(countEntries(dir.path), 0);
}

} // namespace
