// The real window shows, pixel for pixel, the frame the drawing steps make
// headless from the same state: the sample levels in every mode, with the
// pointer's last position in the window on the status line.
//
// The headless frame is drawn here with the editor's own steps and Allegro's
// window pixel layout (startHeadlessAllegro), the sheet loaded from the same
// Tiles.bmp the editor reads.
#include "frame/draw_steps.h"
#include "level/level_file.h"
#include "tests/support/window_harness.h"
#include "tools/common/headless.h"

#include <allegro.h>
#include <gtest/gtest.h>

namespace {

// Where the pointer last was in the window before a screenshot moves it out;
// Allegro keeps that position, and the status line shows it.
constexpr int POINTER_X = 123, POINTER_Y = 45;

// Empty when the screenshot equals the headless frame of the level in this mode
// with the pointer at (POINTER_X, POINTER_Y); otherwise what differs.
std::string differenceFromHeadless(const RgbImage& shot, const std::string& levelPath,
                                   EditMode mode) {
    static const int started = startHeadlessAllegro();
    if (started != 0) return "headless Allegro did not start";
    Editor editor = {};
    LoadError error;
    if (loadLevel(&editor.level, levelPath.c_str(), &error) != 0)
        return "level did not load: " + error.reason;
    StillPointer pointer;
    initStillPointer(&pointer, POINTER_X, POINTER_Y);
    editor.input = &pointer.source;
    editor.mode = mode;
    editor.backBuffer = create_bitmap(640, 480);
    editor.tileSheet = load_bmp(TILES_BMP_PATH, nullptr);
    std::string difference;
    if (!editor.backBuffer || !editor.tileSheet) difference = "bitmaps could not be made";
    if (shot.width != 640 || shot.height != 480)
        difference =
            "the window is " + std::to_string(shot.width) + " x " + std::to_string(shot.height);
    if (difference.empty()) {
        clear_bitmap(editor.backBuffer);
        contentStep(editor);
        gridStep(editor);
        statusStep(editor);
        long differing = 0;
        for (int y = 0; y < 480; y++) {
            for (int x = 0; x < 640; x++) {
                const int p = getpixel(editor.backBuffer, x, y);
                const Rgb got = shot.at(x, y);
                if (got.r == getr(p) && got.g == getg(p) && got.b == getb(p)) continue;
                if (differing++ == 0)
                    difference = "first at (" + std::to_string(x) + ", " + std::to_string(y) +
                                 "): window (" + std::to_string(got.r) + "," +
                                 std::to_string(got.g) + "," + std::to_string(got.b) +
                                 "), headless (" + std::to_string(getr(p)) + "," +
                                 std::to_string(getg(p)) + "," + std::to_string(getb(p)) + ")";
            }
        }
        if (differing) difference = std::to_string(differing) + " pixels differ, " + difference;
    }
    if (editor.backBuffer) destroy_bitmap(editor.backBuffer);
    if (editor.tileSheet) destroy_bitmap(editor.tileSheet);
    return difference;
}

// The editor on a copy of levels/NAME, stepped through the modes with C; each
// mode's settled frame is compared with the headless one.
void expectWindowMatchesHeadless(const char* name, int lastMode) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    ASSERT_TRUE(copyTilesInto(dir.path));
    const std::string level = dir.file(name);
    ASSERT_TRUE(copyFile(std::string(LEVELS_DIR) + "/" + name, level));

    EditorProcess editor;
    EditorLaunch launch;
    launch.workDir = dir.path;
    launch.args = {level};
    ASSERT_TRUE(startEditor(&editor, launch)) << describe(editor);
    const WindowId window = waitForEditorWindow(&editor);
    ASSERT_NE(window, 0u) << describe(editor);
    ASSERT_TRUE(movePointer(window, POINTER_X, POINTER_Y));
    sleepMs(100);
    for (int mode = Foreground; mode <= lastMode; mode++) {
        SCOPED_TRACE(editModeLabel(EditMode(mode)));
        if (mode != Foreground) {
            ASSERT_TRUE(holdKey("c"));
        }
        RgbImage shot;
        ASSERT_TRUE(captureWindow(window, &shot));
        const std::string difference = differenceFromHeadless(shot, level, EditMode(mode));
        if (!difference.empty())
            writePpm(shot, std::string(::testing::TempDir()) + "render_window_" + name + "_" +
                               editModeLabel(EditMode(mode)) + ".ppm");
        EXPECT_EQ(difference, "");
    }
    ASSERT_TRUE(holdKeyUntilExit(&editor, "Escape")) << describe(editor);
    EXPECT_EQ(editor.exitStatus, 0) << describe(editor);
}

TEST(RenderWindow, SampleLevelInEveryModeAsDrawnHeadless) {
    SKIP_WITHOUT_DISPLAY();
    expectWindowMatchesHeadless("sample.txt", Preview);
}

// Wider than the window: the grid and the tiles run off its right edge.
TEST(RenderWindow, WideLevelAsDrawnHeadless) {
    SKIP_WITHOUT_DISPLAY();
    expectWindowMatchesHeadless("wide.txt", Preview);
}

} // namespace
