// The editor's life from start-up to shutdown, in a real window: which
// argument is edited, the console dialogue for a new level, the byte-exact save
// at Escape, the start-up failures and a save that fails.
//
// Expected file contents are built from plain numbers, here and in
// tests/support/level_records.h, independently of the level module's reader and
// writer, so a fault there cannot hide itself.
#include "sheet/sheet_check.h"
#include "tests/support/crafted_sheets.h"
#include "tests/support/level_records.h"
#include "tests/support/window_harness.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int START_MS = 10000; // the editor's window appears
constexpr int EXIT_MS = 10000;  // the editor ends

// The numbers of a level file after the magic, in file order. With savedForm,
// negative tile numbers are 0, as saving writes them.
std::vector<long long> fileNumbers(const Level& level, bool savedForm) {
    std::vector<long long> numbers = {level.headerA, level.headerB, level.headerC, level.width,
                                      level.height};
    for (const TileLayer* layer : {&level.foreground, &level.background})
        for (int32_t n : *layer)
            numbers.push_back(savedForm && n < 0 ? 0 : n);
    for (const MarkerTable* table : {&level.throwers, &level.garbage})
        for (int s = 0; s < MARKER_SLOTS; s++)
            numbers.insert(numbers.end(), {table->x[s], table->y[s], table->kind[s]});
    return numbers;
}

// The same level as a person might type it: whitespace before the magic, line
// ends of both kinds, tabs, runs of blanks, plus signs, leading zeros, and words
// after the last number.
std::string untidyText(const Level& level) {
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
Level exampleLevel() {
    // headers, size, foreground, background; the tables are filled in below
    Level level = {7, -1, 12, 3, 2, {1, 2, -4, 24, 0, 13}, {0, 500, 0, 5, 10, 0}, {}, {}, {}, {}};
    struct Slot {
        MarkerTable* table;
        int index, x, y, kind;
    };
    const Slot slots[] = {{&level.throwers, 0, 64, -32, 1},
                          {&level.throwers, 2, 32, 32, 2},
                          {&level.throwers, 5, 96, 64, 0},
                          {&level.garbage, 1, 0, 32, 2},
                          {&level.garbage, 99, -64, 480, 1}};
    for (const Slot& s : slots) {
        s.table->x[s.index] = s.x;
        s.table->y[s.index] = s.y;
        s.table->kind[s.index] = s.kind;
    }
    return level;
}

// The default new level, from its definition: the three bottom foreground rows
// hold 3, 8, 3; the background rows from the eighth-last to the fourth-last hold
// 5 and 10 by element parity; rows above row 0 are not placed.
Level defaultLevel(int width, int height) {
    Level level = {};
    level.width = width;
    level.height = height;
    level.foreground.assign(size_t(width) * size_t(height), 0);
    level.background.assign(size_t(width) * size_t(height), 0);
    for (int i = 0; i < width * height; i++) {
        const int row = i / width;
        if (row == height - 3 || row == height - 1) level.foreground[i] = 3;
        if (row == height - 2) level.foreground[i] = 8;
        if (row >= height - 8 && row < height - 3) level.background[i] = (i % 2) * 5 + 5;
    }
    return level;
}

bool windowExists() {
    std::string out;
    return runCommand({"xdotool", "search", "--onlyvisible", "--name",
                       std::string("^") + EDITOR_WINDOW_NAME + "$"},
                      3000, &out) == 0 &&
           !out.empty();
}

} // namespace

