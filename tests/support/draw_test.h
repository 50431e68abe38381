// draw_test.h - the GoogleTest base of the drawing tests: headless Allegro, an
// Editor on the test sheet with a 640 x 480 back buffer, and region checks.
#pragma once

#include "tests/support/draw_fixture.h"

#include <allegro.h>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>

class DrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(ensureHeadlessAllegro(), 0);
        initStillPointer(&pointer, 0, 0);
        editor = makeDrawEditor(makeTestSheet(), &pointer.source);
        ASSERT_NE(editor.backBuffer, nullptr);
        ASSERT_NE(editor.tileSheet, nullptr);
    }
    void TearDown() override { destroyDrawEditor(&editor); }

    // A new sheet of another size in place of the default one.
    void useSheet(int w, int h) {
        destroy_bitmap(editor.tileSheet);
        editor.tileSheet = makeTestSheet(w, h);
        ASSERT_NE(editor.tileSheet, nullptr);
    }
    BITMAP* frame() const { return editor.backBuffer; }

    StillPointer pointer;
    Editor editor;
};

// Empty when every pixel of x0..x1, y0..y1 (inclusive) has the colour that
// expected(x, y) names; otherwise the first one that does not.
inline std::string regionMismatch(BITMAP* bmp, int x0, int y0, int x1, int y1,
                                  const std::function<Rgb(int, int)>& expected) {
    for (int y = y0; y <= y1; y++) {
        for (int x = x0; x <= x1; x++) {
            const Rgb want = expected(x, y), got = pixelRgb(bmp, x, y);
            if (want == got) continue;
            char text[120];
            std::snprintf(text, sizeof text, "pixel (%d, %d) is %s, expected %s", x, y,
                          describe(got).c_str(), describe(want).c_str());
            return text;
        }
    }
    return "";
}

inline std::string regionMismatch(BITMAP* bmp, int x0, int y0, int x1, int y1, Rgb colour) {
    return regionMismatch(bmp, x0, y0, x1, y1, [&](int, int) { return colour; });
}

// Colour of tile number n (1 and up) of the test sheet.
inline Rgb tileRgb(int n) {
    return testImageRgb(n - 1);
}
