// The mouse step on a scripted timeline: which cell or marker slot a click
// changes, that it acts at the release position, in which order the buttons are
// taken and which buttons a mode never reads.
#include "frame/input_steps.h"
#include "tests/support/input_test_util.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Builds a whole expected layer with at most one cell set, so comparing against it also catches
// writes to other cells. Index -1 leaves it all zero.
TileLayer layerWith(size_t cells, int index, int32_t value) {
    TileLayer layer(cells, 0);
    if (index >= 0) layer[size_t(index)] = value;
    return layer;
}

// One click and the cell it should hit. The element is row * 20 + column, from the pointer minus
// the view: view (-40, -40) and release (-9, -8) give (31, 32), which is column 0, row 1, element
// 20.
struct GridClick {
    int viewX, viewY;
    int x, y;    // release position, screen pixels
    int element; // foreground element that gains 1, or -1 for none
};

// 20 x 15 level; the grid's outer lines (x = viewX, y = viewY, x = viewX + 640,
// y = viewY + 480) are outside, inner lines belong to the cell right of / below them.
const GridClick gridClicks[] = {
    {0, 0, 1, 1, 0},         {0, 0, 31, 31, 0},        {0, 0, 32, 1, 1},
    {0, 0, 32, 32, 21},      {0, 0, 639, 479, 299},    {0, 0, 0, 10, -1},
    {0, 0, 10, 0, -1},       {0, 0, 640, 10, -1},      {0, 0, 10, 480, -1},
    {0, 0, -5, 10, -1},      {100, 50, 133, 83, 21},   {100, 50, 100, 83, -1},
    {100, 50, 101, 51, 0},   {100, 50, 133, 50, -1},   {100, 50, 739, 529, 299},
    {100, 50, 740, 529, -1}, {-40, -40, 1, 1, 21},     {-40, -40, -9, -8, 20},
    {-40, -40, -39, -39, 0}, {-40, -40, -40, -39, -1},
};

TEST(MouseStep, LeftClickInForegroundEditsTheCellUnderTheRelease) {
    for (const GridClick& c : gridClicks) {
        SCOPED_TRACE(testing::Message() << "view (" << c.viewX << ", " << c.viewY << "), click ("
                                        << c.x << ", " << c.y << ")");
        // A new level for each click, so that the expected layer holds this click's change alone.
        Editor editor = blankEditor(20, 15, Foreground, c.viewX, c.viewY);
        ScriptedInput script;
        editor.input = startScript(script, releaseAt(INPUT_BUTTON_LEFT, c.x, c.y));
        mouseStep(editor);
        EXPECT_EQ(editor.level.foreground, layerWith(300, c.element, 1));
        EXPECT_EQ(editor.level.background, layerWith(300, -1, 0));
        // left: press, two held, release; the pointer once; right: one read; no middle
        EXPECT_EQ(readTrace(script), "b*4 x y b");
    }
}

// Calls cellAt directly with sizes and views at the ends of int. In {20, 15, INT_MAX, 0, INT_MIN,
// 10} the true offset is -4294967295, which would wrap to 1 in 32 bits and pass for cell 0.
TEST(CellAt, OutsideForEmptySizesAndFarPositions) {
    struct Case {
        int w, h, viewX, viewY, px, py, expected;
    };
    // Column and row come from the 64-bit offset. INT_MAX - INT_MIN is 4294967295, so the far
    // right column is 134217727. With width INT_MAX, pointer (1, 33) is row 1, column 0, index
    // INT_MAX, which still fits; one column further does not and gives -1.
    const Case cases[] = {
        {0, 15, 0, 0, 10, 10, -1},
        {20, 0, 0, 0, 10, 10, -1},
        {-3, 5, 0, 0, 10, 10, -1},
        {5, -3, 0, 0, 10, 10, -1},
        {20, 15, INT_MAX, INT_MAX, INT_MAX, INT_MAX, -1},
        {20, 15, INT_MIN, INT_MIN, INT_MAX, INT_MAX, -1},
        {20, 15, INT_MAX, 0, INT_MIN, 10, -1},
        // 32 * width is far beyond 32 bits; the far right column still answers
        {INT_MAX, 1, INT_MIN, 0, INT_MAX, 5, int((uint32_t(INT_MAX) * 2 + 1) / 32)},
        // an index that no int can hold is none
        {INT_MAX, INT_MAX, INT_MIN, INT_MIN, INT_MAX, INT_MAX, -1},
        {INT_MAX, 2, 0, 0, 1, 33, INT_MAX},
        {INT_MAX, 2, 0, 0, 33, 33, -1},
        {INT_MAX - 1, 1, 0, 0, INT_MAX, 1, INT_MAX / 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " view (" << c.viewX << ", "
                                        << c.viewY << ") at (" << c.px << ", " << c.py << ")");
        // The size is set by hand on a level with empty layers: cellAt answers from width and
        // height, and layers of INT_MAX cells could not reasonably be allocated.
        Editor editor = blankEditor(0, 0, Foreground, c.viewX, c.viewY);
        editor.level.width = c.w;
        editor.level.height = c.h;
        EXPECT_EQ(cellAt(editor, c.px, c.py), c.expected);
    }
}

