// SIGKILL in the middle of a save in place, at exact byte counts of its journal
// and of the write in place: this executable is linked with
// -Wl,--wrap=write,--wrap=pwrite,--wrap=copy_file_range, so every write of the
// level library comes here first, and the save's child kills itself once the
// bytes it has written reach the chosen count (the write that crosses it is cut there). Then the
// file is loaded as the editor loads it: it is always the whole old or the whole
// new level, and no journal stays. level-check, run on a torn file before the
// load, names the journal and changes nothing.
#include "durable/private_place.h"
#include "level/level_file.h"
#include "tests/support/level_records.h"
#include "tests/support/saved_environment.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long long bytesWritten = 0;
long long killAfterBytes = -1; // -1: never

// Passes the write on, cut where the count falls, and kills the process there.
template <typename Write> ssize_t counted(size_t n, Write write) {
    if (killAfterBytes < 0) return write(n);
    const long long room = killAfterBytes - bytesWritten;
    const size_t part = room < static_cast<long long>(n) ? static_cast<size_t>(room) : n;
    const ssize_t done = part > 0 ? write(part) : 0;
    if (done > 0) bytesWritten += done;
    if (bytesWritten >= killAfterBytes) raise(SIGKILL);
    return done;
}

} // namespace

extern "C" ssize_t __real_write(int fd, const void* buf, size_t n);
extern "C" ssize_t __real_pwrite(int fd, const void* buf, size_t n, off_t at);
extern "C" ssize_t __real_copy_file_range(int in, loff_t* inAt, int out, loff_t* outAt, size_t n,
                                          unsigned flags);
extern "C" ssize_t __wrap_copy_file_range(int in, loff_t* inAt, int out, loff_t* outAt, size_t n,
                                          unsigned flags) {
    return counted(
        n, [&](size_t k) { return __real_copy_file_range(in, inAt, out, outAt, k, flags); });
}
extern "C" ssize_t __wrap_write(int fd, const void* buf, size_t n) {
    return counted(n, [&](size_t k) { return __real_write(fd, buf, k); });
}
extern "C" ssize_t __wrap_pwrite(int fd, const void* buf, size_t n, off_t at) {
    return counted(n, [&](size_t k) { return __real_pwrite(fd, buf, k, at); });
}

