// The editor's life from start-up to shutdown, in a real window: which
// argument is edited, the console dialogue for a new level, the byte-exact save
// at Escape, the start-up failures and a save that fails.
//
// Expected file contents are built here from plain number lists, independently
// of the level module, so a fault there cannot hide itself.
#include "tests/window/window_harness.h"

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int START_MS = 10000; // the editor's window appears
constexpr int EXIT_MS = 10000;  // the editor ends

struct Slot {
    int index;
    long long x, y, kind;
};

struct FileLevel {
    long long headerA, headerB, headerC, width, height;
    std::vector<long long> foreground, background;
    std::vector<Slot> throwers, garbage;
};

void appendTable(std::vector<long long>* numbers, const std::vector<Slot>& slots) {
    std::vector<long long> table(300, 0);
    for (const Slot& s : slots) {
        table[static_cast<size_t>(s.index) * 3] = s.x;
        table[static_cast<size_t>(s.index) * 3 + 1] = s.y;
        table[static_cast<size_t>(s.index) * 3 + 2] = s.kind;
    }
    numbers->insert(numbers->end(), table.begin(), table.end());
}

// The numbers of a level file after the magic, in file order. With savedForm,
// negative tile numbers are 0, as saving writes them.
std::vector<long long> fileNumbers(const FileLevel& level, bool savedForm) {
    std::vector<long long> numbers = {level.headerA, level.headerB, level.headerC, level.width,
                                      level.height};
    for (const auto* layer : {&level.foreground, &level.background})
        for (long long n : *layer)
            numbers.push_back(savedForm && n < 0 ? 0 : n);
    appendTable(&numbers, level.throwers);
    appendTable(&numbers, level.garbage);
    return numbers;
}

// The written form: one line, every token followed by exactly one blank.
std::string canonicalText(const FileLevel& level) {
    std::string text = "VORNA ";
    for (long long n : fileNumbers(level, true))
        text += std::to_string(n) + " ";
    return text;
}

// The same level as a person might type it: whitespace before the magic, line
// ends of both kinds, tabs, runs of blanks, plus signs, leading zeros, and words
// after the last number.
std::string untidyText(const FileLevel& level) {
    static const char* const separators[] = {"\n", "\r\n", "\t", "   ", " \t\n", " "};
    std::string text = " \n\tVORNA\r\n";
    size_t i = 0;
    for (long long n : fileNumbers(level, false)) {
        if (i % 7 == 3 && n >= 0)
            text += "+" + std::to_string(n);
        else if (i % 11 == 5)
            text += (n < 0 ? "-00" : "00") + std::to_string(n < 0 ? -n : n);
        else
            text += std::to_string(n);
        text += separators[i++ % 6];
    }
    return text + "\nthese words are never read 1 2 3\n";
}

// A 3 x 2 level with something in every group: header values the editor never
// uses, a negative tile (saved as 0), a number past the sheet, markers with
// negative positions and a free slot with a stale position.
FileLevel exampleLevel() {
    return {7,
            -1,
            12,
            3,
            2,
            {1, 2, -4, 24, 0, 13},
            {0, 500, 0, 5, 10, 0},
            {{0, 64, -32, 1}, {2, 32, 32, 2}, {5, 96, 64, 0}},
            {{1, 0, 32, 2}, {99, -64, 480, 1}}};
}

// The default new level, from its definition: the three bottom foreground rows
// hold 3, 8, 3; the background rows from the eighth-last to the fourth-last hold
// 5 and 10 by element parity; rows above row 0 are not placed.
FileLevel defaultLevel(long long width, long long height) {
    FileLevel level = {0, 0, 0, width, height, {}, {}, {}, {}};
    level.foreground.assign(static_cast<size_t>(width * height), 0);
    level.background.assign(static_cast<size_t>(width * height), 0);
    for (long long i = 0; i < width * height; i++) {
        long long row = i / width;
        if (row == height - 3 || row == height - 1) level.foreground[i] = 3;
        if (row == height - 2) level.foreground[i] = 8;
        if (row >= height - 8 && row < height - 3) level.background[i] = (i % 2) * 5 + 5;
    }
    return level;
}

std::set<std::string> namesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

std::string contentsOf(const std::string& path) {
    if (!fileExists(path)) return "<no file " + path + ">";
    return readFile(path);
}

bool windowExists() {
    std::string out;
    return runCommand({"xdotool", "search", "--onlyvisible", "--name",
                       std::string("^") + EDITOR_WINDOW_NAME + "$"},
                      3000, &out) == 0 &&
           !out.empty();
}