TEST(MouseStep, TileNumbersStepByOneWithoutLimitAndWrapAtTheEnds) {
    // The clicks of a case are played in sequence on the same cell, so the expected value is the
    // sum of their steps: 5, left to 6, right back to 5.
    struct Case {
        EditMode mode;
        int32_t start;
        std::vector<int> clicks; // one click per frame
        int32_t expected;
    };
    const Case cases[] = {
        {Foreground, 0, {INPUT_BUTTON_RIGHT}, -1},
        {Foreground, 5, {INPUT_BUTTON_LEFT, INPUT_BUTTON_RIGHT}, 5},
        {Foreground, 35, {INPUT_BUTTON_LEFT, INPUT_BUTTON_LEFT}, 37}, // past the sheet's end
        {Background, 0, {INPUT_BUTTON_LEFT, INPUT_BUTTON_LEFT, INPUT_BUTTON_RIGHT}, 1},
        {Background, -1, {INPUT_BUTTON_RIGHT}, -2},
        // one past INT32_MAX is INT32_MIN (modulo 2^32), so left then right still undoes
        {Foreground, INT32_MAX, {INPUT_BUTTON_LEFT}, INT32_MIN},
        {Foreground, INT32_MAX, {INPUT_BUTTON_LEFT, INPUT_BUTTON_RIGHT}, INT32_MAX},
        {Background, INT32_MIN, {INPUT_BUTTON_RIGHT}, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " start " << c.start);
        Editor editor = blankEditor(20, 15, c.mode);
        // References into the level, so after the clicks they show the edited state and need no
        // second lookup.
        TileLayer& edited =
            c.mode == Foreground ? editor.level.foreground : editor.level.background;
        const TileLayer& other =
            c.mode == Foreground ? editor.level.background : editor.level.foreground;
        // Element 21 is column 1, row 1 of the 20-wide level, the cell under the clicks at (40,
        // 40).
        edited[21] = c.start;
        for (int buttons : c.clicks) {
            // A script plays one press and release, so the next click needs a new one and a mouse
            // step of its own.
            ScriptedInput script;
            editor.input = startScript(script, releaseAt(buttons, 40, 40));
            mouseStep(editor);
        }
        EXPECT_EQ(edited, layerWith(300, 21, c.expected));
        EXPECT_EQ(other, layerWith(300, -1, 0));
    }
}

// A button that the mode does not use must not even be waited for. Foreground with the middle
// button held makes two reads, one for left and one for right; Preview makes none at all.
TEST(MouseStep, UnreadButtonsNeitherActNorWait) {
    struct Case {
        EditMode mode;
        int held; // held for ever
        const char* trace;
    };
    const Case cases[] = {
        {Foreground, INPUT_BUTTON_MIDDLE, "b*2"},
        {Background, INPUT_BUTTON_MIDDLE, "b*2"},
        {Preview, INPUT_BUTTON_LEFT | INPUT_BUTTON_RIGHT | INPUT_BUTTON_MIDDLE, ""},
        {Preview, INPUT_BUTTON_LEFT, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " held " << c.held);
        Editor editor = blankEditor(20, 15, c.mode);
        // A copy taken before the step, against which both layers and both marker tables are
        // compared.
        const Level before = editor.level;
        ScriptedInput script;
        // The script's last moment stays in force, so the button is never let go. A step that
        // waited for it would keep reading, which the overran check is there to report.
        editor.input = startScript(script, {{1, c.held, 40, 40, {}}}, 1000);
        mouseStep(editor);
        EXPECT_EQ(readTrace(script), c.trace);
        EXPECT_FALSE(script.overran);
        EXPECT_EQ(editor.level.foreground, before.foreground);
        EXPECT_EQ(editor.level.background, before.background);
        EXPECT_EQ(tableDifference(editor.level.throwers, before.throwers), "");
        EXPECT_EQ(tableDifference(editor.level.garbage, before.garbage), "");
    }
}

