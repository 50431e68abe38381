// SIGKILL in the middle of a save in place, at exact byte counts of its journal
// and of the write in place: this executable is linked with
// -Wl,--wrap=write,--wrap=pwrite,--wrap=copy_file_range, so every write of the
// level library comes here first, and the save's child kills itself once the
// bytes it has written reach the chosen count (the write that crosses it is cut there). Then the
// file is loaded as the editor loads it: it is always the whole old or the whole
// new level, and no journal stays. level-check, run on a torn file before the
// load, names the journal and changes nothing. pread, ftruncate, fsync and
// unlinkat are wrapped too: a read of a journal can be made to fail, a save
// killed after its truncate, and the order of the completion's flush and the
// journal's removal seen. Journals damaged, unreadable, of a file changed since
// or of another file that took the inode (on ext4 images with and without birth
// times) are kept and never written into a file.
#include "durable/private_place.h"
#include "level/level_file.h"
#include "tests/support/level_records.h"
#include "tests/support/saved_environment.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

bool failJournalReads = false; // a pread of a journal fails with EIO
bool killAfterTruncate = false;
bool recordFlushes = false;
ino_t recordedFile = 0;           // whose fsync is recorded
std::vector<std::string> flushes; // "fsync file", "unlink journal", in order

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string nameOfFd(int fd) {
    char target[4096];
    const ssize_t n =
        readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

} // namespace