// True when any user may run the program: every directory above it lets others
// pass and the file lets them execute it.
bool othersMayRun(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
    for (auto dir = std::filesystem::path(path).parent_path(); !dir.empty();
         dir = dir.parent_path()) {
        if (stat(dir.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
        if (dir == dir.root_path()) break;
    }
    return true;
}

// An empty directory for PATH, so allegro_message finds no xmessage: it then
// prints its text on stdout and returns instead of waiting for a click.
std::pair<std::string, std::string> pathWithoutXmessage(const ScratchDir& dir) {
    std::string bin = dir.file("empty-bin");
    mkdir(bin.c_str(), 0755);
    return {"PATH", bin};
}

} // namespace

TEST(SpineWindow, EscapeRewritesTheLoadedLevelCanonically) {
    SKIP_WITHOUT_DISPLAY();
    ScratchDir dir;
    ASSERT_TRUE(copyTilesInto(dir.path));
    const FileLevel level = exampleLevel();
    ASSERT_TRUE(writeFile(dir.file("level.txt"), untidyText(level)));

    EditorProcess editor;
    ASSERT_TRUE(startEditor(&editor, editorLaunch(dir.path, {"level.txt"})));
    WindowId window = waitForEditorWindow(&editor, START_MS);
    ASSERT_NE(window, 0u) << describe(editor);
    int width, height;
    ASSERT_TRUE(windowSize(window, &width, &height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    RgbImage shot;
    ASSERT_TRUE(captureWindow(window, &shot));
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 480);
    EXPECT_TRUE(stillRunning(&editor)) << describe(editor);

    ASSERT_TRUE(holdKeyUntilExit(&editor, "Escape", EXIT_MS)) << describe(editor);
    EXPECT_EQ(editor.exitStatus, 0) << describe(editor);
    EXPECT_EQ(contentsOf(dir.file("level.txt")), canonicalText(level));
    EXPECT_EQ(editor.out, "") << "a loaded level asks nothing";
    EXPECT_EQ(namesIn(dir.path), (std::set<std::string>{"Tiles.bmp", "level.txt"}))
        << "the save leaves no other file behind";
}

TEST(SpineWindow, TheFirstArgumentThatLoadsIsEditedAndNoLaterOneIsOpened) {
    SKIP_WITHOUT_DISPLAY();
    ScratchDir dir;
    ASSERT_TRUE(copyTilesInto(dir.path));
    const FileLevel second = exampleLevel();
    const FileLevel third = defaultLevel(2, 2);
    const std::string notALevel = "vorna 0 0 0 0 0\n";
    ASSERT_TRUE(writeFile(dir.file("not-a-level.txt"), notALevel));
    ASSERT_TRUE(writeFile(dir.file("second.txt"), untidyText(second)));
    ASSERT_TRUE(writeFile(dir.file("third.txt"), untidyText(third)));

    EditorProcess editor;
    ASSERT_TRUE(
        startEditor(&editor, editorLaunch(dir.path, {"missing.txt", "not-a-level.txt",
                                                     dir.file("second.txt"), "third.txt"})));
    ASSERT_NE(waitForEditorWindow(&editor, START_MS), 0u) << describe(editor);
    ASSERT_TRUE(holdKeyUntilExit(&editor, "Escape", EXIT_MS)) << describe(editor);

    EXPECT_EQ(editor.exitStatus, 0) << describe(editor);
    EXPECT_EQ(contentsOf(dir.file("second.txt")), canonicalText(second));
    EXPECT_EQ(contentsOf(dir.file("not-a-level.txt")), notALevel);
    EXPECT_EQ(contentsOf(dir.file("third.txt")), untidyText(third)) << "never opened";
    EXPECT_FALSE(fileExists(dir.file("missing.txt")));
    EXPECT_FALSE(fileExists(dir.file("noname.txt")));
    EXPECT_EQ(editor.out, "") << "arguments that do not load are passed over silently";
    EXPECT_EQ(editor.err, "");
}

TEST(SpineWindow, WithoutALoadableArgumentTheConsoleAsksBeforeAnyWindowOpens) {
    SKIP_WITHOUT_DISPLAY();
    ScratchDir dir;
    ASSERT_TRUE(copyTilesInto(dir.path));
    const std::string notALevel = "VORNA5 0 0 0 0\n";
    ASSERT_TRUE(writeFile(dir.file("joined.txt"), notALevel));

    EditorProcess editor;
    EditorLaunch launch = editorLaunch(dir.path, {"joined.txt", "missing.txt"});
    launch.keepStdinOpen = true;
    ASSERT_TRUE(startEditor(&editor, launch));
    ASSERT_TRUE(waitForStdout(&editor, "Enter level width: ", START_MS)) << describe(editor);
    ASSERT_TRUE(writeStdin(&editor, "5\n"));
    ASSERT_TRUE(waitForStdout(&editor, "Enter level Height: ", START_MS)) << describe(editor);
    EXPECT_FALSE(windowExists()) << "the window opens only after both answers";
    ASSERT_TRUE(writeStdin(&editor, "9\n"));

    ASSERT_NE(waitForEditorWindow(&editor, START_MS), 0u) << describe(editor);
    ASSERT_TRUE(holdKeyUntilExit(&editor, "Escape", EXIT_MS)) << describe(editor);
    EXPECT_EQ(editor.exitStatus, 0) << describe(editor);
    EXPECT_EQ(editor.out, "Enter level width: Enter level Height: ");
    EXPECT_EQ(contentsOf(dir.file("noname.txt")), canonicalText(defaultLevel(5, 9)));
    EXPECT_EQ(contentsOf(dir.file("joined.txt")), notALevel);
    EXPECT_FALSE(fileExists(dir.file("missing.txt")));
}

TEST(SpineWindow, AnswersOnStandardInputGiveTheSizeOfNoname) {
    SKIP_WITHOUT_DISPLAY();
    struct Case {
        const char* answers;
        long long width, height;
    };
    const Case cases[] = {
        {"20\n15\n", 20, 15}, {"  3 2", 3, 2}, // fewer than 8 rows: only the rows that exist
        {"abc\n", 0, 0},      // not a number: 0, and the text answers the height too
        {"", 0, 0},           // end of input
        {"-4\n6\n1\n", 6, 1}, // a negative size is asked for again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("answers \"") + c.answers + "\"");
        ScratchDir dir;
        ASSERT_TRUE(copyTilesInto(dir.path));
        EditorProcess editor;
        EditorLaunch launch = editorLaunch(dir.path, {});
        launch.stdinText = c.answers;
        ASSERT_TRUE(startEditor(&editor, launch));
        ASSERT_NE(waitForEditorWindow(&editor, START_MS), 0u) << describe(editor);
        ASSERT_TRUE(holdKeyUntilExit(&editor, "Escape", EXIT_MS)) << describe(editor);
        EXPECT_EQ(editor.exitStatus, 0) << describe(editor);
        EXPECT_EQ(editor.out.rfind("Enter level width: ", 0), 0u) << editor.out;
        EXPECT_NE(editor.out.find("Enter level Height: "), std::string::npos) << editor.out;
        EXPECT_EQ(contentsOf(dir.file("noname.txt")),
                  canonicalText(defaultLevel(c.width, c.height)));
    }
}

TEST(SpineWindow, EscapeHeldBeforeStartSavesAndEnds) {
    SKIP_WITHOUT_DISPLAY();
    ScratchDir dir;
    ASSERT_TRUE(copyTilesInto(dir.path));
    const FileLevel level = exampleLevel();
    ASSERT_TRUE(writeFile(dir.file("level.txt"), untidyText(level)));

    // The window opens at the screen's top left; with the pointer there it gets
    // the focus as soon as it maps, and Allegro sees the key already held.
    ASSERT_TRUE(runCommand({"xdotool", "mousemove", "100", "100"}, 3000) == 0);
    ASSERT_TRUE(keyDown("Escape"));
    EditorProcess editor;
    ASSERT_TRUE(startEditor(&editor, editorLaunch(dir.path, {"level.txt"})));
    bool ended = waitForExit(&editor, EXIT_MS);
    keyUp("Escape");
    ASSERT_TRUE(ended) << describe(editor);
    EXPECT_EQ(editor.exitStatus, 0) << describe(editor);
    EXPECT_EQ(contentsOf(dir.file("level.txt")), canonicalText(level));
}

// Needs no display: it checks what happens without one.
TEST(SpineWindow, WithoutADisplayStartUpFailsAndNothingIsSaved) {
    struct Case {
        const char* what;
        bool unset;
        const char* display;
    };
    const Case cases[] = {{"DISPLAY unset", true, ""}, {"no X server there", false, ":4711"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        ASSERT_TRUE(copyTilesInto(dir.path));
        const std::string untidy = untidyText(exampleLevel());
        ASSERT_TRUE(writeFile(dir.file("level.txt"), untidy));
        EditorLaunch launch = editorLaunch(dir.path, {"level.txt"});
        if (c.unset)
            launch.unsetEnv = {"DISPLAY"};
        else
            launch.setEnv = {{"DISPLAY", c.display}};
        EditorProcess editor;
        ASSERT_TRUE(startEditor(&editor, launch));
        ASSERT_TRUE(waitForExit(&editor, EXIT_MS)) << describe(editor);
        EXPECT_EQ(editor.exitStatus, 1) << describe(editor);
        EXPECT_NE(editor.out.find("Failed to initialize Allegro. Shutting down..."),
                  std::string::npos)
            << describe(editor);
        EXPECT_EQ(contentsOf(dir.file("level.txt")), untidy);
        EXPECT_EQ(namesIn(dir.path), (std::set<std::string>{"Tiles.bmp", "level.txt"}));
    }
}

TEST(SpineWindow, ATileSheetThatDoesNotLoadEndsStartUp) {
    SKIP_WITHOUT_DISPLAY();
    struct Case {
        const char* what;
        const char* tiles; // contents of Tiles.bmp, or null for none
    };
    const Case cases[] = {{"no Tiles.bmp", nullptr}, {"Tiles.bmp is not a bitmap", "BM hello\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        if (c.tiles) {
            ASSERT_TRUE(writeFile(dir.file("Tiles.bmp"), c.tiles));
        }
        const std::string untidy = untidyText(exampleLevel());
        ASSERT_TRUE(writeFile(dir.file("level.txt"), untidy));
        EditorLaunch launch = editorLaunch(dir.path, {"level.txt"});
        launch.setEnv = {pathWithoutXmessage(dir)};
        EditorProcess editor;
        ASSERT_TRUE(startEditor(&editor, launch));
        ASSERT_TRUE(waitForExit(&editor, EXIT_MS)) << describe(editor);
        EXPECT_EQ(editor.exitStatus, 1) << describe(editor);
        EXPECT_NE(editor.out.find("Failed to load Tiles.bmp. Shutting down..."), std::string::npos)
            << describe(editor);
        EXPECT_EQ(contentsOf(dir.file("level.txt")), untidy);
    }
}

// The level's directory is made unwritable for the editor by running it as
// nobody (permission bits do not stop root). PATH holds no xmessage, so
// allegro_message prints to stdout instead of opening a dialogue that waits.
TEST(SpineWindow, ASaveThatFailsKeepsTheEditorRunningAndTheOldFile) {
    SKIP_WITHOUT_DISPLAY();
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root: the editor is run as nobody in a directory it may not write";
    }
    const int NOBODY = 65534;
    ScratchDir dir;
    ASSERT_TRUE(copyTilesInto(dir.path));
    // Where nobody cannot reach the build (under /root, say), a copy is run.
    std::string executable;
    if (!othersMayRun(LEVEL_EDITOR_PATH)) {
        executable = dir.file(EDITOR_WINDOW_NAME);
        ASSERT_TRUE(copyFile(LEVEL_EDITOR_PATH, executable));
        ASSERT_EQ(chmod(executable.c_str(), 0755), 0);
    }
    ASSERT_EQ(chmod(dir.file("Tiles.bmp").c_str(), 0644), 0);
    const std::string locked = dir.file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    const FileLevel level = exampleLevel();
    const std::string untidy = untidyText(level);
    const std::string levelFile = locked + "/level.txt";
    ASSERT_TRUE(writeFile(levelFile, untidy));
    ASSERT_EQ(chown(levelFile.c_str(), NOBODY, NOBODY), 0); // it loads: nobody may write it
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);              // but not the directory

    EditorLaunch launch = editorLaunch(dir.path, {"locked/level.txt"});
    launch.executable = executable;
    launch.uid = NOBODY;
    launch.gid = NOBODY;
    // The rescue copy of the failed save stays in the scratch directory.
    const std::string state = dir.file("state");
    ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
    ASSERT_EQ(chown(state.c_str(), NOBODY, NOBODY), 0);
    launch.setEnv = {pathWithoutXmessage(dir), {"HOME", dir.path}, {"XDG_STATE_HOME", state}};
    EditorProcess editor;
    ASSERT_TRUE(startEditor(&editor, launch));
    ASSERT_NE(waitForEditorWindow(&editor, START_MS), 0u) << describe(editor);

    const std::string failure = "Failed to save level to locked/level.txt: ";
    ASSERT_TRUE(holdKey("Escape", 300));
    ASSERT_TRUE(waitForStderr(&editor, failure, EXIT_MS)) << describe(editor);
    sleepMs(500);
    EXPECT_TRUE(stillRunning(&editor)) << describe(editor);
    EXPECT_TRUE(windowExists());
    EXPECT_EQ(contentsOf(levelFile), untidy) << "the old file is left as it was";
    EXPECT_EQ(namesIn(locked), std::set<std::string>{"level.txt"});
    const size_t at = editor.err.find(failure);
    const std::string line = editor.err.substr(at, editor.err.find('\n', at) - at);
    EXPECT_GT(line.size(), failure.size()) << "the message gives a reason: " << line;

    // Writable again: the next Escape saves.
    ASSERT_EQ(chmod(locked.c_str(), 0777), 0);
    ASSERT_TRUE(holdKeyUntilExit(&editor, "Escape", EXIT_MS)) << describe(editor);
    EXPECT_EQ(editor.exitStatus, 0) << describe(editor);
    EXPECT_EQ(contentsOf(levelFile), canonicalText(level));
    EXPECT_NE(editor.out.find(line), std::string::npos)
        << "the failure also went through allegro_message\n"
        << describe(editor);
}