// The layer's real size is checked as well as the level's width and height. The click at (40, 40)
// means element 21, so in the last case, with 21 cells numbered 0 to 20, it points exactly one
// past the end.
TEST(MouseStep, TileClicksNeverWriteOutsideTheLayer) {
    struct Case {
        int w, h;
        size_t cells; // layer size, which a consistent level makes w * h
    };
    const Case cases[] = {{0, 15, 0}, {20, 0, 0}, {0, 0, 0}, {20, 15, 0}, {20, 15, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " with " << c.cells);
        Editor editor = blankEditor(0, 0, Foreground);
        editor.level.width = c.w;
        editor.level.height = c.h;
        // Sized apart from width and height, which is how the cases with too few cells come about.
        editor.level.foreground.assign(c.cells, 0);
        ScriptedInput script;
        editor.input = startScript(script, releaseAt(INPUT_BUTTON_LEFT, 40, 40));
        mouseStep(editor);
        // Compares size and contents, so a layer that was grown to fit the click would fail too.
        EXPECT_EQ(editor.level.foreground, TileLayer(c.cells, 0));
    }
}

// Picks the table by the editor's current mode; anything but Throwers gives garbage, so it is
// meant for the two marker modes only. The result refers into the editor and must not outlive it.
MarkerTable& tableOf(Editor& editor) {
    return editor.mode == Throwers ? editor.level.throwers : editor.level.garbage;
}

// Used both to prepare a level and to build the expected table. The index must be from 0 to
// MARKER_SLOTS - 1.
void setSlot(MarkerTable& table, int i, int32_t x, int32_t y, int32_t kind) {
    table.x[i] = x;
    table.y[i] = y;
    table.kind[i] = kind;
}

// Plays one press and release through the mouse step. The script lives only as long as this call,
// so editor.input has to be set again before any further step, as the next click does.
void click(Editor& editor, int buttons, int x, int y) {
    ScriptedInput script;
    editor.input = startScript(script, releaseAt(buttons, x, y));
    mouseStep(editor);
    EXPECT_FALSE(script.overran);
}

// Both marker tables follow the same rules, so each test of this suite runs once for Throwers and
// once for Garbage.
class MarkerModes : public testing::TestWithParam<EditMode> {};
INSTANTIATE_TEST_SUITE_P(BothTables, MarkerModes, testing::Values(Throwers, Garbage),
                         [](const testing::TestParamInfo<EditMode>& info) {
                             // The label becomes part of the test's name, so it has to be unique
                             // and made of letters, digits or underscores.
                             return std::string(editModeLabel(info.param));
                         });

TEST_P(MarkerModes, AddAddFreeAtOneCell) {
    Editor editor = blankEditor(20, 15, GetParam());
    // Copied, not referenced, so that the comparison at the end shows whether clicks reached the
    // table of the other mode.
    const MarkerTable untouched =
        editor.mode == Throwers ? editor.level.garbage : editor.level.throwers;
    MarkerTable expected = {};
    click(editor, INPUT_BUTTON_LEFT, 70, 40);
    setSlot(expected, 0, 64, 32, 1);
    EXPECT_EQ(tableDifference(tableOf(editor), expected), "");
    // (75, 45) snaps to (64, 32) just as (70, 40) did. An occupied cell does not stop a second
    // marker; left stores kind 1 and middle kind 2.
    click(editor, INPUT_BUTTON_MIDDLE, 75, 45);
    setSlot(expected, 1, 64, 32, 2);
    EXPECT_EQ(tableDifference(tableOf(editor), expected), "");
    // (95, 63) is the last pixel of the same cell, and a single right click frees both markers
    // there.
    click(editor, INPUT_BUTTON_RIGHT, 95, 63);
    expected.kind[0] = expected.kind[1] = 0; // freed, x and y kept
    EXPECT_EQ(tableDifference(tableOf(editor), expected), "");
    const MarkerTable& other =
        GetParam() == Throwers ? editor.level.garbage : editor.level.throwers;
    EXPECT_EQ(tableDifference(other, untouched), "");
}

TEST_P(MarkerModes, FreedSlotIsTheNextToBeTaken) {
    Editor editor = blankEditor(20, 15, GetParam());
    click(editor, INPUT_BUTTON_LEFT, 10, 10);
    click(editor, INPUT_BUTTON_LEFT, 200, 100);
    click(editor, INPUT_BUTTON_RIGHT, 20, 20); // frees slot 0 only
    // Slots 0 and 2 are both free now; the lowest one is taken, so the new marker at (288, 288)
    // overwrites the stale position in slot 0.
    click(editor, INPUT_BUTTON_MIDDLE, 300, 300);
    MarkerTable expected = {};
    setSlot(expected, 0, 288, 288, 2);
    setSlot(expected, 1, 192, 96, 1);
    EXPECT_EQ(tableDifference(tableOf(editor), expected), "");
}

