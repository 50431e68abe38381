// Where the rescue copy goes: the first of $XDG_STATE_HOME/level-editor,
// $HOME/.local/state/level-editor and $TMPDIR/level-editor-UID that takes it,
// made private when missing and refused when someone else could change it; its
// name (the level's file name, the time, a number when taken), and one file per
// run however often it is written.
#include "durable/private_place.h"
#include "editor/rescue_copy.h"
#include "tests/support/level_records.h"
#include "tests/support/saved_environment.h"
#include "tests/support/test_files.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// start followed by the time of the copy: 20YYMMDD-HHMMSS.
bool isRescueName(const std::string& path, const std::string& start) {
    // Each d stands for one digit; the leading 20 and the hyphen stand for themselves, so the
    // pattern is 15 characters long.
    const std::string pattern = "20dddddd-dddddd";
    // The exact length is checked first, so the loop below can't index past the end. It also means
    // a name with a number after the time, such as one ending in -2, doesn't match.
    if (path.size() != start.size() + pattern.size() || path.compare(0, start.size(), start) != 0)
        return false;
    for (size_t i = 0; i < pattern.size(); i++) {
        const char c = path[start.size() + i];
        // Digits are checked only for being digits, not for forming a real date: a month of 13
        // would pass.
        if (pattern[i] == 'd' ? c < '0' || c > '9' : c != pattern[i]) return false;
    }
    return true;
}

// A 3 x 2 level whose layers both hold width times height, 6, tiles. The path need not exist on
// disk: these tests use only its last component, which the rescue copy's name starts with.
Level smallLevel(const std::string& path) {
    Level level = {};
    level.width = 3;
    level.height = 2;
    level.foreground = {1, -2, 3, 4, 5, 6};
    level.background = TileLayer(6, 0);
    level.levelPath = path;
    return level;
}

// Permission bits of the entry itself, or -1 when it can't be examined. lstat doesn't follow a
// link, and the mask 07777 keeps the set-id and sticky bits, so comparing with 0700 also fails if
// one of those is set.
int modeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A rescue into the place the environment names now, as a run that starts
// with this environment opens it.
int rescue(Level* level, std::string* rescuePath, std::string* reason) {
    // The place is opened anew on each call, so a change to the environment between calls counts.
    // What carries over from one call to the next is only what the caller passes again: the level
    // and rescuePath.
    PrivatePlace place;
    openPrivatePlace(&place);
    const int failed = writeRescueCopy(place, level, rescuePath, reason);
    closePrivatePlace(&place);
    return failed;
}

void setOrUnset(const char* name, const std::string& value) {
    // An empty value means the variable is absent, not set to an empty string.
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
}

TEST(RescueCopy, GoesToTheFirstPlaceThatTakesIt) {
    SavedEnvironment environment;
    ScratchDir dir;
    const std::string file = dir.file("a-file"), tmp = dir.file("tmp");
    ASSERT_TRUE(writeFile(file, "x"));
    ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);
    // The directory under TMPDIR is named after the effective user id, so the expected name is
    // built from the same id.
    const std::string uid = std::to_string(geteuid());
    struct Case {
        const char* name;
        std::string stateHome, home, tmpDir;
        std::string directory; // where the copy lands
        std::vector<std::string> madePrivate;
    };
    // The cases share one scratch directory, but each lands in a directory of its own, which is
    // why exactly one entry is expected there. In the last case HOME is a regular file, so nothing
    // can be made below it. tmp already exists with mode 0755 and so isn't listed among the
    // directories made private.
    const Case cases[] = {
        {"XDG_STATE_HOME",
         dir.file("state"),
         dir.file("home"),
         tmp,
         dir.file("state/level-editor"),
         {dir.file("state"), dir.file("state/level-editor")}},
        {"a relative XDG_STATE_HOME is passed over",
         "state",
         dir.file("home"),
         tmp,
         dir.file("home/.local/state/level-editor"),
         {dir.file("home"), dir.file("home/.local"), dir.file("home/.local/state"),
          dir.file("home/.local/state/level-editor")}},
        {"no XDG_STATE_HOME, HOME not a directory: TMPDIR",
         "",
         file,
         tmp,
         tmp + "/level-editor-" + uid,
         {tmp + "/level-editor-" + uid}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setOrUnset("XDG_STATE_HOME", c.stateHome);
        setOrUnset("HOME", c.home);
        setOrUnset("TMPDIR", c.tmpDir);
        Level level = smallLevel("levels/level.txt");
        std::string rescuePath, reason;
        ASSERT_EQ(rescue(&level, &rescuePath, &reason), 0) << reason;
        EXPECT_TRUE(isRescueName(rescuePath, c.directory + "/level.txt.rescue-")) << rescuePath;
        EXPECT_EQ(readFile(rescuePath), canonicalText(level));
        for (const std::string& made : c.madePrivate)
            EXPECT_EQ(modeOf(made), 0700) << made;
        EXPECT_EQ(countEntries(c.directory), 1);
    }
}

