// level_records.h - level records as the tests build and compare them.
//
// testLevel is the one builder of the small levels tests start from: the size,
// both layers (row by row), the markers by table and slot, and the three
// header values; every other slot is empty (0, 0, 0).
// canonicalText is the text saving must write for a level, built here by hand
// rather than by the writer: "VORNA", then every number of the file in order,
// each followed by one blank, negative tiles written as 0. tableDifference is ""
// when two marker tables are equal, otherwise "slot N: (x, y, kind) != (x, y,
// kind)" for the first slot that differs. foregroundLevelText is a level file
// of the given size and foreground, everything else 0, each number preceded by
// separator (the written form with " ", a form the editor only reads with "\n").
//
// Header only: the fuzzer, built with instrumentation of its own, uses it
// without linking the test libraries.
#pragma once

#include "level/level.h"
#include "level/tile_layers.h"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

// testLevel and canonicalText name each tile layer by hand, canonicalText apart
// from the writer it is held against; a layer added to tile_layers.h is added here.
static_assert(TILE_LAYER_COUNT == 2, "testLevel and canonicalText name each tile layer by hand");

struct SlotMarker {
    bool garbage; // else a thrower
    int slot;
    int32_t x, y, kind;
};

inline Level testLevel(int32_t width, int32_t height, TileLayer foreground, TileLayer background,
                       std::initializer_list<SlotMarker> markers = {},
                       std::array<int32_t, 3> header = {0, 0, 0}) {
    Level level = {};
    level.headerA = header[0];
    level.headerB = header[1];
    level.headerC = header[2];
    level.width = width;
    level.height = height;
    level.foreground = std::move(foreground);
    level.background = std::move(background);
    for (const SlotMarker& m : markers) {
        MarkerTable& table = m.garbage ? level.garbage : level.throwers;
        table.x[m.slot] = m.x;
        table.y[m.slot] = m.y;
        table.kind[m.slot] = m.kind;
    }
    return level;
}

inline std::string canonicalText(const Level& level) {
    std::string text = "VORNA ";
    auto put = [&](long long v) { text += std::to_string(v) + " "; };
    for (long long v : {level.headerA, level.headerB, level.headerC, level.width, level.height})
        put(v);
    for (const TileLayer* layer : {&level.foreground, &level.background})
        for (int32_t tile : *layer)
            put(tile < 0 ? 0 : tile);
    for (const MarkerTable* table : {&level.throwers, &level.garbage}) {
        for (int s = 0; s < MARKER_SLOTS; s++) {
            put(table->x[s]);
            put(table->y[s]);
            put(table->kind[s]);
        }
    }
    return text;
}

inline std::string tableDifference(const MarkerTable& actual, const MarkerTable& expected) {
    for (int i = 0; i < MARKER_SLOTS; i++) {
        if (actual.x[i] == expected.x[i] && actual.y[i] == expected.y[i] &&
            actual.kind[i] == expected.kind[i])
            continue;
        auto slot = [i](const MarkerTable& t) {
            return "(" + std::to_string(t.x[i]) + ", " + std::to_string(t.y[i]) + ", " +
                   std::to_string(t.kind[i]) + ")";
        };
        return "slot " + std::to_string(i) + ": " + slot(actual) + " != " + slot(expected);
    }
    return "";
}

inline std::string foregroundLevelText(int32_t width, int32_t height,
                                       const std::vector<int>& foreground, const char* separator) {
    std::string text = "VORNA";
    auto put = [&](long long n) { text += separator + std::to_string(n); };
    for (long long n :
         {0LL, 0LL, 0LL, static_cast<long long>(width), static_cast<long long>(height)})
        put(n);
    for (int tile : foreground)
        put(tile);
    for (long long i = 0; i < static_cast<long long>(width) * height + 600; i++)
        put(0);
    return text + separator;
}