TEST_P(MarkerModes, FullTableTakesNothingUntilASlotIsFreed) {
    Editor editor = blankEditor(20, 15, GetParam());
    for (int i = 0; i < MARKER_SLOTS; i++)
        setSlot(tableOf(editor), i, 32 * (i % 10), 32 * (i / 10), 1 + i % 2);
    // A copy of the full table. The slots fill a 10 x 10 block of cells with one marker each, so a
    // right click can free just one.
    MarkerTable expected = tableOf(editor);
    click(editor, INPUT_BUTTON_LEFT, 5, 5);
    // No marker stands at (384, 384), so the click is refused because the table is full and not
    // because the cell is taken.
    click(editor, INPUT_BUTTON_MIDDLE, 400, 400);
    EXPECT_EQ(tableDifference(tableOf(editor), expected), "");
    // The pointer (97, 129) snaps to (96, 128), which is column 3, row 4 of the block.
    click(editor, INPUT_BUTTON_RIGHT, 32 * 3 + 1, 32 * 4 + 1); // slot 43's cell
    expected.kind[43] = 0;
    EXPECT_EQ(tableDifference(tableOf(editor), expected), "");
    click(editor, INPUT_BUTTON_MIDDLE, 400, 400);
    setSlot(expected, 43, 384, 384, 2);
    EXPECT_EQ(tableDifference(tableOf(editor), expected), "");
}

