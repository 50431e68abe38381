// replaceFile's own contract, apart from what saving a level shows of it: the
// path split, a writer that fails, and targets that are not regular files: a
// device node, a FIFO, symbolic links.
#include "durable/path_parts.h"
#include "durable/replace_file.h"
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
