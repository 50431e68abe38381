// Saving a level in the situations a user meets, on the real file system: which
// way the save goes (a rename gives the file a new inode, in place keeps it) and
// that the file stays what it was: its bytes are the new level, or the old ones
// after a failure, and its links, owner, group and mode are unchanged, with
// nothing left beside it. Also: temporaries of killed saves, and a path that
// leads to another file after the load.
//
// The saves that permission bits must bind run as other users, so these tests
// need root.
#include "durable/path_parts.h"
#include "durable/replace_file.h"
#include "durable/temporary_name.h"
#include "level/level_file.h"
#include "tests/support/level_test_util.h"
#include "tests/support/test_files.h"
#include "text/quote_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr int NOBODY = 65534;
constexpr int OTHER_USER = 4000;
constexpr int SHARED_GROUP = 4321;

Level tiledLevel(int width, int height) {
    Level level = {};
    level.width = width;
    level.height = height;
    level.foreground.assign(size_t(width) * height, 1);
    level.background.assign(size_t(width) * height, 2);
    return level;
}

Level smallLevel() {
    return tiledLevel(3, 2);
}

// Everything of a file that a save must keep or replace.
struct FileState {
    std::string bytes;
    ino_t inode;
    nlink_t links;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string attributes; // every extended attribute, "name=value;" in order
};

std::string attributesOf(const std::string& path) {
    char names[4096];
    const ssize_t n = listxattr(path.c_str(), names, sizeof names);
    std::set<std::string> sorted;
    for (const char* name = names; n > 0 && name < names + n; name += std::strlen(name) + 1) {
        char value[4096];
        const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
        sorted.insert(std::string(name) + "=" + std::string(value, size > 0 ? size_t(size) : 0));
    }
    std::string all;
    for (const std::string& a : sorted)
        all += a + ";";
    return all;
}

FileState stateOf(const std::string& path) {
    FileState state = {readFile(path), 0, 0, 0, 0, 0, attributesOf(path)};
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        state = {state.bytes, st.st_ino,          st.st_nlink,     st.st_uid,
                 st.st_gid,   st.st_mode & 07777, state.attributes};
    return state;
}

// Runs a shell command line; false when it fails.
bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

