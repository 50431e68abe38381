// Thrower crosses and circles, garbage numbers: where their pixels land,
// including positions outside the level and ones whose sum with the view passes
// the int range, and that every one of the 100 slots is drawn.
#include "frame/draw_steps.h"
#include "tests/support/draw_test.h"

#include <climits>
#include <cstdint>
#include <set>
#include <utility>

namespace {

// Adds a text comparison to the drawing fixture: the reference is drawn with Allegro's own text
// call, so a label is checked by its whole picture and a stray pixel fails just as a missing one
// does.
class MarkerTest : public DrawTest {
  protected:
    // A frame holding only text at (x, y), as a reference for garbage labels.
    std::string textMismatch(const char* text, int x, int y) {
        // The reference takes the frame's own size, so text cut by an edge is clipped alike in
        // both bitmaps.
        BITMAP* expected = create_bitmap(frame()->w, frame()->h);
        clear_bitmap(expected);
        // Background -1 makes textout_ex leave the pixels between the strokes alone. An empty text
        // draws nothing, so the reference stays blank and the comparison then demands an empty
        // frame.
        textout_ex(expected, font, text, x, y, makecol(255, 255, 255), -1);
        std::string difference = frameDifference(frame(), expected);
        destroy_bitmap(expected);
        return difference;
    }
};

using PixelSet = std::set<std::pair<int64_t, int64_t>>;

// Walks the bitmap and looks each pixel up in the set, so positions in the set that lie outside
// the bitmap are simply never asked for. Callers can list a marker's full shape without clipping
// it first. An empty result means that the lit pixels are exactly those of the set.
std::string onlyWhiteAt(BITMAP* bmp, const PixelSet& white) {
    return regionMismatch(bmp, 0, 0, bmp->w - 1, bmp->h - 1, [&](int x, int y) {
        return white.count({x, y}) ? WHITE : BLACK;
    });
}

// A marker's level position and the view offset; the marker is drawn relative to the sum of the
// two.
struct Place {
    int32_t x, y, viewX, viewY;
};

TEST_F(MarkerTest, CrossLinesRunFromElevenToTwentyOne) {
    const Place places[] = {
        {32, 64, 0, 0},                               // (43, 75)-(53, 85), (53, 75)-(43, 85)
        {-64, -32, 100, 100},                         // left of and above the level
        {620, 460, 0, 0},                             // cut by the right and bottom edges
        {-20, -20, 0, 0},                             // cut by the left and top edges
        {INT32_MAX, 0, INT32_MIN, 0},                 // x + viewX = -1
        {0, INT32_MIN, 0, INT32_MAX},                 // y + viewY = -1
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, // far beyond the window
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(std::to_string(place.x) + ", " + std::to_string(place.y) + " view " +
                     std::to_string(place.viewX) + ", " + std::to_string(place.viewY));
        // The frame is shared by the cases, so the previous cross has to go before the next is
        // drawn.
        clear_bitmap(frame());
        editor.level.throwers = {};
        editor.level.throwers.x[7] = place.x;
        editor.level.throwers.y[7] = place.y;
        editor.level.throwers.kind[7] = 1;
        editor.viewX = place.viewX;
        editor.viewY = place.viewY;
        drawThrowerMarkers(editor);
        // The sum is taken in 64 bits. In 32 bits INT32_MIN + INT32_MIN would wrap to 0 and the
        // expected cross would sit at (11, 11), although the marker's true place is far off the
        // window.
        const int64_t X = int64_t(place.x) + place.viewX, Y = int64_t(place.y) + place.viewY;
        PixelSet cross;
        // Both diagonals include their end points. For X = 32, Y = 64, i = 0 gives (43, 75) and
        // (53, 75), and i = 10 gives (53, 85) and (43, 85); they meet at i = 5 in (48, 80), which
        // the set holds once.
        for (int i = 0; i <= 10; i++) {
            cross.insert({X + 11 + i, Y + 11 + i});
            cross.insert({X + 21 - i, Y + 11 + i});
        }
        EXPECT_EQ(onlyWhiteAt(frame(), cross), "");
    }
}

// Checks the circle by its properties, not by a list of pixels: a slot at (32, 64) has its centre
// at (32 + 16, 64 + 16) = (48, 80), and the mirror image of x is then 96 - x and that of y is 160
// - y.
TEST_F(MarkerTest, CircleOfRadiusEightAroundTheCellsSixteenthPixel) {
    editor.level.throwers.x[0] = 32;
    editor.level.throwers.y[0] = 64;
    editor.level.throwers.kind[0] = 2;
    drawThrowerMarkers(editor);
    // The bounds start inside out, so the first lit pixel sets all four; with nothing drawn they
    // keep these values and the checks on the extent fail.
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (int y = 0; y < frame()->h; y++) {
        for (int x = 0; x < frame()->w; x++) {
            const Rgb p = pixelRgb(frame(), x, y);
            if (p == BLACK) continue;
            ASSERT_EQ(p, WHITE) << x << ", " << y;
            EXPECT_EQ(pixelRgb(frame(), 96 - x, y), WHITE) << "not symmetric about x = 48";
            EXPECT_EQ(pixelRgb(frame(), x, 160 - y), WHITE) << "not symmetric about y = 80";
            minX = std::min<int64_t>(minX, x), maxX = std::max<int64_t>(maxX, x);
            minY = std::min<int64_t>(minY, y), maxY = std::max<int64_t>(maxY, y);
        }
    }
    // Centre minus and plus the radius: 48 - 8 and 48 + 8 across, 80 - 8 and 80 + 8 down.
    EXPECT_EQ(minX, 40);
    EXPECT_EQ(maxX, 56);
    EXPECT_EQ(minY, 72);
    EXPECT_EQ(maxY, 88);
    for (auto [x, y] : {std::pair{40, 80}, {56, 80}, {48, 72}, {48, 88}})
        EXPECT_EQ(pixelRgb(frame(), x, y), WHITE) << x << ", " << y;
    // The corners of this square are 4 pixels off the centre both ways, about 5.7 away, so an
    // outline of radius 8 stays clear of it while a filled disc would not.
    EXPECT_EQ(regionMismatch(frame(), 44, 76, 52, 84, BLACK), "") << "the inside is left empty";
}

TEST_F(MarkerTest, OtherThrowerKindsDrawNothing) {
    const int32_t kinds[] = {0, 3, -1, -2, 7, INT32_MIN, INT32_MAX};
    // The slots stand 64 pixels apart, the last at x = 384, so a marker drawn by mistake would
    // show inside the window.
    for (int s = 0; s < 7; s++) {
        editor.level.throwers.x[s] = 64 * s;
        editor.level.throwers.y[s] = 32;
        editor.level.throwers.kind[s] = kinds[s];
    }
    drawThrowerMarkers(editor);
    EXPECT_EQ(regionMismatch(frame(), 0, 0, 639, 479, BLACK), "");
}

TEST_F(MarkerTest, GarbageNumberStartsAtTheCellsSixteenthPixel) {
    struct Case {
        Place place;
        int32_t kind;
        const char* text;
        int textX, textY;
    };
    // The text starts at position + view + 16: -100 + 60 + 16 = -24 and -50 + 40 + 16 = 6. In the
    // last far case the sum is -2^32, which would wrap to 0 in 32 bits and show a label at (16,
    // 16).
    const Case cases[] = {
        {{0, 0, 5, 7}, 2, "2", 21, 23},
        {{0, 0, 5, 7}, -1, "-1", 21, 23},
        {{32, 64, 0, 0}, 1000, "1000", 48, 80},
        {{-100, -50, 60, 40}, -123456, "-123456", -24, 6}, // cut by the left edge
        {{600, 460, 0, 0}, 77777, "77777", 616, 476},      // cut by the right and bottom edges
        {{0, 0, 0, 0}, INT32_MIN, "-2147483648", 16, 16},
        {{INT32_MAX, 0, INT32_MIN, 0}, 5, "5", 15, 16}, // x + viewX = -1
        {{0, 0, INT32_MAX, 0}, 5, "", 0, 0},            // far beyond the window
        {{0, INT32_MIN, 0, INT32_MIN}, 5, "", 0, 0},
        {{32, 32, 0, 0}, 0, "", 0, 0}, // a free slot
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string("kind ") + std::to_string(test.kind) + " at " +
                     std::to_string(test.place.x) + ", " + std::to_string(test.place.y));
        clear_bitmap(frame());
        editor.level.garbage = {};
        // Slot 99 is the last of the table, so a loop that stopped one short would fail here.
        editor.level.garbage.x[99] = test.place.x;
        editor.level.garbage.y[99] = test.place.y;
        editor.level.garbage.kind[99] = test.kind;
        editor.viewX = test.place.viewX;
        editor.viewY = test.place.viewY;
        drawGarbageLabels(editor);
        EXPECT_EQ(textMismatch(test.text, test.textX, test.textY), "");
    }
}

