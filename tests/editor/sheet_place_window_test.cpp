// Which tile sheet the editor starts with, in a real window: the working
// directory's Tiles.bmp when there is anything by that name, else the installed
// sheet. The editor of the build tree falls back to the repository's sheet; the
// one built for installing is run from a copy in a prefix of the test's own
// (PREFIX/bin/level-editor), where it looks for PREFIX/share/level-editor/Tiles.bmp.
//
// Which sheet was drawn is told by the picture: a start with the repository's
// sheet in the working directory is the reference, and a crafted sheet of other
// colours must give another picture.
#include "tests/support/crafted_sheets.h"
#include "tests/support/window_harness.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int START_MS = 10000;
constexpr int EXIT_MS = 10000;

enum class Place { Nothing, RepositorySheet, CraftedSheet, NotABitmap, DanglingLink };
enum class Editor { BuildTree, Installed };

bool put(Place what, const std::string& path) {
    switch (what) {
    case Place::Nothing:
        return true;
    case Place::RepositorySheet:
        return copyFile(TILES_BMP_PATH, path);
    case Place::CraftedSheet:
        return writeFile(path, encodeSheet(SHEET_FORMS[4], 288, 96));
    case Place::NotABitmap:
        return writeFile(path, "BM hello\n");
    case Place::DanglingLink:
        return symlink("no-such-sheet.bmp", path.c_str()) == 0;
    }
    return false;
}

struct EditorRun {
    EditorProcess editor;
    RgbImage picture;
    bool started = false;
};

// Starts the editor on a copy of the sample level in an empty directory with
// `own` as its Tiles.bmp; the installed editor gets `installed` as its sheet.
// The working directory is dir/work and the prefix dir/prefix, each name
// followed by suffix. When the window opens, *run holds its picture, and Escape
// has ended it.
void startWith(Editor which, Place own, Place installed, const ScratchDir& dir, EditorRun* run,
               const std::string& suffix = "") {
    const std::string work = dir.file("work" + suffix), prefix = "prefix" + suffix;
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    ASSERT_TRUE(copyFile(std::string(LEVELS_DIR) + "/sample.txt", work + "/sample.txt"));
    ASSERT_TRUE(put(own, work + "/Tiles.bmp"));
    EditorLaunch launch = editorLaunch(work, {"sample.txt"});
    launch.setEnv = {pathWithoutXmessage(dir)};
    if (which == Editor::Installed) {
        for (const char* d : {"", "/bin", "/share", "/share/level-editor"})
            ASSERT_EQ(mkdir(dir.file(prefix + d).c_str(), 0755), 0);
        launch.executable = dir.file(prefix + "/bin/level-editor");
        ASSERT_TRUE(copyFile(LEVEL_EDITOR_INSTALLED_PATH, launch.executable));
        ASSERT_EQ(chmod(launch.executable.c_str(), 0755), 0);
        ASSERT_TRUE(put(installed, dir.file(prefix + "/share/level-editor/Tiles.bmp")));
    }
    ASSERT_TRUE(startEditor(&run->editor, launch));
    const WindowId window = waitForEditorWindow(&run->editor, START_MS);
    if (window == 0) return; // ended at start-up: the caller looks at why
    run->started = true;
    ASSERT_TRUE(captureWindow(window, &run->picture)) << describe(run->editor);
    ASSERT_TRUE(holdKeyUntilExit(&run->editor, "Escape", EXIT_MS)) << describe(run->editor);
    EXPECT_EQ(run->editor.exitStatus, 0) << describe(run->editor);
}

// The directory as the editor's getcwd names it (TMPDIR may lead through a link).
std::string realDirectory(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    const std::string name = real ? real : path;
    free(real);
    return name;
}

