// The user's private place: every directory on the way from the root is
// checked through descriptors, the user's own place is made private, anyone
// else's is passed over, and the place once open is used through its
// descriptor only, whatever later happens to its name.
#include "durable/private_place.h"
#include "tests/support/saved_environment.h"
#include "tests/support/test_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat does not follow a symbolic link, so a link standing where a file or directory is expected
// shows its own mode and not its target's. The mask keeps the setuid, setgid and sticky bits too,
// and -1 can match no mode.
int modeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The writer handed to writePrivateFile. context must point to a std::string that lives until that
// call returns; callers cast its const away, and it is only read here. A failure gives 1 and
// leaves the reason unset.
int writeText(int fd, const char*, void* context, std::string*) {
    const std::string& text = *static_cast<const std::string*>(context);
    return writeWhole(fd, text.data(), text.size()) == 0 ? 0 : 1;
}

// Used only in cases marked needsRoot, where the test runs as uid 0, so this owner is sure to be
// someone else.
constexpr uid_t OTHER_USER = 65534;

// A step of a set-up that must work.
void ok(int result) {
    // ADD_FAILURE marks the test failed but lets it go on. errno still belongs to the failed step
    // because each call is passed straight in as the argument.
    if (result != 0) ADD_FAILURE() << "a set-up step failed: " << std::strerror(errno);
}