TEST_F(MarkerTest, TheDigitTwoLiesWithinItsEightByEightCell) {
    editor.level.garbage.kind[0] = 2;
    editor.viewX = 5;
    editor.viewY = 7;
    drawGarbageLabels(editor);
    // Counted so that an empty frame, which has no pixel outside the bounds, does not pass.
    int lit = 0;
    for (int y = 0; y < 60; y++) {
        for (int x = 0; x < 60; x++) {
            if (pixelRgb(frame(), x, y) == BLACK) continue;
            lit++;
            EXPECT_TRUE(x >= 21 && x <= 26 && y >= 23 && y <= 29) << x << ", " << y;
        }
    }
    EXPECT_GT(lit, 5);
}

// Slots 0 to 99 in a 10 x 10 arrangement: every one shows.
TEST_F(MarkerTest, EverySlotIsDrawn) {
    // Ten columns of 64 by ten rows of 40 keep the markers inside 640 x 480. Garbage is moved 16
    // to the right so that its label starts at X + 32, past the cross, which ends at X + 21.
    for (int s = 0; s < MARKER_SLOTS; s++) {
        editor.level.throwers.x[s] = 64 * (s % 10);
        editor.level.throwers.y[s] = 40 * (s / 10);
        editor.level.throwers.kind[s] = 1;
        editor.level.garbage.x[s] = 64 * (s % 10) + 16;
        editor.level.garbage.y[s] = 40 * (s / 10);
        editor.level.garbage.kind[s] = 1;
    }
    drawThrowerMarkers(editor);
    drawGarbageLabels(editor);
    for (int s = 0; s < MARKER_SLOTS; s++) {
        const int X = 64 * (s % 10), Y = 40 * (s / 10);
        // The two diagonals cross 16 pixels in from the slot's position.
        EXPECT_EQ(pixelRgb(frame(), X + 16, Y + 16), WHITE) << "cross of slot " << s;
        int lit = 0;
        for (int y = Y + 16; y < Y + 24; y++)
            for (int x = X + 32; x < X + 40; x++)
                lit += pixelRgb(frame(), x, y) == WHITE;
        // No cross reaches these 8 x 8 pixels, the next column's starting only at X + 75, so white
        // here can come only from this slot's label.
        EXPECT_GT(lit, 0) << "label of slot " << s;
    }
}

} // namespace