TEST(SpineWindow, EscapeRewritesTheLoadedLevelCanonically) {
    SKIP_WITHOUT_DISPLAY();
    ScratchDir dir;
    ASSERT_TRUE(copyTilesInto(dir.path));
    const Level level = exampleLevel();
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
    const Level second = exampleLevel();
    const Level third = defaultLevel(2, 2);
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

// The same rule over argument lists in several orders: whichever loadable file
// comes first is the one saved, and every other file stays byte for byte as it
// was, a second loadable one included.
TEST(SpineWindow, OfSeveralArgumentListsTheFirstLoadableFileIsTheOneSaved) {
    SKIP_WITHOUT_DISPLAY();
    struct Case {
        std::vector<std::string> args;
        const char* saved; // the file the editor must have saved
    };
    const Case cases[] = {
        {{"a.txt", "b.txt"}, "a.txt"},
        {{"b.txt", "a.txt"}, "b.txt"},
        {{"missing.txt", "bad.txt", "b.txt", "a.txt"}, "b.txt"},
        {{"bad.txt", "a.txt", "missing.txt", "b.txt"}, "a.txt"},
        {{"a.txt", "bad.txt", "missing.txt"}, "a.txt"},
    };
    const std::pair<std::string, Level> loadable[] = {{"a.txt", exampleLevel()},
                                                      {"b.txt", defaultLevel(4, 9)}};
    const std::string notALevel = "VORNA 1 2 3 1 1 5\n"; // ends in the layers
    for (const Case& c : cases) {
        std::string list;
        for (const std::string& arg : c.args)
            list += " " + arg;
        SCOPED_TRACE("level-editor" + list);
        ScratchDir dir;
        ASSERT_TRUE(copyTilesInto(dir.path));
        ASSERT_TRUE(writeFile(dir.file("bad.txt"), notALevel));
        for (const auto& [name, level] : loadable)
            ASSERT_TRUE(writeFile(dir.file(name), untidyText(level)));

        EditorProcess editor;
        ASSERT_TRUE(startEditor(&editor, editorLaunch(dir.path, c.args)));
        ASSERT_NE(waitForEditorWindow(&editor, START_MS), 0u) << describe(editor);
        ASSERT_TRUE(holdKeyUntilExit(&editor, "Escape", EXIT_MS)) << describe(editor);
        EXPECT_EQ(editor.exitStatus, 0) << describe(editor);
        for (const auto& [name, level] : loadable)
            EXPECT_EQ(contentsOf(dir.file(name)),
                      name == c.saved ? canonicalText(level) : untidyText(level))
                << name;
        EXPECT_EQ(contentsOf(dir.file("bad.txt")), notALevel);
        EXPECT_EQ(namesIn(dir.path),
                  (std::set<std::string>{"Tiles.bmp", "a.txt", "b.txt", "bad.txt"}));
    }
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
        int width, height;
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
    const Level level = exampleLevel();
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

// Every sheet the check refuses ends start-up within 5 s with the message, exit
// status 1 and the reason on stderr, and leaves the level as it was. Of the
// random header changes, the first few run here (the check's own test runs them
// all): one that the check refuses must end so, with the check's reason; one
// that passes opens the window and ends with Escape.
TEST(SpineWindow, ATileSheetThatDoesNotLoadEndsStartUp) {
    SKIP_WITHOUT_DISPLAY();
    constexpr int REFUSED_MS = 5000;
    constexpr size_t RANDOM_CHANGES_RUN = 30;
    const std::string own = readFile(TILES_BMP_PATH);
    ASSERT_FALSE(own.empty());
    // (With no Tiles.bmp at all the editor takes the installed sheet:
    // sheet_place_window_test.cpp.)
    std::vector<CraftedSheet> cases = {{"Tiles.bmp is not a bitmap", "BM hello\n", SheetKind::Bytes,
                                        "ends at byte 9, inside its BMP header"}};
    const std::vector<CraftedSheet> hostile = hostileSheets(own);
    const size_t fixed = hostile.size() - HEADER_CHANGES;
    cases.insert(cases.end(), hostile.begin(), hostile.begin() + fixed + RANDOM_CHANGES_RUN);
    for (CraftedSheet& c : cases) {
        SCOPED_TRACE(c.name);
        SheetLayout layout;
        const bool passes = c.reason.empty() &&
                            checkSheetBytes(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                            c.bytes.size(), &layout, &c.reason) == 0;
        ScratchDir dir;
        ASSERT_TRUE(placeSheet(c, dir.file("Tiles.bmp")));
        const std::string untidy = untidyText(exampleLevel());
        ASSERT_TRUE(writeFile(dir.file("level.txt"), untidy));
        EditorLaunch launch = editorLaunch(dir.path, {"level.txt"});
        launch.setEnv = {pathWithoutXmessage(dir)};
        EditorProcess editor;
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(startEditor(&editor, launch));
        if (passes) {
            ASSERT_NE(waitForEditorWindow(&editor, START_MS), 0u) << describe(editor);
            ASSERT_TRUE(holdKeyUntilExit(&editor, "Escape", EXIT_MS)) << describe(editor);
            EXPECT_EQ(editor.exitStatus, 0) << describe(editor);
            continue;
        }
        const bool ended = waitForExit(&editor, REFUSED_MS);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(ended) << "not ended within " << REFUSED_MS << " ms: " << describe(editor);
        EXPECT_LT(took, std::chrono::milliseconds(REFUSED_MS));
        EXPECT_EQ(editor.exitStatus, 1) << describe(editor);
        EXPECT_NE(editor.out.find("Failed to load Tiles.bmp. Shutting down..."), std::string::npos)
            << describe(editor);
        EXPECT_EQ(editor.err.rfind("Tiles.bmp ", 0), 0u) << describe(editor);
        EXPECT_NE(editor.err.find(c.reason), std::string::npos) << describe(editor);
        EXPECT_EQ(contentsOf(dir.file("level.txt")), untidy);
    }
}

// The level's file and directory are made unwritable for the editor after the
// load, by running it as nobody (permission bits do not stop root): neither a
// temporary beside the file nor a write in place can be done. PATH holds no xmessage, so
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
    const std::string executable = programForOthers(LEVEL_EDITOR_PATH, dir.path);
    ASSERT_NE(executable, "");
    ASSERT_EQ(chmod(dir.file("Tiles.bmp").c_str(), 0644), 0);
    const std::string locked = dir.file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    const Level level = exampleLevel();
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
    ASSERT_EQ(chmod(levelFile.c_str(), 0444), 0); // loaded; now not even in place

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