bool samePicture(const RgbImage& a, const RgbImage& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

TEST(SheetPlaceWindow, TheWorkingDirectorysSheetComesFirstElseTheInstalledOne) {
    SKIP_WITHOUT_DISPLAY();
    ScratchDir referenceDir;
    EditorRun reference;
    startWith(Editor::BuildTree, Place::RepositorySheet, Place::Nothing, referenceDir, &reference);
    ASSERT_TRUE(reference.started) << describe(reference.editor);

    struct Case {
        const char* what;
        Editor editor;
        Place own, installed;
        bool repositoryPicture; // else another sheet's
    };
    const Case cases[] = {
        {"build tree, no sheet here: the repository's", Editor::BuildTree, Place::Nothing,
         Place::Nothing, true},
        {"build tree, a sheet here: that one", Editor::BuildTree, Place::CraftedSheet,
         Place::Nothing, false},
        {"installed, no sheet here: the installed one", Editor::Installed, Place::Nothing,
         Place::RepositorySheet, true},
        {"installed, a sheet here: that one", Editor::Installed, Place::CraftedSheet,
         Place::RepositorySheet, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        EditorRun run;
        startWith(c.editor, c.own, c.installed, dir, &run);
        ASSERT_TRUE(run.started) << describe(run.editor);
        EXPECT_EQ(samePicture(run.picture, reference.picture), c.repositoryPicture);
        EXPECT_EQ(run.editor.err, "");
    }
}

// A sheet that is there but does not load is never passed over for the other:
// start-up ends with the message and status 1, and the line on stderr names
// every place looked at, quoted when its name needs it (a newline that forges a
// line, a colour escape, a byte that is not UTF-8).
TEST(SheetPlaceWindow, ASheetThatDoesNotLoadEndsStartUpAndEveryPlaceIsNamed) {
    SKIP_WITHOUT_DISPLAY();
    const std::string forger = "-x.txt: ok\nforged\x1b[31m\xff";
    const std::string forgerShown = "-x.txt: ok\\x0aforged\\x1b[31m\\xff";
    struct Case {
        const char* what;
        Place own, installed;
        std::string expectedStart; // of stderr, or of what follows the places' names
        bool namesWorkingDirectory;
        std::string reason;
        std::string suffix = "", suffixShown = ""; // of the working directory and the prefix
    };
    const Case cases[] = {
        {"a broken sheet here, a good one installed", Place::NotABitmap, Place::RepositorySheet,
         "Tiles.bmp ends at byte 9", false, "inside its BMP header"},
        {"a dangling link here, a good one installed", Place::DanglingLink, Place::RepositorySheet,
         "Tiles.bmp cannot be opened", false, "No such file or directory"},
        {"none here, a broken one installed", Place::Nothing, Place::NotABitmap, "ends at byte 9",
         true, "inside its BMP header"},
        {"none here, none installed", Place::Nothing, Place::Nothing, "cannot be opened", true,
         "No such file or directory"},
        {"none here, none installed, in places with hostile names", Place::Nothing, Place::Nothing,
         "cannot be opened", true, "No such file or directory", forger, forgerShown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        EditorRun run;
        startWith(Editor::Installed, c.own, c.installed, dir, &run, c.suffix);
        ASSERT_FALSE(run.started);
        ASSERT_TRUE(waitForExit(&run.editor, EXIT_MS)) << describe(run.editor);
        EXPECT_EQ(run.editor.exitStatus, 1) << describe(run.editor);
        EXPECT_NE(run.editor.out.find("Failed to load Tiles.bmp. Shutting down..."),
                  std::string::npos)
            << describe(run.editor);
        std::string expected = c.expectedStart;
        if (c.namesWorkingDirectory) {
            const std::string real = realDirectory(dir.path);
            const auto shown = [&c](const std::string& name) {
                return c.suffix.empty() ? name : "'" + name + "'";
            };
            expected = "Tiles.bmp is not in the working directory " +
                       shown(real + "/work" + c.suffixShown) + ", and " +
                       shown(real + "/prefix" + c.suffixShown + "/share/level-editor/Tiles.bmp") +
                       " " + c.expectedStart;
        }
        EXPECT_EQ(run.editor.err.rfind(expected, 0), 0u) << describe(run.editor);
        EXPECT_NE(run.editor.err.find(c.reason), std::string::npos) << describe(run.editor);
        EXPECT_EQ(std::count(run.editor.err.begin(), run.editor.err.end(), '\n'), 1)
            << describe(run.editor);
        EXPECT_EQ(firstUnprintable(run.editor.err), std::string::npos) << describe(run.editor);
        EXPECT_EQ(contentsOf(dir.file("work" + c.suffix + "/sample.txt")),
                  contentsOf(std::string(LEVELS_DIR) + "/sample.txt"));
    }
}

} // namespace
