// replaceFile's own contract, apart from what saving a level shows of it: the
// path split, and a writer that fails.
#include "level/replace_file.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <string>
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
