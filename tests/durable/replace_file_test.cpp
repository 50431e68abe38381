// replaceFile's own contract, apart from what saving a level shows of it: the
// path split, a writer that fails, targets that are not regular files (a
// device node, a FIFO, symbolic links), and a save in place without a journal.
#include "durable/path_parts.h"
#include "durable/private_place.h"
#include "durable/replace_file.h"
#include "tests/support/saved_environment.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(SplitPath, DirectoryAndBaseName) {
    struct Case {
        const char* path;
        const char* directory;
        const char* base;
    };
    const Case cases[] = {
        {"level.txt", ".", "level.txt"},
        {"/level.txt", "/", "level.txt"},
        {"a/level.txt", "a", "level.txt"},
        {"/a/b/level.txt", "/a/b", "level.txt"},
        {"a/", "a", ""},
        {"/", "/", ""},
        {"", ".", ""},
    };
    for (const Case& c : cases) {
        const PathParts parts = splitPath(c.path);
        EXPECT_EQ(parts.directory, c.directory) << c.path;
        EXPECT_EQ(parts.base, c.base) << c.path;
    }
}

namespace {

// Writes half a file, then fails.
int failHalfway(int fd, const char*, void*, std::string* reason) {
    if (write(fd, "new", 3) != 3) return 0;
    *reason = "the writer gave up";
    return 1;
}

const char NEW_CONTENTS[] = "new contents";

int writeNew(int fd, const char*, void*, std::string* reason) {
    if (write(fd, NEW_CONTENTS, sizeof NEW_CONTENTS - 1) == sizeof NEW_CONTENTS - 1) return 0;
    *reason = std::strerror(errno);
    return 1;
}

const FileWriter NEW_WRITER = {writeNew, nullptr, nullptr};

} // namespace

TEST(ReplaceFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    ScratchDir dir;
    const std::string path = dir.file("kept.txt");
    ASSERT_TRUE(writeFile(path, "old"));
    std::string reason;
    EXPECT_EQ(replaceFile(path.c_str(), {failHalfway, nullptr, nullptr}, nullptr, &reason), 1);
    EXPECT_EQ(reason, "the writer gave up");
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(countEntries(dir.path), 1);
}

// A directory that may be written but not read takes the new file, but cannot
// be flushed; the reason names why. Root ignores permission bits, so the save
// runs as an unprivileged user that owns the directory.
TEST(ReplaceFile, ADirectoryThatMayNotBeReadIsSavedIntoAndSaysSo) {
    ScratchDir dir;
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.path.c_str(), 65534, 65534), 0);
    }
    auto save = [](void* p) {
        const std::string& directory = *static_cast<std::string*>(p);
        const std::string path = directory + "/level.txt";
        if (!writeFile(path, "old") || chmod(directory.c_str(), 0300) != 0) return 2;
        std::string reason;
        const int result = replaceFile(path.c_str(), NEW_WRITER, nullptr, &reason);
        if (chmod(directory.c_str(), 0700) != 0) return 3;
        if (result != 1) return 4;
        if (reason != "saved, but the directory could not be flushed to disk: Permission denied")
            return 5;
        return readFile(path) == NEW_CONTENTS ? 0 : 6;
    };
    EXPECT_EQ(runUnprivileged(save, &dir.path), 0);
}

// Device nodes made here, never the machine's own: one that swallows what is
// written (as /dev/null) and one that is always full (as /dev/full). Each is
// written as it is and stays the node it was.
TEST(ReplaceFile, ADeviceNodeIsWrittenAndStaysADevice) {
    if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    struct Case {
        const char* name;
        unsigned minor; // of the memory devices, major 1
        int result;
        const char* reason;
    };
    const Case cases[] = {
        {"null", 3, 0, ""},
        {"full", 7, 1, "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string node = dir.file(c.name);
        ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, c.minor)), 0);
        std::string reason;
        EXPECT_EQ(replaceFile(node.c_str(), NEW_WRITER, nullptr, &reason), c.result);
        EXPECT_EQ(reason, c.reason);
        struct stat st;
        ASSERT_EQ(lstat(node.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_rdev, makedev(1, c.minor));
        EXPECT_EQ(countEntries(dir.path), 1);
    }
}

