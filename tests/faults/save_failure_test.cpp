// saveLevel itself under failure, on the real file system, where the window
// tests cannot reach: a read-only mount that binds root too, a directory removed
// between the load and the save, and SIGKILL at random moments of a 4000 x 4000
// save in a child process, repeated. The old file always stays whole: after a
// failure it is byte for byte as it was, and after a kill it is either the
// complete old file or the complete new one.
#include "level/level_file.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
    Level level = {};
    level.width = 2;
    level.height = 1;
    level.foreground = {9, -1};
    level.background = {8, 7};
    return level;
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
    EXPECT_EQ(saveLevel(&level, path.c_str(), &reason), 1);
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
    EXPECT_EQ(saveLevel(&level, path.c_str(), &reason), 1);
    EXPECT_NE(reason.find("No such file or directory"), std::string::npos) << reason;
    EXPECT_FALSE(fileExists(levels));
    EXPECT_EQ(countEntries(dir.path), 0);
}

// ---- SIGKILL -------------------------------------------------------------------

std::string bigText(const char* tile) {
    std::string text = "VORNA 0 0 0 4000 4000 ";
    const std::string token = std::string(tile) + " ";
    text.reserve(text.size() + 32000000 * token.size() + 1200);
    for (int i = 0; i < 32000000; i++)
        text += token;
    for (int i = 0; i < 600; i++)
        text += "0 ";
    return text;
}

// Saves in a child and kills it after delayMs (never, when negative). Returns
// the seconds the child ran.
double saveInChild(Level* level, const std::string& path, int delayMs) {
    const auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) _exit(saveLevel(level, path.c_str(), nullptr) == 0 ? 0 : 1);
    if (child < 0) return -1;
    if (delayMs >= 0) {
        usleep(useconds_t(delayMs) * 1000);
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (delayMs < 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(SaveUnderKill, SaveLevelKilledAtRandomMomentsLeavesAWholeFile) {
    ScratchDir dir;
    const std::string path = dir.file("big.txt");
    const std::string oldText = bigText("01"), newText = bigText("1");
    Level level = {};
    level.width = level.height = 4000;
    level.foreground.assign(16000000, 1);
    level.background.assign(16000000, 1);

    ASSERT_TRUE(writeFile(path, oldText));
    const double saveSeconds = saveInChild(&level, path, -1);
    ASSERT_GT(saveSeconds, 0) << "the save did not succeed";
    ASSERT_TRUE(readFile(path) == newText);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", a whole save " + std::to_string(saveSeconds) +
                 " s");
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMs(0, int(saveSeconds * 1300));
    int keptOld = 0, gotNew = 0, leftovers = 0;
    const int ROUNDS = 20;
    for (int round = 0; round < ROUNDS; round++) {
        ASSERT_TRUE(writeFile(path, oldText));
        const int delay = killAfterMs(random);
        saveInChild(&level, path, delay);
        leftovers += countEntries(dir.path) - 1;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            if (entry.path() != path) std::filesystem::remove(entry.path());
        const std::string now = readFile(path);
        keptOld += now == oldText;
        gotNew += now == newText;
        ASSERT_TRUE(now == oldText || now == newText)
            << "round " << round << ", killed after " << delay << " ms: " << now.size()
            << " bytes, neither the old nor the new file";
    }
    std::printf("%d kills: %d left the old file, %d the new one; %d left a temporary file\n",
                ROUNDS, keptOld, gotNew, leftovers);
    EXPECT_GE(leftovers, ROUNDS / 5) << "too few kills fell inside a save to show anything";
}

} // namespace
