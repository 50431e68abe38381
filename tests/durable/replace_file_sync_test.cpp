// The order of the calls that make a save last through a crash, seen from the
// calls themselves: this executable is linked with -Wl,--wrap=fsync,--wrap=renameat,
// so every fsync and renameat of the level library comes here first and is
// recorded, with the path of what was flushed, before the real call.
//
// A save lasts only if the temporary's data is on disk before the rename makes
// it the file, and the directory is flushed after the rename so that the rename
// itself is on disk.
#include "level/level_file.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Call {
    std::string what; // "fsync file", "fsync directory" or "rename"
    std::string path; // what was flushed, or the rename's source
    std::string to;   // the rename's target
};
std::vector<Call> calls;

std::string pathOf(int fd) {
    char link[PATH_MAX];
    const ssize_t n =
        readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    return n < 0 ? "" : std::string(link, static_cast<size_t>(n));
}

// A path as the kernel spells it, so that it compares with /proc/self/fd.
std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : "";
}

} // namespace

extern "C" int __real_fsync(int fd);
extern "C" int __real_renameat(int fromDir, const char* from, int toDir, const char* to);

extern "C" int __wrap_fsync(int fd) {
    struct stat st;
    const bool directory = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    calls.push_back({directory ? "fsync directory" : "fsync file", pathOf(fd), ""});
    return __real_fsync(fd);
}

extern "C" int __wrap_renameat(int fromDir, const char* from, int toDir, const char* to) {
    calls.push_back({"rename", pathOf(fromDir) + "/" + from, pathOf(toDir) + "/" + to});
    return __real_renameat(fromDir, from, toDir, to);
}

TEST(SaveOrder, TheTemporaryIsFlushedBeforeTheRenameAndTheDirectoryAfter) {
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "replacing a file" : "a new file");
        ScratchDir dir;
        const std::string path = dir.file("level.txt");
        if (existing) {
            ASSERT_TRUE(writeFile(path, "old"));
        }
        Level level = {};
        calls.clear();
        std::string reason;
        ASSERT_EQ(saveLevel(&level, path.c_str(), nullptr, &reason), 0) << reason;

        size_t rename = calls.size();
        for (size_t i = 0; i < calls.size(); i++)
            if (calls[i].what == "rename") rename = i;
        ASSERT_LT(rename, calls.size()) << "no rename";
        EXPECT_EQ(calls[rename].to, realPath(path));
        const std::string temporary = calls[rename].path;
        ASSERT_NE(temporary, "");

        bool fileFlushed = false;
        for (size_t i = 0; i < rename; i++)
            fileFlushed |= calls[i].what == "fsync file" && calls[i].path == temporary;
        EXPECT_TRUE(fileFlushed) << "the temporary " << temporary
                                 << " is not flushed before the rename";

        bool directoryFlushed = false;
        for (size_t i = rename + 1; i < calls.size(); i++)
            directoryFlushed |=
                calls[i].what == "fsync directory" && calls[i].path == realPath(dir.path);
        EXPECT_TRUE(directoryFlushed) << "the directory is not flushed after the rename";
    }
}