TEST(ReplaceFile, AFifoWithoutAReaderFailsAtOnce) {
    ScratchDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const auto start = std::chrono::steady_clock::now();
    std::string reason;
    EXPECT_EQ(replaceFile(fifo.c_str(), NEW_WRITER, nullptr, &reason), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(reason, "no process is reading the FIFO " + fifo);
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(countEntries(dir.path), 1);
}

TEST(ReplaceFile, AFifoWithAReaderGetsTheContents) {
    ScratchDir dir;
    const std::string fifo = dir.file("fifo"), received = dir.file("received");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t reader = fork();
    if (reader == 0) {
        alarm(60); // a writer that never comes is a failure, not a hang
        const int in = open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // at once, no writer yet
        if (write(ready[1], "r", 1) != 1 || in < 0) _exit(1);
        fcntl(in, F_SETFL, 0);
        std::string bytes;
        char buf[256];
        for (;;) {
            const ssize_t n = read(in, buf, sizeof buf);
            if (n > 0)
                bytes.append(buf, static_cast<size_t>(n));
            else if (n == 0 && !bytes.empty())
                break; // the writer closed
            else if (n < 0)
                _exit(1);
            else
                usleep(1000); // no writer yet
        }
        _exit(writeFile(received, bytes) ? 0 : 1);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    std::string reason;
    const int replaced = replaceFile(fifo.c_str(), NEW_WRITER, nullptr, &reason);
    EXPECT_EQ(replaced, 0) << reason;
    if (replaced != 0) kill(reader, SIGKILL); // it would wait for a writer
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(received), NEW_CONTENTS);
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A link is followed by the kernel to write where it points, and stays a link;
// a dangling one makes the file it names.
TEST(ReplaceFile, ThroughASymbolicLink) {
    for (bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        ScratchDir dir;
        ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
        if (!dangling) {
            ASSERT_TRUE(writeFile(dir.file("real/target.txt"), "old"));
        }
        ASSERT_EQ(symlink("real/target.txt", dir.file("link").c_str()), 0);
        std::string reason;
        EXPECT_EQ(replaceFile(dir.file("link").c_str(), NEW_WRITER, nullptr, &reason), 0) << reason;
        EXPECT_EQ(readFile(dir.file("real/target.txt")), NEW_CONTENTS);
        struct stat st;
        ASSERT_EQ(lstat(dir.file("link").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(countEntries(dir.path), 2);
        EXPECT_EQ(countEntries(dir.file("real")), 1);
    }
}

// A save in place keeps its new contents in a journal first; when the place
// it is given cannot take one, the file is still written, and one line on
// stderr says that this save was not protected, and why. Every name in it is
// quoted.
TEST(ReplaceFile, ASaveInPlaceWithoutAJournalSaysSo) {
    SavedEnvironment environment;
    ScratchDir dir;
    const std::string blocker = dir.file("blocked\x1b[31m"); // a file where the places would be
    ASSERT_TRUE(writeFile(blocker, "not a directory"));
    const std::string blockerShown = "'" + dir.path + "/blocked\\x1b[31m'";
    const std::string path = dir.file("level\n.txt"), shown = "'" + dir.path + "/level\\x0a.txt'";
    const std::string ending = "): a crash during this save can leave the file incomplete.\n";
    enum Place { NONE, UNUSABLE, JOURNAL_BLOCKED, USABLE };
    const struct {
        const char* name;
        Place place;
        std::string said; // on stderr
    } cases[] = {
        {"no journal asked for", NONE, ""},
        {"no place could be used", UNUSABLE,
         "Saving " + shown + " in place (it has 2 hard links) without a journal (no private " +
             "place could be used: " + blockerShown + " is not a directory; " + blockerShown +
             " is not a directory; " + blockerShown + " is not a directory" + ending},
        {"the journal's name is taken by a directory", JOURNAL_BLOCKED,
         "Saving " + shown + " in place (it has 2 hard links) without a journal (the journal " +
             "could not be written: Is a directory" + ending},
        {"a journal", USABLE, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path, "old"));
        unlink(dir.file("other-name").c_str());
        ASSERT_EQ(link(path.c_str(), dir.file("other-name").c_str()), 0); // so it goes in place
        struct stat before;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        const std::string state = dir.file(c.name);
        ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
        for (const char* name : {"XDG_STATE_HOME", "HOME", "TMPDIR"})
            setenv(name, c.place == UNUSABLE ? blocker.c_str() : state.c_str(), 1);
        PrivatePlace place;
        EXPECT_EQ(openPrivatePlace(&place), c.place == UNUSABLE ? 1 : 0) << place.tried;
        const std::string journal = place.path + "/" +
                                    std::to_string(static_cast<unsigned long long>(before.st_dev)) +
                                    "-" + std::to_string(before.st_ino) + ".journal";
        if (c.place == JOURNAL_BLOCKED) {
            ASSERT_EQ(mkdir(journal.c_str(), 0700), 0);
        }
        FileWriter writer = NEW_WRITER;
        writer.journals = c.place == NONE ? nullptr : &place;

        std::string reason;
        testing::internal::CaptureStderr();
        const int result = replaceFile(path.c_str(), writer, nullptr, &reason);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0) << reason;
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(readFile(path), NEW_CONTENTS);
        EXPECT_EQ(readFile(dir.file("other-name")), NEW_CONTENTS);
        struct stat after;
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (c.place == USABLE) {
            EXPECT_EQ(countEntries(place.path), 0) << "the journal stays";
        }
        closePrivatePlace(&place);
    }
}