std::set<std::string> entriesOf(const std::string& directory) {
    std::set<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

// ---- the situations ----------------------------------------------------------

// Each set-up makes its files under dir and returns the level's path ("" when
// the machine cannot make the situation).
std::string plainFile(const std::string& dir) {
    const std::string path = dir + "/level.txt";
    return writeFile(path, "VORNA old") && chmod(path.c_str(), 0644) == 0 ? path : "";
}

std::string inReadOnlyDirectory(const std::string& dir) {
    const std::string sub = dir + "/shared", path = sub + "/level.txt";
    if (mkdir(sub.c_str(), 0755) != 0 || !writeFile(path, "VORNA old")) return "";
    return chmod(path.c_str(), 0666) == 0 && chmod(sub.c_str(), 0555) == 0 ? path : "";
}

std::string hardLinked(const std::string& dir) {
    const std::string path = dir + "/level.txt";
    if (!writeFile(path, "VORNA old")) return "";
    return link(path.c_str(), (dir + "/second-name.txt").c_str()) == 0 ? path : "";
}

std::string otherOwnerSharedGroup(const std::string& dir) {
    const std::string sub = dir + "/team", path = sub + "/level.txt";
    if (mkdir(sub.c_str(), 0775) != 0 || chown(sub.c_str(), 0, SHARED_GROUP) != 0 ||
        chmod(sub.c_str(), 0775) != 0 || !writeFile(path, "VORNA old"))
        return "";
    return chown(path.c_str(), OTHER_USER, SHARED_GROUP) == 0 && chmod(path.c_str(), 0664) == 0
               ? path
               : "";
}

// The saver's own file, of a group the saver is not in: a temporary could be
// given the owner but not the group.
std::string ownFileOfAnotherGroup(const std::string& dir) {
    const std::string sub = dir + "/mine", path = sub + "/level.txt";
    if (mkdir(sub.c_str(), 0755) != 0 || chown(sub.c_str(), NOBODY, NOBODY) != 0 ||
        !writeFile(path, "VORNA old"))
        return "";
    return chown(path.c_str(), NOBODY, SHARED_GROUP) == 0 && chmod(path.c_str(), 0640) == 0 ? path
                                                                                            : "";
}

// A file of group owner in a setgid directory of SHARED_GROUP, owned by
// owner: a new file there is made with the directory's group, whoever makes
// it, and must be given the old file's.
std::string inSetgidDirectory(const std::string& dir, int owner) {
    const std::string sub = dir + "/setgid", path = sub + "/level.txt";
    if (mkdir(sub.c_str(), 0775) != 0 || chown(sub.c_str(), owner, SHARED_GROUP) != 0 ||
        chmod(sub.c_str(), 02775) != 0 || !writeFile(path, "VORNA old"))
        return "";
    struct stat made;
    if (stat(path.c_str(), &made) != 0 || made.st_gid != gid_t(SHARED_GROUP)) return "";
    return chown(path.c_str(), owner, owner) == 0 && chmod(path.c_str(), 0660) == 0 ? path : "";
}
std::string rootsFileInSetgidDirectory(const std::string& dir) {
    return inSetgidDirectory(dir, 0);
}
std::string ownFileInSetgidDirectory(const std::string& dir) {
    return inSetgidDirectory(dir, NOBODY);
}

// A file of its own directory with an ACL that lets another user read it (the
// group bits are the ACL's mask) and an attribute of its owner's.
std::string withAclAndAttribute(const std::string& dir) {
    const std::string sub = dir + "/mine", path = sub + "/level.txt";
    if (mkdir(sub.c_str(), 0755) != 0 || chown(sub.c_str(), NOBODY, NOBODY) != 0 ||
        !writeFile(path, "VORNA old") || chown(path.c_str(), NOBODY, NOBODY) != 0 ||
        chmod(path.c_str(), 0640) != 0)
        return "";
    return run("setfacl -m u:" + std::to_string(OTHER_USER) + ":r,m::r " + path) &&
                   run("setfattr -n user.note -v 'kept by hand' " + path)
               ? path
               : "";
}

// A file without an ACL in a directory whose default ACL a new file takes.
std::string inDirectoryWithDefaultAcl(const std::string& dir) {
    const std::string sub = dir + "/acl", path = sub + "/level.txt";
    if (mkdir(sub.c_str(), 0755) != 0 || !writeFile(path, "VORNA old") ||
        chmod(path.c_str(), 0644) != 0)
        return "";
    return run("setfacl -d -m u:" + std::to_string(OTHER_USER) + ":rw " + sub) ? path : "";
}

// The saver's own file with an attribute of the security namespace, which
// only a privileged process can give a new file: saved in place, which keeps
// it.
std::string withSecurityAttribute(const std::string& dir) {
    const std::string sub = dir + "/mine", path = sub + "/level.txt";
    if (mkdir(sub.c_str(), 0755) != 0 || chown(sub.c_str(), NOBODY, NOBODY) != 0 ||
        !writeFile(path, "VORNA old") || chown(path.c_str(), NOBODY, NOBODY) != 0)
        return "";
    return run("setfattr -n security.level-note -v 'set by root' " + path) ? path : "";
}

std::string longName(const std::string& dir) {
    const std::string path = dir + "/" + std::string(246, 'n') + ".txt"; // 250 bytes
    return writeFile(path, "VORNA old") ? path : "";
}

std::string stickyDirectory(const std::string& dir) {
    const std::string sub = dir + "/tmp", path = sub + "/level.txt";
    if (mkdir(sub.c_str(), 0755) != 0 || chmod(sub.c_str(), 01777) != 0 ||
        !writeFile(path, "VORNA old"))
        return "";
    return chown(path.c_str(), OTHER_USER, OTHER_USER) == 0 && chmod(path.c_str(), 0666) == 0 ? path
                                                                                              : "";
}

// On the 64 KiB file system mounted at dir/small: an old file that cannot be
// beside the new level (full), or that leaves room for it only in its place
// (nearly full).
std::string onSmallFileSystem(const std::string& dir, size_t oldBytes) {
    const std::string path = dir + "/small/level.txt";
    return writeFile(path, "VORNA " + std::string(oldBytes - 6, '0')) ? path : "";
}
std::string fullFileSystem(const std::string& dir) {
    return onSmallFileSystem(dir, 1000);
}
std::string nearlyFullFileSystem(const std::string& dir) {
    return onSmallFileSystem(dir, 40 * 1024);
}

// A file of another directory bind-mounted over the level's name: a rename
// over a mount point is refused (EBUSY). Unmounted by the test.
std::string bindMounted(const std::string& dir) {
    const std::string path = dir + "/level.txt", source = dir + "/source/level.txt";
    if (mkdir((dir + "/source").c_str(), 0755) != 0 || !writeFile(source, "VORNA old") ||
        !writeFile(path, "VORNA under the mount"))
        return "";
    return mount(source.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0 ? path : "";
}

enum Way { RENAMED, IN_PLACE, FAILS };
const char* const WAY_NAMES[] = {"renamed (new inode)", "in place (same inode)", "not saved"};

struct Situation {
    const char* name;
    std::string (*setUp)(const std::string& dir);
    bool smallFileSystem; // a 64 KiB tmpfs at dir/small first
    int uid, gid, group;  // who saves
    int width, height;    // of the new level
    Way way;
};

struct SaveRequest {
    std::string path;
    int width, height;
};

int saveInChild(void* context) {
    const SaveRequest* request = static_cast<const SaveRequest*>(context);
    Level level = tiledLevel(request->width, request->height);
    std::string reason;
    if (saveLevel(&level, request->path.c_str(), nullptr, &reason) == 0) return 0;
    std::fprintf(stderr, "save failed: %s\n", reason.c_str());
    return 1;
}

TEST(SaveSituations, EachKeepsTheFileWhatItWas) {
    if (geteuid() != 0) GTEST_SKIP() << "the situations need other users and mounts: run as root";
    const Situation situations[] = {
        {"plain file", plainFile, false, 0, 0, -1, 3, 2, RENAMED},
        {"writable file in a 0555 directory", inReadOnlyDirectory, false, NOBODY, NOBODY, -1, 3, 2,
         IN_PLACE},
        {"hard-linked file", hardLinked, false, 0, 0, -1, 3, 2, IN_PLACE},
        {"another user's file in a group-writable directory", otherOwnerSharedGroup, false, NOBODY,
         NOBODY, SHARED_GROUP, 3, 2, IN_PLACE},
        {"the saver's own file, of a group the saver is not in", ownFileOfAnotherGroup, false,
         NOBODY, NOBODY, -1, 3, 2, IN_PLACE},
        {"root's file in a setgid directory of another group", rootsFileInSetgidDirectory, false, 0,
         0, -1, 3, 2, RENAMED},
        {"the saver's own file in a setgid directory of another group", ownFileInSetgidDirectory,
         false, NOBODY, NOBODY, -1, 3, 2, RENAMED},
        {"a file with an ACL and a user attribute", withAclAndAttribute, false, 0, 0, -1, 3, 2,
         RENAMED},
        {"the saver's own file with an ACL and a user attribute", withAclAndAttribute, false,
         NOBODY, NOBODY, -1, 3, 2, RENAMED},
        {"a file without an ACL in a directory with a default ACL", inDirectoryWithDefaultAcl,
         false, 0, 0, -1, 3, 2, RENAMED},
        {"the saver's own file with an attribute it cannot give", withSecurityAttribute, false,
         NOBODY, NOBODY, -1, 3, 2, IN_PLACE},
        {"250-byte file name", longName, false, 0, 0, -1, 3, 2, RENAMED},
        {"another user's 0666 file in a sticky directory", stickyDirectory, false, NOBODY, NOBODY,
         -1, 3, 2, IN_PLACE},
        {"file bind-mounted over the level's name", bindMounted, false, 0, 0, -1, 3, 2, IN_PLACE},
        {"full file system, longer new level", fullFileSystem, true, 0, 0, -1, 200, 200, FAILS},
        {"nearly full file system, new level fits where the old was", nearlyFullFileSystem, true, 0,
         0, -1, 90, 96, IN_PLACE},
    };
    for (const Situation& s : situations) {
        SCOPED_TRACE(s.name);
        ScratchDir dir;
        std::unique_ptr<MountedDirectory> small;
        if (s.smallFileSystem) {
            small.reset(new MountedDirectory(dir.file("small"), "size=64k"));
            if (!small->mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
        }
        const std::string path = s.setUp(dir.path);
        const bool needsAttributes = s.setUp == withAclAndAttribute ||
                                     s.setUp == withSecurityAttribute ||
                                     s.setUp == inDirectoryWithDefaultAcl;
        if (path.empty() && needsAttributes) {
            std::printf("%-60s skipped: no ACLs or attributes on this file system\n", s.name);
            continue;
        }
        ASSERT_NE(path, "") << "cannot set up " << s.name;
        const std::string directory = splitPath(path).directory;
        const FileState before = stateOf(path);
        const std::set<std::string> entriesBefore = entriesOf(directory);
        std::string secondName; // a hard link's other name
        if (before.links > 1) secondName = directory + "/second-name.txt";

        SaveRequest request = {path, s.width, s.height};
        const int status = runAs(s.uid, s.gid, s.group, saveInChild, &request);
        const FileState after = stateOf(path);

        Level level = tiledLevel(s.width, s.height);
        const std::string expected = s.way == FAILS ? before.bytes : canonicalText(level);
        EXPECT_EQ(status, s.way == FAILS ? 1 : 0);
        EXPECT_TRUE(after.bytes == expected) << after.bytes.size() << " bytes";
        if (s.way == RENAMED)
            EXPECT_NE(after.inode, before.inode);
        else
            EXPECT_EQ(after.inode, before.inode);
        EXPECT_EQ(after.links, before.links);
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_EQ(after.group, before.group);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.attributes, before.attributes);
        EXPECT_EQ(entriesOf(directory), entriesBefore);
        if (s.setUp == bindMounted) {
            EXPECT_TRUE(readFile(dir.file("source/level.txt")) == expected);
            umount2(path.c_str(), MNT_DETACH);
        }
        if (!secondName.empty()) {
            EXPECT_TRUE(readFile(secondName) == expected);
        }
        std::printf("%-60s %s\n", s.name,
                    after.inode == before.inode ? WAY_NAMES[status == 0 ? IN_PLACE : FAILS]
                                                : WAY_NAMES[RENAMED]);
    }
}

// ---- temporaries of killed saves ---------------------------------------------

// A process that holds an exclusive lock on path until finish() is called.
struct LockHolder {
    pid_t pid = -1;
    int release[2] = {-1, -1};
    bool start(const std::string& path) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return false;
        pid = fork();
        if (pid == 0) {
            const int fd = open(path.c_str(), O_RDWR);
            char c = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            if (write(ready[1], &c, 1) != 1) _exit(1);
            close(release[1]);
            _exit(read(release[0], &c, 1) < 0 ? 1 : 0); // until the other end closes
        }
        close(ready[1]);
        close(release[0]);
        char c = 'n';
        const bool locked = pid > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
        return locked;
    }
    void finish() {
        close(release[1]);
        if (pid > 0) waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

TEST(SaveLeftovers, TheNextSaveRemovesOnlyThisLevelsUnlockedOnes) {
    ScratchDir dir;
    const std::string longBase = std::string(246, 'n') + ".txt";
    const std::string longPrefix = temporaryPrefix(longBase, 255);
    ASSERT_EQ(longPrefix.size(), std::string(".0123456789abcdef.saving-").size());
    struct Leftover {
        std::string name;
        bool removed;
    };
    const Leftover leftovers[] = {
        {".level.txt.saving-Ab12Cd", true},       // a killed save of this level
        {".level.txt.saving-zz9ZZ9", true},       // another
        {".other.txt.saving-Ab12Cd", false},      // another level's
        {".level.txt.saving-Lk12Cd", false},      // locked: a save still running
        {".level.txt.saving-notes", false},       // not a temporary's name
        {".level.txt.saving-Ab12Cd7", false},     // nor this
        {".level.txt.saving-Ab12Cdmore", false},  // another program's, longer
        {".level.txt.saving-Ab12Cd.more", false}, // another program's, longer
        {"level.txt.saving-Ab12Cd", false},       // nor this
        {longPrefix + "Ab12Cd", false},           // a long-named level's
    };
    ASSERT_TRUE(writeFile(dir.file("level.txt"), "VORNA old"));
    for (const Leftover& l : leftovers)
        ASSERT_TRUE(writeFile(dir.file(l.name), "part of a save"));
    LockHolder holder;
    ASSERT_TRUE(holder.start(dir.file(".level.txt.saving-Lk12Cd")));

    Level level = smallLevel();
    std::string reason;
    EXPECT_EQ(saveLevel(&level, dir.file("level.txt").c_str(), nullptr, &reason), 0) << reason;
    holder.finish();
    for (const Leftover& l : leftovers)
        EXPECT_EQ(fileExists(dir.file(l.name)), !l.removed) << l.name;
    EXPECT_EQ(readFile(dir.file("level.txt")), canonicalText(level));

    // The long-named level clears its own hashed leftovers.
    ASSERT_TRUE(writeFile(dir.file(longBase), "VORNA old"));
    EXPECT_EQ(saveLevel(&level, dir.file(longBase).c_str(), nullptr, &reason), 0) << reason;
    EXPECT_FALSE(fileExists(dir.file(longPrefix + "Ab12Cd")));
}

TEST(SaveLeftovers, AnotherUsersLeftoverStays) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    ScratchDir dir;
    const std::string theirs = dir.file(".level.txt.saving-Ab12Cd");
    ASSERT_TRUE(writeFile(dir.file("level.txt"), "VORNA old"));
    ASSERT_TRUE(writeFile(theirs, "part of their save"));
    ASSERT_EQ(chown(theirs.c_str(), OTHER_USER, OTHER_USER), 0);
    Level level = smallLevel();
    std::string reason;
    EXPECT_EQ(saveLevel(&level, dir.file("level.txt").c_str(), nullptr, &reason), 0) << reason;
    EXPECT_TRUE(fileExists(theirs));
}

// ---- the path leads elsewhere after the load -----------------------------------

struct PathChange {
    const char* name;
    const char* loadFrom;              // relative to the scratch directory
    void (*change)(const ScratchDir&); // after the load
    bool saves;
    const char* savedInto; // the file that must hold the new level
    // Another program saved the file: the first save is refused, and the one
    // after it writes over that program's level on purpose.
    bool refusedOnce = false;
};

void noChange(const ScratchDir&) {}
void replacedByAnotherProgram(const ScratchDir& d) {
    if (!writeFile(d.file("new.txt"), "VORNA from another program") ||
        rename(d.file("new.txt").c_str(), d.file("a/level.txt").c_str()) != 0)
        ADD_FAILURE() << "cannot replace the file";
}
void removed(const ScratchDir& d) {
    unlink(d.file("a/level.txt").c_str());
}
void swappedForALink(const ScratchDir& d) {
    if (unlink(d.file("a/level.txt").c_str()) != 0 ||
        symlink("../precious.txt", d.file("a/level.txt").c_str()) != 0)
        ADD_FAILURE() << "cannot swap the file for a link";
}
void swappedForADanglingLink(const ScratchDir& d) {
    if (unlink(d.file("a/level.txt").c_str()) != 0 ||
        symlink("../made-by-the-save.txt", d.file("a/level.txt").c_str()) != 0)
        ADD_FAILURE() << "cannot swap the file for a link";
}
void linkRetargeted(const ScratchDir& d) {
    if (unlink(d.file("link.txt").c_str()) != 0 ||
        symlink("precious.txt", d.file("link.txt").c_str()) != 0)
        ADD_FAILURE() << "cannot change the link";
}
void linkRetargetedToNoFile(const ScratchDir& d) {
    if (unlink(d.file("link.txt").c_str()) != 0 ||
        symlink("made-by-the-save.txt", d.file("link.txt").c_str()) != 0)
        ADD_FAILURE() << "cannot change the link";
}
void linkReplacedByAFile(const ScratchDir& d) {
    if (unlink(d.file("link.txt").c_str()) != 0 || !writeFile(d.file("link.txt"), "VORNA x"))
        ADD_FAILURE() << "cannot replace the link";
}
void linkTargetReplaced(const ScratchDir& d) {
    replacedByAnotherProgram(d);
}
void directorySwappedForALink(const ScratchDir& d) {
    if (rename(d.file("a").c_str(), d.file("a-old").c_str()) != 0 ||
        mkdir(d.file("b").c_str(), 0755) != 0 || !writeFile(d.file("b/level.txt"), "VORNA b") ||
        symlink("b", d.file("a").c_str()) != 0)
        ADD_FAILURE() << "cannot swap the directory";
}

TEST(SaveIdentity, ALinkThatAppearsOrChangesAfterTheLoadStopsTheSave) {
    const PathChange changes[] = {
        {"unchanged, saved twice", "a/level.txt", noChange, true, "a/level.txt"},
        {"replaced by another program", "a/level.txt", replacedByAnotherProgram, true,
         "a/level.txt", true},
        {"removed", "a/level.txt", removed, true, "a/level.txt"},
        {"swapped for a link to another file", "a/level.txt", swappedForALink, false, nullptr},
        {"swapped for a dangling link", "a/level.txt", swappedForADanglingLink, false, nullptr},
        {"loaded through a link that then points elsewhere", "link.txt", linkRetargeted, false,
         nullptr},
        {"loaded through a link that then points to no file", "link.txt", linkRetargetedToNoFile,
         false, nullptr},
        {"loaded through a link that is then a file", "link.txt", linkReplacedByAFile, false,
         nullptr},
        {"loaded through a link whose file is replaced", "link.txt", linkTargetReplaced, true,
         "a/level.txt", true},
        {"a directory on the path swapped for a link", "a/level.txt", directorySwappedForALink,
         false, nullptr},
    };
    const std::string levelText = canonicalText(smallLevel());
    for (const PathChange& c : changes) {
        SCOPED_TRACE(c.name);
        ScratchDir d;
        ASSERT_EQ(mkdir(d.file("a").c_str(), 0755), 0);
        ASSERT_TRUE(writeFile(d.file("a/level.txt"), levelText));
        ASSERT_TRUE(writeFile(d.file("precious.txt"), "precious"));
        ASSERT_EQ(symlink("a/level.txt", d.file("link.txt").c_str()), 0);
        Level level = {};
        LoadError error;
        ASSERT_EQ(loadLevel(&level, d.file(c.loadFrom).c_str(), &error), 0) << error.reason;
        ASSERT_TRUE(level.levelFile.known);
        level.foreground[0] = 5; // an edit
        const std::string edited = canonicalText(level);
        c.change(d);
        const std::set<std::string> before = entriesOf(d.path);

        std::string reason;
        int result = saveLevel(&level, level.levelPath.c_str(), nullptr, &reason);
        if (c.refusedOnce) {
            EXPECT_EQ(result, REPLACE_FILE_CHANGED);
            EXPECT_EQ(reason, quoteText(level.levelPath) +
                                  " was changed by another program since it was loaded");
            EXPECT_EQ(readFile(d.file(c.savedInto)), "VORNA from another program");
            EXPECT_EQ(entriesOf(d.path), before);
            result = saveLevel(&level, level.levelPath.c_str(), nullptr, &reason);
        }
        if (c.saves) {
            EXPECT_EQ(result, 0) << reason;
            EXPECT_EQ(readFile(d.file(c.savedInto)), edited);
            if (c.change == noChange) {
                EXPECT_EQ(saveLevel(&level, level.levelPath.c_str(), nullptr, &reason), 0)
                    << reason;
            }
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(reason, "the path now leads to a different file than the one loaded");
            EXPECT_EQ(entriesOf(d.path), before);
            EXPECT_FALSE(fileExists(d.file("made-by-the-save.txt")));
            // A copy elsewhere (the rescue) is not held to the level's path.
            EXPECT_EQ(saveLevel(&level, d.file("rescue.txt").c_str(), nullptr, &reason), 0)
                << reason;
            EXPECT_EQ(readFile(d.file("rescue.txt")), edited);
            EXPECT_EQ(saveLevel(&level, level.levelPath.c_str(), nullptr, &reason), 1);
        }
        EXPECT_EQ(readFile(d.file("precious.txt")), "precious");
    }
}

TEST(SaveIdentity, ANewLevelHasNoneAndSavesAsUsual) {
    ScratchDir d;
    Level level = smallLevel();
    level.levelPath = d.file("noname.txt");
    ASSERT_FALSE(level.levelFile.known);
    ASSERT_TRUE(writeFile(d.file("elsewhere.txt"), "elsewhere"));
    ASSERT_EQ(symlink("elsewhere.txt", level.levelPath.c_str()), 0); // made before the first save
    std::string reason;
    EXPECT_EQ(saveLevel(&level, level.levelPath.c_str(), nullptr, &reason), 0) << reason;
    EXPECT_EQ(readFile(d.file("elsewhere.txt")), canonicalText(level));
    EXPECT_TRUE(level.levelFile.known); // from now on it is held to it
}

} // namespace
