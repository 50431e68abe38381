// test_files.h - files on the real file system for every test suite (and the
// fuzzer and benchmarks): scratch directories, whole-file reads and writes, and
// a child process that permission bits bind even when the tests run as root.
//
// Contract:
// - Nothing here throws. Failures are false, "" or -1; writeFile and copyFile
//   are [[nodiscard]] so that a fixture which was not written cannot go
//   unnoticed (tests wrap them in ASSERT_TRUE).
// - ScratchDir makes a fresh directory of mode 0755 (so that another user, such
//   as runUnprivileged's child or an editor run as nobody, can work in it) under
//   $TMPDIR, or /tmp. It starts empty. The destructor makes every directory in it
//   writable again (a test may leave some read-only) and removes it with all it
//   holds. A directory that cannot be made is a broken machine, not a result:
//   the program ends with a message (ctest runs each test in a process of its
//   own), so path is never empty.
// - readFile gives the whole contents, or "" when the file cannot be read; a
//   test that must tell a missing file from an empty one asks fileExists.
// - fileExists does not follow a symbolic link: a dangling link exists.
// - countEntries counts what a directory holds besides . and .., or gives -1
//   when it cannot be listed; namesIn gives the names themselves (none when it
//   cannot be listed).
// - contentsOf is readFile for comparisons that must show a missing file: it
//   gives "<no file PATH>" then.
// - repeat gives piece `times` times over, for building long file contents.
// - firstUnprintable gives the offset of the first byte of text that is neither
//   printable ASCII nor a newline, or npos: a message that quoted hostile names
//   (ASCII but for the bytes it must escape) holds none.
// - runUnprivileged runs body in a forked child and returns its exit status.
//   As root the child first drops to user and group 65534 with no
//   supplementary groups, so that permission bits bind it (status 125 when that
//   fails); otherwise it keeps our own user. -1 when the child could not be
//   started or did not exit normally. What body returns is the child's status.
// - MountedDirectory makes the directory path and mounts a tmpfs there with
//   the mount options given (such as "size=64k"), unmounted at the end; mounted()
//   is false when that could not be done (not root, no tmpfs).
// - runAs is the same with a chosen user, group and one supplementary group
//   (none when group is -1); only root can take them (status 125 otherwise).
// - programForOthers(program, directory) gives a path where runUnprivileged's
//   child (user 65534 under root) may run program: program itself when that
//   user may execute it where it is, otherwise a copy of mode 0755 with the same
//   base name made in directory (a ScratchDir, which others may reach). A build
//   under a private directory (a clone in a mktemp -d, /root) is out of that
//   user's reach. "" when the copy cannot be made.
#pragma once

#include <set>
#include <string>

struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

struct MountedDirectory {
    std::string path;
    bool isMounted;
    MountedDirectory(const std::string& path, const char* options);
    ~MountedDirectory();
    MountedDirectory(const MountedDirectory&) = delete;
    MountedDirectory& operator=(const MountedDirectory&) = delete;
    bool mounted() const { return isMounted; }
};

std::string readFile(const std::string& path);
[[nodiscard]] bool writeFile(const std::string& path, const std::string& bytes);
[[nodiscard]] bool copyFile(const std::string& from, const std::string& to);
bool fileExists(const std::string& path);
int countEntries(const std::string& directory);
std::set<std::string> namesIn(const std::string& directory);
std::string contentsOf(const std::string& path);
std::string repeat(const std::string& piece, int times);
size_t firstUnprintable(const std::string& text);

int runUnprivileged(int (*body)(void* context), void* context);
int runAs(int uid, int gid, int group, int (*body)(void* context), void* context);
std::string programForOthers(const std::string& program, const std::string& directory);