// Level coordinates left of or above the view origin snap toward zero; beyond
// the 32-bit range they stop at the last cell edge instead of wrapping.
TEST_P(MarkerModes, PointerSnapsTowardZeroAndStopsAtThe32BitEnds) {
    struct Case {
        int viewX, viewY, x, y;
        int32_t snappedX, snappedY;
    };
    // Division drops the fraction, so offsets from -31 to 31 all snap to 0: 80 - 100 = -20 gives
    // 0, while 60 - 100 = -40 gives -32. At the far end 639 - INT32_MIN is 2147484287, held at
    // INT32_MAX and then snapped down to 2147483616. INT32_MIN is itself a multiple of 32 and
    // stays as it is.
    const Case cases[] = {
        {100, 0, 99, 5, 0, 0},
        {100, 0, 80, 5, 0, 0},
        {100, 0, 60, 5, -32, 0},
        {100, 0, 36, 5, -64, 0},
        {100, 0, 100, 5, 0, 0},
        {0, 100, 5, 99, 0, 0},
        {0, 100, 5, 36, 0, -64},
        {0, 0, 700, 500, 672, 480}, // beyond the grid is fine
        {-50, -50, 0, 0, 32, 32},
        // beyond 32 bits
        {INT32_MIN, INT32_MIN, 639, 479, 2147483616, 2147483616},
        {INT32_MAX, INT32_MAX, -10, -10, INT32_MIN, INT32_MIN},
        {INT32_MIN + 5, 0, 0, 0, 2147483616, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view (" << c.viewX << ", " << c.viewY << ") pointer ("
                                        << c.x << ", " << c.y << ")");
        Editor editor = blankEditor(20, 15, GetParam(), c.viewX, c.viewY);
        // The level is 20 x 15 throughout, yet positions left of, above and beyond it are stored:
        // markers are not bound to the grid as tile edits are.
        click(editor, INPUT_BUTTON_LEFT, c.x, c.y);
        MarkerTable expected = {};
        setSlot(expected, 0, c.snappedX, c.snappedY, 1);
        EXPECT_EQ(tableDifference(tableOf(editor), expected), "");
        click(editor, INPUT_BUTTON_RIGHT, c.x, c.y); // freeing uses the same rule
        expected.kind[0] = 0;
        EXPECT_EQ(tableDifference(tableOf(editor), expected), "");
    }
}

// Freeing compares a slot's stored position with the snapped pointer exactly. A marker at (65, 32)
// lies within the clicked cell but not at its corner (64, 32), so it stays.
TEST_P(MarkerModes, FreeingMatchesUsedSlotsOnTheLatticeOnly) {
    Editor editor = blankEditor(20, 15, GetParam());
    // A reference, so it follows the clicks, whereas expected below is a copy that the test
    // updates by hand.
    MarkerTable& table = tableOf(editor);
    setSlot(table, 0, 65, 32, 1); // off the lattice: only a loaded file holds these
    setSlot(table, 1, 64, 33, 2);
    setSlot(table, 2, 64, 32, 7); // any non-zero kind is used
    setSlot(table, 3, 64, 32, 0); // free already, stale position
    setSlot(table, 4, 64, 32, 1);
    MarkerTable expected = table;
    // Slots 0 to 2 are in use, so slot 3 is the first with kind 0, and its stale position is
    // overwritten.
    click(editor, INPUT_BUTTON_LEFT, 300, 300); // skips the kind-7 slot
    setSlot(expected, 3, 288, 288, 1);
    EXPECT_EQ(tableDifference(table, expected), "");
    // Snaps to (64, 32) and frees slots 2 and 4 whatever their kind; the search does not end at
    // the first match.
    click(editor, INPUT_BUTTON_RIGHT, 70, 40);
    expected.kind[2] = expected.kind[4] = 0;
    EXPECT_EQ(tableDifference(table, expected), "");
}

// Buttons held together in one step: each is taken at its own release, left
// before right before middle, with the pointer read after that release; a press
// and release that falls wholly inside another button's wait is never seen.
TEST_P(MarkerModes, ButtonsHeldTogetherAreTakenOneAtATime) {
    // The state expected in one slot after the step; slots that a case does not list must be all
    // zero.
    struct Slot {
        int index, x, y, kind;
    };
    struct Case {
        const char* what;
        std::vector<InputMoment> script;
        std::vector<Slot> slots; // the table afterwards
        const char* trace;
    };
    const int both = INPUT_BUTTON_LEFT | INPUT_BUTTON_RIGHT;
    // A moment's count is used up by button and pointer reads alike. In the first case left is
    // seen held twice and released on the third read, x and y follow, and right takes two more
    // reads of the second moment before its own release. The marker is thus added and then freed,
    // leaving (64, 32) with kind 0.
    const Case cases[] = {
        {"left and right together add, then free, in one step",
         {{2, both, 70, 40, {}}, {5, INPUT_BUTTON_RIGHT, 70, 40, {}}, {1, 0, 70, 40, {}}},
         {{0, 64, 32, 0}},
         "b*3 x y b*3 x y b"},
        {"left and middle go down together; the middle is let go later, elsewhere",
         {{2, INPUT_BUTTON_LEFT | INPUT_BUTTON_MIDDLE, 1, 1, {}},
          {6, INPUT_BUTTON_MIDDLE, 70, 40, {}},
          {1, 0, 200, 100, {}}},
         {{0, 64, 32, 1}, {1, 192, 96, 2}},
         "b*3 x y b*4 x y"},
        {"middle and right pressed and let go while left is held",
         {{2, INPUT_BUTTON_LEFT, 1, 1, {}},
          {2, INPUT_BUTTON_LEFT | INPUT_BUTTON_MIDDLE, 1, 1, {}},
          {2, both, 1, 1, {}},
          {1, 0, 70, 40, {}}},
         {{0, 64, 32, 1}},
         "b*7 x y b*2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editor editor = blankEditor(20, 15, GetParam());
        ScriptedInput script;
        editor.input = startScript(script, c.script);
        mouseStep(editor);
        MarkerTable expected = {};
        for (const Slot& slot : c.slots)
            setSlot(expected, slot.index, slot.x, slot.y, slot.kind);
        // The third case ends with kind 1 because right is read only after left's wait, when it is
        // up again; had its press been remembered, the new marker would have been freed.
        EXPECT_EQ(tableDifference(tableOf(editor), expected), "");
        EXPECT_EQ(readTrace(script), c.trace);
    }
}

// Markers are placed by snapping alone, with no test against width and height, so a 0 x 0 level
// takes and frees them at (64, 32) like any other, although it has no cell for a tile click.
TEST_P(MarkerModes, EmptyLevelStillTakesMarkers) {
    Editor editor = blankEditor(0, 0, GetParam());
    click(editor, INPUT_BUTTON_LEFT, 70, 40);
    click(editor, INPUT_BUTTON_MIDDLE, 70, 40);
    MarkerTable expected = {};
    setSlot(expected, 0, 64, 32, 1);
    setSlot(expected, 1, 64, 32, 2);
    EXPECT_EQ(tableDifference(tableOf(editor), expected), "");
    click(editor, INPUT_BUTTON_RIGHT, 70, 40);
    expected.kind[0] = expected.kind[1] = 0;
    EXPECT_EQ(tableDifference(tableOf(editor), expected), "");
}

} // namespace
