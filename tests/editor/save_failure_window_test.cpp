// Saving at Escape when the file system fails, in the real window: a file
// system made read-only under the running editor, the level's directory removed
// while the editor runs, the file and its directory made read-only for the user
// after the load (and a file system that fills up, where the edit still fits in
// place). Each time the old file stays
// byte for byte as it was (there is none left to keep when its directory went),
// the failure is reported with a reason and the rescue copy it left, which holds
// the edited level in canonical form, and the editor keeps running with the
// edits it shows; once the fault is mended, the next Escape saves every edit.
// Then SIGKILL from inside the save of a 4000 x 4000 level, at byte counts
// spread over the file and after the rename: the file is always the complete
// old one or the complete new one.
//
// Expected file contents are built here from plain text, independently of the
// level module.
#include "tests/support/window_harness.h"

#include "tests/support/level_records.h"
#include "tests/support/test_files.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int LEVEL_W = 20, LEVEL_H = 15;
constexpr int NOBODY = 65534;
const std::string LEVEL_DIR = "levels";
const std::string LEVEL_PATH = "levels/level.txt"; // as the editor is given it

// Foreground tiles 1 to 5 everywhere, all else 0: written one number per line
// (a form the editor reads but never writes), or in the written form.
std::vector<int> startTiles() {
    std::vector<int> tiles(LEVEL_W * LEVEL_H);
    for (size_t i = 0; i < tiles.size(); i++)
        tiles[i] = 1 + int(i % 5);
    return tiles;
}

std::string levelText(const std::vector<int>& foreground, const char* separator) {
    return foregroundLevelText(LEVEL_W, LEVEL_H, foreground, separator);
}

// Pixels that differ between two captures outside the status text (top right),
// which shows where the pointer was last seen.
int differingPixels(const RgbImage& a, const RgbImage& b, int x0 = 0, int y0 = 0, int x1 = 640,
                    int y1 = 480) {
    if (a.width != b.width || a.height != b.height) return -1;
    int count = 0;
    for (int y = y0; y < std::min(y1, a.height); y++)
        for (int x = x0; x < std::min(x1, a.width); x++)
            if (!(x >= 440 && y < 30) && a.at(x, y) != b.at(x, y)) count++;
    return count;
}

// The dialogue allegro_message opens with a display: found by its name once it
// is mapped (only a mapped window takes the focus), dismissed with Return (its
// default button) as a user would, and gone before the editor gets the focus
// back.
bool dialogueShown(std::string* id) {
    std::string out;
    if (runCommand({"xdotool", "search", "--onlyvisible", "--name", "^xmessage$"}, 3000, &out) !=
            0 ||
        out.empty())
        return false;
    *id = out.substr(0, out.find('\n'));
    return true;
}

bool dismissDialogue(WindowId editorWindow) {
    std::string dialogue;
    for (int i = 0; i < 100 && !dialogueShown(&dialogue); i++)
        sleepMs(100);
    if (dialogue.empty()) return false;
    if (runCommand({"xdotool", "windowfocus", "--sync", dialogue}, 3000) != 0) return false;
    sleepMs(200);
    if (runCommand({"xdotool", "key", "Return"}, 3000) != 0) return false;
    bool gone = false;
    for (int i = 0; i < 50 && !gone; i++) {
        sleepMs(100);
        gone = !dialogueShown(&dialogue);
    }
    // Keys go to the focused window, and there is no window manager to give the
    // focus back.
    return gone && runCommand({"xdotool", "windowfocus", "--sync", std::to_string(editorWindow)},
                              3000) == 0;
}

// ---- The faults ----------------------------------------------------------------

struct Scene {
    ScratchDir dir;
    std::string levelDir; // absolute
    bool mounted = false;
    std::string filler; // the file that fills a small file system
    ~Scene() {
        if (mounted) umount2(levelDir.c_str(), MNT_DETACH);
    }
};

bool mountTmpfs(Scene* s, const char* options) {
    if (mkdir(s->levelDir.c_str(), 0755) != 0) return false;
    s->mounted = mount("tmpfs", s->levelDir.c_str(), "tmpfs", 0, options) == 0;
    return s->mounted;
}

bool remount(Scene* s, unsigned long flags) {
    return mount("tmpfs", s->levelDir.c_str(), "tmpfs", MS_REMOUNT | flags, nullptr) == 0;
}

bool plainDirectory(Scene* s) {
    return mkdir(s->levelDir.c_str(), 0755) == 0;
}

