// Editing in the real window under X: presses of C, clicks and Escape reach the
// saved file, and a later run shows what was placed.
#include "level/level_file.h"
#include "tests/support/window_harness.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>

namespace {

const int LEVEL_W = 20, LEVEL_H = 15;

// A 20 x 15 level with the given foreground numbers (index, value) and nothing else.
bool writeLevel(const std::string& path, std::vector<std::pair<int, int32_t>> foreground = {}) {
    Level level = {};
    level.width = LEVEL_W;
    level.height = LEVEL_H;
    level.foreground.assign(LEVEL_W * LEVEL_H, 0);
    level.background.assign(LEVEL_W * LEVEL_H, 0);
    for (const auto& cell : foreground)
        level.foreground[size_t(cell.first)] = cell.second;
    return saveLevel(&level, path.c_str(), nullptr, nullptr) == 0;
}

// The editor in the scratch directory (which holds Tiles.bmp) on one level file.
EditorLaunch launchOn(const ScratchDir& dir, const std::string& path) {
    EditorLaunch launch;
    launch.workDir = dir.path;
    launch.args = {path};
    return launch;
}

// Escape held until the editor has saved and ended.
void endWithEscape(EditorProcess* editor) {
    ASSERT_TRUE(holdKeyUntilExit(editor, "Escape")) << describe(*editor);
    EXPECT_EQ(editor->exitStatus, 0) << describe(*editor);
}

bool isWhite(const RgbImage& image, int x, int y) {
    return image.at(x, y) == Rgb{255, 255, 255};
}

TEST(InputWindow, ThrowerPlacedInTheWindowIsSavedAndShownAgain) {
    SKIP_WITHOUT_DISPLAY();
    ScratchDir dir;
    ASSERT_TRUE(copyTilesInto(dir.path));
    const std::string path = dir.file("level.txt");
    ASSERT_TRUE(writeLevel(path));

    {
        EditorProcess editor;
        ASSERT_TRUE(startEditor(&editor, launchOn(dir, path)));
        const WindowId window = waitForEditorWindow(&editor);
        ASSERT_NE(window, 0u) << describe(editor);
        ASSERT_TRUE(holdKey("c"));
        ASSERT_TRUE(holdKey("c"));
        ASSERT_TRUE(clickAt(window, 70, 40, 1));
        endWithEscape(&editor);
    }
    Level saved = {};
    LoadError error;
    ASSERT_EQ(loadLevel(&saved, path.c_str(), &error), 0) << error.reason;
    EXPECT_EQ(saved.throwers.x[0], 64);
    EXPECT_EQ(saved.throwers.y[0], 32);
    EXPECT_EQ(saved.throwers.kind[0], 1);
    for (int i = 1; i < MARKER_SLOTS; i++)
        EXPECT_EQ(saved.throwers.kind[i], 0) << "slot " << i;
    for (int i = 0; i < MARKER_SLOTS; i++)
        EXPECT_EQ(saved.garbage.kind[i], 0) << "slot " << i;
    // In the file: the magic word, 3 header values, the size, 2 x 300 tiles, then slot 0.
    ASSERT_TRUE(fileExists(path));
    const std::string text = readFile(path);
    std::istringstream tokens(text);
    std::vector<std::string> words{std::istream_iterator<std::string>(tokens), {}};
    ASSERT_GT(words.size(), 608u);
    EXPECT_EQ(words[606] + " " + words[607] + " " + words[608], "64 32 1");

    EditorProcess again;
    ASSERT_TRUE(startEditor(&again, launchOn(dir, path)));
    const WindowId window = waitForEditorWindow(&again);
    ASSERT_NE(window, 0u) << describe(again);
    ASSERT_TRUE(holdKey("c"));
    ASSERT_TRUE(holdKey("c"));
    RgbImage shot;
    ASSERT_TRUE(captureWindow(window, &shot));
    ASSERT_GE(shot.width, 640);
    ASSERT_GE(shot.height, 480);
    // The cross in cell (64, 32): two lines from (75, 43) to (85, 53) and from
    // (85, 43) to (75, 53), meeting at (80, 48); the rest of the cell is black.
    for (int d = 0; d <= 10; d++) {
        EXPECT_TRUE(isWhite(shot, 75 + d, 43 + d)) << "at " << 75 + d << ", " << 43 + d;
        EXPECT_TRUE(isWhite(shot, 85 - d, 43 + d)) << "at " << 85 - d << ", " << 43 + d;
    }
    EXPECT_EQ(shot.at(80, 43), (Rgb{0, 0, 0}));
    EXPECT_EQ(shot.at(70, 48), (Rgb{0, 0, 0}));
    EXPECT_FALSE(isWhite(shot, 48, 48)); // no cross in the cell to the left
    if (HasFailure()) writePpm(shot, dir.file("thrower.ppm"));
    endWithEscape(&again);
}

TEST(InputWindow, TileClicksInForegroundAreSaved) {
    SKIP_WITHOUT_DISPLAY();
    ScratchDir dir;
    ASSERT_TRUE(copyTilesInto(dir.path));
    const std::string path = dir.file("level.txt");
    const int a = 1 * LEVEL_W + 1, b = 2 * LEVEL_W + 3; // cells (1, 1) and (3, 2)
    ASSERT_TRUE(writeLevel(path, {{a, 1}, {b, 5}}));

    EditorProcess editor;
    ASSERT_TRUE(startEditor(&editor, launchOn(dir, path)));
    const WindowId window = waitForEditorWindow(&editor);
    ASSERT_NE(window, 0u) << describe(editor);
    ASSERT_TRUE(clickAt(window, 40, 40, 1));
    ASSERT_TRUE(clickAt(window, 50, 60, 1)); // released elsewhere in the same cell
    ASSERT_TRUE(clickAt(window, 100, 70, 3));
    endWithEscape(&editor);

    Level saved = {};
    LoadError error;
    ASSERT_EQ(loadLevel(&saved, path.c_str(), &error), 0) << error.reason;
    TileLayer expected(LEVEL_W * LEVEL_H, 0);
    expected[size_t(a)] = 3;
    expected[size_t(b)] = 4;
    EXPECT_EQ(saved.foreground, expected);
    EXPECT_EQ(saved.background, TileLayer(LEVEL_W * LEVEL_H, 0));
}

} // namespace
