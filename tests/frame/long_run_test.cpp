// Long runs of the frame steps on memory bitmaps with scripted input: after the
// first frame nothing is allocated, however long the editor runs, and the
// resident size stays where it was once every kind of frame has been seen.
#include "frame/draw_steps.h"
#include "frame/frame_loop.h"
#include "frame/input_steps.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/draw_fixture.h"
#include "tests/support/scripted_input.h"

#include <allegro.h>
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Resident growth allowed between the end of the warm-up and the end of the run:
// code and data pages touched for the first time late (a glyph, a branch) count
// here, while anything that grows with the number of frames would pass it.
constexpr long long RESIDENT_SLACK = 256 << 10;

// One round of a designer's activity, about 60 frames' worth of reads: scroll
// in every direction, click every button at places across the window, and change
// the mode, so that every mode is edited and drawn many times over a long run.
void appendRound(std::vector<InputMoment>& moments, int round) {
    const int x = 16 + (round * 37) % 600, y = 16 + (round * 53) % 440;
    const int arrows[] = {INPUT_KEY_LEFT, INPUT_KEY_RIGHT, INPUT_KEY_UP, INPUT_KEY_DOWN};
    moments.push_back({40, 0, x, y, {arrows[round % 4]}});
    moments.push_back({40, 0, x, y, {arrows[(round + 1) % 4], arrows[(round + 2) % 4]}});
    const int buttons[] = {INPUT_BUTTON_LEFT, INPUT_BUTTON_RIGHT, INPUT_BUTTON_MIDDLE};
    for (int b = 0; b < 3; b++) {
        moments.push_back({3, buttons[(round + b) % 3], x + 7 * b, y, {}});
        moments.push_back({30, 0, x + 7 * b, y + 32 * b, {}});
    }
    moments.push_back({12, 0, x, y, {INPUT_KEY_C}}); // the mode step waits for the release
    moments.push_back({60, 0, (x * 3) % 640, (y * 7) % 480, {}});
}

std::vector<InputMoment> activity(int rounds) {
    std::vector<InputMoment> moments;
    for (int round = 0; round < rounds; round++)
        appendRound(moments, round);
    return moments;
}

// Every cell of a 40 x 30 level holds a tile in both layers, so the window is
// full of tiles whatever the scroll position the run reaches.
void fillWithTiles(Level* level) {
    resizeLevel(level, 40, 30);
    for (size_t i = 0; i < level->foreground.size(); i++) {
        level->foreground[i] = int32_t(1 + i % 18);
        level->background[i] = int32_t(1 + (i * 7) % 18);
    }
}

// The input steps of a frame without its drawing.
void inputSteps(Editor& editor) {
    mouseStep(editor);
    scrollStep(editor);
    modeStep(editor);
}

struct PassRun {
    int rounds;             // of activity in the script
    int passes, warmUpPass; // the resident size is taken after warmUpPass
    void (*pass)(Editor&);  // one pass: a frame, or its input steps
    const char* unit;       // what a pass is called in a failure
    const char* property;   // the allocation count's name in the test report
};

struct LongRun : ::testing::Test {
    ScriptedInput script;
    Editor editor = {};

    void SetUp() override {
        ASSERT_EQ(ensureHeadlessAllegro(), 0);
        ASSERT_TRUE(makeHeadlessScreen());
        editor = makeDrawEditor(makeTestSheet(), nullptr);
        ASSERT_NE(editor.backBuffer, nullptr);
        ASSERT_NE(editor.tileSheet, nullptr);
        fillWithTiles(&editor.level);
    }
    void TearDown() override {
        destroyDrawEditor(&editor);
        releaseHeadlessScreen();
    }

    // The script is built before the run; its read log is emptied every pass
    // and has room for any pass, so the script itself allocates nothing.
    void startActivity(int rounds) {
        editor.input = startScript(script, activity(rounds), LONG_MAX);
        script.log.reserve(1 << 16);
    }

    // Plays run.passes passes over `rounds` rounds of activity: allocations are
    // counted from the second pass on and the resident size from warmUpPass on,
    // and both are checked here. Returns the modes seen (bit 1 << mode).
    int expectSteadyRun(const PassRun& run) {
        startActivity(run.rounds);
        run.pass(editor);
        clearReadLog(script);
        const long long afterFirst = allocationCount();

        long long residentAfterWarmUp = 0;
        int modesSeen = 1 << editor.mode;
        for (int pass = 2; pass <= run.passes; pass++) {
            run.pass(editor);
            clearReadLog(script);
            modesSeen |= 1 << editor.mode;
            if (pass == run.warmUpPass) residentAfterWarmUp = residentBytes();
        }
        // Read before anything else runs: recording a property allocates.
        const long long allocated = allocationCount() - afterFirst;
        const long long residentGrowth = residentBytes() - residentAfterWarmUp;
        RecordProperty(run.property, int(allocated));
        RecordProperty("resident_growth_bytes", int(residentGrowth));
        EXPECT_EQ(allocated, 0) << "allocations in " << run.unit << " 2 to " << run.passes;
        EXPECT_FALSE(script.overran);
        EXPECT_GT(residentAfterWarmUp, 0);
        EXPECT_LE(residentGrowth, RESIDENT_SLACK);
        return modesSeen;
    }
};

TEST_F(LongRun, TenThousandWholeFramesAllocateNothingAfterTheFirst) {
    const int modesSeen =
        expectSteadyRun({200, 10000, 1000, runFrame, "frames", "allocations_after_first_frame"});
    EXPECT_EQ(modesSeen, 0x1f) << "the run should show every mode";
}

TEST_F(LongRun, AMillionPassesOfTheInputStepsAllocateNothingAfterTheFirst) {
    expectSteadyRun({24000, 1000000, 100000, inputSteps, "passes", "allocations_after_first_pass"});
    EXPECT_TRUE(scriptAtEnd(script)) << "the whole script should have been played";
}

// The counter itself: a test that passes because nothing is counted proves
// nothing.
TEST(AllocationCounter, SeesOperatorNewAndMalloc) {
    const long long before = allocationCount();
    int* one = new int(7);
    void* block = std::malloc(100);
    asm volatile("" : : "g"(one), "g"(block) : "memory"); // both must really happen
    EXPECT_GE(allocationCount() - before, 2);
    std::free(block);
    delete one;
}

} // namespace