// Writes until the file system refuses, in smaller and smaller pieces, so that
// not even a byte is left.
bool fillUp(Scene* s) {
    s->filler = s->levelDir + "/filler";
    int fd = open(s->filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    static const char block[4096] = {};
    for (size_t piece = sizeof block; piece > 0; piece /= 2)
        while (write(fd, block, piece) == ssize_t(piece)) {
        }
    bool full = errno == ENOSPC;
    close(fd);
    return full;
}

struct SaveFault {
    const char* name;
    bool needsRoot;          // mounts a file system
    const char* reason;      // what the failure message must say
    bool oldFileRemains;     // false when the fault takes the old file with it
    bool realDialogue;       // the message box is shown and dismissed
    bool (*prepare)(Scene*); // makes levelDir, before the old file is written
    bool (*inflict)(Scene*); // while the editor runs
    bool (*mend)(Scene*);    // before the next Escape
    std::set<std::string> namesAfterFailure;
    bool asNobody = false; // the editor runs as nobody, who owns the level and its directory
};

std::string levelFileOf(const Scene* s) {
    return s->levelDir + "/level.txt";
}

const SaveFault saveFaults[] = {
    {"ReadOnlyMount",
     true,
     "Read-only file system",
     true,
     false,
     [](Scene* s) { return mountTmpfs(s, "size=1m,mode=0755"); },
     [](Scene* s) { return remount(s, MS_RDONLY); },
     [](Scene* s) { return remount(s, 0); },
     {"level.txt"}},
    {"DirectoryRemoved",
     false,
     "No such file or directory",
     false,
     true,
     plainDirectory,
     [](Scene* s) {
         std::error_code error;
         return std::filesystem::remove_all(s->levelDir, error) > 0;
     },
     plainDirectory,
     {}},
    {"ReadOnlyFileAndDirectory",
     true,
     "Permission denied",
     true,
     false,
     plainDirectory,
     [](Scene* s) {
         return chmod(levelFileOf(s).c_str(), 0444) == 0 && chmod(s->levelDir.c_str(), 0555) == 0;
     },
     [](Scene* s) {
         return chmod(s->levelDir.c_str(), 0755) == 0 && chmod(levelFileOf(s).c_str(), 0644) == 0;
     },
     {"level.txt"},
     true},
};

void PrintTo(const SaveFault& fault, std::ostream* os) {
    *os << fault.name;
}

struct SaveFailure : ::testing::TestWithParam<SaveFault> {};

TEST_P(SaveFailure, OldFileKeptEditorRunsWithItsEditsAndTheNextEscapeSaves) {
    SKIP_WITHOUT_DISPLAY();
    const SaveFault& fault = GetParam();
    if (fault.needsRoot && geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs for this fault needs root";
    Scene scene;
    ASSERT_TRUE(copyTilesInto(scene.dir.path));
    scene.levelDir = scene.dir.file(LEVEL_DIR);
    ASSERT_TRUE(fault.prepare(&scene)) << "cannot set up " << scene.levelDir;
    std::vector<int> tiles = startTiles();
    const std::string oldText = levelText(tiles, "\n");
    ASSERT_TRUE(writeFile(scene.dir.file(LEVEL_PATH), oldText));
    const std::string state = scene.dir.file("state");
    ASSERT_EQ(mkdir(state.c_str(), 0700), 0);

    EditorLaunch launch;
    launch.workDir = scene.dir.path;
    launch.args = {LEVEL_PATH};
    launch.setEnv = {{"XDG_STATE_HOME", state}};
    if (!fault.realDialogue) launch.setEnv.push_back(pathWithoutXmessage(scene.dir));
    if (fault.asNobody) {
        for (const std::string& path : {scene.levelDir, levelFileOf(&scene), state})
            ASSERT_EQ(chown(path.c_str(), NOBODY, NOBODY), 0) << path;
        ASSERT_EQ(chmod(scene.dir.file("Tiles.bmp").c_str(), 0644), 0);
        // Where nobody cannot reach the build (under /root, say), a copy is run.
        launch.executable = programForOthers(LEVEL_EDITOR_PATH, scene.dir.path);
        ASSERT_NE(launch.executable, "");
        launch.uid = launch.gid = NOBODY;
    }
    EditorProcess editor;
    ASSERT_TRUE(startEditor(&editor, launch));
    const WindowId window = waitForEditorWindow(&editor);
    ASSERT_NE(window, 0u) << describe(editor);

    // An edit that shows: the tile of cell (2, 1) steps up.
    RgbImage unedited, edited, afterFailure;
    ASSERT_TRUE(captureWindow(window, &unedited));
    ASSERT_TRUE(clickAt(window, 70, 40, 1));
    tiles[1 * LEVEL_W + 2]++;
    ASSERT_TRUE(captureWindow(window, &edited));
    ASSERT_GT(differingPixels(unedited, edited, 64, 32, 112, 80), 0) << "the edit is not shown";

    ASSERT_TRUE(fault.inflict(&scene)) << "cannot inflict the fault";
    ASSERT_TRUE(holdKey("Escape", 300));
    const std::string failure = "Failed to save level to " + LEVEL_PATH + ": ";
    ASSERT_TRUE(waitForStderr(&editor, failure, 10000)) << describe(editor);
    if (fault.realDialogue) {
        ASSERT_TRUE(dismissDialogue(window)) << describe(editor);
    }
    sleepMs(300);
    ASSERT_TRUE(stillRunning(&editor)) << describe(editor);

    const size_t at = editor.err.find(failure);
    const std::string line = editor.err.substr(at, editor.err.find('\n', at) - at);
    EXPECT_NE(line.find(fault.reason), std::string::npos) << line;
    const std::string kept = ". Your edits are kept in ";
    const size_t keptAt = line.find(kept);
    ASSERT_NE(keptAt, std::string::npos) << line;
    const std::string rescue =
        line.substr(keptAt + kept.size(), line.size() - keptAt - kept.size() - 1);
    EXPECT_EQ(rescue.rfind(state + "/level-editor/level.txt.rescue-", 0), 0u) << line;
    EXPECT_EQ(contentsOf(rescue), levelText(tiles, " "))
        << "the rescue copy is not the edited level";
    if (fault.oldFileRemains) {
        EXPECT_EQ(contentsOf(scene.dir.file(LEVEL_PATH)), oldText) << "the old file changed";
        EXPECT_EQ(namesIn(scene.levelDir), fault.namesAfterFailure) << "a file was left behind";
    } else {
        EXPECT_FALSE(fileExists(scene.levelDir)) << "the failed save made something";
    }
    ASSERT_TRUE(captureWindow(window, &afterFailure));
    EXPECT_EQ(differingPixels(edited, afterFailure), 0) << "the window no longer shows the edit";

    // Editing goes on; once the fault is mended the next Escape saves it all.
    ASSERT_TRUE(fault.mend(&scene)) << "cannot mend the fault";
    ASSERT_TRUE(clickAt(window, 135, 70, 1));
    tiles[2 * LEVEL_W + 4]++;
    ASSERT_TRUE(holdKeyUntilExit(&editor, "Escape")) << describe(editor);
    EXPECT_EQ(editor.exitStatus, 0) << describe(editor);
    EXPECT_EQ(contentsOf(scene.dir.file(LEVEL_PATH)), levelText(tiles, " "));
    if (!fault.realDialogue) { // stdout is a pipe: allegro_message's text shows at the end
        EXPECT_NE(editor.out.find(line), std::string::npos) << "shown with allegro_message too";
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveFailure, ::testing::ValuesIn(saveFaults),
                         [](const ::testing::TestParamInfo<SaveFault>& info) {
                             return std::string(info.param.name);
                         });

// A file system filled up while the editor runs, with an edit that does not make
// the level longer: there is no room for a temporary beside the old file, but
// the new level fits where the old one is, and Escape saves it there.
TEST(SaveOnAFullFileSystem, TheEditFitsInPlaceAndIsSaved) {
    SKIP_WITHOUT_DISPLAY();
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    Scene scene;
    ASSERT_TRUE(copyTilesInto(scene.dir.path));
    scene.levelDir = scene.dir.file(LEVEL_DIR);
    ASSERT_TRUE(mountTmpfs(&scene, "size=64k,mode=0755"));
    std::vector<int> tiles = startTiles();
    const std::string path = scene.dir.file(LEVEL_PATH);
    ASSERT_TRUE(writeFile(path, levelText(tiles, "\n")));
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    EditorLaunch launch;
    launch.workDir = scene.dir.path;
    launch.args = {LEVEL_PATH};
    launch.setEnv = {pathWithoutXmessage(scene.dir)};
    EditorProcess editor;
    ASSERT_TRUE(startEditor(&editor, launch));
    const WindowId window = waitForEditorWindow(&editor);
    ASSERT_NE(window, 0u) << describe(editor);
    ASSERT_TRUE(clickAt(window, 70, 40, 1));
    tiles[1 * LEVEL_W + 2]++;
    ASSERT_TRUE(fillUp(&scene)) << "cannot fill the file system";
    ASSERT_TRUE(holdKeyUntilExit(&editor, "Escape")) << describe(editor);
    EXPECT_EQ(editor.exitStatus, 0) << describe(editor);
    EXPECT_EQ(contentsOf(path), levelText(tiles, " "));
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not saved in place";
    EXPECT_EQ(namesIn(scene.levelDir), (std::set<std::string>{"level.txt", "filler"}));
}

// ---- SIGKILL while saving a large level -----------------------------------------

// A 4000 x 4000 level with every tile 1 and nothing else: the old file writes
// each tile as "01" (a form the editor reads but never writes), so that the new
// file differs from it at every tile and any mix of the two would show.
std::string bigLevelText(const char* tile) {
    const long long cells = 4000LL * 4000;
    std::string text = "VORNA 0 0 0 4000 4000 ";
    text.reserve(text.size() + size_t(2 * cells) * (std::strlen(tile) + 1) + 1200);
    const std::string token = std::string(tile) + " ";
    for (long long i = 0; i < 2 * cells; i++)
        text += token;
    for (int i = 0; i < 600; i++)
        text += "0 ";
    return text;
}

// The editor is killed from inside its save by the preloaded kill_in_save
// library: after a byte count of the temporary file, spread over the whole file
// from a fixed seed, and once just after the rename. A kill before the rename
// leaves the whole old file and the temporary cut at that very byte; one after
// it leaves the whole new file and nothing else.
TEST(SaveUnderKill, A4000x4000LevelIsAlwaysTheWholeOldOrTheWholeNewFile) {
    SKIP_WITHOUT_DISPLAY();
    ScratchDir dir;
    ASSERT_TRUE(copyTilesInto(dir.path));
    const std::string oldText = bigLevelText("01"), newText = bigLevelText("1");
    const std::string path = dir.file("big.txt");
    const std::set<std::string> levelAndTiles = {"Tiles.bmp", "big.txt"};
    // Saves at Escape with the kill set by `killAt` (none when empty); returns
    // the editor's exit status.
    auto saveWith = [&](std::pair<std::string, std::string> killAt) {
        EditorLaunch launch = editorLaunch(dir.path, {"big.txt"});
        if (!killAt.first.empty()) {
            launch.setEnv = {{"LD_PRELOAD", KILL_IN_SAVE_LIBRARY}, killAt};
            // A sanitized editor must let the library come before its runtime.
            const char* asan = std::getenv("ASAN_OPTIONS");
            launch.setEnv.push_back(
                {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"});
        }
        EditorProcess editor;
        if (!writeFile(path, oldText) || !startEditor(&editor, launch)) return -1;
        EXPECT_NE(waitForEditorWindow(&editor, 30000), 0u) << describe(editor);
        EXPECT_TRUE(holdKeyUntilExit(&editor, "Escape", 60000)) << describe(editor);
        return editor.exitStatus;
    };

    ASSERT_EQ(saveWith({}), 0);
    ASSERT_TRUE(contentsOf(path) == newText) << "the uninterrupted save is not the new file";

    std::mt19937 random(20261218);
    const int ROUNDS = 10;
    const long long size = (long long)newText.size();
    for (int round = 0; round < ROUNDS; round++) {
        // one byte count from each tenth of the file, the last one its very end
        std::uniform_int_distribution<long long> within(size * round / ROUNDS + 1,
                                                        size * (round + 1) / ROUNDS);
        const long long bytes = round == ROUNDS - 1 ? size : within(random);
        SCOPED_TRACE("killed after " + std::to_string(bytes) + " of " + std::to_string(size) +
                     " bytes");
        ASSERT_EQ(saveWith({"KILL_AFTER_SAVED_BYTES", std::to_string(bytes)}), 128 + SIGKILL);
        ASSERT_TRUE(contentsOf(path) == oldText) << "the old file did not stay whole";
        std::set<std::string> names = namesIn(dir.path);
        std::string temporary;
        for (const std::string& name : names)
            if (!levelAndTiles.count(name)) temporary = name;
        ASSERT_NE(temporary.find(".saving-"), std::string::npos) << "no temporary file left";
        ASSERT_EQ(names.size(), 3u) << "more than one temporary file";
        const std::string cut = readFile(dir.file(temporary));
        EXPECT_EQ((long long)cut.size(), bytes);
        EXPECT_EQ(newText.compare(0, cut.size(), cut), 0) << "the temporary is not the new file";
        std::remove(dir.file(temporary).c_str());
    }

    ASSERT_EQ(saveWith({"KILL_AFTER_SAVING_RENAME", "1"}), 128 + SIGKILL);
    EXPECT_TRUE(contentsOf(path) == newText) << "a kill after the rename did not keep the new file";
    EXPECT_EQ(namesIn(dir.path), levelAndTiles);
}

// The same level with a second name, so the save goes in place: killed inside
// its journal, or inside the copy from the journal into the file. The next
// start of the editor on the file completes a save whose journal is whole and
// says so; either way the file is then the whole old or the whole new level,
// and no journal stays.
TEST(SaveUnderKill, A4000x4000LevelSavedInPlaceIsCompletedAtTheNextStart) {
    SKIP_WITHOUT_DISPLAY();
    ScratchDir dir;
    ASSERT_TRUE(copyTilesInto(dir.path));
    const std::string oldText = bigLevelText("01"), newText = bigLevelText("1");
    const std::string path = dir.file("big.txt"), state = dir.file("state");
    const std::string place = state + "/level-editor";
    struct Kill {
        const char* variable;
        long long bytes;
        bool completed; // the new level is there after the next start
    };
    const long long size = (long long)newText.size();
    const Kill kills[] = {
        {"KILL_AFTER_SAVED_BYTES", 1, false},        {"KILL_AFTER_SAVED_BYTES", size / 3, false},
        {"KILL_AFTER_SAVED_BYTES", size, false}, // the contents whole, no trailer yet
        {"KILL_AFTER_COPIED_BYTES", 1, true},        {"KILL_AFTER_COPIED_BYTES", size / 2, true},
        {"KILL_AFTER_COPIED_BYTES", size - 1, true},
    };
    for (const Kill& k : kills) {
        SCOPED_TRACE(std::string(k.variable) + "=" + std::to_string(k.bytes));
        std::remove(dir.file("second-name.txt").c_str());
        ASSERT_TRUE(writeFile(path, oldText));
        ASSERT_EQ(link(path.c_str(), dir.file("second-name.txt").c_str()), 0);
        EditorLaunch launch = editorLaunch(dir.path, {"big.txt"});
        launch.setEnv = {{"XDG_STATE_HOME", state},
                         {"LD_PRELOAD", KILL_IN_SAVE_LIBRARY},
                         {k.variable, std::to_string(k.bytes)}};
        const char* asan = std::getenv("ASAN_OPTIONS");
        launch.setEnv.push_back(
            {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"});
        EditorProcess killed;
        ASSERT_TRUE(startEditor(&killed, launch)) << describe(killed);
        ASSERT_NE(waitForEditorWindow(&killed, 30000), 0u) << describe(killed);
        ASSERT_TRUE(holdKeyUntilExit(&killed, "Escape", 60000)) << describe(killed);
        ASSERT_EQ(killed.exitStatus, 128 + SIGKILL) << describe(killed);

        EditorProcess next;
        EditorLaunch again = editorLaunch(dir.path, {"big.txt"});
        again.setEnv = {{"XDG_STATE_HOME", state}};
        ASSERT_TRUE(startEditor(&next, again)) << describe(next);
        ASSERT_NE(waitForEditorWindow(&next, 30000), 0u) << describe(next);
        EXPECT_TRUE(contentsOf(path) == (k.completed ? newText : oldText))
            << "not the whole " << (k.completed ? "new" : "old") << " level";
        ASSERT_TRUE(holdKeyUntilExit(&next, "Escape", 60000)) << describe(next);
        EXPECT_EQ(next.exitStatus, 0) << describe(next);
        if (k.completed)
            EXPECT_EQ(
                next.err.rfind("Completed an interrupted save of big.txt from " + place + "/", 0),
                0u)
                << next.err;
        else
            EXPECT_EQ(next.err, "");
        // The old text holds the same numbers ("01" is 1): saved, it is the new.
        EXPECT_TRUE(contentsOf(path) == newText);
        for (const std::string& name : namesIn(place))
            EXPECT_EQ(name.find(".journal"), std::string::npos) << name << " stays";
    }
}

} // namespace