namespace {

constexpr long long TRAILER = 8192; // the journal's, after the contents

Level levelOfTiles(int side, int32_t tile) {
    const size_t cells = static_cast<size_t>(side) * side;
    return testLevel(side, side, TileLayer(cells, tile), TileLayer(cells, tile),
                     {{false, 0, 32, 32, 1}});
}

// Saves level to path, its journal in journals, in a child killed after
// afterBytes bytes of writes. Returns 128 + the signal that ended it, or its
// exit status.
int saveInChild(Level* level, const std::string& path, const PrivatePlace& journals,
                long long afterBytes) {
    const pid_t child = fork();
    if (child == 0) {
        bytesWritten = 0;
        killAfterBytes = afterBytes;
        _exit(saveLevel(level, path.c_str(), &journals, nullptr) == 0 ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

std::set<std::string> journalsIn(const std::string& place) {
    std::set<std::string> journals;
    for (const std::string& name : namesIn(place))
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".journal") == 0)
            journals.insert(name);
    return journals;
}

TEST(JournalKill, TheFileIsAlwaysTheWholeOldOrTheWholeNewLevel) {
    SavedEnvironment environment;
    ScratchDir dir;
    setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
    PrivatePlace journals;
    ASSERT_EQ(openPrivatePlace(&journals), 0) << journals.tried;
    const std::string place = dir.file("state/level-editor");

    Level oldLevel = levelOfTiles(300, 7), newLevel = levelOfTiles(400, 12);
    const std::string oldText = canonicalText(oldLevel), newText = canonicalText(newLevel);
    const long long n = static_cast<long long>(newText.size());
    struct Moment {
        const char* name;
        long long afterBytes;
        bool completed; // the new level is there after the load
    };
    const Moment moments[] = {
        {"before the first byte of the journal", 0, false},
        {"one byte into the journal", 1, false},
        {"halfway through the journal", n / 2, false},
        {"the journal's contents whole, no trailer", n, false},
        {"in the journal's trailer", n + 100, false},
        {"the journal whole, not yet renamed", n + TRAILER, false},
        {"one byte in place", n + TRAILER + 1, true},
        {"a third in place", n + TRAILER + n / 3, true},
        {"in place but the last byte", n + TRAILER + n - 1, true},
        {"never", -1, true},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(std::string(m.name) + " (byte " + std::to_string(m.afterBytes) + ")");
        const std::string path = dir.file("level.txt"), second = dir.file("second-name.txt");
        unlink(second.c_str());
        ASSERT_TRUE(writeFile(path, oldText));
        ASSERT_EQ(link(path.c_str(), second.c_str()), 0); // so the save goes in place
        struct stat before;
        ASSERT_EQ(stat(path.c_str(), &before), 0);

        const int status = saveInChild(&newLevel, path, journals, m.afterBytes);
        EXPECT_EQ(status, m.afterBytes < 0 ? 0 : 128 + SIGKILL);
        const std::string torn = readFile(path);
        if (m.afterBytes >= 0 && m.completed) {
            EXPECT_FALSE(torn == newText) << "the kill came before the file was whole";
            // level-check names the journal and changes nothing.
            const ToolRun check = runTool(LEVEL_CHECK, {path});
            EXPECT_NE(check.out.find(path + ": note: an interrupted save of this file is kept in " +
                                     place + "/"),
                      std::string::npos)
                << check.out;
            EXPECT_NE(check.out.find("; the editor completes it when it loads the file\n"),
                      std::string::npos)
                << check.out;
            EXPECT_TRUE(readFile(path) == torn);
            EXPECT_EQ(journalsIn(place).size(), 1u);
        }

        Level loaded = {};
        LoadError error;
        testing::internal::CaptureStderr();
        const int result = loadLevel(&loaded, path.c_str(), &error);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(result, 0) << error.reason;
        const std::string now = readFile(path);
        EXPECT_TRUE(now == (m.completed ? newText : oldText))
            << now.size() << " bytes, old " << oldText.size() << ", new " << newText.size();
        EXPECT_TRUE(canonicalText(loaded) == now);
        EXPECT_TRUE(readFile(second) == now) << "the other name is the same file";
        struct stat after;
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(journalsIn(place).size(), 0u);
        if (m.afterBytes >= 0 && m.completed)
            EXPECT_EQ(
                err.rfind("Completed an interrupted save of " + path + " from " + place + "/", 0),
                0u)
                << err;
        else
            EXPECT_EQ(err, "");
    }
}

// The trailer's modification time (and path) are recorded for a reader and
// never checked: a journal whose recorded time is not the file's, as any
// journal's is once the save began writing, completes all the same.
TEST(JournalKill, TheRecordedModificationTimeIsNotChecked) {
    SavedEnvironment environment;
    ScratchDir dir;
    setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
    PrivatePlace journals;
    ASSERT_EQ(openPrivatePlace(&journals), 0) << journals.tried;
    Level oldLevel = levelOfTiles(100, 7), newLevel = levelOfTiles(100, 12);
    const std::string path = dir.file("level.txt");
    ASSERT_TRUE(writeFile(path, canonicalText(oldLevel)));
    ASSERT_EQ(link(path.c_str(), dir.file("second-name.txt").c_str()), 0);
    const long long n = static_cast<long long>(canonicalText(newLevel).size());
    ASSERT_EQ(saveInChild(&newLevel, path, journals, n + TRAILER + 10), 128 + SIGKILL);

    const std::set<std::string> found = journalsIn(journals.path);
    ASSERT_EQ(found.size(), 1u);
    const std::string journal = journals.path + "/" + *found.begin();
    std::string text = readFile(journal);
    ASSERT_EQ(static_cast<long long>(text.size()), n + TRAILER);
    std::string trailer = text.substr(static_cast<size_t>(n));
    const size_t old = trailer.find("\nold "), end = trailer.find('\n', old + 1);
    ASSERT_NE(end, std::string::npos) << trailer.substr(0, 200);
    const size_t time = trailer.rfind(' ', end);
    trailer.replace(time + 1, end - time - 1, "1"); // 1 ns after the epoch
    trailer.resize(TRAILER, '\n');
    ASSERT_TRUE(writeFile(journal, text.substr(0, static_cast<size_t>(n)) + trailer));

    Level loaded = {};
    LoadError error;
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadLevel(&loaded, path.c_str(), &error), 0) << error.reason;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(readFile(path) == canonicalText(newLevel));
    EXPECT_EQ(journalsIn(journals.path).size(), 0u);
    EXPECT_EQ(err.rfind("Completed an interrupted save of " + path + " from ", 0), 0u) << err;
}

// A journal whose file was changed by another program after the crash is not
// written over that file: the load says so and leaves both.
TEST(JournalKill, AFileChangedSinceIsNotWrittenOver) {
    SavedEnvironment environment;
    ScratchDir dir;
    setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
    PrivatePlace journals;
    ASSERT_EQ(openPrivatePlace(&journals), 0) << journals.tried;
    const std::string place = dir.file("state/level-editor");
    Level oldLevel = levelOfTiles(100, 7), newLevel = levelOfTiles(100, 12);
    const std::string path = dir.file("level.txt");
    ASSERT_TRUE(writeFile(path, canonicalText(oldLevel)));
    ASSERT_EQ(link(path.c_str(), dir.file("second-name.txt").c_str()), 0);
    const long long n = static_cast<long long>(canonicalText(newLevel).size());
    ASSERT_EQ(saveInChild(&newLevel, path, journals, n + TRAILER + 10), 128 + SIGKILL);

    Level another = levelOfTiles(50, 3);
    ASSERT_EQ(saveLevel(&another, dir.file("other.txt").c_str(), &journals, nullptr), 0);
    const std::string theirs = readFile(dir.file("other.txt"));
    ASSERT_TRUE(writeFile(path, theirs)); // another program writes the file over
    Level loaded = {};
    LoadError error;
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadLevel(&loaded, path.c_str(), &error), 0) << error.reason;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(readFile(path) == theirs);
    EXPECT_EQ(journalsIn(place).size(), 1u);
    EXPECT_EQ(err.rfind("An interrupted save of " + path + " is kept in " + place + "/", 0), 0u)
        << err;
}

} // namespace
