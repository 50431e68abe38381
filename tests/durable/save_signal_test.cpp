// A signal in the middle of a big save, delivered at an exact moment: this
// executable is linked with -Wl,--wrap=write,--wrap=renameat, so every write and
// renameat of the level library comes here first, and the signal is raised after
// a chosen number of bytes (the write that crosses it is cut there) or just
// before the rename. The save runs in a child that ends itself from its handler,
// as the editor does.
//
// A signal that the editor handles is held until the save is done: the file is
// always the whole new level, the temporary is gone, and the handler still runs.
// SIGKILL cannot be held: it leaves the whole old file and a temporary, which
// the next save removes.
#include "durable/private_place.h"
#include "level/level_file.h"
#include "tests/support/saved_environment.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long long bytesWritten = 0;
long long signalAfterBytes = -1; // -1: never
bool signalAtRename = false;
int signalToRaise = 0;

} // namespace

extern "C" ssize_t __real_write(int fd, const void* buf, size_t n);
extern "C" int __real_renameat(int fromDir, const char* from, int toDir, const char* to);

extern "C" ssize_t __wrap_write(int fd, const void* buf, size_t n) {
    if (signalAfterBytes >= 0 && bytesWritten + static_cast<long long>(n) > signalAfterBytes) {
        const size_t first = static_cast<size_t>(signalAfterBytes - bytesWritten);
        signalAfterBytes = -1;
        ssize_t done = first > 0 ? __real_write(fd, buf, first) : 0;
        raise(signalToRaise);
        if (done > 0) bytesWritten += done;
        return done > 0 ? done : __real_write(fd, buf, n);
    }
    const ssize_t done = __real_write(fd, buf, n);
    if (done > 0) bytesWritten += done;
    return done;
}

extern "C" int __wrap_renameat(int fromDir, const char* from, int toDir, const char* to) {
    if (signalAtRename) raise(signalToRaise);
    return __real_renameat(fromDir, from, toDir, to);
}

namespace {

constexpr int SIDE = 6000;
constexpr int HANDLED = 3; // the child's status when its handler ran

Level bigLevel() {
    Level level = {};
    level.width = level.height = SIDE;
    level.foreground.assign(size_t(SIDE) * SIDE, 1);
    level.background.assign(size_t(SIDE) * SIDE, 1);
    return level;
}

std::string bigText() {
    std::string text = "VORNA 0 0 0 6000 6000 ";
    text.reserve(text.size() + size_t(2) * SIDE * SIDE * 2 + 1200);
    for (long long i = 0; i < 2LL * SIDE * SIDE; i++)
        text += "1 ";
    for (int i = 0; i < 600; i++)
        text += "0 ";
    return text;
}

const std::string OLD_TEXT = "VORNA 0 0 0 0 0 " + std::string(1200, '0');

void endNow(int) {
    _exit(HANDLED);
}

// Saves level in a child with the signal set to come at the given moment, a
// journal (for a save in place) in journals. Returns the child's exit status,
// or 128 + the signal that ended it.
int saveInChild(Level* level, const std::string& path, const PrivatePlace* journals, int signal,
                long long afterBytes, bool atRename) {
    const pid_t child = fork();
    if (child == 0) {
        if (signal != SIGKILL) {
            struct sigaction action = {};
            action.sa_handler = endNow;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
        }
        bytesWritten = 0;
        signalToRaise = signal;
        signalAfterBytes = afterBytes;
        signalAtRename = atRename;
        _exit(saveLevel(level, path.c_str(), journals, nullptr) == 0 ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

struct Moment {
    const char* name;
    int signal;
    long long afterBytes; // -1: at the rename
    bool hardLinked;      // so that the save goes in place
};

TEST(SaveUnderSignal, AHandledSignalWaitsForTheWholeSave) {
    // The journals of the saves in place go to a place of the test's own.
    SavedEnvironment environment;
    ScratchDir state;
    setenv("XDG_STATE_HOME", state.path.c_str(), 1);
    PrivatePlace journals;
    ASSERT_EQ(openPrivatePlace(&journals), 0) << journals.tried;
    Level level = bigLevel();
    const std::string newText = bigText();
    const long long total = static_cast<long long>(newText.size());
    const unsigned seed = std::random_device{}();
    std::mt19937_64 random(seed);
    const long long randomA = static_cast<long long>(random() % static_cast<uint64_t>(total));
    const long long randomB = static_cast<long long>(random() % static_cast<uint64_t>(total));
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Moment moments[] = {
        {"SIGTERM before the first byte", SIGTERM, 0, false},
        {"SIGTERM after 1 MiB", SIGTERM, 1 << 20, false},
        {"SIGTERM halfway", SIGTERM, total / 2, false},
        {"SIGTERM before the last byte", SIGTERM, total - 1, false},
        {"SIGTERM at the rename", SIGTERM, -1, false},
        {"SIGTERM at a random byte", SIGTERM, randomA, false},
        {"SIGTERM at another random byte", SIGTERM, randomB, false},
        {"SIGINT halfway", SIGINT, total / 2, false},
        {"SIGHUP halfway", SIGHUP, total / 2, false},
        {"SIGTERM halfway through a save in place", SIGTERM, total / 2, true},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(std::string(m.name) + " (byte " + std::to_string(m.afterBytes) + ")");
        ScratchDir dir;
        const std::string path = dir.file("level.txt");
        ASSERT_TRUE(writeFile(path, OLD_TEXT));
        if (m.hardLinked) {
            ASSERT_EQ(link(path.c_str(), dir.file("other-name.txt").c_str()), 0);
        }
        const int status =
            saveInChild(&level, path, &journals, m.signal, m.afterBytes, m.afterBytes < 0);
        EXPECT_EQ(status, HANDLED) << "the handler did not run after the save";
        EXPECT_TRUE(readFile(path) == newText) << "not the whole new level";
        EXPECT_EQ(countEntries(dir.path), m.hardLinked ? 2 : 1) << "a temporary was left";
        EXPECT_EQ(countEntries(journals.path), 0) << "a journal was left";
    }
}

TEST(SaveUnderSignal, SigkillLeavesTheOldFileAndATemporaryThatTheNextSaveRemoves) {
    Level level = bigLevel();
    ScratchDir dir;
    const std::string path = dir.file("level.txt");
    ASSERT_TRUE(writeFile(path, OLD_TEXT));
    ASSERT_TRUE(writeFile(dir.file(".other.txt.saving-Ab12Cd"), "another level's"));
    EXPECT_EQ(saveInChild(&level, path, nullptr, SIGKILL, 50 << 20, false), 128 + SIGKILL);
    EXPECT_EQ(readFile(path), OLD_TEXT);
    ASSERT_EQ(countEntries(dir.path), 3) << "the killed save left no temporary";

    Level small = {};
    std::string reason;
    ASSERT_EQ(saveLevel(&small, path.c_str(), nullptr, &reason), 0) << reason;
    EXPECT_EQ(countEntries(dir.path), 2);
    EXPECT_TRUE(fileExists(dir.file(".other.txt.saving-Ab12Cd")));
}

} // namespace