TEST(RescueCopy, ADirectorySomeoneElseCouldChangeIsRefused) {
    SavedEnvironment environment;
    ScratchDir dir;
    const std::string tmp = dir.file("tmp"), elsewhere = dir.file("elsewhere");
    ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    // The test puts something else at this name before the editor's code can make its directory
    // there.
    const std::string place = tmp + "/level-editor-" + std::to_string(geteuid());
    struct Case {
        const char* name;
        bool (*make)(const std::string& place, const std::string& elsewhere);
        const char* says;
    };
    const Case cases[] = {
        {"a link to a directory",
         [](const std::string& p, const std::string& e) {
             return symlink(e.c_str(), p.c_str()) == 0;
         },
         "is a symbolic link"},
        {"a file", [](const std::string& p, const std::string&) { return writeFile(p, ""); },
         "is not a directory"},
    };
    // With these two unset, TMPDIR gives the only candidate, so refusing it makes the whole rescue
    // fail and the reason names that one place.
    unsetenv("XDG_STATE_HOME");
    unsetenv("HOME");
    setenv("TMPDIR", tmp.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make(place, elsewhere));
        Level level = smallLevel("level.txt");
        std::string rescuePath, reason;
        EXPECT_EQ(rescue(&level, &rescuePath, &reason), 1);
        EXPECT_EQ(rescuePath, "");
        EXPECT_EQ(reason, "no private place could be used: " + place + " " + c.says);
        // Nothing was written through the link into the directory it points to.
        EXPECT_EQ(countEntries(elsewhere), 0);
        // This frees the name for the next case. For a link, remove deletes the link and leaves
        // its target alone.
        ASSERT_EQ(remove(place.c_str()), 0);
    }
}

TEST(RescueCopy, ATakenNameGetsANumberAndALongNameIsCut) {
    SavedEnvironment environment;
    ScratchDir dir;
    setenv("XDG_STATE_HOME", dir.path.c_str(), 1);
    // 250 bytes ending in a two-byte character that byte 200 falls inside.
    const std::string longName = std::string(199, 'a') + "\xc3\xa9" + std::string(49, 'b');
    struct Case {
        std::string levelPath;
        std::string stem; // the file's name before the time
    };
    // Uncut, the long name would need 250 + 8 + 15 = 273 bytes with .rescue- and the time, more
    // than the 255 common file systems allow. Cutting at 200 would split the two-byte character,
    // so the stem stops at 199 and the whole name takes 222.
    const Case cases[] = {{"dir/level.txt", "level.txt"},
                          {"/abs/" + longName, std::string(199, 'a')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem.substr(0, 20));
        std::vector<std::string> paths;
        // Each copy starts with a fresh level and an empty rescuePath, as a separate run would,
        // and the earlier copies stay, so their names are taken.
        for (int copy = 0; copy < 3; copy++) {
            Level level = smallLevel(c.levelPath);
            std::string rescuePath, reason;
            ASSERT_EQ(rescue(&level, &rescuePath, &reason), 0) << reason;
            paths.push_back(rescuePath);
        }
        const std::string first = paths[0];
        const std::string prefix = dir.file("level-editor/" + c.stem + ".rescue-");
        EXPECT_EQ(first.rfind(prefix, 0), 0u) << first;
        // Within one second the time is the same; across a second boundary the
        // later copies need no number.
        for (int n = 1; n < 3; n++) {
            // A prefix comparison, because a numbered name is the first name with a suffix.
            const bool sameSecond = paths[n].compare(0, first.size(), first) == 0;
            if (sameSecond) {
                // Numbering starts at 2: paths[1] ends in -2 and paths[2] in -3.
                EXPECT_EQ(paths[n], first + "-" + std::to_string(n + 1));
            }
        }
    }
}

// Unlike the test above, the same level and rescuePath are passed to every call, which makes the
// calls one run.
TEST(RescueCopy, OneRunKeepsRewritingItsOwnFile) {
    SavedEnvironment environment;
    ScratchDir dir;
    setenv("XDG_STATE_HOME", dir.path.c_str(), 1);
    Level level = smallLevel("level.txt");
    std::string rescuePath, reason;
    ASSERT_EQ(rescue(&level, &rescuePath, &reason), 0) << reason;
    const std::string first = rescuePath;
    // A changed tile tells the second write from the first, so a copy left as it was would fail
    // the comparison.
    level.foreground[0] = 9;
    ASSERT_EQ(rescue(&level, &rescuePath, &reason), 0) << reason;
    EXPECT_EQ(rescuePath, first);
    EXPECT_EQ(readFile(first), canonicalText(level));
    EXPECT_EQ(countEntries(dir.file("level-editor")), 1);

    // Once that file cannot be written any more, a new one is made.
    const std::string directory = dir.file("level-editor");
    // The file has to go first, since mkdir fails on a name that exists.
    ASSERT_EQ(remove(first.c_str()), 0);
    ASSERT_EQ(mkdir(first.c_str(), 0700), 0); // the name now holds a directory
    level.foreground[0] = 8;
    ASSERT_EQ(rescue(&level, &rescuePath, &reason), 0) << reason;
    EXPECT_NE(rescuePath, first);
    EXPECT_EQ(readFile(rescuePath), canonicalText(level));
}

} // namespace