TEST(PrivatePlace, OnlyAPlaceNoOneElseControlsIsUsed) {
    struct Case {
        const char* name;
        bool needsRoot;
        // Shapes the tree under the scratch directory; XDG_STATE_HOME is
        // scratch/state, the fallback TMPDIR scratch/tmp.
        void (*make)(const std::string& scratch);
        // When false, the state place must be refused and the one under TMPDIR opened instead.
        bool usesState;      // else the TMPDIR place
        // Follows the scratch path at the very start of the message; it is left empty, and never
        // read, where usesState is true.
        const char* refusal; // what the message says of the state place
    };
    const Case cases[] = {
        {"missing directories are made private", false, [](const std::string&) {}, true, ""},
        {"the user's own loose place is made private", false,
         [](const std::string& s) {
             ok(mkdir((s + "/state").c_str(), 0700));
             ok(mkdir((s + "/state/level-editor").c_str(), 0700));
             // mkdir's mode is cut by the umask (0777 under 022 becomes 0755), so chmod sets the
             // exact bits, here and in the cases below.
             ok(chmod((s + "/state/level-editor").c_str(), 0777));
         },
         true, ""},
        {"a sticky directory on the way is fine", false,
         [](const std::string& s) {
             ok(mkdir((s + "/state").c_str(), 0700));
             // Others may write here, but the sticky bit stops them from renaming or removing
             // entries they do not own, so the place below cannot be swapped.
             ok(chmod((s + "/state").c_str(), 01777));
         },
         true, ""},
        {"a directory on the way its group may write", false,
         [](const std::string& s) {
             ok(mkdir((s + "/state").c_str(), 0700));
             // Only the group's write bit is set beyond the owner's; the next case sets only the
             // others' (0757), so each bit is tested alone.
             ok(chmod((s + "/state").c_str(), 0770));
         },
         false, "/state may be written by others"},
        {"a directory on the way others may write", false,
         [](const std::string& s) {
             ok(mkdir((s + "/state").c_str(), 0700));
             ok(chmod((s + "/state").c_str(), 0757));
         },
         false, "/state may be written by others"},
        {"a symbolic link on the way", false,
         [](const std::string& s) {
             ok(mkdir((s + "/real").c_str(), 0700));
             // The target is the user's own 0700 directory, so being a link is the only ground for
             // refusal.
             ok(symlink((s + "/real").c_str(), (s + "/state").c_str()));
         },
         false, "/state is a symbolic link"},
        {"the place a symbolic link", false,
         [](const std::string& s) {
             ok(mkdir((s + "/state").c_str(), 0700));
             ok(mkdir((s + "/real").c_str(), 0700));
             ok(symlink((s + "/real").c_str(), (s + "/state/level-editor").c_str()));
         },
         false, "/state/level-editor is a symbolic link"},
        {"the place a file", false,
         [](const std::string& s) {
             ok(mkdir((s + "/state").c_str(), 0700));
             close(open((s + "/state/level-editor").c_str(), O_CREAT | O_WRONLY, 0600));
         },
         false, "/state/level-editor is not a directory"},
        {"the place another user's, private to them", true,
         [](const std::string& s) {
             ok(mkdir((s + "/state").c_str(), 0700));
             ok(mkdir((s + "/state/level-editor").c_str(), 0700));
             // Root could enter this 0700 directory all the same, so the refusal has to come from
             // the owner and not from a failed access.
             ok(chown((s + "/state/level-editor").c_str(), OTHER_USER, OTHER_USER));
         },
         false, "/state/level-editor is owned by another user"},
        {"a directory on the way another user's, not writable by others", true,
         [](const std::string& s) {
             ok(mkdir((s + "/state").c_str(), 0755));
             ok(chown((s + "/state").c_str(), OTHER_USER, OTHER_USER));
         },
         false, "/state is owned by another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0) continue; // giving a directory away needs root
        SavedEnvironment environment;
        ScratchDir scratch;
        ASSERT_EQ(mkdir(scratch.file("tmp").c_str(), 0700), 0);
        setenv("XDG_STATE_HOME", scratch.file("state").c_str(), 1);
        // A real home directory could otherwise offer a place, and the result would depend on the
        // machine.
        unsetenv("HOME");
        setenv("TMPDIR", scratch.file("tmp").c_str(), 1);
        c.make(scratch.path);
        const std::string statePlace = scratch.file("state/level-editor");
        // The TMPDIR place carries the effective uid in its name, such as level-editor-1000, while
        // the state place has the plain name.
        const std::string tmpPlace = scratch.file("tmp/level-editor-" + std::to_string(geteuid()));

        PrivatePlace place;
        ASSERT_EQ(openPrivatePlace(&place), 0) << place.tried;
        EXPECT_EQ(place.path, c.usesState ? statePlace : tmpPlace);
        EXPECT_EQ(modeOf(place.path), 0700);
        // A refusal is not reported once a later place opens, so this is empty in the TMPDIR cases
        // too.
        EXPECT_EQ(place.tried, "");
        const std::string text = "kept";
        std::string reason;
        ASSERT_EQ(writePrivateFile(place, "a-file", {writeText, (void*)&text, nullptr}, &reason), 0)
            << reason;
        EXPECT_EQ(readFile(place.path + "/a-file"), text);
        EXPECT_EQ(modeOf(place.path + "/a-file"), 0600);
        if (!c.usesState) {
            // What was refused is said when nothing is left.
            ASSERT_TRUE(writeFile(scratch.file("a-file"), ""));
            // With a plain file as TMPDIR, both candidates now fail. The first place stays open
            // meanwhile and is closed at the end of the round.
            setenv("TMPDIR", scratch.file("a-file").c_str(), 1);
            PrivatePlace none;
            EXPECT_EQ(openPrivatePlace(&none), 1);
            EXPECT_EQ(none.dir, -1);
            // Position 0 means the message opens with the state place's refusal, as in
            // "<scratch>/state is a symbolic link; <scratch>/a-file is not a directory".
            EXPECT_EQ(none.tried.find(scratch.path + c.refusal), 0u) << none.tried;
            EXPECT_NE(none.tried.find("; " + scratch.file("a-file") + " is not a directory"),
                      std::string::npos)
                << none.tried;
        }
        closePrivatePlace(&place);
    }
}

// Once open, the place is the directory that was checked: a directory put at
// its name later (by whoever could) receives nothing.
TEST(PrivatePlace, ThePlaceIsUsedThroughItsDescriptorOnly) {
    SavedEnvironment environment;
    ScratchDir scratch;
    setenv("XDG_STATE_HOME", scratch.file("state").c_str(), 1);
    PrivatePlace place;
    ASSERT_EQ(openPrivatePlace(&place), 0) << place.tried;
    // The open descriptor follows the directory to its new name, while place.path keeps the old
    // one, which the next line gives to a different directory.
    ASSERT_EQ(rename(place.path.c_str(), scratch.file("moved").c_str()), 0);
    ASSERT_EQ(mkdir(place.path.c_str(), 0777), 0);

    const std::string text = "edits";
    std::string reason;
    ASSERT_EQ(writePrivateFile(place, "copy", {writeText, (void*)&text, nullptr}, &reason), 0)
        << reason;
    EXPECT_EQ(readFile(scratch.file("moved/copy")), text);
    EXPECT_EQ(countEntries(place.path), 0);

    // A file made for a signal handler is new, never one already there.
    const int fd = createPrivateFile(place.dir, "crash");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(writeWhole(fd, text.data(), text.size()), 0);
    close(fd);
    EXPECT_EQ(readFile(scratch.file("moved/crash")), text);
    EXPECT_EQ(createPrivateFile(place.dir, "crash"), -1);
    // Checked straight after the failed call, before another can change errno.
    EXPECT_EQ(errno, EEXIST);
    // The link dangles, so nothing exists behind it; a creation that followed it would try to make
    // /nowhere instead of failing on the name.
    ASSERT_EQ(symlink("/nowhere", scratch.file("moved/link").c_str()), 0);
    EXPECT_EQ(createPrivateFile(place.dir, "link"), -1);
    closePrivatePlace(&place);
}

// A writer that fails leaves no temporary and the earlier file as it was.
TEST(PrivatePlace, AFailedWriteLeavesNothingBehind) {
    SavedEnvironment environment;
    ScratchDir scratch;
    setenv("XDG_STATE_HOME", scratch.file("state").c_str(), 1);
    PrivatePlace place;
    ASSERT_EQ(openPrivatePlace(&place), 0) << place.tried;
    const std::string text = "first";
    ASSERT_EQ(writePrivateFile(place, "f", {writeText, (void*)&text, nullptr}, nullptr), 0);
    // It captures nothing, so it converts to the plain function pointer a writer needs. It fails
    // before writing a byte.
    auto failing = [](int, const char*, void*, std::string* reason) {
        *reason = "no room";
        return 1;
    };
    std::string reason;
    EXPECT_EQ(writePrivateFile(place, "f", {failing, nullptr, nullptr}, &reason), 1);
    EXPECT_EQ(reason, "no room");
    EXPECT_EQ(readFile(place.path + "/f"), text);
    // Only "f" itself; a leftover temporary would make it 2.
    EXPECT_EQ(countEntries(place.path), 1);
    closePrivatePlace(&place);
}

} // namespace