extern "C" ssize_t __real_pread(int fd, void* buf, size_t n, off_t at);
extern "C" ssize_t __wrap_pread(int fd, void* buf, size_t n, off_t at) {
    if (failJournalReads && endsWith(nameOfFd(fd), ".journal")) {
        errno = EIO;
        return -1;
    }
    return __real_pread(fd, buf, n, at);
}
extern "C" int __real_ftruncate(int fd, off_t length);
extern "C" int __wrap_ftruncate(int fd, off_t length) {
    const int result = __real_ftruncate(fd, length);
    if (killAfterTruncate) raise(SIGKILL);
    return result;
}
extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fsync(int fd) {
    struct stat st;
    if (recordFlushes && fstat(fd, &st) == 0 && st.st_ino == recordedFile)
        flushes.push_back("fsync file");
    return __real_fsync(fd);
}
extern "C" int __real_unlinkat(int dir, const char* name, int flags);
extern "C" int __wrap_unlinkat(int dir, const char* name, int flags) {
    if (recordFlushes && endsWith(name, ".journal")) flushes.push_back("unlink journal");
    return __real_unlinkat(dir, name, flags);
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
                long long afterBytes, bool afterTruncate = false) {
    const pid_t child = fork();
    if (child == 0) {
        bytesWritten = 0;
        killAfterBytes = afterBytes;
        killAfterTruncate = afterTruncate;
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

// Where the file system keeps birth times, the trailer's modification time and
// path are recorded for a reader and not checked: a journal whose recorded
// time is not the file's, as any journal's is once the save began writing, and
// whose path is relative to another directory, as release 1.1.0 recorded it,
// completes all the same.
TEST(JournalKill, TheRecordedModificationTimeAndPathAreNotCheckedWithBirthTimes) {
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
    const size_t pathAt = trailer.find("\npath ") + 6;
    trailer.replace(pathAt, trailer.find('\n', pathAt) - pathAt, "levels/level.txt");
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

// The private place of a test's own, under dir.
void openPlaceIn(const ScratchDir& dir, PrivatePlace* journals) {
    setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
    ASSERT_EQ(openPrivatePlace(journals), 0) << journals->tried;
}

// Leaves path torn by a save in place of newLevel over oldLevel killed a third
// into the file, and gives the journal's path.
std::string tearBySave(const std::string& path, const PrivatePlace& journals, const Level& oldLevel,
                       Level* newLevel) {
    EXPECT_TRUE(writeFile(path, canonicalText(oldLevel)));
    const std::string link = path + "-link";
    unlink(link.c_str());
    EXPECT_EQ(::link(path.c_str(), link.c_str()), 0); // so the save goes in place
    const long long n = static_cast<long long>(canonicalText(*newLevel).size());
    EXPECT_EQ(saveInChild(newLevel, path, journals, n + TRAILER + n / 3), 128 + SIGKILL);
    unlink(link.c_str());
    const std::set<std::string> found = journalsIn(journals.path);
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? "" : journals.path + "/" + *found.begin();
}

struct Loaded {
    int result;
    std::string reason, err;
};

Loaded loadCapturing(const std::string& path) {
    Level level = {};
    LoadError error;
    testing::internal::CaptureStderr();
    const int result = loadLevel(&level, path.c_str(), &error);
    return {result, error.reason, testing::internal::GetCapturedStderr()};
}

// A journal whose file was changed by another program after the crash is not
// written over that file, and is never lost: the load moves it aside to a name
// of its own and says where, so that the same run's save in place neither
// writes over it nor removes it. level-check says what the editor will do.
TEST(JournalKill, AFileChangedSinceIsNotWrittenOverAndItsJournalIsKept) {
    SavedEnvironment environment;
    ScratchDir dir;
    PrivatePlace journals;
    ASSERT_NO_FATAL_FAILURE(openPlaceIn(dir, &journals));
    Level oldLevel = levelOfTiles(100, 7), newLevel = levelOfTiles(100, 12);
    const std::string path = dir.file("level.txt");
    const std::string journal = tearBySave(path, journals, oldLevel, &newLevel);
    const std::string kept = readFile(journal);

    Level another = levelOfTiles(50, 3);
    ASSERT_EQ(saveLevel(&another, dir.file("other.txt").c_str(), &journals, nullptr), 0);
    const std::string theirs = readFile(dir.file("other.txt"));
    ASSERT_TRUE(writeFile(path, theirs)); // another program writes the file over

    const ToolRun check = runTool(LEVEL_CHECK, {path});
    EXPECT_NE(check.out.find(path + ": note: an interrupted save of this file is kept in " +
                             journal + ", but the file has changed since ("),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("): the editor moves the journal aside and loads the file as it is\n"),
              std::string::npos)
        << check.out;

    Level loaded = {};
    LoadError error;
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadLevel(&loaded, path.c_str(), &error), 0) << error.reason;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(readFile(path) == theirs);
    const std::set<std::string> after = journalsIn(journals.path);
    ASSERT_EQ(after.size(), 1u);
    const std::string moved = journals.path + "/" + *after.begin();
    EXPECT_NE(moved, journal) << "not moved aside";
    EXPECT_TRUE(readFile(moved) == kept);
    EXPECT_EQ(err,
              "An interrupted save of " + path + " is kept in " + moved +
                  ", but the file has changed since (its size is not one this save can leave): "
                  "the file is loaded as it is.\n");

    // The same run saves the file in place: the kept journal stays as it was.
    ASSERT_EQ(link(path.c_str(), dir.file("second-name.txt").c_str()), 0);
    ASSERT_EQ(saveLevel(&loaded, path.c_str(), &journals, nullptr), 0);
    EXPECT_TRUE(readFile(moved) == kept) << "the kept journal was written over";
    EXPECT_EQ(journalsIn(journals.path).size(), 1u);
    EXPECT_TRUE(readFile(path) == theirs);
}

// A save in place that finds a journal under its journal's name (its file
// read by a program that does not complete journals) moves it aside first:
// the earlier save's level is never written over.
TEST(JournalKill, ASaveInPlaceNeverWritesOverAJournalItFinds) {
    SavedEnvironment environment;
    ScratchDir dir;
    PrivatePlace journals;
    ASSERT_NO_FATAL_FAILURE(openPlaceIn(dir, &journals));
    Level oldLevel = levelOfTiles(100, 7), newLevel = levelOfTiles(100, 12);
    const std::string path = dir.file("level.txt");
    const std::string journal = tearBySave(path, journals, oldLevel, &newLevel);
    const std::string kept = readFile(journal);
    ASSERT_EQ(link(path.c_str(), dir.file("second-name.txt").c_str()), 0);
    Level another = levelOfTiles(50, 3);
    ASSERT_EQ(saveLevel(&another, path.c_str(), &journals, nullptr), 0);
    EXPECT_TRUE(readFile(path) == canonicalText(another));
    const std::set<std::string> after = journalsIn(journals.path);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(journals.path + "/" + *after.begin(), journal);
    EXPECT_TRUE(readFile(journals.path + "/" + *after.begin()) == kept);
}

// A journal has its name only when it is whole, so one that fails its check is
// damaged or was not read: never cut short. It is kept byte for byte and the
// file, which may be torn, is refused with the reason; nothing is written. The
// checksum covers every byte, those after the last group of 32 too.
TEST(JournalKill, ADamagedOrUnreadableJournalIsKeptAndItsFileRefused) {
    SavedEnvironment environment;
    ScratchDir dir;
    PrivatePlace journals;
    ASSERT_NO_FATAL_FAILURE(openPlaceIn(dir, &journals));
    int side = 100;
    while (canonicalText(levelOfTiles(side, 12)).size() % 32 == 0)
        side++;
    Level oldLevel = levelOfTiles(side, 7), newLevel = levelOfTiles(side, 12);
    const long long n = static_cast<long long>(canonicalText(newLevel).size());
    struct Damage {
        const char* name;
        long long flipped; // the byte of the journal changed, or -1
        bool readError;
        const char* said;
    };
    const Damage damages[] = {
        {"its last byte, after the last group of 32", n - 1, false,
         "is damaged: its checksum does not match"},
        {"a byte in the middle", n / 2, false, "is damaged: its checksum does not match"},
        {"a byte of its trailer's length", n + 40, false, "is damaged: "},
        {"a read error", -1, true, "cannot be read: Input/output error"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        const std::string path = dir.file("level.txt");
        const std::string journal = tearBySave(path, journals, oldLevel, &newLevel);
        std::string bytes = readFile(journal);
        if (d.flipped >= 0) {
            bytes[static_cast<size_t>(d.flipped)] ^= 0x01;
            ASSERT_TRUE(writeFile(journal, bytes));
        }
        const std::string torn = readFile(path);
        if (!d.readError) {
            const ToolRun check = runTool(LEVEL_CHECK, {path});
            EXPECT_NE(check.out.find(": the editor will not load the file until the journal is "
                                     "moved away\n"),
                      std::string::npos)
                << check.out;
        }
        failJournalReads = d.readError;
        const Loaded load = loadCapturing(path);
        failJournalReads = false;
        EXPECT_EQ(load.result, 1);
        EXPECT_EQ(load.reason.rfind("an interrupted save of this file is kept in " + journal +
                                        ", but the journal " + d.said,
                                    0),
                  0u)
            << load.reason;
        EXPECT_NE(load.reason.find("move the journal away"), std::string::npos) << load.reason;
        EXPECT_EQ(load.err, "Not loading " + path + ": " + load.reason + ".\n");
        EXPECT_TRUE(readFile(journal) == bytes) << "the journal was not kept as it was";
        EXPECT_TRUE(readFile(path) == torn) << "the file was written";
        unlink(journal.c_str());
    }
}

// Completing a save flushes the file before its journal is removed: a power
// cut between the two must not leave neither.
TEST(JournalKill, TheCompletedFileIsFlushedBeforeItsJournalIsRemoved) {
    SavedEnvironment environment;
    ScratchDir dir;
    PrivatePlace journals;
    ASSERT_NO_FATAL_FAILURE(openPlaceIn(dir, &journals));
    Level oldLevel = levelOfTiles(100, 7), newLevel = levelOfTiles(120, 12);
    const std::string path = dir.file("level.txt");
    tearBySave(path, journals, oldLevel, &newLevel);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    recordedFile = st.st_ino;
    flushes.clear();
    recordFlushes = true;
    const Loaded load = loadCapturing(path);
    recordFlushes = false;
    ASSERT_EQ(load.result, 0) << load.reason;
    EXPECT_TRUE(readFile(path) == canonicalText(newLevel));
    ASSERT_FALSE(flushes.empty());
    EXPECT_EQ(flushes.front(), "fsync file");
    EXPECT_EQ(flushes.back(), "unlink journal");
}

// A save that shrinks the file, killed after its truncate, has left the whole
// new level: the load completes it without a word of a change, and level-check
// says the editor completes it.
TEST(JournalKill, AShrinkingSaveKilledAfterItsTruncateIsNoChangeSince) {
    SavedEnvironment environment;
    ScratchDir dir;
    PrivatePlace journals;
    ASSERT_NO_FATAL_FAILURE(openPlaceIn(dir, &journals));
    Level oldLevel = levelOfTiles(200, 7), newLevel = levelOfTiles(100, 12);
    const std::string path = dir.file("level.txt");
    ASSERT_TRUE(writeFile(path, canonicalText(oldLevel)));
    ASSERT_EQ(link(path.c_str(), dir.file("second-name.txt").c_str()), 0);
    ASSERT_EQ(saveInChild(&newLevel, path, journals, -1, true), 128 + SIGKILL);
    ASSERT_TRUE(readFile(path) == canonicalText(newLevel)) << "killed before the truncate";
    ASSERT_EQ(journalsIn(journals.path).size(), 1u);

    const ToolRun check = runTool(LEVEL_CHECK, {path});
    EXPECT_NE(check.out.find("; the editor completes it when it loads the file\n"),
              std::string::npos)
        << check.out;
    const Loaded load = loadCapturing(path);
    ASSERT_EQ(load.result, 0) << load.reason;
    EXPECT_EQ(load.err.find("changed since"), std::string::npos) << load.err;
    EXPECT_EQ(load.err.rfind("Completed an interrupted save of " + path + " from ", 0), 0u)
        << load.err;
    EXPECT_TRUE(readFile(path) == canonicalText(newLevel));
    EXPECT_EQ(journalsIn(journals.path).size(), 0u);
}

// An ext4 image on a loop device, mounted for the test (root only), with
// 128-byte inodes (no birth times) or 256-byte ones (birth times), where a
// freed inode is handed out again at once.
struct Ext4Image {
    std::string mountPoint;
    bool mounted = false;
    std::string whyNot;
    Ext4Image(const ScratchDir& dir, int inodeSize) : mountPoint(dir.file("ext4")) {
        if (geteuid() != 0) {
            whyNot = "mounting an ext4 image needs root";
            return;
        }
        const std::string image = dir.file("ext4.img");
        if (!writeFile(image, "") || truncate(image.c_str(), 16 << 20) != 0 ||
            mkdir(mountPoint.c_str(), 0755) != 0) {
            whyNot = "cannot make the image file";
            return;
        }
        const ToolRun mkfs = runTool(
            "/sbin/mkfs.ext4", {"-q", "-F", "-I", std::to_string(inodeSize), "-N", "64", image});
        if (mkfs.status != 0) {
            whyNot = "mkfs.ext4 failed: " + mkfs.err;
            return;
        }
        const ToolRun mount = runTool("/bin/mount", {"-o", "loop", image, mountPoint});
        if (mount.status != 0) {
            whyNot = "no loop device could be used: " + mount.err;
            return;
        }
        mounted = true;
    }
    ~Ext4Image() {
        if (mounted) umount2(mountPoint.c_str(), MNT_DETACH);
    }
};

bool hasBirthTime(const std::string& path) {
    struct statx sx;
    return statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME);
}

// A journal is applied only to the file whose save it is. An interrupted save
// of A.txt, then A.txt removed and a new file given its inode: that file is
// never written from A.txt's journal. Both are kept and the line says so. With
// birth times they tell the files apart; without them the path must still lead
// to the file and the file must show the save.
TEST(JournalKill, AJournalIsAppliedOnlyToTheFileWhoseSaveItIs) {
    struct Case {
        const char* name;
        int inodeSize;
        const char* newName; // the file made after A.txt is removed, or null
        bool completed;
    };
    const Case cases[] = {
        {"no birth times, a new file under another name", 128, "B.txt", false},
        {"no birth times, a new file under the same name", 128, "A.txt", false},
        {"no birth times, the interrupted save itself", 128, nullptr, true},
        {"birth times, a new file under the same name", 256, "A.txt", false},
        {"birth times, the interrupted save itself", 256, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedEnvironment environment;
        ScratchDir dir;
        Ext4Image ext4(dir, c.inodeSize);
        if (!ext4.mounted) GTEST_SKIP() << ext4.whyNot;
        PrivatePlace journals;
        ASSERT_NO_FATAL_FAILURE(openPlaceIn(dir, &journals));
        Level oldLevel = levelOfTiles(100, 7), newLevel = levelOfTiles(110, 12);
        const std::string a = ext4.mountPoint + "/A.txt";
        const std::string journal = tearBySave(a, journals, oldLevel, &newLevel);
        ASSERT_EQ(hasBirthTime(a), c.inodeSize > 128) << "the image's birth times";
        struct stat torn;
        ASSERT_EQ(stat(a.c_str(), &torn), 0);
        std::string path = a, theirs;
        if (c.newName) {
            ASSERT_EQ(unlink(a.c_str()), 0);
            path = ext4.mountPoint + "/" + c.newName;
            theirs = canonicalText(levelOfTiles(100, 8)); // a size the save could leave
            ASSERT_TRUE(writeFile(path, theirs));
            struct stat made;
            ASSERT_EQ(stat(path.c_str(), &made), 0);
            if (made.st_ino != torn.st_ino) GTEST_SKIP() << "the inode was not handed out again";
        }
        const Loaded load = loadCapturing(path);
        ASSERT_EQ(load.result, 0) << load.reason;
        const std::set<std::string> after = journalsIn(journals.path);
        if (c.completed) {
            EXPECT_TRUE(readFile(path) == canonicalText(newLevel));
            EXPECT_EQ(after.size(), 0u);
            EXPECT_EQ(load.err.rfind("Completed an interrupted save of " + path, 0), 0u)
                << load.err;
            continue;
        }
        EXPECT_TRUE(readFile(path) == theirs) << "written from another file's journal";
        ASSERT_EQ(after.size(), 1u);
        const std::string moved = journals.path + "/" + *after.begin();
        EXPECT_NE(moved, journal);
        EXPECT_EQ(load.err.rfind("An interrupted save kept in " + moved +
                                     " may be of another file than " + path + " (",
                                 0),
                  0u)
            << load.err;
        EXPECT_NE(load.err.find("): both are kept, and the file is loaded as it is.\n"),
                  std::string::npos)
            << load.err;
    }
}

} // namespace
